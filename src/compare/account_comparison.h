/* The comparison of the NT accounts of a domain with the persons and groups
 * of the Corvel directory: what differs, each difference with both sides and
 * what the extension would do about it. It only reads; nothing on either
 * side is changed. Window-free: the dialog and the command both call it. */
#ifndef DRAVU_COMPARE_ACCOUNT_COMPARISON_H
#define DRAVU_COMPARE_ACCOUNT_COMPARISON_H

#include <windows.h>

#include <string>
#include <vector>

/* The kinds of difference, in the order the report counts them. */
enum DifferenceKind : WORD {
    NtUserWithoutPerson,
    StalePerson,         /* its network account name names no NT account */
    MatchedByFullName,   /* found by the full name only: no or another network account name */
    AmbiguousMatch,      /* several persons for one account: the administrator would choose */
    FullNameDiffers,
    AddressDiffers,      /* the internet address no longer follows the address settings */
    NtGroupWithoutGroup,
    MemberOnlyInNt,
    MemberOnlyInCorvel,
    MemberWithoutPerson, /* a Corvel group member that names no person nor group */
    MailFileMissing,
    IdFileMissing,
    DifferenceKindCount
};

struct Difference {
    DifferenceKind kind;
    std::string ntAccount;  /* the NT side: account or group (UTF-8) */
    std::string corvelName; /* the Corvel side: person or group name */
    std::string detail;     /* what differs, as values: "NT: x; Corvel: y" and the like */
};

/* What is compared and how the extension's settings say addresses and
 * files should be; texts in the client set (UTF-8). */
struct CompareRequest {
    WCHAR ntServer[260];           /* "" for the local computer, else "\\NAME" */
    char directoryServer[257];     /* "" or "Local" for the local directory */
    char internetDomain[255];      /* "" checks no internet address */
    char addressSeparator[3];
    WORD addressFormatIndex;
    char idFileDirectory[257];     /* "" checks no ID file */
};

/* Called at least once a second while the comparison reads and compares:
 * done of total steps. Returning false stops it (status CompareStopped). */
typedef bool (*CompareProgress)(void *context, DWORD done, DWORD total);

enum CompareStatus : WORD { CompareDone = 0, CompareStopped = 1, CompareNtFailed = 2, CompareDirectoryFailed = 3 };

struct CompareReport {
    std::vector<Difference> differences;
    DWORD counts[DifferenceKindCount];
    DWORD ntUsers, ntGroups, persons, corvelGroups;
    CompareStatus status;
    DWORD ntError;       /* CompareNtFailed: the NT call's error */
    WORD clientStatus;   /* CompareDirectoryFailed: the client library's status */
};

/* Reads both sides once and compares them into report. */
void CompareAccounts(const CompareRequest &request, CompareReport &report, CompareProgress progress,
                     void *context);

#endif
