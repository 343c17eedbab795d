/* The two sides of the comparison as read once each: the NT accounts of a
 * computer and the persons and groups of a directory. Internal to compare/. */
#ifndef DRAVU_COMPARE_COMPARE_SIDES_H
#define DRAVU_COMPARE_COMPARE_SIDES_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <corvel.h>

/* Called after each page read with the entries read so far and the total
 * known; false stops the reading. */
typedef std::function<bool(DWORD read, DWORD total)> PageRead;

struct NtUser {
    std::string account;
    std::string fullName; /* empty when NT has none */
};
struct NtGroup {
    std::string name;
    bool local;
    std::vector<std::string> members; /* account names of its user members */
};
struct NtSide {
    std::vector<NtUser> users;
    std::vector<NtGroup> groups;
};

/* Users (in pages), then global and local groups with their members.
 * Returns 0, ERROR_CANCELLED when stopped, or the NT call's error. */
DWORD ReadNtSide(const WCHAR *server, NtSide &side, const PageRead &pageRead);

/* Items of a person listing, in the order of the synchronisation lookup's
 * items (so its match tests apply) and then the comparison's own. */
enum PersonItem : WORD {
    PersonNetUserName = 0,
    PersonFirstName = 1,
    PersonLastName = 2,
    PersonNoteId = 3,
    PersonFullName = 4,
    PersonShortName = 5,
    PersonMiddleInitial = 6,
    PersonInternetAddress = 7,
    PersonMailServer = 8,
    PersonMailFile = 9
};

/* The locked pages of the directory's listings and their matches. A match
 * stays valid while the side lives. */
struct DirectorySide {
    std::vector<CVHANDLE> pages;
    std::vector<const void *> persons;
    std::vector<const void *> groups; /* items: ListName, Members */
    DirectorySide() = default;
    DirectorySide(const DirectorySide &) = delete;
    DirectorySide &operator=(const DirectorySide &) = delete;
    ~DirectorySide();
};
enum GroupItem : WORD { GroupListName = 0, GroupMembers = 1 };

/* Lists "($Users)" and "($RegisterGroups)" of the directory on server, page
 * by page. Returns 0, DIRECTORY_READ_STOPPED when stopped, or the client's
 * status. */
#define DIRECTORY_READ_STOPPED 0xFFFF
WORD ReadDirectorySide(const char *server, DirectorySide &side, const PageRead &pageRead);

/* Every value of a listed item (at most 64). */
std::vector<std::string> MatchValues(const void *match, WORD item);
std::string MatchText(const void *match, WORD item);

#endif
