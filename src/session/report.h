/* The one way the extension tells the administrator anything: texts by
 * number, "%s" insertions, message boxes with one of four titles, and the
 * application event log. Texts are in the client character set. */
#ifndef DRAVU_REPORT_H
#define DRAVU_REPORT_H

#include <windows.h>
#include <initializer_list>

/* Insertions for the "%s" of a message text, in order; a missing or null one
 * inserts nothing. */
typedef std::initializer_list<const char *> Insertions;

/* The formatted result never exceeds this, terminator included. */
#define REPORT_TEXT_CAPACITY 1024

/* Flags word of ReportStatus; 0 means ReportDefault. */
enum ReportFlags : WORD {
    ReportAlsoLog = 0x0001,      /* log the text too when a box is shown */
    ReportBeep = 0x0002,         /* beep before the box */
    ReportLogOnly = 0x0004,      /* no box; the event log only */
    ReportTitleMask = 0x00F0,    /* 0x20 13091, 0x30 13092, 0x40 13093, else 13090 */
    ReportTitleRegistration = 0x0020,
    ReportTitleDeletion = 0x0030,
    ReportTitleSynch = 0x0040,
    ReportSeverityMask = 0x0F00, /* 0x100 information, 0x400 error, else warning */
    ReportInformation = 0x0100,
    ReportWarning = 0x0200,
    ReportError = 0x0400,
    ReportDefault = 0x0223
};

/* Loads text number (the extension's from module, or the client library's
 * status text when module is null), formats it, and shows and/or logs it as
 * the flags say. */
void ReportStatus(HWND owner, WORD number, WORD flags, HMODULE module, Insertions insertions = {});
/* As ReportStatus for a text that has no place for the name it concerns
 * (a client status text): the name follows it, as "text: 'name'". */
void ReportStatusNaming(HWND owner, WORD number, WORD flags, HMODULE module, const char *name);
/* Shows the formatted text with the exclamation icon, the given title and a
 * beep; nothing is logged. Returns the button pressed. */
int ShowWarning(HWND owner, WORD number, WORD titleNumber, HMODULE module, Insertions insertions = {});
/* Formats into output (at most min(capacity, REPORT_TEXT_CAPACITY) bytes,
 * always terminated); returns the length. A number without a text gives
 * "#hh:ll" of its low 14 bits. */
WORD FormatStatusText(WORD number, HMODULE module, char *output, WORD capacity, Insertions insertions = {});
/* Shows one box; title numbers outside 13091..13093 become 13090. Returns
 * the button as Windows reports it. */
int ShowMessageBox(HWND owner, const char *text, WORD titleNumber, UINT style, BOOL beep);
/* Writes one entry when the event source is open; unknown identifiers are
 * written as information. */
void LogEvent(DWORD eventId, const char *text);
/* "dravu.hlp", in the folder of the language module when that is a .mui
 * file. output holds capacity bytes of client text. */
void BuildHelpFilePath(char *output, WORD capacity);
/* The client library could not start, so its text helpers cannot serve:
 * the failure box straight from the string table. */
void ShowClientFailure(HWND owner, HMODULE module);

#endif
