#include "session/certifier.h"

#include <commdlg.h>
#include <string.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/resource.h"
#include "session/password_prompt.h"
#include "session/password_scramble.h"
#include "session/report.h"
#include "session/servers.h"

#define CERTIFIER_NAME_SIZE 256
#define CERTIFICATION_LOG "certlog.vdb"
/* Certificates issued by default run this many years. */
#define DEFAULT_EXPIRATION_YEARS 2

static HCURSOR ShowHourglass()
{
    const ExtensionGlobals &g = extensionGlobals;
    return SetCursor(g.waitCursor ? g.waitCursor : LoadCursor(nullptr, IDC_WAIT));
}

static void RestoreCursor(HCURSOR previous)
{
    const ExtensionGlobals &g = extensionGlobals;
    SetCursor(previous ? previous : (g.arrowCursor ? g.arrowCursor : LoadCursor(nullptr, IDC_ARROW)));
}

void GiveUpVerifiedCertifier()
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (!settings || !settings->verifiedCertifierContext)
        return;
    settings->user.certifierContext = settings->verifiedCertifierContext;
    if (HasStateBits(CertifierInUse))
        return;
    ReleaseCertifierContext(settings->verifiedCertifierContext);
    settings->verifiedCertifierContext = 0;
    settings->user.certifierContext = 0;
}

CVSTATUS CertifierPasswordHook(CVPROMPTRECORD *record)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    char plain[PASSWORD_FIELD_SIZE] = {};
    if (settings)
        RevealPassword(settings->certifierPassword, plain);
    CVSTATUS status = SupplyPassword(record, plain);
    WipePassword(plain, sizeof plain);
    return status;
}

/* The certification log of the registration server the certifier is
 * verified for: on a server reached over the network its own, else the
 * local one. That server is the working one: the setup dialogs verify the
 * certifier for the server just chosen before they commit it, and
 * preparation resolves the committed server into it. */
static void CertificationLogPath(const SessionSettings *settings, char *path, WORD capacity)
{
    const char *server = settings->user.registrationServerPath;
    if (server[0] && !IsLocalServerName(server) && IsNetworkServerName(server) &&
        BuildNetPath(server, CERTIFICATION_LOG, path, capacity) == 0)
        return;
    CopyWholeClientText(path, capacity, CERTIFICATION_LOG);
}

/* The key of certifierPassword, or false when no password is set. */
static bool DeriveCertifierKey(const SessionSettings *settings, CVPASSWORDKEY *key)
{
    if (settings->certifierPassword[0] == 0)
        return false;
    char plain[PASSWORD_FIELD_SIZE] = {};
    RevealPassword(settings->certifierPassword, plain);
    CVSTATUS status = DerivePasswordKey(plain, (WORD)strlen(plain), key);
    WipePassword(plain, sizeof plain);
    return status == 0;
}

static WORD OpenCertifier(HWND owner, SessionSettings *settings, const char *path, BOOL mustMatchPolicy)
{
    const ExtensionGlobals &g = extensionGlobals;
    CVPASSWORDKEY key = {};
    bool haveKey = DeriveCertifierKey(settings, &key);
    GiveUpVerifiedCertifier();

    char logPath[MAX_PATH] = {};
    CertificationLogPath(settings, logPath, sizeof logPath);
    char name[CERTIFIER_NAME_SIZE] = {};
    CVSTATUS status = GetCertifierContext(path, haveKey ? &key : nullptr, logPath, &settings->certExpirationDate,
                                          name, &settings->verifiedCertifierContext,
                                          &settings->certifierProperties);
    SecureZeroMemory(&key, sizeof key);
    if (status != 0) {
        settings->verifiedCertifierContext = 0;
        ShowWarning(owner, status, IDS_TITLE_EXTENSION, nullptr);
        return status;
    }
    if (mustMatchPolicy && strcmp(name, settings->user.policyCertifierName) != 0) {
        ReportStatus(owner, IDS_WRONG_CERTIFIER, ReportError | ReportAlsoLog, g.resourceModule,
                     {name, settings->user.policyCertifierName});
        ReleaseCertifierContext(settings->verifiedCertifierContext);
        settings->verifiedCertifierContext = 0;
        return IDS_WRONG_CERTIFIER;
    }
    settings->user.certifierContext = settings->verifiedCertifierContext;
    ClearStateBits(CertifierCheckDue | CertifierInUse);
    return 0;
}

