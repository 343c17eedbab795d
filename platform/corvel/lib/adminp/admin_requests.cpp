// Administration requests: signed documents in "admin4.vdb".
#include "registration/registration_internal.h"
#include <stdio.h>

// Stamps a request with the active identity's name, the current time and, if a source is given,
// that document's ID, all as text. FileAdminRequest builds a whole request around this step, then
// signs and saves it.
CVAPI CVSTATUS PrepareRequestFromDocument(CVDBHANDLE requestDb, CVNOTEHANDLE request, WORD flags,
                                          CVNOTEHANDLE source) {
    if (!requestDb || !request) return CVERR_INVALID_ARGUMENT;
    std::string author = ActiveIdentityName();
    CVTIMEDATE now;
    CurrentTimeDate(&now);
    char when[32] = "";
    TimeDateToText(&now, when, sizeof when, nullptr);
    CVSTATUS s = SetTextItem(request, "ProxyOriginatingAuthor", author.c_str(), (WORD)author.size());
    if (s == 0) s = SetTextItem(request, "ProxyOriginatingTimeDate", when, CV_TEXT_TERMINATED);
    if (s == 0 && source) {
        char id[16];
        // An unsigned long has 32 bits on Windows, so ten digits and the terminator take at most
        // 11 of the 16 bytes.
        snprintf(id, sizeof id, "%lu", (unsigned long)GetDocumentId(source));
        s = SetTextItem(request, "ProxySourceNoteID", id, CV_TEXT_TERMINATED);
    }
    return s;
}

CVSTATUS FileAdminRequest(const std::string &server, const char *action,
                          const std::vector<std::pair<std::string, std::string>> &items) {
    CVDBHANDLE db = 0;
    CVNOTEHANDLE note = 0;
    CVSTATUS s = OpenDatabase(ServerPath(server, "admin4.vdb").c_str(), &db);
    if (s == 0) s = CreateDocument(db, &note);
    std::string author = ActiveIdentityName();
    // ProcessLocalAdminRequests finds requests by this form name.
    if (s == 0) s = SetTextItem(note, "Form", "AdminRequest", CV_TEXT_TERMINATED);
    if (s == 0) s = AppendItem(note, 0x0204, "Type", CV_TYPE_TEXT, "AdminRequest", 12);
    if (s == 0) s = AppendItem(note, 0x0205, "ProxyAction", CV_TYPE_TEXT, action, (DWORD)strlen(action));
    if (s == 0) s = AppendItem(note, 0x0025, "ProxyAuthor", CV_TYPE_TEXT, author.data(), (DWORD)author.size());
    if (s == 0) s = PrepareRequestFromDocument(db, note, 0, 0);
    // The first item that fails ends the loop and skips signing and saving, so no partly filled
    // request reaches UpdateDocument.
    for (size_t i = 0; s == 0 && i < items.size(); i++)
        s = AppendItem(note, 0x0205, items[i].first.c_str(), CV_TYPE_TEXT, items[i].second.data(),
                       (DWORD)items[i].second.size());
    if (s == 0) s = AppendItem(note, 0x0205, "ProxyProcess", CV_TYPE_TEXT, "Adminp", 6);
    // Must follow the last item: Carry refuses a request when an item it acts on is missing from
    // the signed list.
    if (s == 0) s = SignDocument(note, 0, 0, 0xFFFF, 0);
    if (s == 0) s = UpdateDocument(note, 0);
    // Also reached after a failure; a handle still 0 was never opened.
    if (note) CloseDocument(note);
    if (db) CloseDatabase(db);
    return s;
}
