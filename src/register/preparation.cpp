/* Gathering and checking one user's registration before it is queued. */
#include "register/preparation.h"

#include <stdio.h>
#include <string.h>

#include <corvel.h>

#include "core/records.h"
#include "options/server_choosers.h"
#include "register/file_naming.h"
#include "register/generated_password.h"
#include "register/internet_address.h"
#include "register/name_parsing.h"
#include "register/new_user_dialog.h"
#include "register/nt_password.h"
#include "register/registration_queue.h"
#include "res/resource.h"
#include "session/certifier.h"
#include "session/password_scramble.h"
#include "session/report.h"
#include "session/servers.h"

#define REGISTRATION_ID_IN_DIRECTORY 0x0200
#define REGISTRATION_INTERNET_PASSWORD 0x1000
#define REGISTRATION_LOCAL_MAIL_SERVER 0x8000
#define GENERATED_PASSWORD 0x0001
#define MAIL_INDEX_INTERNET 1

/* Refusals: warning box titled 13091, beep, logged. */
#define RefusalFlags ((WORD)ReportDefault)

static SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }
static HWND Owner() { return extensionGlobals.ownerWindow; }

static void Refuse(WORD number, Insertions insertions, HMODULE module = extensionGlobals.resourceModule)
{
    ReportStatus(Owner(), number, RefusalFlags, module, insertions);
}

WORD MailSystemCode(WORD mailTypeIndex)
{
    static const WORD codes[] = {0, 4, 5, 6, 2};
    return mailTypeIndex < sizeof codes / sizeof codes[0] ? codes[mailTypeIndex] : 99;
}

static bool HasMailFile(WORD mailTypeIndex)
{
    return mailTypeIndex == 0 || mailTypeIndex == 2 || mailTypeIndex == 3;
}

/* Resolves the registration server, and asks it once per session whether
 * it answers. Returns 0 or the status, already shown. */
static WORD CheckRegistrationServer()
{
    SessionSettings &s = Settings();
    DialogListCache *cache = extensionGlobals.dialogListCache;
    DWORD isLocal = 0;
    if (cache->registrationServerChecked) {
        /* A server that cannot be named has been shown by the resolution. */
        return ResolveServer(s.registrationServer, s.user.registrationServerPath, &isLocal, TRUE);
    }
    WORD status = 0;
    cache->registrationServerChecked =
        CheckServerAvailable(Owner(), s.registrationServer, s.user.registrationServerPath, &isLocal, TRUE, &status);
    return cache->registrationServerChecked ? 0 : IDS_SERVER_UNAVAILABLE;
}

/* The local server's name is unknown (shown by the resolution), so "Local"
 * cannot name the mail server: the administrator chooses one, which
 * replaces mailServer for this and later users. Returns 0, or 13121 when
 * none was chosen. */
static WORD ChooseFallbackMailServer(DWORD *isLocal)
{
    SessionSettings &s = Settings();
    DialogListCache *cache = extensionGlobals.dialogListCache;
    extensionGlobals.mailServerFallback = 1;
    ChooseMailServer(Owner());
    extensionGlobals.mailServerFallback = 0;
    if (cache->mailServerChecked) {
        CopyField(s.mailServer, s.user.mailServerPath);
        WORD status = ResolveServer(s.mailServer, s.user.mailServerPath, isLocal, FALSE);
        if (status == 0)
            return 0;
        cache->mailServerChecked = 0;
    }
    return IDS_SERVER_UNAVAILABLE;
}

/* Resolves and checks the mail server into mailServerPath; isLocal tells
 * whether it is this computer's server. Returns 0 or 13121. */
static WORD CheckMailServer(DWORD *isLocal)
{
    SessionSettings &s = Settings();
    DialogListCache *cache = extensionGlobals.dialogListCache;
    WORD status = 0;
    if (cache->mailServerChecked) {
        status = ResolveServer(s.mailServer, s.user.mailServerPath, isLocal, FALSE);
        if (status != 0)
            cache->mailServerChecked = 0;
    } else {
        cache->mailServerChecked = CheckServerAvailable(Owner(), s.mailServer, s.user.mailServerPath, isLocal, FALSE,
                                                        &status);
    }
    if (cache->mailServerChecked)
        return 0;
    if (status == IDS_NO_LOCAL_SERVER_NAME)
        return ChooseFallbackMailServer(isLocal);
    return IDS_SERVER_UNAVAILABLE;
}

/* The certificate expiration of this user, and the certifier verified when
 * that is still due. Returns 0 or the certifier check's status. */
static WORD PrepareCertification()
{
    SessionSettings &s = Settings();
    if (s.certExpirationText[0] == 0)
        ParseExpirationDate(Owner(), s.certExpirationText, &s.certExpirationDate);
    CopyField(s.user.userExpirationText, s.certExpirationText);
    if (!HasStateBits(CertifierCheckDue))
        return 0;
    WORD status = ChooseCertifier(Owner());
    if (!HasStateBits(CertifierCheckDue))
        return 0;
    return status ? status : IDS_CERTIFICATION_FAILED;
}

