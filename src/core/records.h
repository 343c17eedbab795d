/* The extension's four shared records and their bits. Texts are
 * zero-terminated in the client character set; char[N] holds N-1 characters.
 * ExtensionGlobals is zero at load; the other three are client memory blocks
 * (type RECORD_MEMORY_TYPE), cleared when allocated and locked for life. */
#ifndef DRAVU_CORE_RECORDS_H
#define DRAVU_CORE_RECORDS_H

#include <windows.h>
#include <stddef.h>
#include <corvel.h>

#define RECORD_MEMORY_TYPE 0x2003

/* Bits of ExtensionGlobals.stateFlags. */
enum StateBits : WORD {
    PendingRegistrations = 0x0001,      /* the pending registration queue holds users */
    CertifierCheckDue = 0x0002,         /* verify the certifier before registering */
    HelpShown = 0x0004,                 /* the extension opened the help window */
    Unloading = 0x0008,                 /* the host is unloading the extension */
    StopRequested = 0x0010,             /* Stop was pressed in the run dialog */
    RunInProgress = 0x0020,             /* the run thread is registering */
    ListFetchRunning = 0x0040,          /* the list-fetch thread fills a dialog */
    CertifierInUse = 0x0080,            /* queued users refer to the current certifier */
    DeleteMailFileOnly = 0x0100,        /* user deletion deletes the mail file */
    DeleteMailFileAndReplicas = 0x0200, /* ... and all its replicas */
    PromptForUserInfo = 0x0400          /* prompt each user with the new user dialog */
};

/* Bits of ExtensionGlobals.enabledFeatures (stored "Enabled Features"). */
enum FeatureBits : WORD {
    AllOperations = 0x01,
    SelectedOperations = 0x02,
    Registration = 0x04,
    Deletion = 0x08,
    Synching = 0x10,
    CommonPassword = 0x20,
    PolicyRegistration = 0x40
};

/* Bits of ExtensionGlobals.groupFlags. */
enum GroupBits : WORD {
    GroupHandlingArmed = 0x0001
};

/* SessionSettings.internetOptions. */
enum InternetOptionBits : WORD {
    InternetRegistrationOnly = 0x0002,
    SetInternetPassword = 0x0004,
    UseCommonPassword = 0x0008
};

/* Everything that describes the user being registered. The pending queue
 * stores copies of exactly this block, so it is one struct. */
struct PerUserBlock {
    char userExpirationText[81];      /* certificate expiration text of this user */
    char orgUnit[4 * 32 + 1];         /* 32 characters */
    char mailFilePath[256];           /* relative to the mail server */
    char registrationServerPath[257]; /* working copy / resolved network name */
    char mailServerPath[257];
    char extraRegistrationText[512];  /* handed to classic registration; always empty */
    char certifierIdInput[256];       /* certifier ID path typed or browsed */
    /* Names count characters: each field holds 100 of them in their
     * longest encoding (4 bytes each) and the terminator. */
    char fullName[4 * 100 + 1];       /* NT full name, or the account name */
    char lastName[4 * 100 + 1];
    char firstName[4 * 100 + 1];
    char accountName[4 * 100 + 1];
    WCHAR wideAccountName[2 * 100 + 1]; /* the account name as the host gave it: for the NT calls */
    char middleName[4 * 100 + 1];
    char title[10];                   /* split off by parsing; not registered */
    char alternateName[4 * 255 + 1];  /* 255 characters */
    char alternateOrgUnit[4 * 32 + 1];
    char alternateNameLanguage[257];
    char idFilePath[256];             /* ID file to write; empty = none */
    char userPassword[4 * 64 + 1];    /* 64 characters */
    char internetPassword[4 * 64 + 1];
    char internetAddress[4 * 355 + 1];  /* 355 characters */
    char forwardingAddress[4 * 355 + 1];
    char profileName[128];
    char groupNames[257];
    void *groupListPtr;               /* group list built for one registration */
    CVHANDLE groupListHandle;
    CVCERTCONTEXT certifierContext;   /* context this user is certified with */
    DWORD mailQuotaMb;                /* 0 = none */
    DWORD mailWarningMb;
    DWORD mailIdOptionFlags;
    WORD registrationOptionsSnapshot; /* copy of registrationFlags for this user */
    WORD userFlags;                   /* 0x1 generated, 0x2 internet only, 0x4 internet pw, 0x8 common */
    WORD mailTypeIndex;
    WORD mailSystemCode;
    DWORD ntPasswordPending;          /* 1 while the common password must reach NT */
    DWORD memberRegistrationFlag;     /* set for members prepared by group registration */
    /* Entries of the policy options' lists: 80 characters in any script. */
    char explicitPolicy[4 * 80 + 1];
    char policyCertifierName[4 * 80 + 1];
    DWORD policyModeSnapshot;
    WORD policyBlockMessage;          /* message that blocks policy-based registration */
    WCHAR ntComputer[260];            /* focus controller the user was queued from; empty = local */
};

