// The lists of the registration option dialogs (profiles; certifiers and
// policies) read from the registration server on a thread of their own while
// the dialog stays responsive. The thread only reads the directory; every
// control and message box is handled on the dialog's thread, which the
// thread reaches through the messages below.
#ifndef DRAVU_OPTIONS_LIST_FETCH_H
#define DRAVU_OPTIONS_LIST_FETCH_H

#include <windows.h>
#include <corvel.h>

// Private messages of a dialog that fetches lists; its procedure hands each
// to HandleFetchingDialogFrame.
enum ListFetchMessages : UINT {
    ListFetchStart = WM_APP + 0x40,  // posted: start the thread
    ListFetchDone,                   // posted by the thread: its lists are read
    ListFetchAskDefaultPolicy,       // sent by the thread: result IDYES or IDNO
    ListFetchReport                  // sent: ReportStatus of wParam; lParam: flags << 16, bit 0 a client status
};

// Sets ListFetchRunning, disables the lists, OK, Cancel and the server
// button, and posts the start, so the thread begins once the dialog is up
// and nothing can close the dialog before it has finished. workText names
// the server. policyMode 1 fetches certifiers and policies, 0 profiles.
// While the thread of a dialog that went away still reads, nothing starts
// (13122 is shown).
void BeginListFetch(HWND dialog, DWORD policyMode);
// WM_DESTROY of a dialog that fetches lists: a fetch still under way is
// left to its thread to end, a queued start or result is dropped, so
// neither the lists nor ListFetchRunning outlive the dialog.
void EndListFetchForDialog(HWND dialog);
// What every dialog that fetches lists handles alike: the fetch's messages,
// WM_CLOSE (refused while the fetch runs, else close), WM_DESTROY. True when
// handled; the procedure then returns *handled.
BOOL HandleFetchingDialogFrame(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, void (*close)(HWND),
                               INT_PTR *handled);

// The thread routine: reads the lists for listFetchDialog and posts
// ListFetchDone to it.
DWORD __stdcall ListFetchWorker(void *argument);

// Empties the combo box and adds the entries of list (each at most
// entryCapacity - 1 bytes, each text once), then "None" at index 0 when
// something was added, else "None available", unless the box holds it.
void FillListFromTable(HWND dialog, int controlId, CVHANDLE list, WORD entryCapacity);

// The certifier names of "$Certifiers" on server into a new text list
// (*list, 0 on failure; the caller frees it). Returns the client status.
WORD ListCertifiers(const char *server, CVHANDLE *list);

// Waits at most timeoutMs for a fetch left to its thread by a dialog that
// went away (its owner closed), so the records it uses are not freed under
// it.
void WaitForListFetchEnd(DWORD timeoutMs);

// The server button of a dialog that fetches lists: ChooseRegistrationServer
// and the server shown anew. True when it changed (workText then names it);
// the same server again only warns when no administration password is known
// for a remote one.
BOOL ChangeFetchServer(HWND dialog);

// OK of a box of names: working (the box's text or choice, at index; -1 =
// typed or not chosen) is emptied for entry 0 and for a placeholder not
// chosen from the list, then copied into committed.
void CommitListChoice(LONG index, char *working, char *committed, size_t committedSize);

// True when a combo box text is one of the two placeholder entries.
BOOL IsPlaceholderEntry(const char *text);

#endif