/* The mail server, the mail file and the internet address of a user with a
 * mail file. Returns 0, 13121 or 13117. */
static WORD PrepareMailFile()
{
    SessionSettings &s = Settings();
    PerUserBlock &u = s.user;
    DWORD isLocal = 0;
    WORD status = CheckMailServer(&isLocal);
    if (status != 0)
        return status;
    if (isLocal)
        s.registrationFlags |= REGISTRATION_LOCAL_MAIL_SERVER;
    else
        s.registrationFlags = static_cast<WORD>(s.registrationFlags & ~REGISTRATION_LOCAL_MAIL_SERVER);
    const WORD naming = ChooseMailFileName(s.mailFileName, u.accountName, isLocal);
    if (naming == MAIL_FILE_NAME_UNUSABLE)
        return IDS_MAIL_FILE_NAME_INVALID;
    if (naming != 0) {
        char text[REPORT_TEXT_CAPACITY];
        FormatStatusText(IDS_MAIL_FILE_NOT_CREATABLE, extensionGlobals.resourceModule, text, sizeof text,
                         {u.accountName});
        if (ShowMessageBox(Owner(), text, IDS_TITLE_REGISTRATION, MB_OKCANCEL | MB_ICONQUESTION, TRUE) != IDOK)
            return IDS_MAIL_FILE_NOT_CREATABLE;
    }
    CopyField(u.mailFilePath, s.mailFileName);
    u.mailQuotaMb = s.defaultMailQuotaMb;
    u.mailWarningMb = s.defaultMailWarningMb;
    if (u.internetAddress[0] == 0)
        BuildInternetAddress(u.lastName, u.firstName, u.middleName, s.addressSeparator, s.addressFormatIndex,
                             s.internetDomain, u.internetAddress);
    return 0;
}

/* The options the run takes for this user, and the block into the queue. */
static WORD QueueUser()
{
    SessionSettings &s = Settings();
    PerUserBlock &u = s.user;
    /* The certifier verified last; after a run the block may still hold the
     * context of the last user registered, which need not be that one. */
    if (s.verifiedCertifierContext)
        u.certifierContext = s.verifiedCertifierContext;
    u.mailIdOptionFlags = s.defaultMailIdOptions;
    /* The account's domain: the host may show another one by the time the
     * run sets the common password. */
    const LPCWSTR computer = FocusComputer();
    lstrcpynW(u.ntComputer, computer ? computer : L"", sizeof u.ntComputer / sizeof u.ntComputer[0]);
    u.registrationOptionsSnapshot = s.registrationFlags;
    if (u.userFlags & SetInternetPassword)
        u.registrationOptionsSnapshot |= REGISTRATION_INTERNET_PASSWORD;
    else
        u.registrationOptionsSnapshot = static_cast<WORD>(u.registrationOptionsSnapshot & ~REGISTRATION_INTERNET_PASSWORD);
    WORD status = StoreQueueEntry(s.pendingCount);
    if (status != 0) {
        Refuse(status, {}, nullptr);
        return status;
    }
    SetStateBits(CertifierInUse);
    return 0;
}

static WORD PreparePolicyBased(BOOL setNtPasswordNow)
{
    SessionSettings &s = Settings();
    PerUserBlock &u = s.user;
    u.userFlags = s.internetOptions;
    /* What the confirmed policy options left: the last check's result alone
     * does not say whether the certifier it asked for was verified. */
    if (u.policyBlockMessage != 0) {
        Refuse(u.policyBlockMessage, {});
        return u.policyBlockMessage;
    }
    WORD status = CheckRegistrationServer();
    if (status != 0)
        return status;
    CopyField(u.internetAddress, u.accountName);
    status = CheckUserInput(setNtPasswordNow);
    if (status != 0)
        return status;
    return QueueUser();
}

static WORD PrepareClassic(BOOL setNtPasswordNow)
{
    SessionSettings &s = Settings();
    PerUserBlock &u = s.user;
    u.userFlags = s.internetOptions;
    WORD status = CheckRegistrationServer();
    if (status != 0)
        return status;
    if (!(u.userFlags & InternetRegistrationOnly)) {
        BuildIdFilePath();
        status = PrepareCertification();
        if (status != 0)
            return status;
    }
    u.mailTypeIndex = s.mailType;
    CopyField(u.alternateNameLanguage, s.alternateLanguage);
    status = CheckUserInput(setNtPasswordNow);
    if (status != 0)
        return status;
    u.mailSystemCode = MailSystemCode(u.mailTypeIndex);
    CopyField(u.profileName, s.defaultProfileName);
    CopyField(u.groupNames, s.defaultGroupName);
    if (HasMailFile(u.mailTypeIndex)) {
        status = PrepareMailFile();
        if (status != 0)
            return status;
    } else {
        /* Nothing resolved it: it holds the mail options' label or the
         * server of the user prepared before. */
        u.mailServerPath[0] = 0;
    }
    return QueueUser();
}

/* Typed only in this user's new user information dialog, which does not
 * show what an earlier user left in them: they start empty for every user,
 * whoever filled the names. */
