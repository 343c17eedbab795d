// Mechanics every dialog of the extension shares: text transfer between
// controls (UTF-16) and client-set buffers (UTF-8), list helpers, the
// shared dialog font, placement, help, command decoding and the dialog frame.
#ifndef DRAVU_DIALOGS_DIALOG_SUPPORT_H
#define DRAVU_DIALOGS_DIALOG_SUPPORT_H

#include <windows.h>

// ---- Text transfer -------------------------------------------------------
// Each operation converts through a UTF-16 buffer: a fixed one on the stack
// for short texts, a temporary client memory block for longer ones; when the
// block cannot be had the fixed buffer is used and the text is cut on a
// whole character.

void SetDialogItemText(HWND dialog, int controlId, const char *text);

// Zero-fills dest over capacity bytes and converts the control's text into
// it, at most capacity bytes, cut at a character boundary. Only the zero
// fill terminates: pass one less than the field's size. Returns the length.
WORD GetDialogItemText(HWND dialog, int controlId, char *dest, WORD capacity);
// As GetDialogItemText, for the combo box entry at index (CB_GETLBTEXT).
WORD GetComboItemText(HWND dialog, int controlId, int index, char *dest, WORD capacity);

// combo selects the CB_ messages, else LB_.
void InsertListText(HWND dialog, int controlId, const char *text, int index, BOOL combo);
// indexOut (may be NULL) receives what the control returns for the add.
void AddListText(HWND dialog, int controlId, const char *text, int *indexOut, BOOL combo);
// dest holds capacity + 1 bytes: at most capacity bytes of text and a
// terminator. lengthOut (may be NULL) receives the text's length.
void GetListText(HWND dialog, int controlId, int index, char *dest, WORD capacity, WORD *lengthOut,
                 BOOL combo);
// The control's own search ignores case; the client comparison decides.
// indexOut (may be NULL) receives the match or -1, which is also returned;
// with select set, the match becomes the selection. Nothing found leaves the
// selection alone.
int FindListText(HWND dialog, int controlId, const char *text, int *indexOut, BOOL select,
                 BOOL combo);
// Selects the first entry that begins with text, ignoring case, as
// LB_SELECTSTRING / CB_SELECTSTRING do; returns its index or -1.
int SelectListText(HWND dialog, int controlId, const char *text, BOOL combo);

// The one conversion between UTF-16 and the client character set: exact or
// not at all. capacity counts the destination's bytes (units for the wide
// destination), terminator included. FALSE, with dest emptied, when the text
// is not well-formed or does not fit whole.
BOOL WideToClientText(const WCHAR *source, char *dest, size_t capacity);
BOOL ClientToWideText(const char *source, WCHAR *dest, size_t capacity);
// Copies source into dest (capacity bytes), cut after the last whole
// character that fits, always terminated; source may be dest. Returns the
// length.
WORD CopyWholeClientText(char *dest, size_t capacity, const char *source);
// Characters (not bytes) of a client text; NULL counts 0.
size_t ClientTextCharacters(const char *text);
// Bytes a field needs for characters characters of the client set: four
// for each at most, and the terminator.
#define CLIENT_FIELD_BYTES(characters) (4 * (characters) + 1)

// ---- Font, placement, help ------------------------------------------------

// Creates the shared dialog font from string 13195 with window's device
// context as the model. Returns nonzero when dialogFont holds a font.
BOOL CreateDialogFont(HWND model);
// Splits "face | charset | points" in place. faceLength: the face capacity
// on entry, the face's length on return. charSet and pointSize are written
// only when their segments are present.
void ParseFontSpec(char *fontText, char *face, WORD *faceLength, BYTE *charSet, WORD *pointSize);
void ApplyDialogFont(HWND dialog, HFONT font);
// Centres dialog over owner, kept inside the work area.
void CentreDialog(HWND dialog, HWND owner);
// The same for a modeless window that must not take the activation (moving
// a window activates it otherwise).
void CentreWithoutActivating(HWND window, HWND owner);
void ShowHelpTopic(HWND window, DWORD context);
// Closes the help window only when the extension opened one.
void CloseHelp(HWND window);

// A name for a label whose text marks a mnemonic: each '&' doubled, so that
// it shows as itself and marks nothing. capacity is dest's size (twice the
// name's never cuts); the result is always terminated and never ends in
// part of a character. Returns the length.
WORD DoubleAmpersands(const char *text, char *dest, WORD capacity);

// ---- Rows -------------------------------------------------------------------

// Moves the rows below a band of hidden controls up to one row gap under
// the shown row above, and ends the dialog a margin below its lowest shown
// control. The template places are recorded in each control's user data at
// the first call, so later calls start from them again.
void CloseUpHiddenRows(HWND dialog);
// A control's top in the dialog's client area as its template placed it
// (where CloseUpHiddenRows recorded it, else where it stands).
LONG TemplateTop(HWND dialog, HWND control);

// ---- Commands -------------------------------------------------------------

// A WM_COMMAND parameter, plain or packed by the workstation library.
// Packed commands of the older kind (bit 30) carry no notification code.
struct DialogCommand {
    WORD controlId;
    WORD notifyCode;
    BOOL hasNotification;
};
DialogCommand DecodeCommand(WPARAM parameter);
// True for a button's click, and for a command that carries no code at all.
BOOL IsButtonClick(const DialogCommand &command);

// ---- Dialog frame -----------------------------------------------------------

// The one way a dialog is opened: creates the shared font first unless the
// owner is one of our dialogs, then runs the template modally. Returns what
// DialogBoxParamA returns; -1 is not reported.
INT_PTR LaunchDialog(HWND owner, const char *templateName, DLGPROC procedure, LPARAM parameter,
                     BOOL ownerIsDialog);
// WM_INITDIALOG, before filling: the shared font on every control.
void BeginDialogFrame(HWND dialog);
// WM_INITDIALOG, after filling: centre on the owner and focus focusId.
// Returns FALSE, the value WM_INITDIALOG must return when it set the focus.
INT_PTR FinishDialogFrame(HWND dialog, int focusId);
// OK, Cancel and close: closes the help window when the dialog has a Help
// button, then ends the dialog with result.
void EndDialogFrame(HWND dialog, INT_PTR result, BOOL hasHelp);

#endif
