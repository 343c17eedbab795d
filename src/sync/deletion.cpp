/* Deleting the Corvel user or group of a deleted NT account. The request
 * lets the administration process take the name out of every group and,
 * when asked, delete the mail file; the document itself goes at once. */
#include "sync/deletion.h"

#include <stdlib.h>
#include <string.h>

#include "core/records.h"
#include "res/resource.h"
#include "session/admin_identity.h"
#include "session/password_prompt.h"
#include "session/report.h"
#include "sync/directory_change.h"
#include "sync/person_lookup.h"
#include "sync/wait_cursor.h"

namespace {

const char kRequestDatabase[] = "admin4.vdb";
// 1021 bytes: 255 characters of up to four bytes each, plus the terminating zero.
const WORD kValueSize = 4 * 255 + 1; /* entry 0 of a source item, at most 255 characters */

/* Item flag words of the request, as the administration process reads them. */
const WORD kTypeFlags = 0x0204;
const WORD kSummaryTextFlags = 0x0205;
const WORD kAuthorFlags = 0x0025;
const WORD kNameFlags = 0x0045;

/* Error severity, generic title, event log only. */
const WORD kGroupLogFlags = 0x0414;
/* Information, generic title, box and event log. */
const WORD kGroupDeletedFlags = 0x0111;

struct OpenDatabaseScope {
    CVDBHANDLE handle = 0;
    ~OpenDatabaseScope()
    {
        if (handle)
            CloseDatabase(handle);
    }
};

// Close sets the handle to 0, so a document can be closed early and the destructor then does
// nothing.
struct OpenDocumentScope {
    CVNOTEHANDLE handle = 0;
    ~OpenDocumentScope() { Close(); }
    void Close()
    {
        if (handle)
            CloseDocument(handle);
        handle = 0;
    }
};

/* The values the request takes from the document it concerns. */
struct RequestValues {
    char name[kValueSize];
    char mailFile[kValueSize];
    char mailServer[kValueSize];
    // Points to one of the literals of MailFileAction and is never freed; null for a group, whose
    // request carries no such item.
    const char *deleteMailFile;
};

// Stores the text without its terminating zero, as the length comes from strlen; value must not be
// null.
WORD AppendText(CVNOTEHANDLE request, WORD flags, const char *item, const char *value)
{
    return AppendItem(request, flags, item, CV_TYPE_TEXT, value, static_cast<DWORD>(strlen(value)));
}

/* What to do with the user's mail file, from the deletion options. */
const char *MailFileAction()
{
    // When both option bits are set, this one wins and the replicas are not asked for. "0" also
    // tells ReadSourceValues that the mail items are not needed.
    if (HasStateBits(DeleteMailFileOnly))
        return "1";
    if (HasStateBits(DeleteMailFileAndReplicas))
        return "2";
    return "0";
}

// Copies what the request needs out of the source document and judges each item by whether its
// buffer is still empty, so the caller must pass zeroed values. A group needs its name alone. A
// person with action "0" is also done after the name; with "1" or "2" an empty MailServer or
// MailFile stops the request with IDS_PERSON_FIELD_EMPTY, before anything is stored or deleted.
WORD ReadSourceValues(CVNOTEHANDLE source, BOOL isGroup, RequestValues &values)
{
    GetTextListEntry(source, isGroup ? "ListName" : "FullName", 0, values.name, sizeof values.name);
    if (values.name[0] == 0)
        return IDS_PERSON_FIELD_EMPTY;
    values.deleteMailFile = isGroup ? nullptr : MailFileAction();
    if (isGroup || strcmp(values.deleteMailFile, "0") == 0)
        return 0;
    GetTextListEntry(source, "MailServer", 0, values.mailServer, sizeof values.mailServer);
    if (values.mailServer[0] == 0)
        return IDS_PERSON_FIELD_EMPTY;
    GetTextListEntry(source, "MailFile", 0, values.mailFile, sizeof values.mailFile);
    return values.mailFile[0] ? 0 : IDS_PERSON_FIELD_EMPTY;
}

/* The request's items, in the order the administration process expects. */
WORD WriteRequestItems(CVNOTEHANDLE request, const RequestValues &values, const char *authorName, BOOL isGroup)
{
    char comment[256] = {}; /* the library's text, at most 255 bytes */
    LoadMessageText(nullptr, CVTEXT_ADMIN_REQUEST_COMMENT, comment, sizeof comment);
    WORD status = SetTextItem(request, "Form", "AdminRequest", static_cast<WORD>(strlen("AdminRequest")));
    // Each append runs only while status is 0, so the first failure skips the rest and is the one
    // returned.
    if (status == 0)
        status = AppendText(request, kTypeFlags, "Type", "AdminRequest");
    if (status == 0)
        status = AppendText(request, kSummaryTextFlags, "ProxyAction", CV_ADMINP_DELETE_USER);
    if (status == 0)
        status = AppendText(request, kAuthorFlags, "ProxyAuthor", authorName);
    // A group gets neither of the two mail file items. For a person with action "0" both are still
    // written, the path as an empty text.
    if (status == 0 && !isGroup)
        status = AppendText(request, kNameFlags, "ProxyDatabasePath", values.mailFile);
    if (status == 0 && !isGroup)
        status = AppendText(request, kSummaryTextFlags, "ProxyDeleteMailfile", values.deleteMailFile);
    if (status == 0)
        status = AppendText(request, kSummaryTextFlags, "ProxyImmediateFlag", "1");
    if (status == 0)
        status = AppendText(request, kNameFlags, "ProxyNameList", values.name);
    if (status == 0)
        status = AppendText(request, kSummaryTextFlags, "ProxyProcess", "Adminp");
    if (status == 0)
        status = AppendText(request, kSummaryTextFlags, "ProxyRequestComments", comment);
    if (status == 0)
        status = AppendText(request, kNameFlags, "ProxyServer", "*");
    if (status == 0)
        status = AppendText(request, kNameFlags, "ProxySourceServer", values.mailServer);
    return status;
}

/* The text of a failed request for 13133: ours for 13135, else the library's. */
void FailureText(WORD status, char *text, WORD capacity)
{
    // The module decides whose text is looked up: the extension's resources for its own number,
    // null for a status of the client library.
    HMODULE module = status == IDS_PERSON_FIELD_EMPTY ? extensionGlobals.resourceModule : nullptr;
    FormatStatusText(status, module, text, capacity);
}

void ShowRequestFailure(WORD status, const char *name, WORD titleNumber)
{
    char failure[REPORT_TEXT_CAPACITY] = {};
    FailureText(status, failure, sizeof failure);
    ShowWarning(extensionGlobals.ownerWindow, IDS_DELETION_REQUEST_FAILED, titleNumber, extensionGlobals.resourceModule,
                {name, failure});
}

void LogGroupFailure(WORD number, HMODULE module, const char *groupName)
{
    ReportStatus(extensionGlobals.ownerWindow, number, kGroupLogFlags, module, {groupName});
}

} // namespace

