/* The new user information dialog. Every edit writes its field at each
 * change, so the per-user block always holds what the dialog shows. */
#include "register/new_user_dialog.h"

#include <stdio.h>
#include <string.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "register/internet_address.h"
#include "res/ids_new_user_info.h"
#include "res/resource.h"
#include "session/password_scramble.h"
#include "session/report.h"

#define NEW_USER_HELP_TOPIC 10
#define NAME_LIMIT 100
#define ADDRESS_LIMIT 355
#define MAIL_TYPE_OTHER_INTERNET 1
#define MAIL_TYPE_OTHER 4
#define MAIL_TYPE_NONE 5
#define MAIL_INDEX_INTERNET 1
#define REGISTRATION_ALTERNATE_NAMES 0x0001
#define REGISTRATION_ID_IN_DIRECTORY 0x0200

/* An edit and the field it writes: limit is the characters the edit takes
 * (its EM_LIMITTEXT), the field holds that many in their longest encoding. */
struct EditField {
    int id;
    char *field;
    WORD fieldSize;
    WORD limit;
};

static SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }
static PerUserBlock &User() { return extensionGlobals.sessionSettings->user; }

static bool IsInternetOnly() { return (User().userFlags & InternetRegistrationOnly) != 0; }
static bool HasInternetMailIndex() { return User().mailTypeIndex == MAIL_INDEX_INTERNET; }

#define EDIT_FIELD(id, field, limit) {id, field, sizeof field, limit}

/* The edits of the dialog and their fields; password limits are the fields'
 * full width, the edit limits narrow them for common passwords. */
static int EditFields(EditField (&fields)[12])
{
    SessionSettings &s = Settings();
    PerUserBlock &u = s.user;
    const EditField table[] = {
        EDIT_FIELD(IDC_NEWUSER_FIRST_NAME, u.firstName, NAME_LIMIT),
        EDIT_FIELD(IDC_NEWUSER_MIDDLE_NAME, u.middleName, NAME_LIMIT),
        EDIT_FIELD(IDC_NEWUSER_LAST_NAME, u.lastName, NAME_LIMIT),
        EDIT_FIELD(IDC_NEWUSER_ORG_UNIT, u.orgUnit, 32),
        EDIT_FIELD(IDC_NEWUSER_ALTERNATE_NAME, u.alternateName, 255),
        EDIT_FIELD(IDC_NEWUSER_ALTERNATE_ORG_UNIT, u.alternateOrgUnit, 32),
        EDIT_FIELD(IDC_NEWUSER_PASSWORD, u.userPassword, PASSWORD_MAX_LENGTH),
        EDIT_FIELD(IDC_NEWUSER_CONFIRMATION, s.passwordConfirmation, PASSWORD_MAX_LENGTH),
        EDIT_FIELD(IDC_NEWUSER_INTERNET_PASSWORD, u.internetPassword, PASSWORD_MAX_LENGTH),
        EDIT_FIELD(IDC_NEWUSER_INTERNET_CONFIRMATION, s.internetPasswordConfirmation, PASSWORD_MAX_LENGTH),
        EDIT_FIELD(IDC_NEWUSER_ADDRESS, u.internetAddress, ADDRESS_LIMIT),
        EDIT_FIELD(IDC_NEWUSER_FORWARDING, u.forwardingAddress, ADDRESS_LIMIT),
    };
    static_assert(sizeof table / sizeof table[0] == 12, "one entry per edit");
    memcpy(fields, table, sizeof table);
    return 12;
}

static const int passwordEdits[] = {IDC_NEWUSER_PASSWORD, IDC_NEWUSER_CONFIRMATION, IDC_NEWUSER_INTERNET_PASSWORD,
                                    IDC_NEWUSER_INTERNET_CONFIRMATION};

size_t PasswordCharacters(const char *password)
{
    size_t count = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(password); *c; ++c)
        if ((*c & 0xC0) != 0x80)
            ++count;
    return count;
}

static void ShowControls(HWND dialog, std::initializer_list<int> ids, bool shown)
{
    for (int id : ids)
        ShowWindow(GetDlgItem(dialog, id), shown ? SW_SHOW : SW_HIDE);
}

/* The prompts mark a mnemonic, so an '&' in the account name is doubled. */
static void SetFormattedText(HWND dialog, int id, WORD number)
{
    char text[REPORT_TEXT_CAPACITY];
    char name[2 * sizeof User().accountName];
    DoubleAmpersands(User().accountName, name, sizeof name);
    FormatStatusText(number, extensionGlobals.resourceModule, text, sizeof text, {name});
    SetDialogItemText(dialog, id, text);
}

