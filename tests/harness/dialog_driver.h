/* Drives the real dialogs and message boxes the code under test opens on
 * this thread: a WH_CBT hook hands each one, when it is activated, to the
 * handler the test registered for its caption. */
#ifndef HARNESS_DIALOG_DRIVER_H
#define HARNESS_DIALOG_DRIVER_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace harness {

/* The static control that holds a message box's text. */
#define MESSAGE_BOX_TEXT_ID 0xFFFF

/* An open dialog or message box, as a handler sees and works it. Texts are
 * in the ANSI code page, as Windows shows them. */
struct DialogView {
    HWND window;

    std::string Caption() const;
    std::string Text(int id) const;
    /* A message box's text. */
    std::string BoxText() const { return Text(MESSAGE_BOX_TEXT_ID); }
    /* MB_ICONSTOP, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONINFORMATION or 0. */
    UINT BoxIcon() const;
    bool Exists(int id) const;
    bool Checked(int id) const;
    bool Enabled(int id) const;
    /* Lets the dialog work (messages of this thread dispatched, as while an
     * administrator waits) until control id is enabled, for dialogs that
     * fill their lists on another thread. False when that has not happened
     * after about ten seconds. */
    bool WaitEnabled(int id) const;
    bool Visible(int id) const;
    /* Entries of a list box or combo box, and its selection (-1 = none). */
    std::vector<std::string> ListItems(int id) const;
    int Selection(int id) const;
    /* Texts of every child control, for failure messages. */
    std::string Describe() const;

    /* Replaces an edit's text (or a combo box's) as typing does, so EN_CHANGE
     * (CBN_EDITCHANGE) reaches the dialog. */
    void Type(int id, const std::string &text) const;
    /* Sets a check box or radio button and sends its BN_CLICKED. */
    void Check(int id, bool checked) const;
    /* Selects an entry of a list or combo box and sends the change notice. */
    void Select(int id, int index) const;
    /* Presses a button by id (also IDOK, IDCANCEL, IDYES, IDNO of a box). */
    void Click(int id) const;
    /* Presses the button whose text, without '&', is text. */
    void ClickText(const std::string &text) const;
};

typedef std::function<void(DialogView &)> DialogHandler;

/* What was shown, in order. */
struct ShownDialog {
    std::string caption;
    std::string text;   /* a box's text; empty for dialogs */
    UINT icon;          /* a box's icon, as DialogView::BoxIcon */
    bool expected;
};

/* Installs the hook on the calling thread and starts a watchdog that ends the
 * process with a message when the test hangs longer than timeoutMs. The
 * default is for hangs only: a test that registers several users with their
 * key derivations can take 20 s on a loaded two-core machine, and CTest's own
 * limit (120 s) still stands behind it. */
void InstallDialogDriver(DWORD timeoutMs = 60000);
/* Removes hook and watchdog; handlers never used fail the test. */
void UninstallDialogDriver();
/* Handles the next dialog or box with this caption (handlers queue up per
 * caption and are used once each). A dialog nobody expects fails the test
 * with its caption and texts and is closed with IDCANCEL. */
void ExpectDialog(const std::string &caption, DialogHandler handler);
/* Shortcut: a box with this caption is answered with button. */
void ExpectBox(const std::string &caption, int button);
const std::vector<ShownDialog> &ShownDialogs();
/* What was shown from position first of ShownDialogs() on, one line each:
 * "caption: text" for a box, the caption alone for a dialog. */
std::string ShownSince(size_t first);

} // namespace harness

#endif
