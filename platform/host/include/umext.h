/* The User Manager extension interface: the records, messages and entry
 * points shared by the host and its extensions. All records are the 32-bit
 * layouts the host and every extension agree on; offsets are checked below. */
#ifndef UMEXT_H
#define UMEXT_H

#include <windows.h>
#include <stddef.h>

#define UME_MENU_NAME_CHARS 51
#define UME_HELP_FILE_CHARS 260
#define UME_DC_NAME_CHARS 260

/* UMELoadMenuW: partly filled by the host, partly by the extension. */
typedef struct UmeLoadMenuRecord {
    DWORD version;                          /* in/out: interface version; 1 written back above 1 */
    WCHAR menuName[UME_MENU_NAME_CHARS];    /* out: title of the pull-down menu */
    WORD padding;
    HMENU menu;                             /* out: the extension's popup menu */
    WCHAR helpFileName[UME_HELP_FILE_CHARS];/* out: the extension's help file */
    DWORD menuDelta;                        /* in: added to every command number of the menu */
} UmeLoadMenuRecord;

/* Reply to UM_GETOPTIONS: the extension reads only the first flag. */
typedef struct UmeHostOptionsRecord {
    DWORD readSettings;                     /* non-zero: the stored settings are to be read */
    DWORD reserved1;
    DWORD reserved2;
} UmeHostOptionsRecord;

/* One account: passed with the account events and returned by the
 * selection messages. Strings belong to the host, valid during the call. */
#define UME_ACCOUNT_GROUP 0x20
#define UME_ACCOUNT_GLOBAL_GROUP 0x28
#define UME_ACCOUNT_LOCAL_GROUP 0x24
#define UME_ACCOUNT_USER 0x01
typedef struct UmeAccountRecord {
    DWORD hostData;                         /* the host's own; extensions ignore it */
    LPWSTR name;
    DWORD type;                             /* bit 0x20 a group (0x28 global, other local); else a user */
    LPWSTR fullName;
    LPWSTR comment;
} UmeAccountRecord;

/* Reply to UM_GETCURFOCUS2 (hosts of interface version 1). */
typedef struct UmeFocusRecord1 {
    WCHAR focusName[UME_DC_NAME_CHARS];     /* the domain or computer in focus */
    DWORD wantDcName;                       /* set to 1 by the caller: fill dcName */
    WCHAR dcName[UME_DC_NAME_CHARS];        /* its domain controller; empty = local computer */
    DWORD focusType;                        /* host's own */
} UmeFocusRecord1;

/* Reply to UM_GETCURFOCUS (hosts of interface version 0). */
#define UME_DC_NAME0_CHARS 20
typedef struct UmeFocusRecord0 {
    WCHAR focusName[18];
    DWORD wantDcName;
    WCHAR dcName[UME_DC_NAME0_CHARS];
} UmeFocusRecord0;

/* Host messages, sent by the extension to the host window. A result of 0
 * means the host could not answer. */
#define UM_GETSELCOUNT     (WM_USER + 1000) /* wParam 0 users / 1 groups; lParam DWORD* count */
#define UM_GETUSERSEL      (WM_USER + 1002) /* wParam index; lParam UmeAccountRecord* */
#define UM_GETGROUPSEL     (WM_USER + 1004) /* wParam 0; lParam UmeAccountRecord* */
#define UM_GETCURFOCUS     (WM_USER + 1006) /* lParam UmeFocusRecord0* */
#define UM_GETOPTIONS      (WM_USER + 1007) /* lParam UmeHostOptionsRecord* */
#define UM_GETCURFOCUS2    (WM_USER + 1010) /* lParam UmeFocusRecord1* */
#define UM_SELECTION_USERS 0
#define UM_SELECTION_GROUPS 1

/* The Windows code an extension returns when its menu cannot be loaded; the
 * host then asks UMEGetExtendedErrorStringW for the text. */
#define UME_ERROR_EXTENDED 1208

/* Entry points every extension exports, undecorated. */
typedef LONG   (WINAPI *PFN_UMELoadMenuW)(HWND hostWindow, UmeLoadMenuRecord *record);
typedef LPWSTR (WINAPI *PFN_UMEGetExtendedErrorStringW)(void);
typedef void   (WINAPI *PFN_UMEUnloadMenu)(void);
typedef void   (WINAPI *PFN_UMEInitializeMenu)(void);
typedef void   (WINAPI *PFN_UMEMenuAction)(HWND hostWindow, DWORD command);
typedef void   (WINAPI *PFN_UMERefresh)(HWND hostWindow);
typedef void   (WINAPI *PFN_UMECreateW)(HWND hostWindow, UmeAccountRecord *account);
typedef void   (WINAPI *PFN_UMEDeleteW)(HWND hostWindow, UmeAccountRecord *account);
typedef void   (WINAPI *PFN_UMERenameW)(HWND hostWindow, UmeAccountRecord *account, LPWSTR newName);

#ifdef __cplusplus
static_assert(sizeof(void *) == 4, "the extension interface is 32-bit");
static_assert(offsetof(UmeLoadMenuRecord, menuName) == 4, "LoadMenuRecord layout");
static_assert(offsetof(UmeLoadMenuRecord, menu) == 108, "LoadMenuRecord layout");
static_assert(offsetof(UmeLoadMenuRecord, helpFileName) == 112, "LoadMenuRecord layout");
static_assert(offsetof(UmeLoadMenuRecord, menuDelta) == 632, "LoadMenuRecord layout");
static_assert(sizeof(UmeLoadMenuRecord) == 636, "LoadMenuRecord layout");
static_assert(sizeof(UmeHostOptionsRecord) == 12, "HostOptionsRecord layout");
static_assert(offsetof(UmeAccountRecord, name) == 4 && offsetof(UmeAccountRecord, type) == 8 &&
              offsetof(UmeAccountRecord, fullName) == 12 && offsetof(UmeAccountRecord, comment) == 16 &&
              sizeof(UmeAccountRecord) == 20, "AccountRecord layout");
static_assert(offsetof(UmeFocusRecord1, wantDcName) == 520 && offsetof(UmeFocusRecord1, dcName) == 524 &&
              sizeof(UmeFocusRecord1) == 1048, "FocusRecord version 1 layout");
static_assert(offsetof(UmeFocusRecord0, wantDcName) == 36 && offsetof(UmeFocusRecord0, dcName) == 40 &&
              sizeof(UmeFocusRecord0) == 80, "FocusRecord version 0 layout");
#endif

#endif
