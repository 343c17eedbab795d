// The list-fetch thread of the registration option dialogs and the dialog
// side of its messages. The thread only reads the directory, into client
// memory; the dialog fills its boxes when the thread is done, and a question
// or failure of the thread is shown by the dialog (SendMessage), so every box
// belongs to the dialog the administrator sees.
#include "options/list_fetch.h"

#include <string.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "options/policy_options.h"
#include "options/server_choosers.h"
#include "options/server_lists.h"
#include "res/ids_policy_options.h"
#include "res/ids_registration_setup.h"
#include "res/resource.h"
#include "session/admin_identity.h"
#include "session/password_prompt.h"
#include "session/report.h"
#include "session/servers.h"

namespace {

const DWORD kStackSize = 0x40000;
const WORD kProfileNameSize = 128;
const WORD kPolicyEntrySize = 4 * 80 + 1; // entries of at most 80 characters, in any script
const WORD kFetchFailureFlags = 0;

// What the thread read for the dialog; owned by the thread until it posts
// ListFetchDone, then by the dialog.
struct FetchedLists {
    CVHANDLE profiles;
    CVHANDLE certifiers, orgPolicies, explicitPolicies;
};
FetchedLists fetched;

// Who cleans up a fetch: a dialog that goes away while the thread runs
// leaves that to the thread; one that goes away with the start or the
// result still queued does it itself. Changed only by interlocked exchange.
enum FetchState : LONG {
    FetchIdle,
    FetchPosted,    // the start is queued to the dialog
    FetchRunning,   // the thread reads
    FetchAbandoned, // the dialog went away while the thread read
    FetchFinished   // the result is queued to the dialog
};
volatile LONG fetchState = FetchIdle;

BOOL MoveFetchState(LONG from, LONG to) {
    return InterlockedCompareExchange(&fetchState, to, from) == from;
}

// Ends a fetch whose lists nobody will show.
void DiscardListFetch() {
    ExtensionGlobals &g = extensionGlobals;
    CVHANDLE *lists[] = {&fetched.profiles, &fetched.certifiers, &fetched.orgPolicies, &fetched.explicitPolicies};
    for (CVHANDLE *list : lists) {
        if (*list)
            FreeMemory(*list);
        *list = 0;
    }
    if (g.dialogListCache)
        g.dialogListCache->workText[0] = 0;
    g.listFetchDialog = NULL;
    ClearStateBits(ListFetchRunning);
    InterlockedExchange(&fetchState, FetchIdle);
}

// The control that had the focus when the fetch disabled it (OK while the
// dialog opens): disabling takes the focus away, enabling gives it back.
HWND focusAfterFetch = NULL;

void EnableFetchControls(HWND dialog, DWORD policyMode, BOOL enable) {
    static const int kSetupControls[] = {IDC_SETUP_PROFILE, IDC_DIALOG_OK, IDC_DIALOG_CANCEL,
                                         IDC_SETUP_SERVER_BUTTON};
    static const int kPolicyControls[] = {IDC_POLICY_CERTIFIER, IDC_POLICY_EXPLICIT, IDC_DIALOG_OK,
                                          IDC_DIALOG_CANCEL, IDC_SETUP_SERVER_BUTTON};
    const int *ids = policyMode ? kPolicyControls : kSetupControls;
    size_t count = policyMode ? sizeof kPolicyControls / sizeof *ids : sizeof kSetupControls / sizeof *ids;
    if (!enable) {
        HWND focus = GetFocus();
        focusAfterFetch = NULL;
        if (focus == NULL || !IsChild(dialog, focus))
            focusAfterFetch = GetDlgItem(dialog, IDC_DIALOG_OK);
        for (size_t i = 0; i < count; ++i)
            if (focus != NULL && focus == GetDlgItem(dialog, ids[i]))
                focusAfterFetch = focus;
    }
    for (size_t i = 0; i < count; ++i)
        EnableWindow(GetDlgItem(dialog, ids[i]), enable);
    if (enable && focusAfterFetch != NULL && IsChild(dialog, focusAfterFetch))
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focusAfterFetch), TRUE);
    if (enable)
        focusAfterFetch = NULL;
}

void AddListEntry(CVHANDLE *list, const char *text) {
    if (*list == 0 && CreateTextList(list) != 0)
        return;
    AddTextListEntries(list, text, 1);
}