struct SessionSettings {
    PerUserBlock user;                /* first: copied whole by the queue */
    char certExpirationText[81];
    char certifierPassword[256];      /* scrambled (PASSWORD_FIELD_SIZE) */
    char adminPassword[256];          /* scrambled; empty = not known */
    char typedAdminPassword[256];     /* scrambled */
    char certifierIdFile[256];
    char adminIdFile[257];
    char adminIdCandidate[257];
    char idFileDirectory[257];
    char mailFileName[257];
    char registrationServer[257];     /* empty or "Local" = local */
    char mailServer[257];
    char deletionServer[257];         /* empty = local */
    char synchServer[257];            /* empty = local */
    char defaultProfileName[128];
    char localServerName[257];
    char passwordConfirmation[4 * 64 + 1];
    char internetPasswordConfirmation[4 * 64 + 1];
    char internetDomain[255];
    char defaultGroupName[257];
    char addressSeparator[3];
    char alternateLanguage[257];
    CVTIMEDATE certExpirationDate;    /* certExpirationText as a client time-date */
    CVHANDLE pendingQueueHead;        /* first queue node, 0 = none */
    CVHANDLE pendingQueueTail;        /* last queue node, so appends need no walk; 0 = none */
    CVCERTCONTEXT verifiedCertifierContext; /* of the last successful verification */
    DWORD defaultMailQuotaMb;
    DWORD defaultMailWarningMb;
    DWORD defaultMailIdOptions;
    WORD pendingCount;                /* users committed to the queue */
    WORD pendingLimit;                /* nodes in the queue */
    WORD registrationFlags;           /* 0x020D at session start */
    WORD internetOptions;             /* InternetOptionBits */
    WORD mailType;                    /* 0 Corvel .. 5 None */
    WORD minPasswordLength;
    WORD separatorIndex;
    WORD addressFormatIndex;
    WORD alternateLanguageIndex;
    DWORD certifierProperties;
    char *nameFieldLast;              /* fields handed to the name-components dialog */
    char *nameFieldFirst;
    char *nameFieldMiddle;
    char *nameFieldTitle;
    char nameFormatCaption[101];
    DWORD tooManyNameComponents;
    DWORD policyMode;                 /* 1 when registration is policy-based */
    CVHANDLE policyCertifierList;
    CVHANDLE orgPolicyList;
    CVHANDLE explicitPolicyList;
    char defaultExplicitPolicy[4 * 80 + 1];
    WORD policyMessageId;             /* 13202 at session start */
    char defaultPolicyCertifier[4 * 80 + 1];
};

/* One node of the pending registration queue (client memory block). */
struct PendingQueueNode {
    PerUserBlock user;
    CVHANDLE next;                    /* 0 for the last node */
};

/* Working values of the option dialogs that outlive one dialog. */
struct DialogListCache {
    char workText[257];
    char sampleSeparator[3];
    char sampleDomain[255];
    char sampleFirstName[257];
    char sampleMiddleName[257];
    char sampleLastName[257];
    char sampleAddress[257];
    LONG regServerIndex;              /* -1 = typed text */
    LONG mailServerIndex;
    LONG deletionServerIndex;
    LONG synchServerIndex;
    LONG profileIndex;
    LONG groupIndex;
    LONG chosenCandidate;             /* -1 = none */
    DWORD newUserDialogFullHeight;
    DWORD newUserDialogShortHeight;
    DWORD fullDialogHeight;
    DWORD collapsedDialogHeight;
    DWORD regServerClosedUp;          /* a combo list just closed: ignore its next change */
    DWORD mailServerClosedUp;
    DWORD deletionListClosed;
    DWORD synchListClosed;
    DWORD profileClosedUp;
    DWORD groupClosedUp;
    DWORD registrationServerChecked;  /* answered once in this session */
    DWORD mailServerChecked;
    DWORD newUserDialogCollapsed;
    DWORD dialogCollapsed;
    WORD formatIndex;
    WORD separatorIndexWork;
    WORD languageIndex;
    LONG policyCertifierIndex;        /* -1 = none */
    LONG explicitPolicyIndex;
};

