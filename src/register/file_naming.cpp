/* Mail file and ID file names of the user being prepared, and the mail file
 * name dialog that asks for another name when the file exists. */
#include "register/file_naming.h"

#include <string.h>

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/ids_mail_file_name.h"
#include "res/resource.h"
#include "session/certifier.h"
#include "session/password_prompt.h"
#include "session/report.h"
#include "sync/wait_cursor.h"

#define MAIL_FILE_EXTENSION ".vdb"
#define DEFAULT_DIRECTORY_CAPACITY 25
#define ID_EXTENSION_CAPACITY 10
#define REGISTRATION_ID_IN_FILE 0x0040
#define STATUS_TEXT_MASK 0x3FFF
#define STATUS_FILE_NOT_FOUND 259

/* Statuses after which the mail file's existence cannot be known. */
static const WORD uncheckableStatuses[] = {6452, 6453, 5975};

/* A box over the administrator's window: warning, logged, beep. */
#define NamingWarningFlags ((WORD)(ReportWarning | ReportAlsoLog | ReportBeep))
/* Client statuses found while checking the mail file: titled 13091. */
#define MailCheckFailureFlags ((WORD)(ReportDefault))

static bool EndsWith(const char *text, char c)
{
    size_t length = strlen(text);
    return length > 0 && text[length - 1] == c;
}

/* Appends the parts to text (capacity bytes); false, text unchanged, when
 * they do not fit. */
static bool Append(char *text, size_t capacity, std::initializer_list<const char *> parts)
{
    size_t length = strlen(text), needed = length;
    for (const char *part : parts)
        needed += strlen(part);
    if (needed + 1 > capacity)
        return false;
    for (const char *part : parts) {
        memcpy(text + length, part, strlen(part));
        length += strlen(part);
    }
    text[length] = 0;
    return true;
}

static void LoadDefaultMailDirectory(char *directory)
{
    LoadMessageText(extensionGlobals.resourceModule, IDS_DEFAULT_MAIL_DIRECTORY, directory,
                    DEFAULT_DIRECTORY_CAPACITY);
}

bool IsPlainFileNamePart(const char *name)
{
    if (!name || !name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return false;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c; ++c)
        if (*c < 0x20 || strchr("\\/:*?\"<>|", *c))
            return false;
    return true;
}

/* A name the administrator gave for a mail file, relative to the mail
 * server unless it has a drive: no characters Windows refuses and no ".."
 * part that would leave the data directory. */
static bool IsUsableMailFileName(const char *name)
{
    /* The queued copy (mailFilePath) must hold it whole. */
    if (strlen(name) >= sizeof PerUserBlock().mailFilePath || CheckPathCharacters(name) != 0)
        return false;
    const char *part = name;
    while (*part) {
        size_t length = strcspn(part, "\\/");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part += length;
        if (*part)
            ++part;
    }
    return true;
}

/* CompleteMailFileName for a name of capacity bytes. */
static bool CompleteName(char *name, size_t capacity, const char *account, const char *defaultDirectory)
{
    if (name[0] == 0 || strcmp(name, defaultDirectory) == 0) {
        if (name[0] == 0 && !Append(name, capacity, {defaultDirectory}))
            return false;
        return Append(name, capacity, {account, MAIL_FILE_EXTENSION});
    }
    /* Backslash, point and colon are single bytes that never occur inside a
     * multi-byte character of the client set, so a byte walk finds them. */
    if (EndsWith(name, '\\'))
        return Append(name, capacity, {account, MAIL_FILE_EXTENSION});
    size_t length = strlen(name);
    for (size_t i = length; i-- > 0;) {
        if (name[i] == '\\')
            return Append(name, capacity, {"\\", account, MAIL_FILE_EXTENSION});
        if (name[i] == '.') {
            if (i + 1 < length)
                return true;
            name[i] = 0;
            if (Append(name, capacity, {MAIL_FILE_EXTENSION}))
                return true;
            name[i] = '.';
            return false;
        }
    }
    return Append(name, capacity, {account, MAIL_FILE_EXTENSION});
}

bool CompleteMailFileName(char *name, const char *account, const char *defaultDirectory)
{
    return CompleteName(name, MAIL_FILE_NAME_SIZE, account, defaultDirectory);
}

/* Tells the administrator which name cannot be a mail file: the working
 * name completed as far as the rules go, however long or odd. */
static void ReportUnusableName(const char *workingName, const char *account, const char *defaultDirectory)
{
    char shown[2 * MAX_PATH] = {};
    CopyField(shown, workingName);
    if (!CompleteName(shown, sizeof shown, account, defaultDirectory))
        CopyField(shown, workingName);
    /* A device name is no bad character: the library's text says what it is. */
    CVSTATUS reserved = CheckPathCharacters(shown);
    if (reserved == CVERR_RESERVED_NAME)
        ReportStatus(extensionGlobals.ownerWindow, reserved, NamingWarningFlags, nullptr);
    else
        ReportStatus(extensionGlobals.ownerWindow, IDS_MAIL_FILE_NAME_INVALID, NamingWarningFlags,
                     extensionGlobals.resourceModule, {shown});
}

