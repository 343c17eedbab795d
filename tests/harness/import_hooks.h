/* Import hooks on a loaded module (its import address table): records what
 * Wine would not keep (event log entries, beeps, help calls), answers the
 * common file dialogs, and makes chosen imports fail for fault tests. */
#ifndef HARNESS_IMPORT_HOOKS_H
#define HARNESS_IMPORT_HOOKS_H

#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <string>
#include <vector>

namespace harness {

struct EventEntry {
    WORD type;          /* EVENTLOG_*_TYPE */
    DWORD eventId;
    std::string text;   /* the single insertion handed to ReportEventW, in UTF-8 */
};

struct HelpCall {
    std::string file;
    UINT command;
    ULONG_PTR data;
};

/* Patches every hooked function the module imports. Call again after each
 * load of the module. */
void InstallImportHooks(HMODULE module);
/* Forgets records, answers and faults. */
void ResetImportHooks();

const std::vector<EventEntry> &RecordedEvents();
/* An entry with exactly this text was logged. */
bool EventLogged(const std::string &text);
const std::vector<UINT> &RecordedBeeps();
const std::vector<HelpCall> &RecordedHelp();
/* Event sources opened through RegisterEventSourceW and not yet closed. */
int OpenEventSourceCount();
std::string LastEventSourceName();

/* The answer of GetOpenFileNameW / GetSaveFileNameW: fill the record and
 * return TRUE, or return FALSE for Cancel. The record handed to the answer
 * carries the dialog's texts in UTF-8 (title, folder, file; nFileOffset in
 * bytes of it). Without an answer the call fails the test and returns FALSE. */
typedef std::function<BOOL(OPENFILENAMEA *)> FileDialogAnswer;
void AnswerOpenFileName(FileDialogAnswer answer);
void AnswerSaveFileName(FileDialogAnswer answer);

/* Makes the named import fail with error (a registry result, or the last
 * error of a call that returns a null handle). onlyRoot and onlyKeyPart limit
 * RegCreateKeyExW faults to that root key and to key paths containing that
 * text (UTF-8); onlyKeyPart limits RegQueryValueExW and RegSetValueExW faults
 * to that value name. Hookable: RegCreateKeyExW,
 * RegQueryValueExW, RegSetValueExW, RegisterEventSourceW, LoadMenuA,
 * LoadMenuW, LoadLibraryA, LoadLibraryExA. */
void FailImport(const char *function, DWORD error, HKEY onlyRoot = nullptr, const char *onlyKeyPart = nullptr);

} // namespace harness

#endif