// Runs as one chain in which each step needs status 0 from those before: open the request
// database, create the request, read and prepare from the source document, write the items, sign,
// store. The source document is deleted only after UpdateDocument has succeeded, so any earlier
// failure leaves the directory as it was.
WORD CreateDeletionRequest(CVDBHANDLE directory, CVNOTEID noteId, const char *server, const char *authorName,
                           BOOL isGroup, WORD *removalStatus)
{
    // Set first, so that the caller finds 0 here on the early return too, where no deletion was
    // tried.
    if (removalStatus)
        *removalStatus = 0;
    char requestPath[DIRECTORY_PATH_SIZE] = {};
    const char *remote = DirectoryServerOrLocal(server);
    WORD status = 0;
    if (remote && IsNetworkServerName(remote))
        status = BuildNetPath(remote, kRequestDatabase, requestPath, sizeof requestPath);
    else
        strcpy(requestPath, kRequestDatabase);

    // Declared before the documents because destruction runs in reverse: request and source are
    // closed before the database that holds the request.
    OpenDatabaseScope requests;
    OpenDocumentScope request, source;
    if (status == 0)
        status = OpenDatabase(requestPath, &requests.handle);
    if (status == 0)
        status = CreateDocument(requests.handle, &request.handle);
    if (status == 0)
        status = OpenDocument(directory, noteId, 0, &source.handle);

    RequestValues values = {};
    if (status == 0)
        status = ReadSourceValues(source.handle, isGroup, values);
    if (status == 0)
        status = PrepareRequestFromDocument(requests.handle, request.handle, 0, source.handle);
    // PrepareRequestFromDocument was the last step to need the source open; its values are already
    // copied. It must be closed before DeleteDocument removes the same note below.
    source.Close();
    if (status == 0)
        status = WriteRequestItems(request.handle, values, authorName ? authorName : "", isGroup);
    if (status == 0)
        status = ExpandDocument(request.handle);
    // Signing follows the last item written, and the request is expanded before it and contracted
    // again before it is stored. An item added later belongs in WriteRequestItems, ahead of this
    // point.
    if (status == 0)
        status = SignDocument(request.handle, 0, 0, 0xFFFF, 0);
    if (status == 0)
        status = ContractDocument(request.handle);
    if (status == 0)
        status = UpdateDocument(request.handle, 0);
    if (status != 0)
        return status;
    request.Close();

    WORD removal = DeleteDocument(directory, noteId, 0);
    if (removalStatus)
        *removalStatus = removal;
    // The result speaks for the request alone: with the request stored but the document still
    // there, it is 0 and removalStatus holds the reason.
    return 0;
}

/* Files the request for the document found and deletes it. A request that
 * cannot be stored is shown here (13133, under titleNumber); so is a
 * document that stays after its request was filed, as the request will
 * still be carried out. Either counts as reported: *reported is set. */
