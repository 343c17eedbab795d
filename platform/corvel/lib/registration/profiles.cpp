// Registration profiles: documents "Form" "Profile" in the directory, named
// by "ProfileName", that give their users' mail template and groups.
#include "registration/registration_internal.h"
#include <string.h>

namespace {

CVSTATUS ScanProfiles(const std::string &server, CVDBHANDLE &db, std::vector<CVNOTEID> &ids) {
    CVSTATUS s = OpenDatabase(ServerPath(server, "names.vdb").c_str(), &db);
    if (s) return s;
    s = FindDocumentsByForm(db, "Profile", ids);
    if (s) {
        CloseDatabase(db);
        db = 0;
    }
    return s;
}

} // namespace

CVAPI CVSTATUS FindRegistrationProfiles(const char *server, CVHANDLE *noteIds, CVDBHANDLE *directory) {
    if (!noteIds || !directory) return CVERR_INVALID_ARGUMENT;
    *noteIds = 0;
    *directory = 0;
    CVDBHANDLE db = 0;
    std::vector<CVNOTEID> ids;
    if (CVSTATUS s = ScanProfiles(server ? server : "", db, ids)) return s;
    CVHANDLE block = 0;
    CVSTATUS s = AllocMemory(0x2003, (DWORD)(sizeof(DWORD) * (ids.size() + 1)), &block);
    DWORD *table = s == 0 ? (DWORD *)LockMemory(block) : nullptr;
    if (!table) {
        if (block) FreeMemory(block);
        CloseDatabase(db);
        return s ? s : (CVSTATUS)CVERR_NO_MEMORY;
    }
    table[0] = (DWORD)ids.size();
    for (size_t i = 0; i < ids.size(); i++) table[i + 1] = ids[i];
    UnlockMemory(block);
    *noteIds = block;
    *directory = db;
    return 0;
}

CVSTATUS ProfileMailTemplate(const std::string &server, const std::string &profile, std::string &templateName) {
    templateName.clear();
    CVDBHANDLE db = 0;
    std::vector<CVNOTEID> ids;
    if (CVSTATUS s = ScanProfiles(server, db, ids)) return s;
    bool found = false;
    for (CVNOTEID id : ids) {
        CVNOTEHANDLE note = 0;
        if (OpenDocument(db, id, 0, &note)) continue;
        char name[128], templ[256];
        if (GetTextItem(note, "ProfileName", name, sizeof name) && CompareNames(name, profile.c_str(), TRUE) == 0) {
            found = true;
            if (GetTextItem(note, "MailTemplate", templ, sizeof templ)) templateName = templ;
        }
        CloseDocument(note);
        if (found) break;
    }
    CloseDatabase(db);
    return found ? 0 : CVERR_NO_PROFILE;
}