enum MailFileState { MailFileFree, MailFileTaken, MailFileUncheckable };

static MailFileState CheckLocalMailFile(const char *name)
{
    char fullPath[MAX_PATH] = {};
    if (strchr(name, ':')) {
        CopyField(fullPath, name);
    } else {
        char dataDirectory[MAX_PATH] = {};
        GetDataDirectory(dataDirectory, sizeof dataDirectory);
        CVSTATUS status = BuildFullPath(dataDirectory, name, fullPath, sizeof fullPath);
        if (status != 0) {
            ReportStatus(extensionGlobals.ownerWindow, status, MailCheckFailureFlags, nullptr);
            return MailFileUncheckable;
        }
    }
    return FindFile(fullPath) == 0 ? MailFileTaken : MailFileFree;
}

/* A remote file is looked for by opening it, the one question a server
 * answers about its databases. */
static MailFileState CheckRemoteMailFile(const char *name)
{
    char netPath[MAX_PATH] = {};
    CVSTATUS status = BuildNetPath(extensionGlobals.sessionSettings->user.mailServerPath, name, netPath,
                                   sizeof netPath);
    if (status != 0) {
        ReportStatus(extensionGlobals.ownerWindow, status, MailCheckFailureFlags, nullptr);
        return MailFileUncheckable;
    }
    CVDBHANDLE database = 0;
    {
        PromptHookScope hook(PasswordPromptHook);
        WaitCursorScope cursor;
        status = PrepareNetworkPath(netPath, sizeof netPath);
        if (status == 0)
            status = OpenDatabase(netPath, &database);
    }
    if (database)
        CloseDatabase(database);
    if ((status & STATUS_TEXT_MASK) == STATUS_FILE_NOT_FOUND)
        return MailFileFree;
    if (status == 0)
        return MailFileTaken;
    ReportStatus(extensionGlobals.ownerWindow, status, MailCheckFailureFlags, nullptr);
    for (WORD uncheckable : uncheckableStatuses)
        if ((status & STATUS_TEXT_MASK) == uncheckable)
            return MailFileUncheckable;
    return MailFileTaken;
}

static bool AskForAnotherName(const char *name)
{
    char text[REPORT_TEXT_CAPACITY];
    FormatStatusText(IDS_MAIL_FILE_EXISTS, extensionGlobals.resourceModule, text, sizeof text, {name});
    return ShowMessageBox(extensionGlobals.ownerWindow, text, IDS_TITLE_REGISTRATION, MB_OKCANCEL | MB_ICONQUESTION,
                          TRUE) == IDOK;
}

WORD ChooseMailFileName(char *workingName, const char *account, DWORD mailServerIsLocal)
{
    char defaultDirectory[DEFAULT_DIRECTORY_CAPACITY] = {};
    LoadDefaultMailDirectory(defaultDirectory);
    for (;;) {
        /* A name that cannot be a file is never queued: the administrator
         * gives another one, or the user is not registered. */
        if (!IsPlainFileNamePart(account) || !CompleteMailFileName(workingName, account, defaultDirectory) ||
            !IsUsableMailFileName(workingName)) {
            ReportUnusableName(workingName, account, defaultDirectory);
            AskMailFileName();
            if (workingName[0] == 0)
                return MAIL_FILE_NAME_UNUSABLE;
            continue;
        }
        MailFileState state = mailServerIsLocal ? CheckLocalMailFile(workingName) : CheckRemoteMailFile(workingName);
        if (state == MailFileFree)
            return 0;
        if (state == MailFileUncheckable)
            return 1;
        if (!AskForAnotherName(workingName))
            return 1;
        AskMailFileName();
        if (workingName[0] == 0)
            return 1;
    }
}

void ResetMailFileName(char *workingName)
{
    char defaultDirectory[DEFAULT_DIRECTORY_CAPACITY] = {};
    LoadDefaultMailDirectory(defaultDirectory);
    char *lastSeparator = strrchr(workingName, '\\');
    if (lastSeparator)
        lastSeparator[1] = 0;
    else
        strcpy(workingName, defaultDirectory); /* 25 bytes into 257 */
}

/* ---- Mail file name dialog ------------------------------------------------- */

