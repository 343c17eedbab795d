// The registration setup dialog. The profile list is read by the list-fetch
// thread; the dialog cannot be closed until it is in.
#include "options/registration_setup.h"

#include <string.h>

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "options/list_fetch.h"
#include "options/server_choosers.h"
#include "options/server_lists.h"
#include "register/internet_address.h"
#include "res/ids_registration_setup.h"
#include "res/resource.h"
#include "session/admin_identity.h"
#include "session/certifier.h"
#include "session/password_prompt.h"
#include "session/report.h"
#include "session/servers.h"
#include "sync/person_lookup.h"
#include "sync/wait_cursor.h"

namespace {

const DWORD kHelpContext = 6;
const WORD kGroupReportFlags = 0x0413; // error box, beep, logged
const WORD kSetupReportFlags = 0;
const WORD kDirectoryOptions = 0x2000;
const WORD kFormatCount = 9;
const WORD kSeparatorCount = 5;
const WORD kMenuMailIdOptions = 5;

const int kAddressSection[] = {IDC_SETUP_ADDRESS_HEADING, IDC_SETUP_SAMPLE_LABEL, IDC_SETUP_ADDRESS_LINE,
                               IDC_SETUP_SAMPLE_ADDRESS, IDC_SETUP_DOMAIN_LABEL, IDC_SETUP_DOMAIN,
                               IDC_SETUP_FORMAT_LABEL, IDC_SETUP_ADDRESS_FORMAT, IDC_SETUP_SEPARATOR_LABEL,
                               IDC_SETUP_SEPARATOR};

SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }
DialogListCache &Cache() { return *extensionGlobals.dialogListCache; }

