#include "session/report.h"

#include <string.h>

#include "ext/records.h"
#include "res/resource.h"

/* Copies the template into output, putting the insertions in place of its
 * "%s" in order; "%%" is one percent sign. Returns the length. */
static WORD InsertTexts(const char *pattern, char *output, size_t capacity, Insertions insertions)
{
    const char *const *next = insertions.begin();
    size_t length = 0;
    auto put = [&](char c) {
        if (length + 1 < capacity)
            output[length++] = c;
    };
    for (const char *p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            const char *insertion = next != insertions.end() ? *next++ : nullptr;
            for (const char *q = insertion ? insertion : ""; *q; ++q) put(*q);
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else {
            put(*p);
        }
    }
    output[length] = 0;
    return (WORD)length;
}

WORD FormatStatusText(WORD number, HMODULE module, char *output, WORD capacity, Insertions insertions)
{
    if (!output || capacity == 0)
        return 0;
    size_t limit = capacity < REPORT_TEXT_CAPACITY ? capacity : REPORT_TEXT_CAPACITY;
    WORD textNumber = number & CV_STATUS_MASK;
    char pattern[REPORT_TEXT_CAPACITY] = {};
    if (LoadMessageText(module, textNumber, pattern, sizeof pattern) == 0 || pattern[0] == 0) {
        static const char digits[] = "0123456789abcdef";
        const BYTE high = (BYTE)(textNumber >> 8), low = (BYTE)(textNumber & 0xFF);
        const char code[] = {'#', digits[high >> 4], digits[high & 15], ':', digits[low >> 4], digits[low & 15], 0};
        return InsertTexts(code, output, limit, {});
    }
    return InsertTexts(pattern, output, limit, insertions);
}

static UINT IconOfSeverity(WORD flags)
{
    switch (flags & ReportSeverityMask) {
    case ReportInformation: return MB_ICONINFORMATION;
    case ReportError: return MB_ICONSTOP;
    default: return MB_ICONEXCLAMATION;
    }
}

static DWORD EventOfSeverity(WORD flags)
{
    switch (flags & ReportSeverityMask) {
    case ReportInformation: return MSG_EVENT_INFORMATION;
    case ReportError: return MSG_EVENT_ERROR;
    default: return MSG_EVENT_WARNING;
    }
}

static WORD TitleOfFlags(WORD flags)
{
    switch (flags & ReportTitleMask) {
    case ReportTitleRegistration: return IDS_TITLE_REGISTRATION;
    case ReportTitleDeletion: return IDS_TITLE_DELETION;
    case ReportTitleSynch: return IDS_TITLE_SYNCH;
    default: return IDS_TITLE_EXTENSION;
    }
}

void ReportStatus(HWND owner, WORD number, WORD flags, HMODULE module, Insertions insertions)
{
    if (flags == 0)
        flags = ReportDefault;
    char text[REPORT_TEXT_CAPACITY];
    FormatStatusText(number, module, text, sizeof text, insertions);
    const DWORD eventId = EventOfSeverity(flags);
    if (flags & ReportLogOnly) {
        LogEvent(eventId, text);
        return;
    }
    ShowMessageBox(owner, text, TitleOfFlags(flags), IconOfSeverity(flags), (flags & ReportBeep) != 0);
    if (flags & ReportAlsoLog)
        LogEvent(eventId, text);
}

int ShowWarning(HWND owner, WORD number, WORD titleNumber, HMODULE module, Insertions insertions)
{
    char text[REPORT_TEXT_CAPACITY];
    FormatStatusText(number, module, text, sizeof text, insertions);
    return ShowMessageBox(owner, text, titleNumber, MB_ICONEXCLAMATION, TRUE);
}

static UINT SoundOfStyle(UINT style)
{
    switch (style & 0xF0) {
    case MB_ICONHAND: return MB_ICONHAND;
    case MB_ICONQUESTION: return MB_ICONQUESTION;
    case MB_ICONEXCLAMATION: return MB_ICONEXCLAMATION;
    default: return MB_ICONASTERISK;
    }
}