static BOOL IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

/* Cutting the dialog short hides the internet password part; the rows
 * that show close up, so no empty band stays where hidden rows stand. */
static void SetCollapsed(HWND dialog, bool collapsed)
{
    extensionGlobals.dialogListCache->newUserDialogCollapsed = collapsed ? 1 : 0;
    CloseUpHiddenRows(dialog);
}

void UpdatePasswordSection(HWND dialog, BOOL initial)
{
    const bool internetOnly = IsInternetOnly(), internetMail = HasInternetMailIndex();
    bool common, internetPassword;
    if (initial) {
        extensionGlobals.dialogListCache->newUserDialogCollapsed = 0;
        SetFormattedText(dialog, IDC_NEWUSER_INTERNET_PASSWORD_LABEL, IDS_INTERNET_PASSWORD_LABEL);
        for (int id : passwordEdits)
            SetDialogItemText(dialog, id, "");
        common = (User().userFlags & UseCommonPassword) != 0;
        internetPassword = (User().userFlags & SetInternetPassword) != 0;
        CheckDlgButton(dialog, IDC_NEWUSER_COMMON_PASSWORD, common ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_NEWUSER_SET_INTERNET_PASSWORD, internetPassword ? BST_CHECKED : BST_UNCHECKED);
        ShowControls(dialog, {IDC_NEWUSER_INTERNET_ONLY_NOTE}, internetOnly);
        EnableWindow(GetDlgItem(dialog, IDC_NEWUSER_SET_INTERNET_PASSWORD), !(internetOnly || internetMail));
    } else {
        common = IsChecked(dialog, IDC_NEWUSER_COMMON_PASSWORD);
        internetPassword = IsChecked(dialog, IDC_NEWUSER_SET_INTERNET_PASSWORD);
    }
    SetFormattedText(dialog, IDC_NEWUSER_PASSWORD_LABEL,
                     common ? IDS_COMMON_PASSWORD_LABEL
                            : (internetOnly ? IDS_INTERNET_PASSWORD_LABEL : IDS_CORVEL_PASSWORD_LABEL));
    for (int id : passwordEdits)
        SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, common ? COMMON_PASSWORD_MAX_LENGTH : PASSWORD_MAX_LENGTH, 0);

    const std::initializer_list<int> passwordPart = {IDC_NEWUSER_INTERNET_PASSWORD_LABEL, IDC_NEWUSER_INTERNET_PASSWORD,
                                                     IDC_NEWUSER_INTERNET_CONFIRMATION_LABEL,
                                                     IDC_NEWUSER_INTERNET_CONFIRMATION};
    if (!internetOnly && !common && (internetPassword || internetMail)) {
        ShowControls(dialog, passwordPart, true);
        ShowControls(dialog, {IDC_NEWUSER_INTERNET_MAIL_NOTE}, internetMail);
        ShowControls(dialog, {IDC_NEWUSER_INTERNET_PASSWORD_NOTE}, !internetMail);
        SetCollapsed(dialog, false);
    } else {
        ShowControls(dialog, passwordPart, false);
        ShowControls(dialog, {IDC_NEWUSER_INTERNET_MAIL_NOTE, IDC_NEWUSER_INTERNET_PASSWORD_NOTE}, false);
        SetCollapsed(dialog, true);
    }
}

