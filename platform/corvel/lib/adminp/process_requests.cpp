// The administration process: carries out the signed requests of
// "admin4.vdb" whose signer may change the directory, and marks every
// request it looked at.
#include "registration/registration_internal.h"
#include <stdio.h>

namespace {


enum Outcome { DONE, REFUSED, FAILED };

// The raw public key the request was signed with.
std::string SignerKeyOf(CVNOTEHANDLE note) {
    Document *doc = (Document *)ResolveHandle(HANDLE_DOCUMENT, note);
    Item *key = doc ? FindItem(doc, "$SignerKey") : nullptr;
    return key && !key->values.empty() ? key->values[0] : std::string();
}

// The signer is who it says only when the directory knows it by this key;
// a self-made ID of the same name signs with another key.
bool DirectoryKnowsKey(const std::string &server, const std::string &signer, const std::string &fingerprint) {
    static const char *const kViews[] = {"($Users)", "($Servers)"};
    for (const char *view : kViews) {
        std::string keys = Abbreviated(signer) + '\0';
        CVHANDLE result = 0;
        if (LookupNames(server.c_str(), 0, view, 1, keys.c_str(), 2, "FullName\0PublicKey\0", &result)) continue;
        bool known = false;
        const void *block = LockMemory(result);
        WORD count = 0;
        const void *k = block ? NextLookupName(block, nullptr, &count) : nullptr;
        for (const void *m = k ? NextLookupMatch(block, k, nullptr) : nullptr; m && !known;
             m = NextLookupMatch(block, k, m)) {
            char key[80] = "", name[256] = "";
            GetLookupItemText(m, 1, 0, key, sizeof key);
            GetLookupItemText(m, 0, 0, name, sizeof name);
            known = !fingerprint.empty() && CompareNames(key, fingerprint.c_str(), TRUE) == 0 &&
                    CompareNames(Abbreviated(name).c_str(), Abbreviated(signer).c_str(), TRUE) == 0;
        }
        if (block) UnlockMemory(result);
        FreeMemory(result);
        if (known) return true;
    }
    return false;
}

// The signer's own entry in the directory's access list (bound parameter).
void SignerAccess(CVDBHANDLE names, const std::string &signer, WORD &level, WORD &flags) {
    level = CV_ACCESS_NONE;
    flags = 0;
    Database *db = DatabaseOf(names);
    if (!db) return;
    Statement st(db->sql, "SELECT level, flags FROM acl WHERE name = ?1");
    if (!st.ok()) return;
    st.bind(1, FoldCase(Abbreviated(signer)));
    if (st.step() == SQLITE_ROW) {
        level = (WORD)st.number(0);
        flags = (WORD)st.number(1);
    }
}

bool SameName(const std::string &a, const std::string &b) {
    return CompareNames(Abbreviated(a).c_str(), Abbreviated(b).c_str(), TRUE) == 0;
}

CVSTATUS RemoveFromGroups(const std::string &server, CVDBHANDLE names, const std::string &member,
                          std::string &detail) {
    std::vector<CVNOTEID> groups;
    if (CVSTATUS s = LookupNoteIds(server, "($RegisterGroups)", "", groups)) return s;
    for (CVNOTEID id : groups) {
        OpenNote group;
        if (CVSTATUS s = OpenDocument(names, id, 0, &group.handle)) return s;
        WORD count = GetTextListCount(group.handle, "Members");
        std::string kept;
        bool removed = false;
        for (WORD i = 0; i < count; i++) {
            char entry[256];
            WORD n = GetTextListEntry(group.handle, "Members", i, entry, sizeof entry);
            if (n && SameName(entry, member)) removed = true;
            else if (n) kept += std::string(entry, n) + '\0';
        }
        if (!removed) continue;
        CVSTATUS s = kept.empty() ? DeleteItem(group.handle, "Members")
                                  : AppendItem(group.handle, CV_ITEM_SUMMARY, "Members", CV_TYPE_TEXT_LIST,
                                               kept.data(), (DWORD)kept.size());
        if (s == 0) s = UpdateDocument(group.handle, 0);
        if (s) {
            detail = "A group could not be updated";
            return s;
        }
    }
    return 0;
}

CVSTATUS DeleteMailFile(const std::string &server, const std::string &file, std::string &detail) {
    std::string full;
    if (CVSTATUS s = ResolveDatabasePath(ServerPath(server, file).c_str(), full)) {
        detail = "The mail file " + file + " cannot be reached";
        return s;
    }
    if (!DeleteFileW(WidePath(full).c_str())) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0; // gone already
        detail = "The mail file " + file + " could not be deleted";
        return CVERR_DATABASE_IO;
    }
    DeleteFileW(WidePath(full + "-wal").c_str());
    DeleteFileW(WidePath(full + "-shm").c_str());
    return 0;
}