WORD VerifyCertifier(HWND owner, const char *path, BOOL mustMatchPolicy)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    SetStateBits(CertifierCheckDue);
    if (!settings)
        return CVERR_NOT_INITIALIZED;
    PromptHookScope hook(CertifierPasswordHook);
    HCURSOR previous = ShowHourglass();
    WORD status = OpenCertifier(owner, settings, path ? path : "", mustMatchPolicy);
    RestoreCursor(previous);
    return status;
}

/* ---- Expiration date ------------------------------------------------------- */

static CVSTATUS DefaultExpiration(char *text, CVTIMEDATE *date)
{
    CVTIMEDATE when = {};
    CurrentTimeDate(&when);
    CVSTATUS status = AdjustTimeDate(&when, 0, 0, 0, 0, 0, 0, DEFAULT_EXPIRATION_YEARS);
    char formatted[EXPIRATION_TEXT_LENGTH + 1] = {};
    if (status == 0)
        status = TimeDateToText(&when, formatted, sizeof formatted, nullptr);
    if (status == 0) {
        *date = when;
        CopyWholeClientText(text, EXPIRATION_TEXT_LENGTH + 1, formatted);
    }
    return status;
}

int ParseExpirationDate(HWND owner, char *text, CVTIMEDATE *date)
{
    const bool haveDate = date->innards[0] != 0 || date->innards[1] != 0;
    CVSTATUS status;
    if (text[0] && haveDate) {
        WORD length = (WORD)strnlen(text, EXPIRATION_TEXT_LENGTH);
        status = TextToTimeDate(text, length, date);
    } else {
        status = DefaultExpiration(text, date);
    }
    if (status == 0)
        return 1;
    char clientText[REPORT_TEXT_CAPACITY] = {};
    LoadMessageText(nullptr, status & CV_STATUS_MASK, clientText, sizeof clientText);
    ShowWarning(owner, IDS_BAD_DATE_TEXT, IDS_TITLE_REGISTRATION, extensionGlobals.resourceModule, {clientText});
    return 0;
}

/* ---- ID files ---------------------------------------------------------------- */

static DWORD NativeAttributes(const char *path)
{
    WCHAR wide[MAX_PATH];
    if (!ClientToWideText(path, wide, MAX_PATH))
        return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(wide);
}

WORD CheckFileExists(const char *path)
{
    if (!path || path[0] == 0)
        return IDS_NO_CERTIFIER_FILE;
    DWORD attributes = NativeAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return IDS_NO_CERTIFIER_FILE;
    return 0;
}