BOOL IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void SetChecked(HWND dialog, int id, BOOL on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

BOOL IsInternetMailType(WORD type) { return type == 1 || type == 2 || type == 3; }

void LoadText(WORD number, char *text, WORD capacity) {
    LoadMessageText(extensionGlobals.resourceModule, number, text, capacity);
}

void AddSegment(HWND dialog, int id, WORD number, WORD segment) {
    char text[REPORT_TEXT_CAPACITY] = {};
    LoadStringSegment(extensionGlobals.resourceModule, number, segment, 0, text, sizeof text);
    AddListText(dialog, id, text, NULL, TRUE);
}

// The sections from the address heading down show unless the dialog is
// collapsed, which cuts them off (Tab and mnemonics must not reach what is
// cut off); the address section only for mail types with addresses. When
// it is hidden, the certifier section closes up under the lists. OK needs
// an internet domain whatever the mail type, so while none is known (none
// committed, and the client has no default) the section stays in sight for
// one to be typed.
void ShowLowerSections(HWND dialog) {
    WORD type = Settings().mailType;
    BOOL addresses = type == 0 || type == 2 || type == 3 || Cache().sampleDomain[0] == 0;
    BOOL collapsed = Cache().dialogCollapsed != 0;
    LONG heading = TemplateTop(dialog, GetDlgItem(dialog, IDC_SETUP_ADDRESS_HEADING));
    for (HWND child = GetWindow(dialog, GW_CHILD); child != NULL; child = GetWindow(child, GW_HWNDNEXT)) {
        if (TemplateTop(dialog, child) < heading)
            continue;
        BOOL inAddressSection = FALSE;
        for (int id : kAddressSection)
            inAddressSection = inAddressSection || GetDlgCtrlID(child) == id;
        ShowWindow(child, !collapsed && (addresses || !inAddressSection) ? SW_SHOW : SW_HIDE);
    }
    if (!collapsed)
        CloseUpHiddenRows(dialog);
}

void CollapseSetupDialog(HWND dialog, BOOL collapse) {
    DialogListCache &cache = Cache();
    if ((cache.dialogCollapsed != 0) == (collapse != FALSE))
        return;
    RECT window, heading;
    GetWindowRect(dialog, &window);
    if (cache.fullDialogHeight == 0) {
        GetWindowRect(GetDlgItem(dialog, IDC_SETUP_ADDRESS_HEADING), &heading);
        cache.fullDialogHeight = static_cast<DWORD>(window.bottom - window.top);
        cache.collapsedDialogHeight = static_cast<DWORD>(heading.top - window.top);
    }
    DWORD height = collapse ? cache.collapsedDialogHeight : cache.fullDialogHeight;
    MoveWindow(dialog, window.left, window.top, window.right - window.left, static_cast<int>(height), TRUE);
    cache.dialogCollapsed = collapse ? 1 : 0;
    ShowLowerSections(dialog);
}

void UpdateInternetControls(HWND dialog, BOOL initialise) {
    SessionSettings &settings = Settings();
    if (initialise) {
        Cache().dialogCollapsed = 0;
        SetChecked(dialog, IDC_SETUP_INTERNET_ONLY, (settings.internetOptions & InternetRegistrationOnly) != 0);
        SetChecked(dialog, IDC_SETUP_INTERNET_PASSWORD, (settings.internetOptions & SetInternetPassword) != 0);
    }
    BOOL internetOnly = IsChecked(dialog, IDC_SETUP_INTERNET_ONLY);
    if (internetOnly || IsInternetMailType(settings.mailType)) {
        SetChecked(dialog, IDC_SETUP_INTERNET_PASSWORD, TRUE);
        EnableWindow(GetDlgItem(dialog, IDC_SETUP_INTERNET_PASSWORD), FALSE);
    } else {
        EnableWindow(GetDlgItem(dialog, IDC_SETUP_INTERNET_PASSWORD), TRUE);
    }
    if (internetOnly) {
        CollapseSetupDialog(dialog, TRUE);
    } else {
        CollapseSetupDialog(dialog, FALSE);
        if (!(settings.internetOptions & SetInternetPassword))
            SetChecked(dialog, IDC_SETUP_INTERNET_PASSWORD, FALSE);
    }
}

void ShowSampleAddress(HWND dialog) {
    DialogListCache &cache = Cache();
    BuildInternetAddress(cache.sampleLastName, cache.sampleFirstName, cache.sampleMiddleName, cache.sampleSeparator,
                         cache.formatIndex, cache.sampleDomain, cache.sampleAddress);
    SetDialogItemText(dialog, IDC_SETUP_SAMPLE_ADDRESS, cache.sampleAddress);
}

void FillAddressControls(HWND dialog) {
    SessionSettings &settings = Settings();
    DialogListCache &cache = Cache();
    HMODULE module = extensionGlobals.resourceModule;
    LoadStringSegment(module, IDS_SAMPLE_NAME, 1, 0, cache.sampleFirstName, sizeof cache.sampleFirstName);
    LoadStringSegment(module, IDS_SAMPLE_NAME, 2, 0, cache.sampleMiddleName, sizeof cache.sampleMiddleName);
    LoadStringSegment(module, IDS_SAMPLE_NAME, 3, 0, cache.sampleLastName, sizeof cache.sampleLastName);
    SendDlgItemMessageW(dialog, IDC_SETUP_ADDRESS_FORMAT, CB_RESETCONTENT, 0, 0);
    for (WORD i = 1; i <= 4; ++i)
        AddSegment(dialog, IDC_SETUP_ADDRESS_FORMAT, IDS_ADDRESS_FORMATS_FIRST_NAME, i);
    for (WORD i = 1; i <= 4; ++i)
        AddSegment(dialog, IDC_SETUP_ADDRESS_FORMAT, IDS_ADDRESS_FORMATS_LAST_NAME, i);
    AddSegment(dialog, IDC_SETUP_ADDRESS_FORMAT, IDS_ADDRESS_FORMAT_FIRST_INITIAL, 1);
    SendDlgItemMessageW(dialog, IDC_SETUP_SEPARATOR, CB_RESETCONTENT, 0, 0);
    for (WORD i = 1; i <= kSeparatorCount; ++i)
        AddSegment(dialog, IDC_SETUP_SEPARATOR, IDS_ADDRESS_SEPARATORS, i);
    cache.separatorIndexWork = settings.separatorIndex < kSeparatorCount ? settings.separatorIndex : 0;
    CopyField(cache.sampleSeparator, settings.addressSeparator);
    cache.formatIndex = settings.addressFormatIndex < kFormatCount ? settings.addressFormatIndex : 0;
    SendDlgItemMessageW(dialog, IDC_SETUP_ADDRESS_FORMAT, CB_SETCURSEL, cache.formatIndex, 0);
    SendDlgItemMessageW(dialog, IDC_SETUP_SEPARATOR, CB_SETCURSEL, cache.separatorIndexWork, 0);
    if (settings.internetDomain[0]) {
        CopyField(cache.sampleDomain, settings.internetDomain);
    } else if (GetDefaultInternetDomain(cache.sampleDomain, sizeof cache.sampleDomain) != 0) {
        cache.sampleDomain[0] = 0;
    }
    // Setting the text builds the sample through the change handler.
    char domain[sizeof cache.sampleDomain];
    CopyField(domain, cache.sampleDomain);
    SetDialogItemText(dialog, IDC_SETUP_DOMAIN, domain);
    ShowSampleAddress(dialog);
    ShowLowerSections(dialog);
}

void FillLanguageList(HWND dialog, int controlId, BOOL convert, CVCERTCONTEXT context) {
    SendDlgItemMessageW(dialog, controlId, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessageW(dialog, controlId, WM_SETREDRAW, FALSE, 0);
    for (WORD index = 0;; ++index) {
        char language[257] = {};
        if (GetCertifierLanguage(context, index, language, sizeof language) != 0)
            break;
        if (!language[0])
            continue;
        char converted[256] = {};
        if (!convert || ConvertLanguageName(language, converted, sizeof converted) != 0)
            CopyField(converted, language);
        AddListText(dialog, controlId, converted, NULL, TRUE);
    }
    SendDlgItemMessageW(dialog, controlId, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageW(dialog, controlId, WM_SETREDRAW, TRUE, 0);
}

void RefillLanguages(HWND dialog, WORD selected) {
    CVCERTCONTEXT context = Settings().verifiedCertifierContext;
    if (context)
        FillLanguageList(dialog, IDC_SETUP_LANGUAGE, TRUE, context);
    else
        SendDlgItemMessageW(dialog, IDC_SETUP_LANGUAGE, CB_RESETCONTENT, 0, 0);
    char none[REPORT_TEXT_CAPACITY];
    LoadText(IDS_NONE, none, sizeof none);
    InsertListText(dialog, IDC_SETUP_LANGUAGE, none, 0, TRUE);
    Cache().languageIndex = selected;
    SendDlgItemMessageW(dialog, IDC_SETUP_LANGUAGE, CB_SETCURSEL, selected, 0);
}

void RemoveEntry(HWND dialog, WORD number, WORD *count) {
    char text[REPORT_TEXT_CAPACITY];
    LoadText(number, text, sizeof text);
    int index = FindListText(dialog, IDC_SETUP_GROUP, text, NULL, FALSE, TRUE);
    if (index < 0)
        return;
    SendDlgItemMessageW(dialog, IDC_SETUP_GROUP, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    --*count;
}

WORD ReadGroupNames(HWND dialog, const char *server, WORD *count) {
    char path[DIRECTORY_PATH_SIZE] = {};
    WORD status = DirectoryDatabasePath(server, path, sizeof path, NULL);
    CVDBHANDLE directory = 0;
    if (status == 0)
        status = OpenDatabaseWithOptions(path, kDirectoryOptions, &directory);
    if (status != 0)
        return status;
    UnlockAdminIdentity(FALSE);
    CVHANDLE result = 0;
    status = LookupNames(DirectoryServerOrLocal(server), CV_LOOKUP_ALL_ENTRIES, "($RegisterGroups)", 1, "", 1,
                         "ListName", &result);
    CloseDatabase(directory);
    if (status != 0)
        return status;
    const void *locked = LockMemory(result);
    WORD matchCount = 0;
    const void *key = locked ? NextLookupName(locked, NULL, &matchCount) : NULL;
    for (const void *match = key ? NextLookupMatch(locked, key, NULL) : NULL; match;
         match = NextLookupMatch(locked, key, match)) {
        char name[257] = {};
        if (GetLookupItemText(match, 0, 0, name, sizeof name) == 0)
            continue;
        if (FindListText(dialog, IDC_SETUP_GROUP, name, NULL, FALSE, TRUE) >= 0)
            continue;
        AddListText(dialog, IDC_SETUP_GROUP, name, NULL, TRUE);
        ++*count;
    }
    if (locked)
        UnlockMemory(result);
    FreeMemory(result);
    return 0;
}

void FillGroupCombo(HWND dialog, const char *server) {
    WORD count = 0;
    if (FillGroupList(dialog, server, &count) != 0) {
        SendDlgItemMessageW(dialog, IDC_SETUP_GROUP, CB_SETCURSEL, 0, 0);
        return;
    }
    EnableWindow(GetDlgItem(dialog, IDC_SETUP_GROUP_LABEL), count != 0);
    EnableWindow(GetDlgItem(dialog, IDC_SETUP_GROUP), count != 0);
    SessionSettings &settings = Settings();
    DialogListCache &cache = Cache();
    int found = -1;
    if (settings.defaultGroupName[0] &&
        FindListText(dialog, IDC_SETUP_GROUP, settings.defaultGroupName, &found, TRUE, TRUE) >= 0) {
        cache.groupIndex = found;
    } else if (!settings.defaultGroupName[0] && cache.groupIndex != -1) {
        SendDlgItemMessageW(dialog, IDC_SETUP_GROUP, CB_SETCURSEL, static_cast<WPARAM>(cache.groupIndex), 0);
    } else {
        SendDlgItemMessageW(dialog, IDC_SETUP_GROUP, CB_SETCURSEL, 0, 0);
        cache.groupIndex = 0;
    }
}

INT_PTR OnInit(HWND dialog) {
    BeginDialogFrame(dialog);
    SessionSettings &settings = Settings();
    PerUserBlock &user = settings.user;
    ShowRegistrationServer(dialog, settings.registrationServer);
    CopyField(user.registrationServerPath, settings.registrationServer);
    ShowIdOwner(dialog, IDC_SETUP_CERTIFIER_OWNER, settings.certifierIdFile, TRUE);
    ShowIdOwner(dialog, IDC_SETUP_ADMIN_OWNER, settings.adminIdFile, FALSE);
    if (HasStateBits(CertifierCheckDue))
        settings.certExpirationText[0] = 0;
    if (!settings.certExpirationText[0])
        ParseExpirationDate(dialog, settings.certExpirationText, &settings.certExpirationDate);
    CopyField(user.userExpirationText, settings.certExpirationText);
    SetDialogItemText(dialog, IDC_SETUP_EXPIRATION, user.userExpirationText);

    char text[REPORT_TEXT_CAPACITY];
    LoadText(IDS_SECURITY_NORTH_AMERICAN, text, sizeof text);
    AddListText(dialog, IDC_SETUP_SECURITY_TYPE, text, NULL, TRUE);
    LoadText(IDS_SECURITY_INTERNATIONAL, text, sizeof text);
    AddListText(dialog, IDC_SETUP_SECURITY_TYPE, text, NULL, TRUE);
    SendDlgItemMessageW(dialog, IDC_SETUP_SECURITY_TYPE, CB_SETCURSEL, (settings.registrationFlags & 0x0002) ? 0 : 1,
                        0);

    CopyField(Cache().workText, settings.registrationServer);
    BeginListFetch(dialog, 0);
    RefillLanguages(dialog, settings.alternateLanguageIndex);
    user.registrationOptionsSnapshot = settings.registrationFlags;
    user.userFlags = settings.internetOptions;
    SetChecked(dialog, IDC_SETUP_COMMON_PASSWORD, (settings.internetOptions & UseCommonPassword) != 0);
    UpdateInternetControls(dialog, TRUE);
    FillGroupCombo(dialog, settings.registrationServer);
    FillAddressControls(dialog);
    return FinishDialogFrame(dialog, IDC_DIALOG_OK);
}

void CommitTrackedChoice(HWND dialog, int boxId, LONG index, char *working, size_t workingSize, char *committed,
                         size_t committedSize) {
    GetDialogItemText(dialog, boxId, working, static_cast<WORD>(workingSize - 1));
    CommitListChoice(index, working, committed, committedSize);
}

// Steps 1-4 of OK: the date and the certifier. False keeps the dialog open.
BOOL CheckDateAndCertifier(HWND dialog) {
    SessionSettings &settings = Settings();
    PerUserBlock &user = settings.user;
    if (!user.userExpirationText[0]) {
        ReportStatus(dialog, IDS_BAD_DATE_TEXT, kSetupReportFlags, extensionGlobals.resourceModule, {""});
        SetDialogItemText(dialog, IDC_SETUP_EXPIRATION, settings.certExpirationText);
        CopyField(user.userExpirationText, settings.certExpirationText);
        SetFocus(GetDlgItem(dialog, IDC_SETUP_EXPIRATION));
        return FALSE;
    }
    BOOL verified = FALSE;
    if (CompareNames(user.userExpirationText, settings.certExpirationText, TRUE) != 0) {
        char text[EXPIRATION_TEXT_LENGTH + 1];
        CopyField(text, user.userExpirationText);
        if (!ParseExpirationDate(dialog, text, &settings.certExpirationDate)) {
            SetFocus(GetDlgItem(dialog, IDC_SETUP_EXPIRATION));
            return FALSE;
        }
        CopyField(settings.certExpirationText, user.userExpirationText);
        if (settings.certifierIdFile[0] && settings.certifierPassword[0]) {
            if (VerifyCertifier(dialog, settings.certifierIdFile, FALSE) != 0)
                return FALSE;
            verified = TRUE;
        }
    }
    if (!verified && CompareNames(settings.registrationServer, user.registrationServerPath, FALSE) != 0 &&
        VerifyCertifier(dialog, settings.certifierIdFile, FALSE) != 0)
        return FALSE;
    if (HasStateBits(CertifierCheckDue)) {
        ChooseCertifier(dialog);
        if (HasStateBits(CertifierCheckDue))
            return FALSE;
    }
    return TRUE;
}

void SetMailIdCommandEnabled(BOOL enabled) {
    ExtensionGlobals &g = extensionGlobals;
    if (g.extensionMenu)
        EnableMenuItem(g.extensionMenu, g.menuDelta + kMenuMailIdOptions,
                       MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void OnOk(HWND dialog) {
    SessionSettings &settings = Settings();
    PerUserBlock &user = settings.user;
    DialogListCache &cache = Cache();
    if (!CheckDateAndCertifier(dialog))
        return;
    ShowIdOwner(dialog, IDC_SETUP_CERTIFIER_OWNER, settings.certifierIdFile, TRUE);
    CommitTrackedChoice(dialog, IDC_SETUP_PROFILE, cache.profileIndex, user.profileName, sizeof user.profileName,
                        settings.defaultProfileName, sizeof settings.defaultProfileName);
    CommitTrackedChoice(dialog, IDC_SETUP_GROUP, cache.groupIndex, user.groupNames, sizeof user.groupNames,
                        settings.defaultGroupName, sizeof settings.defaultGroupName);
    LRESULT security = SendDlgItemMessageW(dialog, IDC_SETUP_SECURITY_TYPE, CB_GETCURSEL, 0, 0);
    if (security == 0)
        user.registrationOptionsSnapshot |= 0x0002;
    else if (security == 1)
        user.registrationOptionsSnapshot = static_cast<WORD>(user.registrationOptionsSnapshot & ~0x0002);
    if (IsChecked(dialog, IDC_SETUP_COMMON_PASSWORD))
        user.userFlags |= UseCommonPassword;
    else
        user.userFlags = static_cast<WORD>(user.userFlags & ~UseCommonPassword);
    BOOL internetOnly = IsChecked(dialog, IDC_SETUP_INTERNET_ONLY);
    if (settings.mailType == 1 || internetOnly)
        settings.mailType = 1;
    if (internetOnly) {
        user.userFlags |= InternetRegistrationOnly;
        user.registrationOptionsSnapshot = static_cast<WORD>(user.registrationOptionsSnapshot & ~0x0241);
        SetMailIdCommandEnabled(FALSE);
    } else {
        user.userFlags = static_cast<WORD>(user.userFlags & ~InternetRegistrationOnly);
        SetMailIdCommandEnabled(TRUE);
    }
    CopyField(settings.internetDomain, cache.sampleDomain);
    if (!settings.internetDomain[0]) {
        ReportStatus(dialog, IDS_NO_INTERNET_DOMAIN, kSetupReportFlags, extensionGlobals.resourceModule);
        return;
    }
    settings.separatorIndex = cache.separatorIndexWork;
    CopyField(settings.addressSeparator, cache.sampleSeparator);
    settings.addressFormatIndex = cache.formatIndex;
    if (IsChecked(dialog, IDC_SETUP_INTERNET_PASSWORD))
        user.userFlags |= SetInternetPassword;
    else
        user.userFlags = static_cast<WORD>(user.userFlags & ~SetInternetPassword);
    CopyField(settings.registrationServer, user.registrationServerPath);
    settings.alternateLanguageIndex = cache.languageIndex;
    settings.alternateLanguage[0] = 0;
    if (cache.languageIndex != 0)
        GetDialogItemText(dialog, IDC_SETUP_LANGUAGE, settings.alternateLanguage, sizeof settings.alternateLanguage - 1);
    settings.registrationFlags = user.registrationOptionsSnapshot;
    settings.internetOptions = user.userFlags;
    EndDialogFrame(dialog, IDOK, TRUE);
}

void OnServerButton(HWND dialog) {
    if (!ChangeFetchServer(dialog))
        return;
    // The groups first: the thread and this read would share the prompt hook.
    FillGroupCombo(dialog, Cache().workText);
    BeginListFetch(dialog, 0);
}

void Close(HWND dialog) {
    SessionSettings &settings = Settings();
    CopyField(settings.user.registrationServerPath, settings.registrationServer);
    // Every way out counts as done for the menu command.
    EndDialogFrame(dialog, IDOK, TRUE);
}

void OnSeparatorChange(HWND dialog) {
    DialogListCache &cache = Cache();
    LRESULT index = SendDlgItemMessageW(dialog, IDC_SETUP_SEPARATOR, CB_GETCURSEL, 0, 0);
    if (index < 0)
        return;
    cache.separatorIndexWork = static_cast<WORD>(index);
    cache.sampleSeparator[0] = 0;
    if (index > 0)
        LoadStringSegment(extensionGlobals.resourceModule, IDS_ADDRESS_SEPARATORS,
                          static_cast<WORD>(index + kSeparatorCount), 0, cache.sampleSeparator,
                          sizeof cache.sampleSeparator);
    ShowSampleAddress(dialog);
}

INT_PTR OnCommand(HWND dialog, WPARAM parameter) {
    DialogCommand command = DecodeCommand(parameter);
    DialogListCache &cache = Cache();
    switch (command.controlId) {
    case IDC_SETUP_INTERNET_ONLY:
        if (IsButtonClick(command))
            UpdateInternetControls(dialog, FALSE);
        return TRUE;
    case IDC_SETUP_SERVER_BUTTON:
        if (IsButtonClick(command))
            OnServerButton(dialog);
        return TRUE;
    case IDC_SETUP_CERTIFIER_BUTTON:
        if (IsButtonClick(command)) {
            ChooseCertifier(dialog);
            ShowIdOwner(dialog, IDC_SETUP_CERTIFIER_OWNER, Settings().certifierIdFile, TRUE);
            RefillLanguages(dialog, 0);
        }
        return TRUE;
    case IDC_SETUP_ADMIN_BUTTON:
        if (IsButtonClick(command)) {
            ChooseAdminId(dialog);
            ShowIdOwner(dialog, IDC_SETUP_ADMIN_OWNER, Settings().adminIdFile, FALSE);
        }
        return TRUE;
    case IDC_SETUP_PROFILE:
        TrackComboSelection(dialog, IDC_SETUP_PROFILE, command.notifyCode, &cache.profileIndex,
                            &cache.profileClosedUp);
        return TRUE;
    case IDC_SETUP_GROUP:
        TrackComboSelection(dialog, IDC_SETUP_GROUP, command.notifyCode, &cache.groupIndex, &cache.groupClosedUp);
        return TRUE;
    case IDC_SETUP_EXPIRATION:
        if (command.notifyCode == EN_CHANGE)
            GetDialogItemText(dialog, IDC_SETUP_EXPIRATION, Settings().user.userExpirationText, EXPIRATION_TEXT_LENGTH);
        return TRUE;
    case IDC_SETUP_LANGUAGE:
        if (command.notifyCode == CBN_SELCHANGE) {
            LRESULT index = SendDlgItemMessageW(dialog, IDC_SETUP_LANGUAGE, CB_GETCURSEL, 0, 0);
            cache.languageIndex = index < 0 ? 0 : static_cast<WORD>(index);
        }
        return TRUE;
    case IDC_SETUP_ADDRESS_FORMAT:
        if (command.notifyCode == CBN_SELCHANGE) {
            LRESULT index = SendDlgItemMessageW(dialog, IDC_SETUP_ADDRESS_FORMAT, CB_GETCURSEL, 0, 0);
            if (index >= 0)
                cache.formatIndex = static_cast<WORD>(index);
            ShowSampleAddress(dialog);
        }
        return TRUE;
    case IDC_SETUP_SEPARATOR:
        if (command.notifyCode == CBN_SELCHANGE)
            OnSeparatorChange(dialog);
        return TRUE;
    case IDC_SETUP_DOMAIN:
        if (command.notifyCode == EN_CHANGE) {
            GetDialogItemText(dialog, IDC_SETUP_DOMAIN, cache.sampleDomain, sizeof cache.sampleDomain - 1);
            ShowSampleAddress(dialog);
        }
        return TRUE;
    case IDC_DIALOG_OK:
    case IDOK:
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

INT_PTR CALLBACK RegistrationSetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = FALSE;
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

WORD FillGroupList(HWND dialog, const char *server, WORD *count) {
    *count = 0;
    WaitCursorScope wait;
    SendDlgItemMessageW(dialog, IDC_SETUP_GROUP, CB_RESETCONTENT, 0, 0);
    if (server && IsLocalServerName(server))
        server = "";
    WORD status;
    {
        PromptHookScope hook(PasswordPromptHook);
        status = ReadGroupNames(dialog, server, count);
    }
    if (*count > 0) {
        RemoveEntry(dialog, IDS_LOCAL_DOMAIN_SERVERS, count);
        RemoveEntry(dialog, IDS_OTHER_DOMAIN_SERVERS, count);
    }
    char placeholder[REPORT_TEXT_CAPACITY];
    BOOL empty = SendDlgItemMessageW(dialog, IDC_SETUP_GROUP, CB_GETCOUNT, 0, 0) <= 0;
    LoadText(empty ? IDS_NONE_AVAILABLE : IDS_NONE, placeholder, sizeof placeholder);
    if (FindListText(dialog, IDC_SETUP_GROUP, placeholder, NULL, FALSE, TRUE) < 0)
        InsertListText(dialog, IDC_SETUP_GROUP, placeholder, 0, TRUE);
    WORD code = static_cast<WORD>(status & 0x3FFF);
    if (code == 582 || code == 587 || code == 6424)
        ReportStatus(dialog, IDS_NO_DIRECTORY_ACCESS, kGroupReportFlags, extensionGlobals.resourceModule);
    else if (status != 0)
        ReportStatus(dialog, status, kGroupReportFlags, NULL);
    return status;
}

void ShowRegistrationSetup() {
    LaunchDialog(extensionGlobals.ownerWindow, "DlgRegOptions", RegistrationSetupProc, 0, FALSE);
}
