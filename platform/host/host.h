/* umhost: the User Manager host stand-in. Shared state and the functions the
 * pieces of the host (extension loader, message answers, window, accounts,
 * script mode, dialog driver, transcript) offer each other. */
#ifndef UMHOST_HOST_H
#define UMHOST_HOST_H

#include <windows.h>
#include <string>
#include <vector>
#include "umext.h"

/* Host-side limits. */
#define HOST_DEFAULT_MENU_DELTA 0x1000  /* extension i gets (i + 1) * this */
#define HOST_MAX_EXTENSIONS 8

/* The host's own command ids: all below the first extension's menu delta. */
enum HostCommand {
    CMD_NEW_USER = 100,
    CMD_NEW_GLOBAL_GROUP,
    CMD_NEW_LOCAL_GROUP,
    CMD_RENAME,
    CMD_DELETE,
    CMD_SELECT_DOMAIN,
    CMD_EXIT,
    CMD_REFRESH = 200,
    CMD_EVENT_LOG,
};

/* Host messages the host can be told not to answer (fault scenarios). */
enum HostMessageBit {
    NOANSWER_SELCOUNT = 1 << 0,
    NOANSWER_USERSEL = 1 << 1,
    NOANSWER_GROUPSEL = 1 << 2,
    NOANSWER_FOCUS0 = 1 << 3,
    NOANSWER_OPTIONS = 1 << 4,
    NOANSWER_FOCUS1 = 1 << 5,
};

struct HostOptions {
    DWORD version = 1;          /* interface version announced to UMELoadMenuW */
    bool readSettings = true;   /* first flag of the reply to 2031 */
    unsigned noAnswer = 0;      /* HostMessageBit set: that message gets result 0 */
};

/* One account of the focus computer as the lists show it. The strings stay
 * put until the next refresh, so records handed to an extension stay valid. */
struct HostAccount {
    std::wstring name;
    std::wstring fullName;
    std::wstring comment;
    DWORD type = UME_ACCOUNT_USER;  /* UME_ACCOUNT_USER, _GLOBAL_GROUP or _LOCAL_GROUP */
    bool selected = false;
};

struct HostFocus {
    std::wstring name;    /* domain or computer shown in the title; empty: this computer */
    std::wstring dcName;  /* "\\NAME" of its domain controller; empty: this computer */
};

struct LoadedExtension {
    std::wstring key;            /* value name under UMAddOns, or the file name */
    std::wstring path;
    HMODULE module = nullptr;
    PFN_UMELoadMenuW loadMenu = nullptr;
    PFN_UMEGetExtendedErrorStringW errorString = nullptr;
    PFN_UMEUnloadMenu unloadMenu = nullptr;
    PFN_UMEInitializeMenu initializeMenu = nullptr;
    PFN_UMEMenuAction menuAction = nullptr;
    PFN_UMERefresh refresh = nullptr;
    PFN_UMECreateW create = nullptr;
    PFN_UMEDeleteW remove = nullptr;
    PFN_UMERenameW rename = nullptr;
    HMENU menu = nullptr;        /* the extension's popup, owned by the extension */
    std::wstring menuName;
    DWORD menuDelta = 0;
    bool menuLoaded = false;     /* UMELoadMenuW returned 0: UMEUnloadMenu is owed */
};

struct EventLogEntry {
    std::wstring source;
    WORD type = 0;
    DWORD eventId = 0;
    std::wstring text;
};

struct HostState {
    HWND window = nullptr;
    HWND usersList = nullptr;
    HWND groupsList = nullptr;
    HWND eventLogWindow = nullptr;
    HostOptions options;
    HostFocus focus;
    std::vector<HostAccount> users;
    std::vector<HostAccount> groups;
    std::vector<LoadedExtension> extensions;
    std::vector<std::wstring> extensionPaths; /* --extension: used instead of the registry */
    std::vector<EventLogEntry> eventLog;
    bool scriptMode = false;
    bool extensionsLoaded = false;
};

extern HostState Host;