bool DirectoryExists(const char *path)
{
    DWORD attributes = NativeAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

/* Where the file dialog starts: the given path, or the data directory for
 * none or the diskette root. */
static void StartingFolder(const char *path, WCHAR (&wide)[MAX_PATH])
{
    char diskette[8] = {};
    LoadMessageText(extensionGlobals.resourceModule, IDS_DISKETTE_ROOT, diskette, sizeof diskette);
    char folder[4 * MAX_PATH] = {};
    if (path[0] == 0 || CompareNames(path, diskette, TRUE) == 0)
        GetDataDirectory(folder, sizeof folder);
    else
        CopyField(folder, path);
    ClientToWideText(folder, wide, MAX_PATH);
}

void DefaultIdDirectory(const char *subdirectory, char *output, WORD capacity)
{
    char data[MAX_PATH] = {}, subfolder[32] = {}, joined[MAX_PATH] = {};
    GetDataDirectory(data, sizeof data);
    LoadMessageText(extensionGlobals.resourceModule, IDS_ID_SUBDIRECTORY, subfolder, sizeof subfolder);
    /* The text starts with a separator; the client joins without doubling it. */
    if (BuildFullPath(data, subfolder[0] == '\\' ? subfolder + 1 : subfolder, joined, sizeof joined) != 0)
        joined[0] = 0;
    if (subdirectory && subdirectory[0]) {
        char deeper[MAX_PATH] = {};
        if (BuildFullPath(joined, subdirectory, deeper, sizeof deeper) == 0)
            CopyWholeClientText(joined, sizeof joined, deeper);
    }
    CopyWholeClientText(output, capacity, joined);
}

/* Ends userIdFolder with a backslash; the last character is found by
 * stepping through the text, so a trailing byte of a longer character is
 * never taken for one. */
void EndWithBackslash(char *folder, size_t capacity)
{
    CVCHARSET charSet = extensionGlobals.clientCharSet ? extensionGlobals.clientCharSet : GetClientCharSet();
    size_t length = strlen(folder), last = 0;
    for (size_t at = 0; at < length;) {
        last = at;
        WORD step = NextCharacter(charSet, folder + at, (WORD)(length - at));
        at += step ? step : 1;
    }
    const bool endsWithSeparator = length > 0 && length - last == 1 && folder[last] == '\\';
    if (!endsWithSeparator && length + 1 < capacity) {
        folder[length] = '\\';
        folder[length + 1] = 0;
    }
}

/* The folder part of the chosen file becomes userIdFolder. Returns false
 * (after 13108) when that folder does not exist. */
static bool TakeUserIdFolder(HWND owner, const char *chosen, WORD fileOffset)
{
    ExtensionGlobals &g = extensionGlobals;
    char *folder = g.userIdFolder;
    CopyField(g.userIdFolder, chosen);
    if (fileOffset == 0) {
        DefaultIdDirectory(NULL, folder, sizeof g.userIdFolder);
        return true;
    }
    /* The offset counts the dialog's UTF-16 units; cut there, then convert. */
    WCHAR wide[MAX_PATH];
    if (!ClientToWideText(chosen, wide, MAX_PATH))
        wide[0] = 0;
    if (fileOffset < MAX_PATH)
        wide[fileOffset] = 0;
    if (!WideToClientText(wide, folder, sizeof g.userIdFolder))
        folder[0] = 0;
    if (!DirectoryExists(folder)) {
        ShowWarning(owner, IDS_ID_DIRECTORY_MISSING, IDS_TITLE_REGISTRATION, g.resourceModule);
        folder[0] = 0;
        return false;
    }
    EndWithBackslash(folder, sizeof g.userIdFolder);
    return true;
}

/* A client text as the file dialog takes it; empty when it cannot be had. */
template <size_t N> static void WideField(const char *text, WCHAR (&wide)[N])
{
    if (!ClientToWideText(text, wide, N))
        wide[0] = 0;
}

int BrowseIdFile(HWND owner, char *path, WORD mode)
{
    HMODULE module = extensionGlobals.resourceModule;
    char filter[64] = {}, extension[16] = {}, title[128] = {};
    LoadMessageText(module, IDS_ID_FILE_FILTER, filter, sizeof filter - 1);
    LoadMessageText(module, IDS_ID_FILE_EXTENSION, extension, sizeof extension);
    WORD titleNumber = mode == BrowseUserIdFolder ? IDS_BROWSE_USER_ID_PATH
                       : mode == BrowseAdminId    ? IDS_BROWSE_ADMIN_ID
                                                  : IDS_BROWSE_CERTIFIER_ID;
    LoadMessageText(module, titleNumber, title, sizeof title);
    WCHAR wideFilter[64] = {}, wideExtension[16], wideTitle[128];
    WideField(filter, wideFilter);
    /* The filter's pairs are separated by "|" in the string table, by zeros
     * for the dialog; the buffer ends with two. */
    for (WCHAR *bar = wideFilter; *bar; ++bar)
        if (*bar == L'|')
            *bar = 0;
    wideFilter[63] = wideFilter[62] = 0;
    WideField(extension, wideExtension);
    WideField(title, wideTitle);

    for (;;) {
        WCHAR folder[MAX_PATH] = {}, file[MAX_PATH] = {};
        char pattern[16] = {};
        StartingFolder(path, folder);
        LoadMessageText(module, IDS_ID_FILE_PATTERN, pattern, sizeof pattern);
        WideField(pattern, file);

        OPENFILENAMEW dialog = {};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        dialog.lpstrFilter = wideFilter;
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = file;
        dialog.nMaxFile = MAX_PATH;
        dialog.lpstrInitialDir = folder;
        dialog.lpstrTitle = wideTitle;
        dialog.lpstrDefExt = wideExtension;
        BOOL chosen;
        if (mode == BrowseUserIdFolder) {
            dialog.Flags = OFN_HIDEREADONLY;
            chosen = GetSaveFileNameW(&dialog);
        } else {
            dialog.Flags = OFN_READONLY | OFN_FILEMUSTEXIST;
            chosen = GetOpenFileNameW(&dialog);
        }
        if (!chosen)
            return 0;
        file[MAX_PATH - 1] = 0;
        char clientPath[ID_PATH_CAPACITY] = {};
        /* A path the extension's fields cannot hold whole is not taken. */
        if (!WideToClientText(file, clientPath, sizeof clientPath)) {
            ShowWarning(owner, IDS_NO_CERTIFIER_FILE, IDS_TITLE_REGISTRATION, module);
            continue;
        }
        if (mode == BrowseUserIdFolder && !TakeUserIdFolder(owner, clientPath, dialog.nFileOffset)) {
            path[0] = 0;
            continue;
        }
        CopyWholeClientText(path, ID_PATH_CAPACITY, clientPath);
        return 1;
    }
}