static INT_PTR OnMailNameInit(HWND dialog)
{
    BeginDialogFrame(dialog);
    SessionSettings *settings = extensionGlobals.sessionSettings;
    char prompt[REPORT_TEXT_CAPACITY];
    FormatStatusText(IDS_MAIL_FILE_NAME_PROMPT, extensionGlobals.resourceModule, prompt, sizeof prompt,
                     {settings->user.accountName});
    SetDialogItemText(dialog, IDC_MAILNAME_PROMPT, prompt);
    CopyField(settings->user.mailFilePath, settings->mailFileName);
    SetDialogItemText(dialog, IDC_MAILNAME_EDIT, settings->mailFileName);
    return FinishDialogFrame(dialog, IDC_MAILNAME_EDIT);
}

static void OnMailNameOk(HWND dialog)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (settings->user.mailFilePath[0] && CompareNames(settings->user.mailFilePath, settings->mailFileName, TRUE) != 0) {
        CopyField(settings->mailFileName, settings->user.mailFilePath);
        EndDialogFrame(dialog, IDOK, FALSE);
        return;
    }
    ReportStatus(dialog, IDS_MAIL_FILE_NAME_INVALID, NamingWarningFlags, extensionGlobals.resourceModule,
                 {settings->mailFileName});
}

/* No name is taken: the caller sees the empty working name. */
static void OnMailNameCancel(HWND dialog)
{
    extensionGlobals.sessionSettings->mailFileName[0] = 0;
    EndDialogFrame(dialog, IDCANCEL, FALSE);
}

static INT_PTR CALLBACK MailFileNameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    switch (message) {
    case WM_INITDIALOG:
        return OnMailNameInit(dialog);
    case WM_COMMAND: {
        DialogCommand command = DecodeCommand(wParam);
        switch (command.controlId) {
        case IDC_MAILNAME_EDIT:
            if (command.notifyCode == EN_CHANGE)
                GetDialogItemText(dialog, IDC_MAILNAME_EDIT, settings->user.mailFilePath,
                                  sizeof settings->user.mailFilePath - 1);
            return TRUE;
        case IDC_MAILNAME_OK:
        case IDOK:
            OnMailNameOk(dialog);
            return TRUE;
        case IDC_MAILNAME_CANCEL:
        case IDCANCEL:
            OnMailNameCancel(dialog);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_CLOSE:
        OnMailNameCancel(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

void AskMailFileName()
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    /* A dialog that cannot be opened leaves no name to take. */
    if (LaunchDialog(extensionGlobals.ownerWindow, "DlgMailFileName", MailFileNameProc, 0, FALSE) == -1)
        settings->mailFileName[0] = 0;
}

/* ---- ID file ---------------------------------------------------------------- */

void BuildIdFilePath()
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    PerUserBlock &user = settings->user;
    if (!(settings->registrationFlags & REGISTRATION_ID_IN_FILE)) {
        user.idFilePath[0] = 0;
        return;
    }
    if (settings->idFileDirectory[0] == 0)
        DefaultIdDirectory(NULL, settings->idFileDirectory, sizeof settings->idFileDirectory);
    EndWithBackslash(settings->idFileDirectory, sizeof settings->idFileDirectory);
    if (user.idFilePath[0] && !EndsWith(user.idFilePath, '\\'))
        return;
    char extension[ID_EXTENSION_CAPACITY] = {};
    LoadMessageText(extensionGlobals.resourceModule, IDS_ID_FILE_EXTENSION, extension, sizeof extension);
    /* An account name is one part of the path; one that would climb or
     * split it gets no ID file path. */
    char path[sizeof user.idFilePath] = {};
    if (IsPlainFileNamePart(user.accountName))
        Append(path, sizeof path, {settings->idFileDirectory, user.accountName, ".", extension});
    CopyField(user.idFilePath, path);
}

WORD SetIdFileDirectory(HWND owner)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    PerUserBlock &user = settings->user;
    char directory[257] = {};
    if (user.idFilePath[0] == 0) {
        DefaultIdDirectory(NULL, settings->idFileDirectory, sizeof settings->idFileDirectory);
        return 0;
    }
    if (DirectoryExists(user.idFilePath)) {
        CopyField(directory, user.idFilePath);
        user.idFilePath[0] = 0;
    } else {
        const char *separator = strrchr(user.idFilePath, '\\');
        if (separator) {
            size_t length = static_cast<size_t>(separator - user.idFilePath) + 1;
            if (length >= sizeof directory)
                length = sizeof directory - 1;
            memcpy(directory, user.idFilePath, length);
            directory[length] = 0;
        } else {
            DefaultIdDirectory(NULL, directory, sizeof directory);
        }
        if (!DirectoryExists(directory)) {
            ReportStatus(owner, IDS_ID_DIRECTORY_MISSING, NamingWarningFlags, extensionGlobals.resourceModule);
            user.idFilePath[0] = 0;
            return 1;
        }
    }
    EndWithBackslash(directory, sizeof directory);
    CopyField(settings->idFileDirectory, directory);
    return 0;
}