static void ShowPolicyOrAlternateFields(HWND dialog)
{
    SessionSettings &s = Settings();
    const std::initializer_list<int> policyFields = {IDC_NEWUSER_CERTIFIER_NAME_LABEL, IDC_NEWUSER_CERTIFIER_NAME,
                                                     IDC_NEWUSER_EXPLICIT_POLICY_LABEL, IDC_NEWUSER_EXPLICIT_POLICY};
    const std::initializer_list<int> alternateFields = {IDC_NEWUSER_ALTERNATE_NAME, IDC_NEWUSER_ALTERNATE_NAME_LABEL,
                                                        IDC_NEWUSER_ALTERNATE_ORG_UNIT,
                                                        IDC_NEWUSER_ALTERNATE_ORG_UNIT_LABEL};
    const std::initializer_list<int> forwardingFields = {IDC_NEWUSER_FORWARDING_LABEL, IDC_NEWUSER_FORWARDING};
    const std::initializer_list<int> addressFields = {IDC_NEWUSER_ADDRESS_LABEL, IDC_NEWUSER_ADDRESS};
    if (s.user.policyModeSnapshot) {
        SetDialogItemText(dialog, IDC_NEWUSER_CERTIFIER_NAME, s.user.policyCertifierName);
        SetDialogItemText(dialog, IDC_NEWUSER_EXPLICIT_POLICY, s.user.explicitPolicy);
        ShowControls(dialog, policyFields, true);
        ShowControls(dialog, alternateFields, false);
        ShowControls(dialog, forwardingFields, false);
        return;
    }
    ShowControls(dialog, policyFields, false);
    ShowControls(dialog, alternateFields,
                 !IsInternetOnly() && s.user.alternateNameLanguage[0] && (s.registrationFlags & REGISTRATION_ALTERNATE_NAMES));
    switch (s.mailType) {
    case MAIL_TYPE_OTHER_INTERNET:
    case MAIL_TYPE_OTHER:
        ShowControls(dialog, forwardingFields, true);
        ShowControls(dialog, addressFields, false);
        if (s.mailType == MAIL_TYPE_OTHER_INTERNET) {
            char label[REPORT_TEXT_CAPACITY];
            LoadMessageText(extensionGlobals.resourceModule, IDS_FORWARDING_ADDRESS_LABEL, label, sizeof label);
            SetDialogItemText(dialog, IDC_NEWUSER_FORWARDING_LABEL, label);
        }
        break;
    default:
        ShowControls(dialog, forwardingFields, false);
        if (s.mailType == MAIL_TYPE_NONE)
            ShowControls(dialog, addressFields, false);
        else
            BuildInternetAddress(s.user.lastName, s.user.firstName, s.user.middleName, s.addressSeparator,
                                 s.addressFormatIndex, s.internetDomain, s.user.internetAddress);
        break;
    }
}

static INT_PTR OnInit(HWND dialog)
{
    BeginDialogFrame(dialog);
    ShowPolicyOrAlternateFields(dialog);
    UpdatePasswordSection(dialog, TRUE);
    PerUserBlock &u = User();
    /* Filling an edit writes its field back: take copies first. */
    char first[sizeof u.firstName], last[sizeof u.lastName], middle[sizeof u.middleName],
        address[sizeof u.internetAddress];
    CopyField(first, u.firstName);
    CopyField(last, u.lastName);
    CopyField(middle, u.middleName);
    CopyField(address, u.internetAddress);
    EditField fields[12];
    for (int i = 0, count = EditFields(fields); i < count; ++i)
        if (fields[i].id != IDC_NEWUSER_PASSWORD && fields[i].id != IDC_NEWUSER_CONFIRMATION &&
            fields[i].id != IDC_NEWUSER_INTERNET_PASSWORD && fields[i].id != IDC_NEWUSER_INTERNET_CONFIRMATION)
            SendDlgItemMessageW(dialog, fields[i].id, EM_LIMITTEXT, fields[i].limit, 0);
    SetDialogItemText(dialog, IDC_NEWUSER_FIRST_NAME, first);
    SetDialogItemText(dialog, IDC_NEWUSER_LAST_NAME, last);
    SetDialogItemText(dialog, IDC_NEWUSER_MIDDLE_NAME, middle);
    SetDialogItemText(dialog, IDC_NEWUSER_ADDRESS, address);
    return FinishDialogFrame(dialog, IDC_NEWUSER_PASSWORD);
}

static void OnEditChange(HWND dialog, int id)
{
    EditField fields[12];
    for (int i = 0, count = EditFields(fields); i < count; ++i)
        if (fields[i].id == id) {
            GetDialogItemText(dialog, id, fields[i].field, fields[i].fieldSize - 1);
            return;
        }
}

static void Refuse(HWND dialog, WORD number, Insertions insertions)
{
    ReportStatus(dialog, number, 0, extensionGlobals.resourceModule, insertions);
}

/* Empties an edit and so, through its change, its field. */
static void ClearEdit(HWND dialog, int id)
{
    SetDialogItemText(dialog, id, "");
}

static void WipePasswords()
{
    SessionSettings &s = Settings();
    WipePassword(s.user.userPassword, sizeof s.user.userPassword);
    WipePassword(s.user.internetPassword, sizeof s.user.internetPassword);
    WipePassword(s.passwordConfirmation, sizeof s.passwordConfirmation);
    WipePassword(s.internetPasswordConfirmation, sizeof s.internetPasswordConfirmation);
}

