// Small helpers shared by registration, policies and the administration
// process.
#include "registration/registration_internal.h"
#include <stdio.h>
#include <string.h>

// Builds server-qualified paths, passes on error details, finds documents by view key or by form,
// and fingerprints public keys. Both searches empty the caller's vector before they fill it with
// note ids: one asks a view, the other opens the documents of a database one by one. An empty or
// local server name leaves the file name bare, so one call serves local and remote files.
std::string ServerPath(const std::string &server, const std::string &file) {
    if (server.empty() || IsLocalServer(server.c_str())) return file;
    return server + "!!" + file;
}

void SetDetail(char *detail, const std::string &text) {
    if (detail) CopyBounded(detail, CV_ERROR_DETAIL_SIZE, text);
}

CVSTATUS LookupNoteIds(const std::string &server, const char *view, const std::string &key,
                       std::vector<CVNOTEID> &ids) {
    ids.clear();
    std::string keys = key + '\0';
    static const char kItems[] = "$$NoteID";
    CVHANDLE result = 0;
    // An empty key asks for all entries of the view instead of one name.
    CVSTATUS s = LookupNames(server.c_str(), key.empty() ? CV_LOOKUP_ALL_ENTRIES : 0, view, 1, keys.c_str(), 1,
                             kItems, &result);
    if (s) return s;
    const void *block = LockMemory(result);
    if (!block) {
        FreeMemory(result);
        return CVERR_NO_MEMORY;
    }
    WORD matches = 0;
    for (const void *k = NextLookupName(block, nullptr, &matches); k; k = NextLookupName(block, k, &matches)) {
        for (const void *m = NextLookupMatch(block, k, nullptr); m; m = NextLookupMatch(block, k, m)) {
            char text[20];
            // The id comes back as decimal text: "2318" is stored as 2318. A match that yields no
            // text is passed over.
            if (GetLookupItemText(m, 0, 0, text, sizeof text)) ids.push_back((CVNOTEID)strtoul(text, nullptr, 10));
        }
    }
    UnlockMemory(result);
    FreeMemory(result);
    return 0;
}

std::string KeyFingerprint(const std::string &publicKey) {
    BYTE digest[32];
    if (Sha256(publicKey.data(), (DWORD)publicKey.size(), digest)) return std::string();
    char hex[65];
    // Each byte takes two digits and snprintf adds a zero, which the next round overwrites; the
    // last one lands in hex[64].
    for (int i = 0; i < 32; i++) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 64);
}

namespace {

struct FormScan {
    CVDBHANDLE db;
    const char *form;
    std::vector<CVNOTEID> *ids;
};

BOOL CollectByForm(CVNOTEID id, WORD noteClass, void *argument) {
    FormScan *scan = (FormScan *)argument;
    CVNOTEHANDLE note = 0;
    // A document that cannot be opened is left out without ending the scan or reporting an error.
    if (OpenDocument(scan->db, id, 0, &note) == 0) {
        if (CompareNames(ItemText(note, "Form").c_str(), scan->form, TRUE) == 0) scan->ids->push_back(id);
        CloseDocument(note);
    }
    return TRUE;
}

} // namespace

CVSTATUS FindDocumentsByForm(CVDBHANDLE db, const char *form, std::vector<CVNOTEID> &ids) {
    ids.clear();
    FormScan scan = {db, form, &ids};
    return ForEachDocument(db, CV_NOTE_CLASS_DOCUMENT, CollectByForm, &scan);
}

std::string ItemText(CVNOTEHANDLE note, const char *name) {
    char text[512];
    WORD n = GetTextListEntry(note, name, 0, text, sizeof text);
    return std::string(text, n);
}
