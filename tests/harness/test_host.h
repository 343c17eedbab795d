/* A small stand-in for the host's window: answers the host messages from a
 * programmable selection, focus and options, or not at all. */
#ifndef HARNESS_TEST_HOST_H
#define HARNESS_TEST_HOST_H

#include <windows.h>
#include <umext.h>

#include <set>
#include <string>
#include <vector>

namespace harness {

struct HostAccount {
    std::wstring name;
    DWORD type = UME_ACCOUNT_USER;
    std::wstring fullName;
    std::wstring comment;
};

struct TestHost {
    HWND window = nullptr;
    std::vector<HostAccount> selectedUsers;
    std::vector<HostAccount> selectedGroups;
    std::wstring focusName = L"TESTDOMAIN";
    std::wstring dcName;                /* empty: the focus is the local computer */
    DWORD readSettings = 1;             /* first flag of the options reply */
    std::set<UINT> unanswered;          /* messages answered with 0 */
    std::vector<UINT> received;         /* every host message, in order */

    /* A hidden top-level window on the calling thread. */
    void Create();
    void Destroy();
    void CannotAnswer(UINT message) { unanswered.insert(message); }
};

/* Renumbers the menu's commands by delta, as the host does with an
 * extension's menu. */
void AddMenuDelta(HMENU menu, DWORD delta);
/* True when the item with this command is grayed. */
bool IsMenuItemGrayed(HMENU menu, UINT command);

} // namespace harness

#endif
