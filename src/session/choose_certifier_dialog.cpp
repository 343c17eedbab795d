/* The dialogs "Choose Corvel Certifier ID": the plain one and the one of
 * policy-based registration, which also offers the CA process. They share
 * one procedure; the policy dialog is told apart by its launch parameter. */
#include <string.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/ids_choose_certifier.h"
#include "res/resource.h"
#include "session/admin_identity.h"
#include "session/certifier.h"
#include "session/password_scramble.h"
#include "session/report.h"
#include "session/session_start.h"

#define POLICY_DIALOG_PROPERTY L"DravuPolicyCertifier"

static bool IsPolicyDialog(HWND dialog)
{
    return GetPropW(dialog, POLICY_DIALOG_PROPERTY) != nullptr;
}

static INT_PTR OnInit(HWND dialog, LPARAM isPolicy)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (isPolicy)
        SetPropW(dialog, POLICY_DIALOG_PROPERTY, reinterpret_cast<HANDLE>(1));
    BeginDialogFrame(dialog);
    char path[ID_PATH_CAPACITY] = {};
    CopyField(path, settings->certifierIdFile);
    if (path[0] == 0)
        ReadIniText("CertifierIDFile", path, sizeof path);
    CopyField(settings->user.certifierIdInput, path);
    SetDialogItemText(dialog, IDC_CERTIFIER_ID, path);
    /* The field shows no password, so none is kept from before. */
    WipePassword(settings->certifierPassword, sizeof settings->certifierPassword);
    SetDialogItemText(dialog, IDC_CERTIFIER_PASSWORD, "");
    if (settings->certExpirationText[0] == 0)
        ParseExpirationDate(dialog, settings->certExpirationText, &settings->certExpirationDate);
    if (isPolicy) {
        SetDialogItemText(dialog, IDC_CERTIFIER_POLICY_NAME, settings->user.policyCertifierName);
        CheckDlgButton(dialog, IDC_CERTIFIER_USE_CA, BST_UNCHECKED);
    }
    return FinishDialogFrame(dialog, IDC_CERTIFIER_PASSWORD);
}

static void OnIdChange(HWND dialog)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    GetDialogItemText(dialog, IDC_CERTIFIER_ID, settings->user.certifierIdInput,
                      sizeof settings->user.certifierIdInput - 1);
}

/* Every change goes straight into certifierPassword, scrambled. */
static void OnPasswordChange(HWND dialog)
{
    char typed[PASSWORD_FIELD_SIZE] = {};
    GetDialogItemText(dialog, IDC_CERTIFIER_PASSWORD, typed, PASSWORD_MAX_BYTES);
    StorePassword(extensionGlobals.sessionSettings->certifierPassword, typed);
    WipePassword(typed, sizeof typed);
}

static void OnUseCaProcess(HWND dialog)
{
    const BOOL enable = IsDlgButtonChecked(dialog, IDC_CERTIFIER_USE_CA) != BST_CHECKED;
    static const int fileControls[] = {IDC_CERTIFIER_ID, IDC_CERTIFIER_ID_LABEL, IDC_CERTIFIER_PASSWORD_LABEL,
                                       IDC_CERTIFIER_PASSWORD, IDC_CERTIFIER_BROWSE};
    for (int id : fileControls)
        EnableWindow(GetDlgItem(dialog, id), enable);
}

static void OnBrowse(HWND dialog)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    char path[ID_PATH_CAPACITY] = {};
    CopyField(path, settings->user.certifierIdInput);
    if (BrowseIdFile(dialog, path, BrowseCertifierId) == 0)
        return;
    CopyField(settings->user.certifierIdInput, path);
    SetDialogItemText(dialog, IDC_CERTIFIER_ID, path);
}

static void ReportNoCertifierFile(HWND dialog)
{
    ReportStatus(dialog, IDS_NO_CERTIFIER_FILE, SessionWarningFlags, extensionGlobals.resourceModule);
}