static WORD RequestDeletion(CVDBHANDLE directory, CVNOTEID noteId, const char *name, BOOL isGroup,
                            WORD titleNumber, bool *stored, bool *reported)
{
    const SessionSettings *settings = extensionGlobals.sessionSettings;
    char author[256] = {};
    ReadIdOwnerName(author, sizeof author, settings->adminIdFile, FALSE);
    WORD removal = 0;
    WORD status = CreateDeletionRequest(directory, noteId, settings->deletionServer, author, isGroup, &removal);
    // The failure has been shown by now, so 0 is returned and ShowDirectoryOutcome, which ignores
    // 0, adds no second box. *stored stays false, which keeps the group's success message away.
    if (status != 0) {
        ShowRequestFailure(status, name, titleNumber);
        return 0;
    }
    *stored = removal == 0;
    if (removal != 0) {
        char failure[REPORT_TEXT_CAPACITY] = {};
        FormatStatusText(removal, nullptr, failure, sizeof failure);
        ShowWarning(extensionGlobals.ownerWindow, IDS_REQUEST_FILED_DOCUMENT_REMAINS, titleNumber,
                    extensionGlobals.resourceModule, {name, failure});
        *reported = true;
    }
    return removal;
}

// Kept apart from DeleteUserFromDirectory so that the change scope ends on return: the directory
// is closed, and the prompt hook and cursor are put back, before the final outcome is shown.
static WORD DeleteUser(const SessionSettings *settings, bool *reported)
{
    DirectoryChangeScope change(settings->deletionServer);
    WORD status = change.openStatus;
    CVNOTEID noteId = 0;
    if (status == 0)
        status = FindPersonDocument(settings->deletionServer, &noteId, TRUE);
    bool stored = false;
    // FindPersonDocument also returns 0 when it found nobody and has reported that itself; only
    // noteId tells the two cases apart.
    if (status == 0 && noteId != 0)
        status = RequestDeletion(change.directory, noteId, settings->user.fullName, FALSE, IDS_TITLE_DELETION,
                                 &stored, reported);
    return status;
}

WORD DeleteUserFromDirectory()
{
    const SessionSettings *settings = extensionGlobals.sessionSettings;
    if (!settings)
        return CVERR_NOT_INITIALIZED;
    bool reported = false;
    WORD status = DeleteUser(settings, &reported);
    if (!reported)
        ShowDirectoryOutcome(status, IDS_TITLE_DELETION);
    return status;
}

// Sets up its own cursor, prompt hook and unlocked identity, so it also works for a caller that
// has no DirectoryChangeScope open.
WORD FindGroupDocument(const char *groupName, CVNOTEID *noteId, const char *server)
{
    *noteId = 0;
    WaitCursorScope wait;
    PromptHookScope hook(PasswordPromptHook);
    UnlockAdminIdentity(FALSE);

    WORD status = LookupGroupNoteId(groupName, server, noteId);
    if (status == 0)
        return 0;
    // Logged for every failure, with the group's name. When the lookup failed for another reason
    // than a missing group, a second entry below gives the cause.
    LogGroupFailure(IDS_GROUP_NOT_FOUND, extensionGlobals.resourceModule, groupName);
    if (status == IDS_GROUP_NOT_FOUND)
        return status;
    WORD code = status & CV_STATUS_MASK;
    if (code == CVERR_NO_ACCESS || code == CVERR_NO_WRITE_ACCESS)
        LogGroupFailure(IDS_NO_DIRECTORY_ACCESS, extensionGlobals.resourceModule, nullptr);
    else
        LogGroupFailure(status, nullptr, nullptr);
    return status;
}

static WORD DeleteGroup(const SessionSettings *settings, const char *groupName, bool *stored, bool *reported)
{
    DirectoryChangeScope change(settings->deletionServer);
    WORD status = change.openStatus;
    CVNOTEID noteId = 0;
    if (status == 0)
        status = FindGroupDocument(groupName, &noteId, settings->deletionServer);
    if (status == 0 && noteId != 0)
        status = RequestDeletion(change.directory, noteId, groupName, TRUE, IDS_TITLE_EXTENSION, stored, reported);
    return status;
}

// Picks one message from how far DeleteGroup got. A stored deletion is announced; a document that
// stayed has already had its box; a missing group was only logged by FindGroupDocument, so its box
// is shown here. What is left goes to ShowDirectoryOutcome, which stays silent for the 0 of a
// failed request.
WORD DeleteGroupFromDirectory(const char *groupName)
{
    const ExtensionGlobals &g = extensionGlobals;
    const SessionSettings *settings = g.sessionSettings;
    if (!settings || !groupName)
        return CVERR_NOT_INITIALIZED;
    bool stored = false, reported = false;
    WORD status = DeleteGroup(settings, groupName, &stored, &reported);
    if (stored)
        ReportStatus(g.ownerWindow, IDS_GROUP_DELETED, kGroupDeletedFlags, g.resourceModule, {groupName});
    else if (reported)
        return status;
    else if (status == IDS_GROUP_NOT_FOUND)
        ShowWarning(g.ownerWindow, IDS_GROUP_NOT_FOUND, IDS_TITLE_EXTENSION, g.resourceModule, {groupName});
    else
        ShowDirectoryOutcome(status, IDS_TITLE_EXTENSION);
    return status;
}