// Profile names of the server's "ProfileName" documents.
CVHANDLE ReadProfileNames(const char *server) {
    CVHANDLE noteIds = 0, names = 0;
    CVDBHANDLE directory = 0;
    if (FindRegistrationProfiles(server, &noteIds, &directory) != 0) {
        if (directory)
            CloseDatabase(directory);
        FreeMemory(noteIds);
        return 0;
    }
    CreateTextList(&names);
    const DWORD *block = static_cast<const DWORD *>(LockMemory(noteIds));
    DWORD count = block ? block[0] : 0;
    for (DWORD i = 0; i < count; ++i) {
        CVNOTEHANDLE note = 0;
        if (OpenDocument(directory, block[i + 1], 0, &note) != 0)
            continue;
        char name[kProfileNameSize] = {};
        if (GetTextItem(note, "ProfileName", name, sizeof name) > 0)
            AddListEntry(&names, name);
        CloseDocument(note);
    }
    if (block)
        UnlockMemory(noteIds);
    FreeMemory(noteIds);
    CloseDatabase(directory);
    return names;
}

// Selects the committed name, else the remembered entry.
void SelectPolicyChoice(HWND dialog, int controlId, const char *committed, char *working, size_t workingSize,
                        LONG *index, BOOL noneWhenUnknown) {
    if (committed[0]) {
        size_t i = 0;
        for (; i + 1 < workingSize && committed[i]; ++i)
            working[i] = committed[i];
        working[i] = 0;
        SelectListText(dialog, controlId, working, TRUE);
        *index = -1;
    } else if (*index != -1) {
        SendDlgItemMessageW(dialog, controlId, CB_SETCURSEL, static_cast<WPARAM>(*index), 0);
    } else if (noneWhenUnknown) {
        SendDlgItemMessageW(dialog, controlId, CB_SETCURSEL, 0, 0);
    }
}

void ShowFetchedLists(HWND dialog, DWORD policyMode) {
    SessionSettings *settings = extensionGlobals.sessionSettings;
    DialogListCache *cache = extensionGlobals.dialogListCache;
    if (policyMode) {
        TakeFetchedPolicyLists(fetched.certifiers, fetched.orgPolicies, fetched.explicitPolicies);
        fetched.certifiers = fetched.orgPolicies = fetched.explicitPolicies = 0;
        FillListFromTable(dialog, IDC_POLICY_CERTIFIER, settings->policyCertifierList, kPolicyEntrySize);
        FillListFromTable(dialog, IDC_POLICY_EXPLICIT, settings->explicitPolicyList, kPolicyEntrySize);
        SelectPolicyChoice(dialog, IDC_POLICY_CERTIFIER, settings->defaultPolicyCertifier,
                           settings->user.policyCertifierName, sizeof settings->user.policyCertifierName,
                           &cache->policyCertifierIndex, FALSE);
        SelectPolicyChoice(dialog, IDC_POLICY_EXPLICIT, settings->defaultExplicitPolicy,
                           settings->user.explicitPolicy, sizeof settings->user.explicitPolicy,
                           &cache->explicitPolicyIndex, TRUE);
        return;
    }
    // A failed read leaves the box as it was.
    if (fetched.profiles) {
        FillListFromTable(dialog, IDC_SETUP_PROFILE, fetched.profiles, kProfileNameSize);
        FreeMemory(fetched.profiles);
        fetched.profiles = 0;
    } else {
        FillListFromTable(dialog, IDC_SETUP_PROFILE, 0, kProfileNameSize);
    }
    if (settings->defaultProfileName[0]) {
        CopyField(settings->user.profileName, settings->defaultProfileName);
        SetDialogItemText(dialog, IDC_SETUP_PROFILE, settings->user.profileName);
        cache->profileIndex = -1;
    } else if (cache->profileIndex != -1) {
        SendDlgItemMessageW(dialog, IDC_SETUP_PROFILE, CB_SETCURSEL, static_cast<WPARAM>(cache->profileIndex), 0);
    }
}

void FinishListFetch(HWND dialog) {
    ExtensionGlobals &g = extensionGlobals;
    DWORD policyMode = g.listFetchPolicyMode;
    ShowFetchedLists(dialog, policyMode);
    EnableFetchControls(dialog, policyMode, TRUE);
    if (g.dialogListCache->workText[0])
        WarnIfNoAdminPassword(dialog);
    g.sessionSettings->policyMessageId = EvaluatePolicy(dialog, g.sessionSettings->user.registrationServerPath);
    DiscardListFetch();
}

