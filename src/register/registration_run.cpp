// The registration run and the registration of one user, classic or by
// policy. It runs on the run dialog's thread of its own: failures go to the
// event log only, and the one question it asks is shown by the dialog.
#include "register/registration_run.h"

#include <stdio.h>
#include <string.h>

#include <commctrl.h>
#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "register/generated_password.h"
#include "register/nt_password.h"
#include "register/password_store.h"
#include "register/registration_queue.h"
#include "register/run_dialog.h"
#include "res/ids_register.h"
#include "res/resource.h"
#include "session/password_scramble.h"
#include "session/report.h"

namespace {

const WORD kClassicVersion = 4;
const WORD kPolicyVersion = 8;
const BYTE kProgressStepsPerUser = 10;
const DWORD kBytesPerMegabyte = 1048576;
const WORD kLanguageCapacity = 32;
const WORD kPolicyNameCapacity = 256;
const WORD kDigestCapacity = 64;
const WORD kRunLogError = ReportLogOnly | ReportError;

struct RunCounts {
    WORD attempts;
    WORD errors;
    WORD processed;
    CVDBHANDLE passwordStore;              // opened by the first generated password
    EarlierPasswords earlierPasswords;     // found in the store, by account
    char errorDetail[CV_ERROR_DETAIL_SIZE]; // of the user in hand
    char lastFailure[REPORT_TEXT_CAPACITY];
    char lastProcessedName[257];
};

// What became of the user in hand before the NT password step.
enum Outcome { Registered, Failed, NotAttempted };

HWND RunWindow() { return extensionGlobals.registrationRunWindow; }

void LogText(DWORD eventId, const char *text) { LogEvent(eventId, text); }

void AdvanceProgress() {
    ExtensionGlobals &g = extensionGlobals;
    if (g.progressBar != NULL && g.progressStepsThisUser < kProgressStepsPerUser) {
        SendMessageW(g.progressBar, PBM_STEPIT, 0, 0);
        ++g.progressStepsThisUser;
    }
}

// Called by the client library at each step of a registration.
void RunProgress(const char *text) {
    if (text == NULL)
        return;
    if (RunWindow() != NULL)
        SetDialogItemText(RunWindow(), IDC_REGISTER_STATUS, text);
    AdvanceProgress();
}

const char *TextOrNull(const char *text) { return text[0] ? text : NULL; }

// The internet password the person gets; none when none was given, so that
// no user is left with the digest of the empty password, which every user
// without one would share.
const char *InternetPasswordToSet(const PerUserBlock &user) {
    return user.registrationOptionsSnapshot ? TextOrNull(user.internetPassword) : NULL;
}

bool MailFileApplies(WORD mailSystemCode) {
    return mailSystemCode == CV_MAIL_CORVEL || mailSystemCode == CV_MAIL_POP || mailSystemCode == CV_MAIL_IMAP;
}

// A quota too large for the client's byte count is the largest it takes.
DWORD MegabytesToBytes(DWORD megabytes) {
    return megabytes > 0xFFFFFFFFu / kBytesPerMegabyte ? 0xFFFFFFFFu : megabytes * kBytesPerMegabyte;
}

// A text list of one entry; 0 when it cannot be made.
CVHANDLE OneEntryList(const char *text) {
    CVHANDLE list = 0;
    if (CreateTextList(&list) != 0)
        return 0;
    if (AddTextListEntries(&list, text, 1) != 0) {
        FreeMemory(list);
        return 0;
    }
    return list;
}

void BuildGroupList(PerUserBlock &user) {
    user.groupListHandle = user.groupNames[0] ? OneEntryList(user.groupNames) : 0;
    user.groupListPtr = user.groupListHandle ? LockMemory(user.groupListHandle) : NULL;
}

void ReleaseGroupList(PerUserBlock &user) {
    if (user.groupListHandle) {
        if (user.groupListPtr)
            UnlockMemory(user.groupListHandle);
        FreeMemory(user.groupListHandle);
    }
    user.groupListHandle = 0;
    user.groupListPtr = NULL;
}

// The diskette for an ID file written to a removable drive; false when the
// administrator would not provide one (logged and counted).
bool DisketteProvided(RunCounts &run, const PerUserBlock &user) {
    if (!(user.registrationOptionsSnapshot & CV_REG_ID_IN_FILE) || CheckIdDiskette(user.idFilePath) == 0)
        return true;
    char question[REPORT_TEXT_CAPACITY];
    FormatStatusText(IDS_INSERT_DISKETTE, extensionGlobals.resourceModule, question, sizeof question);
    if (AskOverRunDialog(question, IDS_TITLE_REGISTRATION, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
        return true;
    ++run.attempts;
    FormatStatusText(IDS_NO_DISKETTE, extensionGlobals.resourceModule, run.lastFailure, sizeof run.lastFailure,
                     {user.accountName});
    LogText(MSG_EVENT_ERROR, run.lastFailure);
    ++run.errors;
    return false;
}

// The names both kinds of registration take.
CVREGPERSON PersonNames(const PerUserBlock &user) {
    CVREGPERSON person = {};
    person.lastName = user.lastName;
    person.firstName = user.firstName;
    person.middleName = user.middleName;
    person.orgUnit = TextOrNull(user.orgUnit);
    person.shortName = user.accountName;
    person.alternateName = user.alternateName;
    return person;
}

WORD RegisterClassically(RunCounts &run, PerUserBlock &user, CVHANDLE fullNameList) {
    char language[kLanguageCapacity] = "";
    const char *alternateLanguage = NULL;
    if (user.alternateNameLanguage[0]) {
        alternateLanguage = user.alternateNameLanguage;
        if (ConvertLanguageName(user.alternateNameLanguage, language, sizeof language) == 0 && language[0])
            alternateLanguage = language;
    }
    CVREGPERSON person = PersonNames(user);
    person.alternateOrgUnit = user.alternateOrgUnit;
    person.alternateLanguage = alternateLanguage;

    const bool withMailFile = MailFileApplies(user.mailSystemCode);
    CVREGMAIL mail = {};
    mail.mailSystem = user.mailSystemCode;
    mail.quotaBytes = MegabytesToBytes(user.mailQuotaMb);
    mail.warningBytes = MegabytesToBytes(user.mailWarningMb);
    mail.mailServer = user.mailServerPath;
    mail.mailFilePath = withMailFile ? user.mailFilePath : NULL;
    mail.forwardingAddress = TextOrNull(user.forwardingAddress);

    CVREGEXTENDED extended = {};
    extended.fullNameList = fullNameList;
    extended.internetPassword = InternetPasswordToSet(user);
    extended.networkAccountName = user.accountName;

    return RegisterNewUser(user.certifierContext, kClassicVersion, user.registrationServerPath, &person, &mail,
                           TextOrNull(user.userPassword), user.groupListHandle, TextOrNull(user.idFilePath),
                           withMailFile ? TextOrNull(user.internetAddress) : NULL, TextOrNull(user.profileName),
                           user.registrationOptionsSnapshot, user.mailIdOptionFlags | CV_MAILID_EXTENDED_DATA,
                           RunProgress, run.errorDetail, &extended);
}

// The items the policy does not set; the result is that of the closing.
WORD CompletePersonDocument(const PerUserBlock &user, CVNOTEHANDLE person) {
    const char *internetPassword = InternetPasswordToSet(user);
    if (internetPassword) {
        char digest[kDigestCapacity];
        if (HashInternetPassword(internetPassword, static_cast<WORD>(strlen(internetPassword)), digest,
                                 sizeof digest) == 0)
            SetTextItem(person, "HTTPPassword", digest, CV_TEXT_TERMINATED);
    }
    SetTextItem(person, "NetUserName", user.accountName, CV_TEXT_TERMINATED);
    AppendTextListEntry(person, "FullName", user.fullName, CV_TEXT_TERMINATED, FALSE);
    AppendTextListEntry(person, "FullName", user.accountName, CV_TEXT_TERMINATED, FALSE);
    UpdateDocument(person, 0);
    return CloseDocument(person);
}

WORD RegisterByPolicy(const PerUserBlock &user) {
    const SessionSettings &settings = *extensionGlobals.sessionSettings;
    char effective[kPolicyNameCapacity] = "";
    const char *policy = NULL;
    if (user.explicitPolicy[0])
        policy = user.explicitPolicy;
    else if (settings.orgPolicyList &&
             GetEffectivePolicyName(user.policyCertifierName, settings.orgPolicyList, effective, sizeof effective))
        policy = effective;

    CVREGPERSON person = PersonNames(user);
    person.internetAddress = user.internetAddress;
    person.password = TextOrNull(user.userPassword);
    CVNOTEHANDLE document = 0;
    WORD status = RegisterUserByPolicy(user.certifierContext, user.policyCertifierName, policy,
                                       user.registrationServerPath, &person, kPolicyVersion, RunProgress, &document);
    if (status != 0 || document == 0)
        return status;
    return CompletePersonDocument(user, document);
}

// The client's text for the status, with the client's detail when it gave one.
void DescribeFailure(RunCounts &run, WORD status) {
    char text[REPORT_TEXT_CAPACITY];
    FormatStatusText(status & CV_STATUS_MASK, NULL, text, sizeof text, {run.errorDetail});
    if (run.errorDetail[0] && strstr(text, run.errorDetail) == NULL)
        snprintf(run.lastFailure, sizeof run.lastFailure, "%s: %s", text, run.errorDetail);
    else
        CopyField(run.lastFailure, text);
}

Outcome RegisterUser(RunCounts &run, PerUserBlock &user) {
    CVHANDLE fullNameList = 0;
    WORD status;
    if (user.policyModeSnapshot) {
        status = RegisterByPolicy(user);
    } else {
        if (!DisketteProvided(run, user))
            return NotAttempted;
        BuildGroupList(user);
        if (user.memberRegistrationFlag && user.fullName[0])
            fullNameList = OneEntryList(user.fullName);
        status = RegisterClassically(run, user, fullNameList);
    }
    ++run.attempts;
    ReleaseGroupList(user);
    if (fullNameList)
        FreeMemory(fullNameList);
    if (status == 0)
        return Registered;

    DescribeFailure(run, status);
    ReportStatus(NULL, IDS_REGISTRATION_FAILED, kRunLogError, extensionGlobals.resourceModule,
                 {user.fullName, run.lastFailure});
    ++run.errors;
    // Registered, but part of the work failed: the NT password still goes.
    if ((status & CV_STATUS_MASK) == CVERR_PARTIAL_REGISTRATION)
        return Registered;
    ReportStatus(NULL, IDS_REGISTRATION_INCOMPLETE, kRunLogError, extensionGlobals.resourceModule,
                 {user.accountName});
    return Failed;
}

void SetPendingNtPassword(const PerUserBlock &user) {
    if (user.ntPasswordPending != 1)
        return;
    WORD status = SetNtPasswordOn(user.ntComputer, user.wideAccountName);
    if (status != 0)
        ReportStatusNaming(NULL, status, kRunLogError, NULL, user.accountName);
}

// The password is kept before the registration, so that a store that
// fails leaves the user unregistered; once the outcome is known, exactly
// one entry stays for a registered user and none for one who is not.
void SettleGeneratedPassword(RunCounts &run, const PerUserBlock &user, CVNOTEID entry, bool registered) {
    if (entry == 0)
        return;
    if (!registered) {
        if (WORD status = ForgetGeneratedPassword(run.passwordStore, entry))
            ReportStatus(NULL, status, kRunLogError, NULL);
        return;
    }
    ForgetEarlierPasswords(run.passwordStore, user.accountName, entry, &run.earlierPasswords);
}

// A context no later user shares is given back once its users are done.
void ReleasePreviousContext(CVCERTCONTEXT *previous, CVCERTCONTEXT current) {
    SessionSettings &settings = *extensionGlobals.sessionSettings;
    if (*previous != 0 && *previous != current) {
        ReleaseCertifierContext(*previous);
        if (settings.verifiedCertifierContext == *previous)
            settings.verifiedCertifierContext = 0;
    }
    *previous = current;
}

void ShowRunText(int id, const char *text) {
    if (RunWindow() != NULL)
        SetDialogItemText(RunWindow(), id, text);
}

void ShowSummary(const RunCounts &run, bool stopped) {
    const SessionSettings &settings = *extensionGlobals.sessionSettings;
    HMODULE module = extensionGlobals.resourceModule;
    char text[REPORT_TEXT_CAPACITY];
    if (run.errors > 0) {
        char registered[8], failed[8], left[8];
        snprintf(registered, sizeof registered, "%u", static_cast<unsigned>(run.attempts - run.errors));
        snprintf(failed, sizeof failed, "%u", static_cast<unsigned>(run.errors));
        snprintf(left, sizeof left, "%u", static_cast<unsigned>(settings.pendingLimit));
        FormatStatusText(stopped ? IDS_RUN_HALTED : IDS_RUN_FINISHED, module, text, sizeof text,
                         {registered, failed, left});
        ShowRunText(IDC_REGISTER_STATUS, text);
        LogText(stopped ? MSG_EVENT_WARNING : MSG_EVENT_ERROR, text);
        text[0] = 0;
        if (run.lastFailure[0])
            FormatStatusText(IDS_CORVEL_ERROR, module, text, sizeof text, {run.lastFailure});
        ShowRunText(IDC_REGISTER_ERROR, text);
        return;
    }
    ShowRunText(IDC_REGISTER_ERROR, "");
    if (run.processed == 0)
        return;
    if (run.processed == 1)
        FormatStatusText(IDS_USER_REGISTERED, module, text, sizeof text, {run.lastProcessedName});
    else
        FormatStatusText(IDS_ALL_USERS_REGISTERED, module, text, sizeof text);
    ShowRunText(IDC_REGISTER_STATUS, text);
    LogText(MSG_EVENT_INFORMATION, text);
}

} // namespace

WORD RunRegistration() {
    ExtensionGlobals &g = extensionGlobals;
    SessionSettings *settings = g.sessionSettings;
    if (settings == NULL)
        return 0;
    PerUserBlock &user = settings->user;
    RunCounts run;
    run.attempts = run.errors = run.processed = 0;
    run.passwordStore = 0;
    run.errorDetail[0] = run.lastFailure[0] = run.lastProcessedName[0] = 0;
    WORD status = 0;
    bool firstUser = true;
    CVCERTCONTEXT previousContext = 0;
    // Each user is read from the front of the queue first and removed only
    // once its password is kept, so that a failing password store leaves
    // every user not attempted in the queue.
    while (TakeQueueEntry(0, FALSE)) {
        if (firstUser)
            previousContext = user.certifierContext;
        firstUser = false;
        run.errorDetail[0] = 0;
        g.progressStepsThisUser = 0;
        CVNOTEID passwordEntry = 0;
        if (user.userFlags & 0x1) {
            WORD storeStatus = StoreGeneratedPassword(&run.passwordStore, &passwordEntry);
            if (storeStatus != 0) {
                ++run.attempts;
                ReportStatus(NULL, storeStatus, kRunLogError, NULL);
                FormatStatusText(IDS_PASSWORD_STORE_FAILED, g.resourceModule, run.lastFailure,
                                 sizeof run.lastFailure);
                LogText(MSG_EVENT_ERROR, run.lastFailure);
                ++run.errors;
                status = storeStatus;
                break;
            }
        }
        TakeQueueEntry(0, TRUE);
        const Outcome outcome = RegisterUser(run, user);
        if (outcome == Registered)
            SetPendingNtPassword(user);
        SettleGeneratedPassword(run, user, passwordEntry, outcome == Registered);
        ReleasePreviousContext(&previousContext, user.certifierContext);
        while (g.progressBar != NULL && g.progressStepsThisUser < kProgressStepsPerUser)
            AdvanceProgress();
        if (HasStateBits(StopRequested)) {
            status = IDS_RUN_HALTED;
            break;
        }
        ++run.processed;
        CopyField(run.lastProcessedName, user.fullName);
    }

    // Queued users keep referring to the certifier context until none is left.
    if (settings->pendingLimit == 0)
        ClearStateBits(PendingRegistrations | CertifierInUse);
    ShowSummary(run, status == IDS_RUN_HALTED);
    ClearStateBits(StopRequested | Unloading);
    memset(user.idFilePath, 0, sizeof user.idFilePath);
    // The last user taken leaves no password behind; a queued user keeps its own.
    WipePassword(user.userPassword, sizeof user.userPassword);
    WipePassword(user.internetPassword, sizeof user.internetPassword);
    if (run.passwordStore)
        CloseDatabase(run.passwordStore);
    return status;
}
