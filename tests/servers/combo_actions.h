// What an administrator does with an editable drop-down box, with the
// notices a real one sends, for the tests of the server boxes.
#ifndef TESTS_SERVERS_COMBO_ACTIONS_H
#define TESTS_SERVERS_COMBO_ACTIONS_H

#include <dialog_driver.h>
#include <gtest/gtest.h>

#include <corvel.h>

#include <string>

namespace server_tests {

// Opens the list, picks entry index, closes it, and the change notice that
// follows a close.
inline void ChooseFromList(const harness::DialogView &view, int box, int index) {
    HWND combo = GetDlgItem(view.window, box);
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageA(combo, CB_SETCURSEL, index, 0);
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    SendMessageA(view.window, WM_COMMAND, MAKEWPARAM(box, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Types into the box's edit field (CBN_EDITCHANGE follows).
inline void TypeInto(const harness::DialogView &view, int box, const std::string &text) {
    HWND edit = FindWindowExA(GetDlgItem(view.window, box), nullptr, "Edit", nullptr);
    ASSERT_NE(nullptr, edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

// The client's text for a status.
inline std::string ClientText(WORD status) {
    char text[256] = {};
    LoadMessageText(nullptr, status, text, sizeof text);
    return text;
}

} // namespace server_tests

#endif
