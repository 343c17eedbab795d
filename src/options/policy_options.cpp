// The policy-based registration options dialog. Its lists come from the
// list-fetch thread in policy mode; the policy check runs on the dialog's
// thread whenever a choice changes.
#include "options/policy_options.h"

#include <stdlib.h>
#include <string.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "options/list_fetch.h"
#include "options/server_choosers.h"
#include "options/server_lists.h"
#include "res/ids_policy_options.h"
#include "res/resource.h"
#include "session/certifier.h"
#include "session/report.h"
#include "session/servers.h"
#include "sync/person_lookup.h"

namespace {

// Picks the certifier and explicit policy for registering users and works out whether the policy
// in force would create an ID. OnInit records the session in sessionBefore and starts the fetch;
// the lists arrive through TakeFetchedPolicyLists. A new choice runs EvaluatePolicy, which leaves
// the selected indexes in the list cache, and OnOk relies on those indexes, repeats the check when
// something changed, and commits. On WM_DESTROY, LeaveSessionAfterDialog keeps the new lists or
// puts the old state back, so sessionBefore has to be filled before the user block is overwritten.
const DWORD kHelpContext = 6;
const WORD kPolicyReportFlags = 0x0212;   // warning box with a beep, not logged
const WORD kSettingsReportFlags = 0x0412; // error box with a beep, not logged
// Compared after the two top bits of the status are masked off, see EvaluatePolicy.
const WORD kNoPolicySettings = 549;       // no settings apply: not an error
// Sizes the local name buffers of EvaluatePolicy like the field the certifier name ends up in.
const WORD kChoiceSize = sizeof(PerUserBlock::policyCertifierName);

// What the session held when the dialog opened. Lists and choices of a
// server chosen and then dropped must not reach the next registration, so
// every way out but OK puts these back.
struct SessionBeforeDialog {
    // True from OnInit until the session has been settled; without it LeaveSessionAfterDialog does
    // nothing.
    BOOL held;
    BOOL confirmed; // OK committed the dialog's choices
    // Handles only, not copies of the lists. While the dialog is open these lists must not be
    // freed, as a Cancel makes them current again.
    CVHANDLE certifierList, orgPolicyList, explicitPolicyList;
    WORD policyMessageId;
    LONG policyCertifierIndex, explicitPolicyIndex;
    WORD registrationOptionsSnapshot, userFlags;
    char registrationServerPath[sizeof(PerUserBlock::registrationServerPath)];
    char policyCertifierName[sizeof(PerUserBlock::policyCertifierName)];
    char explicitPolicy[sizeof(PerUserBlock::explicitPolicy)];
};
// There is a single record, so only one of these dialogs can be open at a time.
SessionBeforeDialog sessionBefore;

// Has to run before OnInit loads the user block, or the values put back later would be the
// dialog's own.
void KeepSessionBeforeDialog() {
    const SessionSettings &settings = *extensionGlobals.sessionSettings;
    const DialogListCache &cache = *extensionGlobals.dialogListCache;
    sessionBefore.held = TRUE;
    sessionBefore.confirmed = FALSE;
    sessionBefore.certifierList = settings.policyCertifierList;
    sessionBefore.orgPolicyList = settings.orgPolicyList;
    sessionBefore.explicitPolicyList = settings.explicitPolicyList;
    sessionBefore.policyMessageId = settings.policyMessageId;
    sessionBefore.policyCertifierIndex = cache.policyCertifierIndex;
    sessionBefore.explicitPolicyIndex = cache.explicitPolicyIndex;
    sessionBefore.registrationOptionsSnapshot = settings.user.registrationOptionsSnapshot;
    sessionBefore.userFlags = settings.user.userFlags;
    CopyField(sessionBefore.registrationServerPath, settings.user.registrationServerPath);
    CopyField(sessionBefore.policyCertifierName, settings.user.policyCertifierName);
    CopyField(sessionBefore.explicitPolicy, settings.user.explicitPolicy);
}

// Of the session's list and the one it had before, keeps one and frees
// the other.
void SettleList(CVHANDLE *field, CVHANDLE previous, BOOL restore) {
    // The same handle in both places means no new list came in; freeing it would take away the
    // list still in use.
    if (*field == previous)
        return;
    // Example: list A from before, list B in the field. Restoring frees B and puts A back; keeping
    // frees A and leaves B.
    CVHANDLE unused = restore ? *field : previous;
    if (unused)
        FreeMemory(unused);
    if (restore)
        *field = previous;
}

void SettleLists(BOOL restore) {
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    SettleList(&settings.policyCertifierList, sessionBefore.certifierList, restore);
    SettleList(&settings.orgPolicyList, sessionBefore.orgPolicyList, restore);
    SettleList(&settings.explicitPolicyList, sessionBefore.explicitPolicyList, restore);
}

// The dialog has gone: what OK committed stays, anything else is put back.
void LeaveSessionAfterDialog() {
    // The record is zeroed at the end, so a second call stops here and frees nothing twice.
    if (!sessionBefore.held)
        return;
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    BOOL restore = !sessionBefore.confirmed;
    // Runs after OK as well, because the lists from before the dialog then have to be freed.
    SettleLists(restore);
    if (restore) {
        DialogListCache &cache = *extensionGlobals.dialogListCache;
        settings.policyMessageId = sessionBefore.policyMessageId;
        cache.policyCertifierIndex = sessionBefore.policyCertifierIndex;
        cache.explicitPolicyIndex = sessionBefore.explicitPolicyIndex;
        settings.user.registrationOptionsSnapshot = sessionBefore.registrationOptionsSnapshot;
        settings.user.userFlags = sessionBefore.userFlags;
        CopyField(settings.user.registrationServerPath, sessionBefore.registrationServerPath);
        CopyField(settings.user.policyCertifierName, sessionBefore.policyCertifierName);
        CopyField(settings.user.explicitPolicy, sessionBefore.explicitPolicy);
    }
    // Also drops the list handles, which may have just been freed or handed back to the session.
    memset(&sessionBefore, 0, sizeof sessionBefore);
}

// Sending instead of calling ReportStatus lets the fetch thread use this too: the box appears on
// the dialog's thread and the caller waits for it. Flags 0x0212 with a client status travel as
// lParam 0x02120001. The DWORD cast keeps the shift unsigned.
void Report(HWND dialog, WORD number, WORD flags, BOOL clientStatus) {
    SendMessageW(dialog, ListFetchReport, number,
                 static_cast<LPARAM>((static_cast<DWORD>(flags) << 16) | (clientStatus ? 1 : 0)));
}

// A list that was never made counts as empty, just like one without entries.
BOOL ListIsEmpty(CVHANDLE list) {
    return list == 0 || CountListEntries(list) == 0;
}

// Both handles are zeroed so that nobody uses or frees the old lists again.
void FreeLists(CVHANDLE *orgList, CVHANDLE *explicitList) {
    FreeMemory(*orgList);
    FreeMemory(*explicitList);
    *orgList = *explicitList = 0;
}

// Gives -1 when nothing is chosen and 0 for the placeholder entry on top, so callers test for more
// than 0 to find a real choice.
LONG Selection(HWND dialog, int id) {
    return static_cast<LONG>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

// "TestUser", then "/" and the abbreviated certifier name.
void BuildTestUserName(const char *abbreviatedCertifier, char *name, size_t size) {
    // Both "/Sales/Org" and "Sales/Org" give "TestUser/Sales/Org". The length tests keep one byte
    // for the end, so a long name is cut; size must be at least 1.
    static const char kTestUser[] = "TestUser";
    size_t length = 0;
    for (; kTestUser[length] && length + 1 < size; ++length)
        name[length] = kTestUser[length];
    // Ends the name here already, because an empty certifier returns with "TestUser" alone.
    name[length] = 0;
    if (!abbreviatedCertifier[0])
        return;
    // A name that brings its own leading slash gets no second one.
    if (abbreviatedCertifier[0] != '/' && length + 1 < size)
        name[length++] = '/';
    for (size_t i = 0; abbreviatedCertifier[i] && length + 1 < size; ++i)
        name[length++] = abbreviatedCertifier[i];
    name[length] = 0;
}

// Picks the message by whether the client library has a text for the status: without one only the
// certifier is named, otherwise the text is added.
void ReportSettingsFailure(HWND dialog, WORD status, const char *certifier) {
    char clientText[REPORT_TEXT_CAPACITY] = {};
    if (LoadMessageText(NULL, status, clientText, sizeof clientText) == 0)
        ReportStatus(dialog, IDS_POLICY_SETTINGS_MISSING, kSettingsReportFlags, extensionGlobals.resourceModule,
                     {certifier});
    else
        ReportStatus(dialog, IDS_POLICY_SETTINGS_ERROR, kSettingsReportFlags, extensionGlobals.resourceModule,
                     {certifier, clientText});
}

// The message number is both the text shown and the outcome, so callers can show and return it in
// one step.
WORD ShowResult(HWND dialog, WORD result) {
    char text[REPORT_TEXT_CAPACITY];
    LoadMessageText(extensionGlobals.resourceModule, result, text, sizeof text);
    SetDialogItemText(dialog, IDC_POLICY_RESULT, text);
    return result;
}

// NULL and an empty name both show the "none" text.
void ShowOrgPolicy(HWND dialog, const char *name) {
    char none[REPORT_TEXT_CAPACITY];
    LoadMessageText(extensionGlobals.resourceModule, IDS_NONE, none, sizeof none);
    SetDialogItemText(dialog, IDC_POLICY_ORG_POLICY, name && name[0] ? name : none);
}

// Reads box into the working field when a real entry is chosen, and
// commits it.
void CommitChoice(HWND dialog, int boxId, LONG index, char *working, WORD workingSize, char *committed,
                  WORD committedSize) {
    // For 0 and -1 the box text is not read; CommitListChoice then decides what the old working
    // text becomes.
    if (index > 0)
        GetDialogItemText(dialog, boxId, working, static_cast<WORD>(workingSize - 1));
    CommitListChoice(index, working, committed, committedSize);
}

INT_PTR OnInit(HWND dialog) {
    BeginDialogFrame(dialog);
    // Comes before the copies into the user block below, which would otherwise be recorded as the
    // earlier state.
    KeepSessionBeforeDialog();
    SessionSettings *settings = extensionGlobals.sessionSettings;
    PerUserBlock &user = settings->user;
    ShowRegistrationServer(dialog, settings->registrationServer);
    CopyField(user.registrationServerPath, settings->registrationServer);
    ShowIdOwner(dialog, IDC_SETUP_ADMIN_OWNER, settings->adminIdFile, FALSE);
    // The fetch takes its server from workText, so this has to be set before BeginListFetch.
    CopyField(extensionGlobals.dialogListCache->workText, settings->registrationServer);
    BeginListFetch(dialog, 1);
    user.registrationOptionsSnapshot = settings->registrationFlags;
    user.userFlags = settings->internetOptions;
    CheckDlgButton(dialog, IDC_SETUP_COMMON_PASSWORD, (settings->internetOptions & UseCommonPassword) ? 1 : 0);
    CheckDlgButton(dialog, IDC_SETUP_INTERNET_PASSWORD, (settings->internetOptions & SetInternetPassword) ? 1 : 0);
    return FinishDialogFrame(dialog, IDC_DIALOG_OK);
}

// The explicit policy OK would commit differs from the committed one.
BOOL ExplicitPolicyChanged(HWND dialog) {
    SessionSettings *settings = extensionGlobals.sessionSettings;
    char working[sizeof settings->user.explicitPolicy], chosen[sizeof settings->defaultExplicitPolicy];
    // Works on local copies and goes through the same CommitChoice as OnOk, so asking changes no
    // setting and the answer matches what OK would store.
    CopyField(working, settings->user.explicitPolicy);
    CommitChoice(dialog, IDC_POLICY_EXPLICIT, extensionGlobals.dialogListCache->explicitPolicyIndex, working,
                 sizeof working, chosen, sizeof chosen);
    return CompareNames(chosen, settings->defaultExplicitPolicy, FALSE) != 0;
}

// The certifier: a changed name or explicit policy (or a check still due)
// is checked again, and a policy that creates IDs needs the certifier ID.
// False keeps the dialog.
BOOL CommitCertifier(HWND dialog) {
    SessionSettings *settings = extensionGlobals.sessionSettings;
    PerUserBlock &user = settings->user;
    // The index is the one EvaluatePolicy stores in the cache, not a fresh look at the box.
    LONG index = extensionGlobals.dialogListCache->policyCertifierIndex;
    if (index > 0) {
        GetDialogItemText(dialog, IDC_POLICY_CERTIFIER, user.policyCertifierName,
                          sizeof user.policyCertifierName - 1);
        // The explicit policy is compared last, as that reads the box again; either of the first
        // two tests can settle the matter alone.
        if (HasStateBits(CertifierCheckDue) ||
            CompareNames(user.policyCertifierName, settings->defaultPolicyCertifier, FALSE) != 0 ||
            ExplicitPolicyChanged(dialog)) {
            WORD result = EvaluatePolicy(dialog, user.registrationServerPath);
            // Set before ChooseCertifierForPolicy and tested after it: a bit still set then
            // refuses OK, and the next OK runs the check again.
            SetStateBits(CertifierCheckDue);
            settings->policyMessageId = result;
            if (result == IDS_POLICY_CREATES_ID) {
                ChooseCertifierForPolicy(dialog);
                if (HasStateBits(CertifierCheckDue))
                    return FALSE;
                // Zero means no policy message stands in the way of registering.
                user.policyBlockMessage = 0;
            } else {
                // A policy that creates no ID does not block; other results are stored as the
                // message that does.
                user.policyBlockMessage = result == IDS_POLICY_NO_ID ? 0 : result;
            }
        }
        // Reached only when the check did not refuse, so a refused OK leaves the committed
        // certifier name alone here.
        CopyField(settings->defaultPolicyCertifier, user.policyCertifierName);
        return TRUE;
    }
    // Index 0 or -1: no certifier was picked from the list, so a placeholder text must not be
    // committed as a name.
    CommitChoice(dialog, IDC_POLICY_CERTIFIER, index, user.policyCertifierName, sizeof user.policyCertifierName,
                 settings->defaultPolicyCertifier, sizeof settings->defaultPolicyCertifier);
    // As the check said: without a certifier no user is registered, not
    // even with the context of a certifier confirmed before.
    if (!user.policyCertifierName[0])
        user.policyBlockMessage = IDS_POLICY_NO_CERTIFIER;
    return TRUE;
}

void OnOk(HWND dialog) {
    SessionSettings *settings = extensionGlobals.sessionSettings;
    PerUserBlock &user = settings->user;
    // The one step that can refuse comes first, before the explicit policy, server and flags are
    // committed.
    if (!CommitCertifier(dialog))
        return;
    CommitChoice(dialog, IDC_POLICY_EXPLICIT, extensionGlobals.dialogListCache->explicitPolicyIndex,
                 user.explicitPolicy, sizeof user.explicitPolicy, settings->defaultExplicitPolicy,
                 sizeof settings->defaultExplicitPolicy);
    // Both password bits are cleared first and then set again from the boxes, so unchecking takes
    // effect and the other bits survive.
    WORD flags = static_cast<WORD>(user.userFlags & ~(UseCommonPassword | SetInternetPassword));
    if (IsDlgButtonChecked(dialog, IDC_SETUP_COMMON_PASSWORD) == BST_CHECKED)
        flags |= UseCommonPassword;
    if (IsDlgButtonChecked(dialog, IDC_SETUP_INTERNET_PASSWORD) == BST_CHECKED)
        flags |= SetInternetPassword;
    user.userFlags = flags;
    CopyField(settings->registrationServer, user.registrationServerPath);
    settings->registrationFlags = user.registrationOptionsSnapshot;
    settings->internetOptions = user.userFlags;
    // Set before the dialog ends, because WM_DESTROY reads it to choose between keeping and
    // restoring.
    sessionBefore.confirmed = TRUE;
    EndDialogFrame(dialog, IDOK, TRUE);
}

void OnServerButton(HWND dialog) {
    // The lists belong to one server, so they are read again only when the server really changed.
    if (ChangeFetchServer(dialog))
        BeginListFetch(dialog, 1);
}

// The session is put back when the dialog goes (WM_DESTROY).
void Close(HWND dialog) {
    // Every way out counts as done for the menu command.
    EndDialogFrame(dialog, IDOK, TRUE);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    DialogCommand command = DecodeCommand(parameter);
    switch (command.controlId) {
    // Certifier and explicit policy both feed the result, so a change in either box runs the whole
    // check again.
    case IDC_POLICY_CERTIFIER:
    case IDC_POLICY_EXPLICIT:
        if (command.notifyCode == CBN_SELCHANGE)
            extensionGlobals.sessionSettings->policyMessageId =
                EvaluatePolicy(dialog, extensionGlobals.sessionSettings->user.registrationServerPath);
        return TRUE;
    case IDC_SETUP_SERVER_BUTTON:
        if (IsButtonClick(command))
            OnServerButton(dialog);
        return TRUE;
    case IDC_SETUP_ADMIN_BUTTON:
        if (IsButtonClick(command)) {
            ChooseAdminId(dialog);
            // The owner is shown again whether or not another ID was chosen.
            ShowIdOwner(dialog, IDC_SETUP_ADMIN_OWNER, extensionGlobals.sessionSettings->adminIdFile, FALSE);
        }
        return TRUE;
    case IDC_DIALOG_OK:
    case IDOK:
        // The state bit is tested here although the buttons are disabled during a fetch, since
        // IDOK and IDCANCEL can also come from the keyboard.
        if (!HasStateBits(ListFetchRunning))
            OnOk(dialog);
        return TRUE;
    case IDC_DIALOG_CANCEL:
    case IDCANCEL:
        if (!HasStateBits(ListFetchRunning))
            Close(dialog);
        return TRUE;
    case IDC_DIALOG_HELP:
        ShowHelpTopic(dialog, kHelpContext);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK PolicyOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = FALSE;
    // Stands before HandleFetchingDialogFrame because that handles WM_DESTROY as well and the
    // procedure then returns; placed after it, the session would not be settled.
    if (message == WM_DESTROY)
        LeaveSessionAfterDialog();
    if (HandleFetchingDialogFrame(dialog, message, wParam, lParam, Close, &handled))
        return handled;
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    default:
        return FALSE;
    }
}

} // namespace

// Questions and reports go to the dialog as sent messages, so this can run on the fetch thread.
// The caller owns whatever lists are handed back.
WORD FindRegistrationPolicies(HWND dialog, const char *server, CVHANDLE *orgList, CVHANDLE *explicitList) {
    *orgList = *explicitList = 0;
    // The local server is passed on as an empty name; a NULL server stays NULL.
    if (server && IsLocalServerName(server))
        server = "";
    WORD status = GetPolicyLists(server, explicitList, orgList);
    // Only a successful read that found neither kind of policy leads to the offer of a default
    // one.
    if (status == 0 && ListIsEmpty(*orgList) && ListIsEmpty(*explicitList)) {
        // Declining is not an error: 0 is returned with the lists as read, and no message follows.
        if (SendMessageW(dialog, ListFetchAskDefaultPolicy, 0, 0) != IDYES)
            return 0;
        char policyName[REPORT_TEXT_CAPACITY], settingsName[REPORT_TEXT_CAPACITY];
        LoadMessageText(extensionGlobals.resourceModule, IDS_DEFAULT_POLICY_NAME, policyName, sizeof policyName);
        LoadMessageText(extensionGlobals.resourceModule, IDS_DEFAULT_SETTINGS_NAME, settingsName,
                        sizeof settingsName);
        status = CreateDefaultPolicy(policyName, server, policyName, settingsName, 0);
        if (status == 0) {
            // The empty lists are freed before the second read stores new handles over them.
            FreeLists(orgList, explicitList);
            status = GetPolicyLists(server, explicitList, orgList);
            // Still nothing after creating the default: the user is told, but the status stays 0.
            if (status == 0 && ListIsEmpty(*orgList) && ListIsEmpty(*explicitList))
                Report(dialog, IDS_NO_POLICIES, kPolicyReportFlags, FALSE);
        }
    }
    // Covers a failed read, a failed creation and a failed second read. The client's own text is
    // shown first, then the message about missing policies.
    if (status != 0) {
        Report(dialog, status, kPolicyReportFlags, TRUE);
        Report(dialog, IDS_NO_POLICIES, kPolicyReportFlags, FALSE);
    }
    return status;
}

// Finds out what the policy would do by asking for the settings of a made-up user under the chosen
// certifier. Stores both selections in the cache, shows the organizational policy and the result,
// and returns the message number of that result.
WORD EvaluatePolicy(HWND dialog, const char *server) {
    SessionSettings *settings = extensionGlobals.sessionSettings;
    DialogListCache *cache = extensionGlobals.dialogListCache;
    // Without the certifier box there is nothing to read, so the cached indexes are left
    // untouched.
    if (!GetDlgItem(dialog, IDC_POLICY_CERTIFIER))
        return IDS_POLICY_NO_CERTIFIER;
    cache->explicitPolicyIndex = Selection(dialog, IDC_POLICY_EXPLICIT);
    cache->policyCertifierIndex = Selection(dialog, IDC_POLICY_CERTIFIER);
    // Catches the placeholder entry as well as no selection; no settings are asked for then.
    if (cache->policyCertifierIndex <= 0) {
        ShowOrgPolicy(dialog, NULL);
        return ShowResult(dialog, IDS_POLICY_NO_CERTIFIER);
    }
    char certifier[kChoiceSize] = {}, explicitPolicy[kChoiceSize] = {}, orgPolicy[kChoiceSize] = {};
    GetDialogItemText(dialog, IDC_POLICY_CERTIFIER, certifier, kChoiceSize - 1);
    if (cache->explicitPolicyIndex > 0)
        GetDialogItemText(dialog, IDC_POLICY_EXPLICIT, explicitPolicy, kChoiceSize - 1);
    // Without a list or a matching policy the name is emptied, so it shows as none and is not used
    // below.
    if (!(settings->orgPolicyList &&
          GetEffectivePolicyName(certifier, settings->orgPolicyList, orgPolicy, kChoiceSize - 1)))
        orgPolicy[0] = 0;
    ShowOrgPolicy(dialog, orgPolicy);

    // "TestUser/" takes 10 bytes with its end, so the test name holds the prefix and the longest
    // abbreviated name uncut.
    char abbreviated[kChoiceSize] = {}, userName[sizeof "TestUser/" + kChoiceSize] = {};
    AbbreviateName(0, "", certifier, abbreviated, sizeof abbreviated, NULL);
    BuildTestUserName(abbreviated, userName, sizeof userName);
    // The explicit policy wins over the organizational one; NULL is passed when there is neither.
    const char *policy = explicitPolicy[0] ? explicitPolicy : orgPolicy[0] ? orgPolicy : NULL;
    const char *directory = DirectoryServerOrLocal(server);
    if (!directory)
        directory = "";
    CVNOTEHANDLE document = 0;
    WORD status = GetEffectivePolicySettings(directory, userName, policy, directory, "$Users", 0, 0,
                                             CV_SETTINGS_REGISTRATION, 0, 0, &document);
    // Only the low 14 bits are compared: 0x4225 and 0x0225 both give 549 and stay silent. The
    // result is still shown as no effective policy.
    if (status != 0 && (status & 0x3FFF) != kNoPolicySettings)
        ReportSettingsFailure(dialog, status, abbreviated);
    if (status != 0 || document == 0)
        return ShowResult(dialog, IDS_POLICY_NONE_EFFECTIVE);
    // Zeroed at the start, and an empty text counts as 0, which means no ID is created; "1" means
    // one is.
    char createId[10] = {};
    GetTextItem(document, "CrtID", createId, sizeof createId);
    // The text has been copied out, so the document can be closed before the result is shown.
    CloseDocument(document);
    return ShowResult(dialog, atoi(createId) != 0 ? IDS_POLICY_CREATES_ID : IDS_POLICY_NO_ID);
}

// Takes over the three handles; SettleList frees them later. Example: opened with list A, B
// fetched, then C: B is freed, A goes back for a moment, and C takes its place while sessionBefore
// still holds A.
void TakeFetchedPolicyLists(CVHANDLE certifiers, CVHANDLE orgPolicies, CVHANDLE explicitPolicies) {
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    // Lists read earlier in this dialog go; those from before stay kept.
    SettleLists(TRUE);
    settings.policyCertifierList = certifiers;
    settings.orgPolicyList = orgPolicies;
    settings.explicitPolicyList = explicitPolicies;
}

// Nothing is put back here; that is left to WM_DESTROY, which comes however the dialog ends.
void ShowPolicyOptions() {
    LaunchDialog(extensionGlobals.ownerWindow, "DlgPolicyRegOptions", PolicyOptionsProc, 0, FALSE);
}