void ReportFetchRefused(HWND dialog, DWORD policyMode) {
    ReportStatus(dialog, IDS_PROFILE_LIST_FAILED, kFetchFailureFlags, extensionGlobals.resourceModule);
    EnableFetchControls(dialog, policyMode, TRUE);
}

void StartListFetchThread(HWND dialog) {
    if (!MoveFetchState(FetchPosted, FetchRunning))
        return;
    if (StartThread(ListFetchWorker, kStackSize, NULL, 0) == 0)
        return;
    DWORD policyMode = extensionGlobals.listFetchPolicyMode;
    DiscardListFetch();
    ReportFetchRefused(dialog, policyMode);
}

} // namespace

void WaitForListFetchEnd(DWORD timeoutMs) {
    for (DWORD waited = 0; HasStateBits(ListFetchRunning) && waited < timeoutMs; waited += 20)
        Sleep(20);
}

BOOL ChangeFetchServer(HWND dialog) {
    SessionSettings *settings = extensionGlobals.sessionSettings;
    ChooseRegistrationServer(dialog);
    char previous[257] = {}, shown[257] = {};
    GetDialogItemText(dialog, IDC_SETUP_SERVER, previous, sizeof previous - 1);
    ShowRegistrationServer(dialog, settings->user.registrationServerPath);
    GetDialogItemText(dialog, IDC_SETUP_SERVER, shown, sizeof shown - 1);
    if (CompareNames(previous, shown, FALSE) == 0) {
        const char *server = settings->user.registrationServerPath;
        if (server[0] && !IsLocalServerName(server))
            WarnIfNoAdminPassword(dialog);
        return FALSE;
    }
    // The thread of this dialog has ended: the server button was disabled.
    CopyField(extensionGlobals.dialogListCache->workText, settings->user.registrationServerPath);
    return TRUE;
}

void CommitListChoice(LONG index, char *working, char *committed, size_t committedSize) {
    if (index == 0 || (index < 0 && IsPlaceholderEntry(working)))
        working[0] = 0;
    size_t i = 0;
    for (; i + 1 < committedSize && working[i]; ++i)
        committed[i] = working[i];
    committed[i] = 0;
}

BOOL IsPlaceholderEntry(const char *text) {
    char none[REPORT_TEXT_CAPACITY], noneAvailable[REPORT_TEXT_CAPACITY];
    LoadMessageText(extensionGlobals.resourceModule, IDS_NONE, none, sizeof none);
    LoadMessageText(extensionGlobals.resourceModule, IDS_NONE_AVAILABLE, noneAvailable, sizeof noneAvailable);
    return CompareNames(text, none, FALSE) == 0 || CompareNames(text, noneAvailable, FALSE) == 0;
}

void FillListFromTable(HWND dialog, int controlId, CVHANDLE list, WORD entryCapacity) {
    SendDlgItemMessageW(dialog, controlId, CB_RESETCONTENT, 0, 0);
    WORD count = list ? CountListEntries(list) : 0;
    BOOL added = FALSE;
    for (WORD i = 0; i < count; ++i) {
        char entry[kPolicyEntrySize] = {};
        WORD capacity = entryCapacity < sizeof entry ? entryCapacity : static_cast<WORD>(sizeof entry);
        if (GetListEntry(list, i, entry, capacity) == 0)
            continue;
        // A longer entry is cut by bytes: only its whole characters are shown.
        CopyWholeClientText(entry, sizeof entry, entry);
        if (FindListText(dialog, controlId, entry, NULL, FALSE, TRUE) >= 0)
            continue;
        AddListText(dialog, controlId, entry, NULL, TRUE);
        added = TRUE;
    }
    char placeholder[REPORT_TEXT_CAPACITY];
    LoadMessageText(extensionGlobals.resourceModule, added ? IDS_NONE : IDS_NONE_AVAILABLE, placeholder,
                    sizeof placeholder);
    if (FindListText(dialog, controlId, placeholder, NULL, FALSE, TRUE) < 0)
        InsertListText(dialog, controlId, placeholder, 0, TRUE);
}