/* The checks of OK in their order; false after the refusal was shown. */
static bool CheckEntries(HWND dialog, bool common, bool internetPassword, bool internetOnly)
{
    SessionSettings &s = Settings();
    PerUserBlock &u = s.user;
    if (u.lastName[0] == 0) {
        Refuse(dialog, IDS_NO_LAST_NAME, {u.accountName});
        return false;
    }
    if (u.userPassword[0] == 0 && (internetOnly || (u.registrationOptionsSnapshot & REGISTRATION_ID_IN_DIRECTORY))) {
        Refuse(dialog, internetOnly ? IDS_NO_INTERNET_PASSWORD : IDS_NO_PASSWORD_FOR_STORED_ID, {u.accountName});
        return false;
    }
    if (common) {
        size_t length = PasswordCharacters(u.userPassword);
        if (length < s.minPasswordLength) {
            char minimum[8];
            snprintf(minimum, sizeof minimum, "%u", static_cast<unsigned>(s.minPasswordLength));
            Refuse(dialog, IDS_PASSWORD_TOO_SHORT, {u.accountName, minimum});
            return false;
        }
        if (length > COMMON_PASSWORD_MAX_LENGTH) {
            Refuse(dialog, IDS_PASSWORD_TOO_LONG, {u.accountName});
            return false;
        }
    }
    if (strcmp(u.userPassword, s.passwordConfirmation) != 0) {
        Refuse(dialog, IDS_CONFIRMATION_MISMATCH, {});
        ClearEdit(dialog, IDC_NEWUSER_CONFIRMATION);
        return false;
    }
    if (!common && (internetPassword || internetOnly || HasInternetMailIndex()) &&
        strcmp(u.internetPassword, s.internetPasswordConfirmation) != 0) {
        /* Both confirmations are typed again. */
        Refuse(dialog, IDS_CONFIRMATION_MISMATCH, {});
        ClearEdit(dialog, IDC_NEWUSER_CONFIRMATION);
        ClearEdit(dialog, IDC_NEWUSER_INTERNET_CONFIRMATION);
        return false;
    }
    return true;
}

static void OnOk(HWND dialog)
{
    PerUserBlock &u = User();
    const bool internetOnly = IsInternetOnly();
    const bool common = IsChecked(dialog, IDC_NEWUSER_COMMON_PASSWORD) != 0;
    const bool internetPassword = IsChecked(dialog, IDC_NEWUSER_SET_INTERNET_PASSWORD) != 0;
    u.userFlags = static_cast<WORD>(u.userFlags & ~(UseCommonPassword | SetInternetPassword));
    if (common)
        u.userFlags |= UseCommonPassword;
    if (internetPassword)
        u.userFlags |= SetInternetPassword;
    if (!CheckEntries(dialog, common, internetPassword, internetOnly))
        return;
    if ((common && internetPassword) || internetOnly)
        CopyField(u.internetPassword, u.userPassword);
    SessionSettings &s = Settings();
    WipePassword(s.passwordConfirmation, sizeof s.passwordConfirmation);
    WipePassword(s.internetPasswordConfirmation, sizeof s.internetPasswordConfirmation);
    EndDialogFrame(dialog, 0, TRUE);
}

static void OnCancel(HWND dialog)
{
    WipePasswords();
    EndDialogFrame(dialog, 1, TRUE);
}

static INT_PTR OnCommand(HWND dialog, WPARAM parameter)
{
    DialogCommand command = DecodeCommand(parameter);
    switch (command.controlId) {
    case IDC_NEWUSER_COMMON_PASSWORD:
    case IDC_NEWUSER_SET_INTERNET_PASSWORD:
        if (IsButtonClick(command))
            UpdatePasswordSection(dialog, FALSE);
        return TRUE;
    case IDC_NEWUSER_OK:
    case IDOK:
        OnOk(dialog);
        return TRUE;
    case IDC_NEWUSER_CANCEL:
    case IDCANCEL:
        OnCancel(dialog);
        return TRUE;
    case IDC_NEWUSER_HELP:
        ShowHelpTopic(dialog, NEW_USER_HELP_TOPIC);
        return TRUE;
    default:
        if (command.notifyCode == EN_CHANGE)
            OnEditChange(dialog, command.controlId);
        return FALSE;
    }
}

static INT_PTR CALLBACK NewUserInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    case WM_CLOSE:
        OnCancel(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

DWORD ShowNewUserInfoDialog()
{
    INT_PTR result = LaunchDialog(extensionGlobals.ownerWindow, "DlgNewUserInfo", NewUserInfoProc, 0, FALSE);
    if (result == -1) {
        DWORD error = GetLastError();
        return error ? error : ERROR_RESOURCE_NAME_NOT_FOUND;
    }
    return static_cast<DWORD>(result);
}