static void ClearTypedFields(PerUserBlock &u)
{
    u.orgUnit[0] = 0;
    u.alternateName[0] = 0;
    u.alternateOrgUnit[0] = 0;
    u.forwardingAddress[0] = 0;
}

WORD PrepareUserRegistration(BOOL setNtPasswordNow)
{
    SessionSettings &s = Settings();
    /* Where the next user's mail file goes when this one is given none:
     * an empty name would fall back to the default directory. */
    char mailDirectory[sizeof s.mailFileName];
    CopyField(mailDirectory, s.mailFileName);
    ClearTypedFields(s.user);
    s.user.policyModeSnapshot = s.policyMode;
    WORD status = s.user.policyModeSnapshot ? PreparePolicyBased(setNtPasswordNow) : PrepareClassic(setNtPasswordNow);
    if (s.mailFileName[0] == 0)
        CopyField(s.mailFileName, mailDirectory);
    ResetMailFileName(s.mailFileName);
    s.user.idFilePath[0] = 0;
    /* The queued copy keeps the passwords; no other copy stays behind. */
    WipePassword(s.user.userPassword, sizeof s.user.userPassword);
    WipePassword(s.user.internetPassword, sizeof s.user.internetPassword);
    return status;
}

static void ParseNames(BOOL allowDialog)
{
    PerUserBlock &u = Settings().user;
    ParseFullName(u.fullName, u.lastName, u.firstName, u.middleName, u.title, extensionGlobals.nameFormat,
                  allowDialog);
}

/* Prompting mode: the administrator types or confirms everything. */
static WORD AskUserInput()
{
    PerUserBlock &u = Settings().user;
    u.userFlags = static_cast<WORD>(u.userFlags & ~GENERATED_PASSWORD);
    if (u.lastName[0] == 0)
        ParseNames(FALSE);
    if (ShowNewUserInfoDialog() != 0)
        return PREPARATION_CANCELLED;
    if (u.lastName[0] == 0) {
        Refuse(IDS_NO_LAST_NAME, {u.accountName});
        return IDS_NO_LAST_NAME;
    }
    return 0;
}

/* Automatic mode: a generated password, kept by the run in the store. */
static void GenerateUserInput()
{
    PerUserBlock &u = Settings().user;
    if (u.lastName[0] == 0)
        ParseNames(TRUE);
    u.userFlags = static_cast<WORD>(u.userFlags & ~UseCommonPassword);
    GeneratePassword(u.userPassword, sizeof u.userPassword);
    if (u.userFlags & SetInternetPassword)
        CopyField(u.internetPassword, u.userPassword);
    u.userFlags |= GENERATED_PASSWORD;
}

/* The common NT/Corvel password: its length, and the NT half. */
static WORD CheckCommonPassword(BOOL setNtPasswordNow)
{
    SessionSettings &s = Settings();
    PerUserBlock &u = s.user;
    size_t length = PasswordCharacters(u.userPassword);
    if (length < s.minPasswordLength) {
        char minimum[8];
        snprintf(minimum, sizeof minimum, "%u", static_cast<unsigned>(s.minPasswordLength));
        Refuse(IDS_PASSWORD_TOO_SHORT, {u.accountName, minimum});
        return IDS_PASSWORD_TOO_SHORT;
    }
    if (length > COMMON_PASSWORD_MAX_LENGTH) {
        Refuse(IDS_PASSWORD_TOO_LONG, {u.accountName});
        return IDS_PASSWORD_TOO_LONG;
    }
    u.ntPasswordPending = 1;
    if (setNtPasswordNow) {
        WORD status = SetNtPassword(u.wideAccountName);
        if (status == 0)
            u.ntPasswordPending = 0;
        else
            ReportStatusNaming(Owner(), status, RefusalFlags, nullptr, u.accountName);
    }
    return 0;
}

WORD CheckUserInput(BOOL setNtPasswordNow)
{
    SessionSettings &s = Settings();
    PerUserBlock &u = s.user;
    const bool internetOnly = (u.userFlags & InternetRegistrationOnly) != 0;
    if (internetOnly)
        u.mailTypeIndex = MAIL_INDEX_INTERNET;
    if (!u.policyModeSnapshot) {
        u.internetAddress[0] = 0;
        if (s.internetDomain[0] == 0 && GetDefaultInternetDomain(s.internetDomain, sizeof s.internetDomain) != 0)
            s.internetDomain[0] = 0;
    }
    u.ntPasswordPending = 0;
    if (HasStateBits(PromptForUserInfo)) {
        WORD status = AskUserInput();
        if (status != 0)
            return status;
    } else {
        GenerateUserInput();
    }
    if (!internetOnly && (s.registrationFlags & REGISTRATION_ID_IN_DIRECTORY) && u.userPassword[0] == 0) {
        Refuse(IDS_NO_PASSWORD_FOR_STORED_ID, {u.accountName});
        return IDS_NO_PASSWORD_FOR_STORED_ID;
    }
    if (u.userFlags & UseCommonPassword)
        return CheckCommonPassword(setNtPasswordNow);
    return 0;
}
