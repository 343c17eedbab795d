// Mail files: a new database from the mail template, owned by its user.
#include "registration/registration_internal.h"
#include <new>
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

// What every mail file of a template holds: its documents and its access list.
CVSTATUS FillFromTemplate(CVDBHANDLE templ, CVDBHANDLE db) {
    // One transaction: a commit per template document would cost more
    // than all the rest of the file.
    WriteTransaction fill(DatabaseOf(db)->sql);
    CVSTATUS s = fill.Begin();
    if (s == 0) s = CopyDatabaseEntries(templ, db, CV_NOTE_CLASS_ALL, 0, nullptr);
    if (s == 0) s = CopyTemplateData(templ, db, 0, 0);
    return s ? s : fill.Commit();
}

// What is the user's own: title, manager access, settings; and the
// template's documents dated now, as if copied now.
CVSTATUS MakeOwn(CVDBHANDLE db, const std::string &owner, DWORD quota, DWORD warning, bool fullTextIndex,
                 const std::string &registrationId) {
    Database *open = DatabaseOf(db);
    WriteTransaction own(open->sql);
    CVSTATUS s = own.Begin();
    if (s == 0) {
        Statement st(open->sql, "UPDATE notes SET modified = ?1");
        st.bind(1, Now());
        s = st.ok() ? SqlStatus(st.step()) : SqlStatus(st.rc);
    }
    char info[CV_DBINFO_SIZE];
    if (s == 0) s = GetDatabaseInfo(db, info);
    if (s == 0) {
        std::string title = CommonName(owner);
        if (SetInfoField(info, CV_INFO_TITLE, title.c_str()) == 0) s = SetDatabaseInfo(db, info);
    }
    if (s == 0) s = SetAccessEntry(db, owner.c_str(), CV_ACCESS_MANAGER, CV_ACL_DELETE);
    if (s == 0) s = WriteSettings(db, quota, warning, fullTextIndex, registrationId);
    return s ? s : own.Commit();
}

// A template's mail file made ready once for a run: the image of the
// filled database, loaded again for each mail file of the run, and the
// scratch database it is loaded into.
struct MailImage {
    CVDBHANDLE templ = 0;          // the held template it was made from
    sqlite3_int64 templVersion = 0; // the template's data version then
    CVDBHANDLE work = 0;
    std::string image;
};

void FreeMailImage(void *object) {
    MailImage *image = (MailImage *)object;
    if (image->work) CloseDatabase(image->work);
    delete image;
}

// A number that changes with every commit another connection makes to the
// template; -1 when it cannot be read. The commit count of its log index is
// a memory read; its data version, where there is no such index, costs a
// read transaction (two lock requests to the Wine server).
sqlite3_int64 TemplateVersion(CVDBHANDLE templ) {
    Database *db = DatabaseOf(templ);
    if (!db) return -1;
    DWORD commits = 0;
    if (ReadCommitCount(db->sql, &commits)) return ((sqlite3_int64)1 << 32) | commits;
    Statement st(db->sql, "PRAGMA data_version");
    return st.ok() && st.step() == SQLITE_ROW ? st.number(0) : -1;
}

// A scratch database holding what the template gives every mail file:
// the run's image loaded again when the template is unchanged since it was
// made, else filled anew (and kept for the run when there is one). *owned
// is set when the caller must close it.
CVSTATUS FilledScratch(DWORD run, const std::string &key, CVDBHANDLE templ, CVDBHANDLE *db, bool *owned) {
    *db = 0;
    *owned = true;
    sqlite3_int64 version = run ? TemplateVersion(templ) : -1;
    MailImage *held = version >= 0 ? (MailImage *)HeldObject(run, key) : nullptr;
    // The previous mail file's own parts are dropped with the image loaded
    // again; one that cannot be loaded is made anew.
    if (held && held->templ == templ && held->templVersion == version &&
        LoadScratchImage(held->work, held->image) == 0) {
        *owned = false;
        *db = held->work;
        return 0;
    }
    CVDBHANDLE made = 0;
    CVSTATUS s = OpenScratchDatabase(0, &made);
    if (s == 0) s = FillFromTemplate(templ, made);
    MailImage *image = s == 0 && version >= 0 ? new (std::nothrow) MailImage : nullptr;
    if (image && SaveScratchImage(made, image->image) == 0) {
        image->templ = templ;
        image->templVersion = version;
        image->work = made;
        HoldObject(run, key, image, FreeMailImage);
        *owned = false;
    } else {
        delete image;
    }
    if (s && made) CloseDatabase(made);
    *db = s ? 0 : made;
    return s;
}

} // namespace

CVSTATUS CreateMailFile(const std::string &server, const std::string &file, const std::string &templateName,
                        const std::string &owner, DWORD quotaBytes, DWORD warningBytes, bool fullTextIndex,
                        std::string &detail, const std::string &registrationId, CVDBHANDLE openTemplate,
                        DWORD run) {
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
        run = 0; // nothing of a template opened here outlives the call
    }
    if (s) {
        detail = "The mail file template " + templateName + " cannot be opened";
        return (s & CV_STATUS_MASK) == CVERR_FILE_NOT_FOUND ? (CVSTATUS)CVERR_NO_MAIL_TEMPLATE : s;
    }
    CVDBHANDLE db = 0;
    bool closeDb = true;
    s = FilledScratch(run, "mail image " + ServerPath(server, templateName), templ, &db, &closeDb);
    if (s == 0) s = MakeOwn(db, owner, quotaBytes, warningBytes, fullTextIndex, registrationId);
    if (s) {
        if (db && closeDb) CloseDatabase(db);
        // A mail file its user cannot use is worse than none.
        detail = "The mail file " + file + " could not be filled from " + templateName;
        return s;
    }
    // Written under another name and renamed when complete: a crash leaves
    // no mail file that looks finished, and a file that appears meanwhile
    // is never replaced.
    std::string building = registrationId.empty() ? BuildingPath(full) : MailBuildingPath(full, registrationId);
    MakeParentFolders(building);
    HANDLE written = INVALID_HANDLE_VALUE;
    s = WriteScratchDatabase(db, building, &written);
    if (closeDb) CloseDatabase(db);
    if (s) {
        detail = "The mail file " + file + " could not be created";
        return s;
    }
    TestStopPoint("mail-built");
    s = NameOpenFile(written, full);
    CloseHandle(written);
    if (s) {
        RemoveDatabaseFiles(building);
        detail = s == CVERR_FILE_EXISTS ? "The mail file " + file + " already exists"
                                        : "The mail file " + file + " could not be created";
    }
    return s;
}