/* Verifies the ID file typed or browsed. True when the dialog may close. */
static bool AcceptIdFile(HWND dialog)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    const char *input = settings->user.certifierIdInput;
    if (input[0] == 0) {
        ReportNoCertifierFile(dialog);
        return false;
    }
    if (CompareNames(input, settings->certifierIdFile, TRUE) != 0) {
        if (CheckFileExists(input) != 0) {
            ReportNoCertifierFile(dialog);
            return false;
        }
        CopyField(settings->certifierIdFile, input);
    }
    WORD status = VerifyCertifier(dialog, input, IsPolicyDialog(dialog) ? TRUE : FALSE);
    if (status != 0) {
        if ((status & CV_STATUS_MASK) == CVERR_WRONG_PASSWORD) {
            SetDialogItemText(dialog, IDC_CERTIFIER_PASSWORD, "");
            WipePassword(settings->certifierPassword, sizeof settings->certifierPassword);
            SetFocus(GetDlgItem(dialog, IDC_CERTIFIER_PASSWORD));
        }
        return false;
    }
    RememberCertifierPath(input);
    return true;
}

/* The server holds the policy's certifier for the CA process. True when
 * the dialog may close. */
static bool AcceptCaProcess(HWND dialog)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    GiveUpVerifiedCertifier();
    CVSTATUS status = GetCaCertifierContext(settings->user.policyCertifierName,
                                            settings->user.registrationServerPath,
                                            &settings->verifiedCertifierContext);
    if (status != 0) {
        settings->verifiedCertifierContext = 0;
        ReportStatus(dialog, status, ReportError | ReportAlsoLog, nullptr);
        return false;
    }
    ClearStateBits(CertifierCheckDue | CertifierInUse);
    settings->user.certifierContext = settings->verifiedCertifierContext;
    return true;
}

static void OnOk(HWND dialog)
{
    const bool useCa = IsPolicyDialog(dialog) && IsDlgButtonChecked(dialog, IDC_CERTIFIER_USE_CA) == BST_CHECKED;
    if (useCa ? AcceptCaProcess(dialog) : AcceptIdFile(dialog))
        EndDialogFrame(dialog, IDOK, FALSE);
}

static INT_PTR CALLBACK ChooseCertifierProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInit(dialog, lParam);
    case WM_COMMAND: {
        DialogCommand command = DecodeCommand(wParam);
        switch (command.controlId) {
        case IDC_CERTIFIER_ID:
            if (command.hasNotification && command.notifyCode == EN_CHANGE)
                OnIdChange(dialog);
            return TRUE;
        case IDC_CERTIFIER_PASSWORD:
            if (command.hasNotification && command.notifyCode == EN_CHANGE)
                OnPasswordChange(dialog);
            return TRUE;
        case IDC_CERTIFIER_USE_CA:
            if (IsButtonClick(command))
                OnUseCaProcess(dialog);
            return TRUE;
        case IDC_CERTIFIER_BROWSE:
            if (IsButtonClick(command))
                OnBrowse(dialog);
            return TRUE;
        case IDC_CERTIFIER_OK:
        case IDOK:
            if (IsButtonClick(command))
                OnOk(dialog);
            return TRUE;
        case IDC_CERTIFIER_CANCEL:
        case IDCANCEL:
            if (IsButtonClick(command))
                EndDialogFrame(dialog, IDCANCEL, FALSE);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CLOSE:
        EndDialogFrame(dialog, IDCANCEL, FALSE);
        return TRUE;
    case WM_DESTROY:
        RemovePropW(dialog, POLICY_DIALOG_PROPERTY);
        return FALSE;
    }
    return FALSE;
}

static WORD RunCertifierDialog(HWND owner, const char *templateName, LPARAM isPolicy)
{
    ExtensionGlobals &g = extensionGlobals;
    if (!g.sessionSettings)
        return IDS_CERTIFICATION_FAILED;
    LaunchDialog(owner, templateName, ChooseCertifierProc, isPolicy, FALSE);
    if (!HasStateBits(CertifierCheckDue))
        return 0;
    ShowWarning(owner, IDS_CERTIFICATION_FAILED, IDS_TITLE_REGISTRATION, g.resourceModule);
    return IDS_CERTIFICATION_FAILED;
}

WORD ChooseCertifier(HWND owner)
{
    return RunCertifierDialog(owner, "DlgChooseCertifier", 0);
}

WORD ChooseCertifierForPolicy(HWND owner)
{
    return RunCertifierDialog(owner, "DlgChooseCertifierForPolicyReg", 1);
}
