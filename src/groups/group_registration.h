/* NT groups becoming Corvel groups: the members read from NT, the group
 * documents in the Keldan Directory, and the group's users queued for
 * registration. Works on CurrentAccount and its member list. */
#ifndef DRAVU_GROUPS_GROUP_REGISTRATION_H
#define DRAVU_GROUPS_GROUP_REGISTRATION_H

#include <windows.h>

#include <string>
#include <vector>

#include <corvel.h>

#include "core/records.h"

/* One member of an NT group, in CurrentAccount's member list. */
struct GroupMemberEntry {
    DWORD isGroup;        /* 1 = the member is a group */
    char memberName[4 * 100 + 1]; /* NT name, at most 100 characters */
    WCHAR wideName[256];          /* the NT name as NT gave it: for the NT calls */
    char listName[4 * 256 + 1];   /* a user's NT full name (filled when needed); a group's memberName */
    DWORD excluded;       /* 1 = placed in "Not Members" */
};

/* The member groups of one run (global groups in a local group), each read
 * like CurrentAccount. Lives in extensionGlobals.memberGroupTable for the
 * run only. */
struct MemberGroupTable {
    DWORD memberTotal;         /* members of all member groups */
    CVHANDLE headerHandle;     /* this header's own block */
    CVHANDLE recordsHandle;
    CurrentAccount *records;
    DWORD recordCount;         /* groups NT could describe */
};

/* The whole run for the group in CurrentAccount; releases CurrentAccount. */
void RegisterSelectedGroup();

/* Reads the group's NT members into its member list (memberCount,
 * memberGroupCount). Returns 0 (also for an empty group the administrator
 * goes on with), 13110, 13144 (empty group, declined) or a client status. */
WORD ReadGroupMembers(CurrentAccount *group);

/* Builds the member-group table from the kept group members; false on an
 * allocation failure (reported). */
bool ReadMemberGroups();

/* A group document the run wrote, and the value it lists for each kept
 * member in order. */
struct WrittenGroup {
    CVNOTEID noteId = 0;
    std::vector<std::string> values;
};

/* Creates the group documents of the run and reports the summary. written
 * (may be null) receives one entry per group of the run, its noteId 0 for
 * a group not written. */
WORD CreateGroupDocuments(std::vector<WrittenGroup> *written = nullptr);

/* Queues the run's users (userCount of them) for registration. */
void QueueGroupMembers(DWORD userCount, DWORD createGroup);

/* The NT full name of the user wideName (fullName: a GroupMemberEntry's
 * listName, empty on failure). Returns 0 or the Windows result. */
WORD GetMemberFullName(const WCHAR *wideName, char *fullName);

/* Fills the current account's names for one member; wideName is its NT name
 * as NT gave it. Returns 0, 13094 or 13167 (a full name above 100
 * characters: not taken). */
WORD PrepareMemberNames(const char *memberName, const char *fullName, const WCHAR *wideName);

/* The modeless progress window over ownerWindow. */
void ShowGroupProgress(DWORD total);
void UpdateGroupProgress(DWORD current, DWORD total, const CurrentAccount *group, WORD messageNumber);
void CloseGroupProgress();

/* The dialogs before the registration (0 OK, 1 cancelled, else the system
 * error code). */
DWORD ShowGroupOptionsDialog();
DWORD ShowGroupMembersDialog(HWND optionsDialog);
/* The picture with its mask, transparent pixels made black; both null and
 * false when either cannot be had. */
BOOL LoadMaskedPicture(HMODULE module, WORD pictureId, WORD maskId, HBITMAP *picture, HBITMAP *mask);

/* A locked, cleared client memory block (type 0x2003) of size bytes;
 * nothing is reported. Returns 0 or the client status. FreeGroupBlock
 * unlocks and frees it; both end null. */
WORD AllocateGroupBlock(DWORD size, CVHANDLE *handle, void **address);
void FreeGroupBlock(CVHANDLE *handle, void **address);

inline GroupMemberEntry *MemberList(const CurrentAccount *group) {
    return static_cast<GroupMemberEntry *>(group->memberList);
}

#endif