/* The NT group being registered. */
struct CurrentAccount {
    char name[4 * 256 + 1];           /* at most 256 characters */
    char comment[4 * 256 + 1];        /* at most 256 characters */
    WCHAR wideName[256];              /* for the NT calls, as the host gave it */
    DWORD memberCount;
    DWORD keptMemberCount;
    DWORD memberGroupCount;
    DWORD isGlobalGroup;
    DWORD isLocalGroup;
    DWORD registerMembers;
    DWORD createGroup;
    DWORD synchMemberGroups;
    CVHANDLE memberListHandle;
    void *memberList;
};

struct ExtensionGlobals {
    HMODULE resourceModule;           /* the library itself or its language module */
    HWND hostWindow;                  /* receiver of every host message */
    HWND ownerWindow;                 /* owner of boxes and dialogs opened from the host */
    DWORD menuDelta;                  /* added by the host to every command number */
    HMENU extensionMenu;              /* menu 1000 */
    DWORD hostUsesVersion1;
    WCHAR loadErrorText[256];
    HANDLE eventSource;               /* open event source, or null */
    WORD enabledFeatures;             /* FeatureBits */
    WORD prompting;                   /* 0 all, 1 deletions only, 2 never */
    WORD nameFormat;                  /* 0 to 15 */
    /* StateBits; two threads write it: change it only with SetStateBits and
     * ClearStateBits (atomic on this aligned word). */
    alignas(4) volatile WORD stateFlags;
    WORD groupFlags;                  /* GroupBits */
    DWORD runOffered;                 /* the run dialog was offered since the last queuing */
    WORD sessionStartCount;           /* 1 while the directory session is started */
    CVHANDLE sessionSettingsHandle;
    SessionSettings *sessionSettings;
    CVHANDLE dialogListCacheHandle;
    DialogListCache *dialogListCache;
    CVHANDLE currentAccountHandle;
    CurrentAccount *currentAccount;
    WCHAR focusDcName[260];           /* empty = the local computer */
    DWORD focusIsLocal;
    CVCHARSET clientCharSet;
    HCURSOR waitCursor;
    HCURSOR arrowCursor;
    HCURSOR previousCursor;
    HCURSOR runDialogCursor;
    HFONT dialogFont;
    HWND registrationRunWindow;
    HWND progressBar;
    BYTE progressStepsThisUser;       /* at most 10 */
    HWND groupProgressDialog;
    HWND groupProgressBar;
    WORD groupType;                   /* 0 to 3 */
    void *memberGroupTable;
    HBITMAP userPicture;
    HBITMAP userMask;
    HBITMAP groupPicture;
    HBITMAP groupMask;
    WORD candidateCount;
    CVHANDLE candidateListHandle;
    void *candidateList;
    char promptUserName[257];
    void *currentPromptRecord;
    char userIdFolder[260];
    CVHANDLE serverListHandle;
    DWORD mailServerFallback;
    HWND listFetchDialog;
    DWORD listFetchPolicyMode;        /* 1 policy dialog, 0 registration setup */
};

extern ExtensionGlobals extensionGlobals;

/* Atomic changes of stateFlags (a lock-prefixed 16-bit or/and). */
inline void SetStateBits(WORD bits) { __atomic_fetch_or(&extensionGlobals.stateFlags, bits, __ATOMIC_SEQ_CST); }
inline void ClearStateBits(WORD bits) { __atomic_fetch_and(&extensionGlobals.stateFlags, (WORD)~bits, __ATOMIC_SEQ_CST); }
inline bool HasStateBits(WORD bits) { return (__atomic_load_n(&extensionGlobals.stateFlags, __ATOMIC_SEQ_CST) & bits) != 0; }

static_assert(offsetof(SessionSettings, user) == 0, "the per-user block comes first");
static_assert(offsetof(PendingQueueNode, user) == 0, "a queue node starts with the user block");

/* Copies source into a char[N] field, always terminated; a text too long
 * for it is cut after its last whole character that fits. */
template <size_t N> inline void CopyField(char (&field)[N], const char *source)
{
    size_t i = 0;
    if (source)
        for (; i + 1 < N && source[i]; ++i) field[i] = source[i];
    if (source && source[i])
        while (i > 0 && (source[i] & 0xC0) == 0x80) --i; /* no half character */
    field[i] = 0;
}

#endif