WORD ListCertifiers(const char *server, CVHANDLE *list) {
    *list = 0;
    if (server && IsLocalServerName(server))
        server = "";
    const char *where = server && server[0] && IsNetworkServerName(server) ? server : NULL;
    static const char kItems[] = "CertificateType\0IssuedTo";
    CVHANDLE result = 0;
    WORD status = LookupNames(where, CV_LOOKUP_ALL_ENTRIES | CV_LOOKUP_EXHAUSTIVE, "$Certifiers", 1, "", 2,
                              kItems, &result);
    if (status != 0)
        return status;
    CreateTextList(list);
    const void *locked = LockMemory(result);
    WORD matchCount = 0;
    const void *key = locked ? NextLookupName(locked, NULL, &matchCount) : NULL;
    for (const void *match = key ? NextLookupMatch(locked, key, NULL) : NULL; match;
         match = NextLookupMatch(locked, key, match)) {
        char type[16] = {}, issuedTo[kPolicyEntrySize] = {};
        GetLookupItemText(match, 0, 0, type, sizeof type);
        if (strcmp(type, "0") != 0)
            continue;
        if (GetLookupItemText(match, 1, 0, issuedTo, sizeof issuedTo) > 0)
            AddListEntry(list, issuedTo);
    }
    if (locked)
        UnlockMemory(result);
    FreeMemory(result);
    return 0;
}

DWORD __stdcall ListFetchWorker(void *) {
    ExtensionGlobals &g = extensionGlobals;
    HWND dialog = g.listFetchDialog;
    // The local server is read as such and draws no password warning.
    char *workText = g.dialogListCache->workText;
    if (IsLocalServerName(workText))
        workText[0] = 0;
    char server[257];
    CopyField(server, workText);
    {
        PromptHookScope hook(PasswordPromptHook);
        if (g.listFetchPolicyMode) {
            ListCertifiers(server, &fetched.certifiers);
            FindRegistrationPolicies(dialog, server, &fetched.orgPolicies, &fetched.explicitPolicies);
        } else {
            fetched.profiles = ReadProfileNames(server);
        }
    }
    // A dialog that went away meanwhile left the lists to this thread.
    if (!MoveFetchState(FetchRunning, FetchFinished))
        DiscardListFetch();
    else
        PostMessageW(dialog, ListFetchDone, 0, 0);
    return 0;
}

void BeginListFetch(HWND dialog, DWORD policyMode) {
    ExtensionGlobals &g = extensionGlobals;
    // The thread of a dialog that went away may still be reading.
    if (!MoveFetchState(FetchIdle, FetchPosted)) {
        ReportFetchRefused(dialog, policyMode);
        return;
    }
    g.listFetchDialog = dialog;
    g.listFetchPolicyMode = policyMode;
    SetStateBits(ListFetchRunning);
    EnableFetchControls(dialog, policyMode, FALSE);
    PostMessageW(dialog, ListFetchStart, 0, 0);
}

void EndListFetchForDialog(HWND dialog) {
    if (extensionGlobals.listFetchDialog != dialog)
        return;
    if (MoveFetchState(FetchRunning, FetchAbandoned))
        return;
    DiscardListFetch();
}

namespace {

// The messages of the fetch itself; result is the message's result.
BOOL HandleListFetchMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
    *result = 0;
    switch (message) {
    case ListFetchStart:
        StartListFetchThread(dialog);
        return TRUE;
    case ListFetchDone:
        if (fetchState == FetchFinished)
            FinishListFetch(dialog);
        return TRUE;
    case ListFetchAskDefaultPolicy: {
        char text[REPORT_TEXT_CAPACITY];
        FormatStatusText(IDS_OFFER_DEFAULT_POLICY, extensionGlobals.resourceModule, text, sizeof text);
        *result = ShowMessageBox(dialog, text, IDS_TITLE_EXTENSION, MB_YESNO | MB_ICONQUESTION, FALSE);
        return TRUE;
    }
    case ListFetchReport:
        ReportStatus(dialog, static_cast<WORD>(wParam), static_cast<WORD>(lParam >> 16),
                     (lParam & 1) ? NULL : extensionGlobals.resourceModule);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

BOOL HandleFetchingDialogFrame(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, void (*close)(HWND),
                               INT_PTR *handled) {
    LRESULT result = 0;
    if (HandleListFetchMessage(dialog, message, wParam, lParam, &result)) {
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
        *handled = TRUE;
        return TRUE;
    }
    switch (message) {
    case WM_CLOSE:
        if (!HasStateBits(ListFetchRunning))
            close(dialog);
        *handled = TRUE;
        return TRUE;
    case WM_DESTROY:
        EndListFetchForDialog(dialog);
        *handled = FALSE;
        return TRUE;
    default:
        return FALSE;
    }
}
