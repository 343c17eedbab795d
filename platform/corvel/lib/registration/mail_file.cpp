// Mail files: a new database from the mail template, owned by its user.
#include "registration/registration_internal.h"
#include <stdio.h>

// SQLite makes no folders; "mail\sub\jdoe.vdb" needs mail\sub to exist.
void MakeParentFolders(const std::string &file) {
    for (size_t i = 3; i < file.size(); i++)
        if (file[i] == '\\' || file[i] == '/') CreateDirectoryW(WidePath(file.substr(0, i)).c_str(), nullptr);
}

namespace {

CVSTATUS WriteSettings(CVDBHANDLE db, DWORD quota, DWORD warning, bool fullTextIndex, const std::string &registrationId) {
    CVNOTEHANDLE note = 0;
    CVSTATUS s = CreateDocument(db, &note);
    char number[2][16];
    snprintf(number[0], sizeof number[0], "%lu", (unsigned long)quota);
    snprintf(number[1], sizeof number[1], "%lu", (unsigned long)warning);
    if (s == 0) s = SetDocumentClass(note, CV_NOTE_CLASS_INFO);
    if (s == 0) s = SetTextItem(note, "$MailQuota", number[0], CV_TEXT_TERMINATED);
    if (s == 0) s = SetTextItem(note, "$MailWarningThreshold", number[1], CV_TEXT_TERMINATED);
    if (s == 0) s = SetTextItem(note, "$FullTextIndex", fullTextIndex ? "1" : "0", CV_TEXT_TERMINATED);
    if (s == 0 && !registrationId.empty())
        s = SetTextItem(note, kRegistrationMark, registrationId.c_str(), (WORD)registrationId.size());
    if (s == 0) s = UpdateDocument(note, 0);
    if (note) CloseDocument(note);
    return s;
}

} // namespace

CVSTATUS CreateMailFile(const std::string &server, const std::string &file, const std::string &templateName,
                        const std::string &owner, DWORD quotaBytes, DWORD warningBytes, bool fullTextIndex,
                        std::string &detail, const std::string &registrationId, CVDBHANDLE openTemplate) {
    std::string path = ServerPath(server, file), full;
    CVSTATUS s = ResolveDatabasePath(path.c_str(), full);
    if (s) {
        detail = s == CVERR_RESERVED_NAME ? "The mail file name " + file + " is reserved by Windows for a device"
                                          : "The mail file " + file + " cannot be reached on its server";
        return s;
    }
    OpenDb owned;
    CVDBHANDLE templ = openTemplate;
    if (!templ) {
        s = OpenDatabase(ServerPath(server, templateName).c_str(), &owned.handle);
        templ = owned.handle;
    }
    if (s) {
        detail = "The mail file template " + templateName + " cannot be opened";
        return (s & CV_STATUS_MASK) == CVERR_FILE_NOT_FOUND ? (CVSTATUS)CVERR_NO_MAIL_TEMPLATE : s;
    }
    MakeParentFolders(full);
    // Built under another name and renamed when complete: a crash leaves
    // no mail file that looks finished, and a file that appears meanwhile
    // is never replaced.
    char scratch[40];
    snprintf(scratch, sizeof scratch, "~new%08lx%08lx.vdb", (unsigned long)GetCurrentProcessId(),
             (unsigned long)RandomNumber());
    std::string building = registrationId.empty() ? full.substr(0, full.find_last_of("\\/") + 1) + scratch
                                                  : MailBuildingPath(full, registrationId);
    CVDBHANDLE db = 0;
    s = FileThere(full) ? (CVSTATUS)CVERR_FILE_EXISTS : OpenScratchDatabase(building, 0, &db);
    if (s) {
        detail = s == CVERR_FILE_EXISTS ? "The mail file " + file + " already exists"
                                        : "The mail file " + file + " could not be created";
        return s;
    }
    // Filled in one transaction: a commit per template document would cost
    // more than all the rest of the file.
    WriteTransaction fill(DatabaseOf(db)->sql);
    s = fill.Begin();
    if (s == 0) s = CopyDatabaseEntries(templ, db, CV_NOTE_CLASS_ALL, 0, nullptr);
    if (s == 0) s = CopyTemplateData(templ, db, 0, 0);
    char info[CV_DBINFO_SIZE];
    if (s == 0) s = GetDatabaseInfo(db, info);
    if (s == 0) {
        std::string title = CommonName(owner);
        if (SetInfoField(info, CV_INFO_TITLE, title.c_str()) == 0) s = SetDatabaseInfo(db, info);
    }
    if (s == 0) s = SetAccessEntry(db, owner.c_str(), CV_ACCESS_MANAGER, CV_ACL_DELETE);
    if (s == 0) s = WriteSettings(db, quotaBytes, warningBytes, fullTextIndex, registrationId);
    if (s == 0) s = fill.Commit();
    fill.Rollback();
    CVSTATUS closed = CloseScratchDatabase(db);
    if (s == 0) s = closed;
    if (s) {
        // A mail file its user cannot use is worse than none.
        RemoveDatabaseFiles(building);
        detail = "The mail file " + file + " could not be filled from " + templateName;
        return s;
    }
    TestStopPoint("mail-built");
    s = MoveIntoPlace(building, full);
    if (s) {
        RemoveDatabaseFiles(building);
        detail = s == CVERR_FILE_EXISTS ? "The mail file " + file + " already exists"
                                        : "The mail file " + file + " could not be created";
    }
    return s;
}