/* transcript.cpp: one line on standard output, UTF-8, flushed at once. */
void Print(const wchar_t *format, ...);
std::string ToUtf8(const std::wstring &text);
std::wstring FromUtf8(const std::string &text);
std::wstring StripMnemonic(const std::wstring &text);
bool SameText(const std::wstring &a, const std::wstring &b);
bool IsDigits(const std::wstring &text); /* 1 to 9 decimal digits */

/* extension.cpp */
bool ReadExtensionPaths(std::vector<std::pair<std::wstring, std::wstring>> &out); /* (key, path) */
void LoadExtensions();
void UnloadExtensions();
LoadedExtension *ExtensionForCommand(UINT command);
LoadedExtension *ExtensionForMenu(HMENU menu);
void NotifyRefresh();
void NotifyCreate(UmeAccountRecord &account);
void NotifyDelete(UmeAccountRecord &account);
void NotifyRename(UmeAccountRecord &account, const std::wstring &newName);

/* event_log_hook.cpp: patches the extension's imports of the event log calls. */
int HookEventLogImports(HMODULE module);
std::vector<EventLogEntry> RecordedEvents(); /* a copy: threads may add entries meanwhile */
void ShowEventLogWindow();

/* host_messages.cpp: the answers to the host messages; result 0 = no answer. */
LRESULT AnswerHostMessage(const HostState &state, UINT message, WPARAM wParam, LPARAM lParam);
bool IsHostMessage(UINT message);
unsigned NoAnswerBit(const std::wstring &number); /* "2024".."2034" -> HostMessageBit, else 0 */
void FillAccountRecord(const HostAccount &account, UmeAccountRecord &record);

/* host_window.cpp */
bool CreateHostWindow(HINSTANCE instance, bool show);
void UpdateWindowTitle();
void RebuildMenuBar();
void FillAccountLists();
void RunMessageLoop();

/* host_commands.cpp: the host's own menu commands (dialogs in window and
 * script mode alike). */
void RunHostCommand(UINT id);

/* accounts.cpp: NT changes through netapi32, then the extensions' events.
 * Each returns 0 or a Windows/network error code; `detail` says what failed. */
struct NewAccount {
    std::wstring name, fullName, comment, password;
    DWORD type = UME_ACCOUNT_USER;
    std::vector<std::wstring> members;
};
DWORD ReadAccounts(const std::wstring &server, std::vector<HostAccount> &users,
                   std::vector<HostAccount> &groups, std::wstring &detail);
/* The NT change alone, then, when it succeeded, Announce*: the extensions'
 * event and the refresh. */
DWORD CreateNtAccount(const NewAccount &account, std::wstring &detail);
void AnnounceCreated(const NewAccount &account);
DWORD DeleteNtAccount(const std::wstring &name, bool group, HostAccount &deleted, std::wstring &detail);
void AnnounceDeleted(const HostAccount &account);
DWORD RenameNtAccount(const std::wstring &name, const std::wstring &newName, bool group, std::wstring &detail);
void AnnounceRenamed(const HostAccount &account, const std::wstring &newName);
/* Empty domain and controller: this computer. The lists are read again. */
DWORD SetFocusTo(const std::wstring &domain, const std::wstring &controller);
DWORD RefreshAccounts(); /* 0, or the error that left the lists empty */
HostAccount *FindAccount(const std::wstring &name, bool group);

/* dialog_driver.cpp: answers dialogs and message boxes by caption. */
struct DialogAction {
    enum Kind { Type, Check, Uncheck, Select, Press, Show, Hold } kind = Press;
    std::wstring control;  /* id in digits, or label / button text */
    std::wstring value;
    int line = 0;
};
struct DialogAnswer {
    std::wstring caption;
    std::vector<DialogAction> actions;
    int line = 0;
    bool used = false;
};
void InstallDialogDriver();
/* Called from another thread now and then: dialogs that threads of the
 * extension open (out of reach of the hook) are handed to the driver too. */
void FindOtherThreadsDialogs();
void RemoveDialogDriver();
void QueueDialogAnswer(const DialogAnswer &answer);
/* Answers never used since the last call; the queue is emptied. */
std::vector<DialogAnswer> TakeUnusedAnswers();
int DialogDriverErrors(); /* unanswered dialogs and failed actions so far */

/* script.cpp */
int RunScript(const std::wstring &path, unsigned timeoutSeconds);

#endif