Outcome Carry(const std::string &server, CVDBHANDLE names, CVNOTEHANDLE request, std::string &detail) {
    char signer[256] = "";
    if (VerifyDocumentSignature(request, signer, sizeof signer) != 0) {
        detail = "The signature of the request does not verify";
        return REFUSED;
    }
    if (!DirectoryKnowsKey(server, signer, KeyFingerprint(SignerKeyOf(request)))) {
        detail = std::string("The signer ") + Abbreviated(signer) + " is not known to the directory by this key";
        return REFUSED;
    }
    std::string action = ItemText(request, "ProxyAction");
    WORD level = 0, flags = 0;
    SignerAccess(names, signer, level, flags);
    bool deletes = action == CV_ADMINP_DELETE_USER;
    if (level < CV_ACCESS_EDITOR || (deletes && !(flags & CV_ACL_DELETE))) {
        detail = std::string("The signer ") + Abbreviated(signer) + " may not change the directory";
        return REFUSED;
    }
    std::string name = ItemText(request, "ProxyNameList");
    if (name.empty()) {
        detail = "The request names nobody";
        return FAILED;
    }
    CVSTATUS s = 0;
    if (deletes) {
        s = RemoveFromGroups(server, names, name, detail);
        std::string mode = ItemText(request, "ProxyDeleteMailfile");
        if (s == 0 && (mode == "1" || mode == "2")) {
            std::string file = ItemText(request, "ProxyDatabasePath");
            if (file.empty()) {
                detail = "The request has no mail file to delete";
                return FAILED;
            }
            s = DeleteMailFile(ItemText(request, "ProxySourceServer"), file, detail);
        }
    } else if (action == CV_ADMINP_CREATE_MAIL_FILE) {
        s = CreateMailFile(ItemText(request, "ProxyServer"), ItemText(request, "ProxyDatabasePath"),
                           ItemText(request, "ProxyMailTemplate"), name,
                           strtoul(ItemText(request, "ProxyQuota").c_str(), nullptr, 10),
                           strtoul(ItemText(request, "ProxyWarningThreshold").c_str(), nullptr, 10),
                           ItemText(request, "ProxyFullTextIndex") == "1", detail);
    } else {
        detail = "The action " + action + " is not one this process carries out";
        return FAILED;
    }
    if (s && detail.empty()) detail = "The request failed";
    return s ? FAILED : DONE;
}

} // namespace

CVAPI CVSTATUS ProcessAdminRequests(const char *server, DWORD *done, DWORD *refused, DWORD *failed) {
    DWORD counts[3] = {0, 0, 0};
    std::string where = server ? server : "";
    OpenDb requests, names;
    CVSTATUS s = OpenDatabase(ServerPath(where, "admin4.vdb").c_str(), &requests.handle);
    if (s == 0) s = OpenDatabase(ServerPath(where, "names.vdb").c_str(), &names.handle);
    std::vector<CVNOTEID> ids;
    if (s == 0) s = FindDocumentsByForm(requests.handle, "AdminRequest", ids);
    for (size_t i = 0; s == 0 && i < ids.size(); i++) {
        OpenNote request;
        if (OpenDocument(requests.handle, ids[i], 0, &request.handle)) continue;
        if (!ItemText(request.handle, "ProxyStatus").empty()) continue; // looked at before
        std::string detail;
        Outcome outcome = Carry(where, names.handle, request.handle, detail);
        static const char *const kStatus[] = {"Done", "Refused", "Failed"};
        CVTIMEDATE now;
        CurrentTimeDate(&now);
        char when[32] = "";
        TimeDateToText(&now, when, sizeof when, nullptr);
        s = SetTextItem(request.handle, "ProxyStatus", kStatus[outcome], CV_TEXT_TERMINATED);
        if (s == 0) s = SetTextItem(request.handle, "ProxyError", detail.c_str(), (WORD)detail.size());
        if (s == 0) s = SetTextItem(request.handle, "ProxyProcessed", when, CV_TEXT_TERMINATED);
        if (s == 0) s = UpdateDocument(request.handle, 0);
        counts[outcome]++;
    }
    if (done) *done = counts[DONE];
    if (refused) *refused = counts[REFUSED];
    if (failed) *failed = counts[FAILED];
    return s;
}