/* Conversion to the ANSI code page can grow a text up to threefold. */
#define BOX_BUFFER_BYTES 384

int ShowMessageBox(HWND owner, const char *text, WORD titleNumber, UINT style, BOOL beep)
{
    if (!text)
        text = "";
    if (beep)
        MessageBeep(SoundOfStyle(style));
    if (titleNumber < IDS_TITLE_REGISTRATION || titleNumber > IDS_TITLE_SYNCH)
        titleNumber = IDS_TITLE_EXTENSION;
    char title[100] = {};
    LoadMessageText(extensionGlobals.resourceModule, titleNumber, title, sizeof title);

    char shortText[BOX_BUFFER_BYTES], nativeTitle[BOX_BUFFER_BYTES];
    char *nativeText = shortText;
    WORD capacity = sizeof shortText;
    CVHANDLE longText = 0;
    const size_t length = strlen(text);
    if (length + 1 > 128) {
        const size_t wanted = 3 * (length + 1);
        const WORD size = wanted > 0xFFFF ? 0xFFFF : (WORD)wanted;
        /* Without the memory the box still shows, with the text cut. */
        if (AllocMemory(RECORD_MEMORY_TYPE, size, &longText) == 0 && longText) {
            if (char *block = static_cast<char *>(LockMemory(longText))) {
                nativeText = block;
                capacity = size;
            } else {
                FreeMemory(longText);
                longText = 0;
            }
        } else {
            longText = 0;
        }
    }
    ConvertToNativeText(text, CV_TEXT_TERMINATED, nativeText, capacity);
    ConvertToNativeText(title, CV_TEXT_TERMINATED, nativeTitle, sizeof nativeTitle);
    const int button = MessageBoxA(owner, nativeText, nativeTitle, style);
    if (longText) {
        UnlockMemory(longText);
        FreeMemory(longText);
    }
    return button;
}

void LogEvent(DWORD eventId, const char *text)
{
    HANDLE source = extensionGlobals.eventSource;
    if (!source)
        return;
    WORD type = EVENTLOG_INFORMATION_TYPE;
    if (eventId == (DWORD)MSG_EVENT_WARNING)
        type = EVENTLOG_WARNING_TYPE;
    else if (eventId == (DWORD)MSG_EVENT_ERROR)
        type = EVENTLOG_ERROR_TYPE;
    else
        eventId = MSG_EVENT_INFORMATION;
    char nativeText[512];
    ConvertToNativeText(text ? text : "", CV_TEXT_TERMINATED, nativeText, sizeof nativeText);
    const char *strings[] = {nativeText};
    ReportEventA(source, type, 0, eventId, nullptr, 1, 0, strings, nullptr);
}

void BuildHelpFilePath(char *output, WORD capacity)
{
    if (!output || capacity == 0)
        return;
    output[0] = 0;
    char helpName[REPORT_TEXT_CAPACITY] = {};
    LoadMessageText(extensionGlobals.resourceModule, IDS_HELP_FILE, helpName, sizeof helpName);
    ConvertToNativeText(helpName, CV_TEXT_TERMINATED, output, capacity);

    char path[257] = {};
    if (GetModuleFileNameA(extensionGlobals.resourceModule, path, 256) == 0 || path[0] == 0)
        return;
    char *point = strrchr(path, '.');
    if (!point || lstrcmpiA(point, ".mui") != 0)
        return;
    *point = 0;
    char *backslash = strrchr(path, '\\');
    if (!backslash)
        return;
    backslash[1] = 0;
    const size_t folderLength = strlen(path), helpLength = strlen(output);
    if (folderLength + helpLength < capacity) {
        memmove(output + folderLength, output, helpLength + 1);
        memcpy(output, path, folderLength);
    }
}
