/* Checks an open dialog's geometry the way an administrator would look at
 * it: with the fonts the controls really have and the metrics the system
 * reports. Works on hidden dialogs: "shown" means the control's own
 * WS_VISIBLE bit. */
#ifndef TESTS_LAYOUT_CHECK_H
#define TESTS_LAYOUT_CHECK_H

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace layout {

/* Two controls that share a place and are never shown together (the
 * procedure shows one of them); their overlap and shared mnemonics are not
 * faults. */
typedef std::pair<int, int> Alternates;

struct LayoutRules {
    std::vector<Alternates> alternates;
    /* The largest window that fits the smallest screen the dialogs are
     * made for: 800 x 600 less a task bar. */
    int maxWidth = 800;
    int maxHeight = 570;
    /* The foot of the dialog is kept free for a control made at run time. */
    bool footReserved = false;
};

/* One line per fault: which control (id and text) breaks which rule. Empty
 * when the dialog passes. Rules: every shown control inside the client
 * area; no two shown controls overlapping (a group box may hold others);
 * every shown label's and button's text fits its rectangle in the
 * control's font; at most one mnemonic per text and none shared between
 * shown controls; a default push button when there are push buttons; the
 * tab order running down each column and along each row; Help the last
 * button of its row or column; a row of buttons alone centred or at the
 * right margin; the caption clear of the close box; no wide empty band
 * where hidden rows stand; the window within the smallest screen. */
std::vector<std::string> CheckLayout(HWND dialog, const LayoutRules &rules = LayoutRules());

/* The faults as one text, for a failure message. */
std::string Describe(const std::vector<std::string> &faults);

/* Text as the control shows it (UTF-8) and the letter its '&' marks, 0 when
 * none. more receives whether the text marks more than one. */
wchar_t MnemonicOf(const std::wstring &text, bool *more);

} // namespace layout

#endif
