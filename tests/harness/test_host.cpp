/*
 * Plays the host's window from the state of a TestHost: Create ties the object to a window through
 * its user data, and HostProc finds it there, logs messages in the host's range and has Answer
 * write the reply through the pointer in lParam. Replies are read from the object's fields when
 * the message comes, so a changed field shows in the next answer. The two menu helpers need no
 * TestHost.
 */
#include "test_host.h"

#include <gtest/gtest.h>
#include <string.h>

namespace harness {
namespace {

const wchar_t hostClass[] = L"DravuTestHost";

// The record borrows the account's string buffers, so it holds good only until that account is
// changed or destroyed.
void FillAccount(const HostAccount &account, UmeAccountRecord *record)
{
    record->hostData = 0;
    record->name = const_cast<LPWSTR>(account.name.c_str());
    record->type = account.type;
    record->fullName = const_cast<LPWSTR>(account.fullName.c_str());
    record->comment = const_cast<LPWSTR>(account.comment.c_str());
}

template <size_t N> void CopyWide(WCHAR (&field)[N], const std::wstring &text)
{
    // Longer text is cut to leave room for the terminator: with N = 16, 20 characters become 15
    // and a null at index 15.
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    memcpy(field, text.c_str(), n * sizeof(WCHAR));
    field[n] = 0;
}

template <typename FocusRecord> LRESULT FillFocus(const TestHost &host, FocusRecord *focus)
{
    EXPECT_EQ(1u, focus->wantDcName) << "the focus record is preset";
    CopyWide(focus->focusName, host.focusName);
    CopyWide(focus->dcName, host.dcName);
    return 1;
}

LRESULT Answer(TestHost &host, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case UM_GETSELCOUNT:
        *reinterpret_cast<DWORD *>(lParam) =
            (DWORD)(wParam == UM_SELECTION_GROUPS ? host.selectedGroups.size() : host.selectedUsers.size());
        return 1;
    case UM_GETUSERSEL:
        if (wParam >= host.selectedUsers.size())
            return 0;
        FillAccount(host.selectedUsers[wParam], reinterpret_cast<UmeAccountRecord *>(lParam));
        return 1;
    case UM_GETGROUPSEL:
        // wParam is not looked at: whatever index is asked for, the first selected group is the
        // answer.
        if (host.selectedGroups.empty())
            return 0;
        FillAccount(host.selectedGroups.front(), reinterpret_cast<UmeAccountRecord *>(lParam));
        return 1;
    case UM_GETCURFOCUS:
        return FillFocus(host, reinterpret_cast<UmeFocusRecord0 *>(lParam));
    case UM_GETCURFOCUS2:
        return FillFocus(host, reinterpret_cast<UmeFocusRecord1 *>(lParam));
    case UM_GETOPTIONS: {
        auto *options = reinterpret_cast<UmeHostOptionsRecord *>(lParam);
        options->readSettings = host.readSettings;
        options->reserved1 = options->reserved2 = 0;
        return 1;
    }
    }
    return 0;
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TestHost *host = reinterpret_cast<TestHost *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages sent while CreateWindowExW still runs find no TestHost and take the default path.
    if (host && message >= UM_GETSELCOUNT && message <= UM_GETCURFOCUS2) {
        host->received.push_back(message);
        if (host->unanswered.count(message))
            return 0;
        return Answer(*host, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void TestHost::Create()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = hostClass;
    // The class outlives Destroy, so a later Create fails to register it again; the result is
    // ignored because the first registration still serves.
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, hostClass, L"Test User Manager", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    // The window keeps this address, so the object must stay in place until Destroy.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void TestHost::Destroy()
{
    if (window)
        DestroyWindow(window);
    window = nullptr;
}

void AddMenuDelta(HMENU menu, DWORD delta)
{
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        MENUITEMINFOW item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
        GetMenuItemInfoW(menu, i, TRUE, &item);
        if (item.hSubMenu) {
            // The item that opens a submenu keeps its own ID; only the commands inside are
            // shifted, at any depth.
            AddMenuDelta(item.hSubMenu, delta);
        } else if (!(item.fType & MFT_SEPARATOR)) {
            item.fMask = MIIM_ID;
            item.wID += delta;
            SetMenuItemInfoW(menu, i, TRUE, &item);
        }
    }
}

bool IsMenuItemGrayed(HMENU menu, UINT command)
{
    UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
    EXPECT_NE(0xFFFFFFFFu, state) << "no menu item " << command;
    return (state & MF_GRAYED) != 0;
}

} // namespace harness
