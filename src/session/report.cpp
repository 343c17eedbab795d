#include "session/report.h"

#include <string.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/resource.h"

/* Copies the template into output, putting the insertions in place of its
 * "%s" in order; "%%" is one percent sign. Returns the length. */
static WORD InsertTexts(const char *pattern, char *output, size_t capacity, Insertions insertions)
{
    const char *const *next = insertions.begin();
    size_t length = 0;
    bool cut = false;
    auto put = [&](char c) {
        if (length + 1 < capacity)
            output[length++] = c;
        else
            cut = true;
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
    if (cut)
        length = CopyWholeClientText(output, length + 1, output);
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

static void ReportText(HWND owner, const char *text, WORD flags)
{
    if (flags == 0)
        flags = ReportDefault;
    const DWORD eventId = EventOfSeverity(flags);
    if (flags & ReportLogOnly) {
        LogEvent(eventId, text);
        return;
    }
    ShowMessageBox(owner, text, TitleOfFlags(flags), IconOfSeverity(flags), (flags & ReportBeep) != 0);
    if (flags & ReportAlsoLog)
        LogEvent(eventId, text);
}

void ReportStatus(HWND owner, WORD number, WORD flags, HMODULE module, Insertions insertions)
{
    char text[REPORT_TEXT_CAPACITY];
    FormatStatusText(number, module, text, sizeof text, insertions);
    ReportText(owner, text, flags);
}

void ReportStatusNaming(HWND owner, WORD number, WORD flags, HMODULE module, const char *name)
{
    char text[REPORT_TEXT_CAPACITY];
    const WORD length = FormatStatusText(number, module, text, sizeof text);
    InsertTexts(": '%s'", text + length, sizeof text - length, {name});
    ReportText(owner, text, flags);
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

/* A client text as Windows takes it: a fixed buffer for short texts, a
 * client memory block for longer ones; without the memory the text is shown
 * cut on a whole character rather than not at all. */
struct WideText {
    WCHAR fixed[384];
    WCHAR *data = fixed;
    CVHANDLE block = 0;

    explicit WideText(const char *text)
    {
        fixed[0] = 0;
        int needed = text && *text ? MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0) : 1;
        if (needed > (int)(sizeof fixed / sizeof fixed[0]) &&
            AllocMemory(RECORD_MEMORY_TYPE, (DWORD)needed * sizeof(WCHAR), &block) == 0 && block) {
            if (WCHAR *locked = static_cast<WCHAR *>(LockMemory(block))) {
                data = locked;
                ClientToWideText(text, data, (size_t)needed);
                return;
            }
            FreeMemory(block);
            block = 0;
        }
        if (!ClientToWideText(text, fixed, sizeof fixed / sizeof fixed[0])) {
            char cut[sizeof fixed / sizeof fixed[0]];
            CopyWholeClientText(cut, sizeof cut, text ? text : "");
            ClientToWideText(cut, fixed, sizeof fixed / sizeof fixed[0]);
        }
    }
    ~WideText()
    {
        if (block) {
            UnlockMemory(block);
            FreeMemory(block);
        }
    }
    WideText(const WideText &) = delete;
    WideText &operator=(const WideText &) = delete;
};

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
    WideText wideText(text), wideTitle(title);
    return MessageBoxW(owner, wideText.data, wideTitle.data, style);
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
    WideText wide(text);
    const WCHAR *strings[] = {wide.data};
    ReportEventW(source, type, 0, eventId, nullptr, 1, 0, strings, nullptr);
}

void BuildHelpFilePath(char *output, WORD capacity)
{
    if (!output || capacity == 0)
        return;
    output[0] = 0;
    char helpName[REPORT_TEXT_CAPACITY] = {};
    LoadMessageText(extensionGlobals.resourceModule, IDS_HELP_FILE, helpName, sizeof helpName);
    CopyWholeClientText(output, capacity, helpName);

    WCHAR widePath[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameW(extensionGlobals.resourceModule, widePath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    WCHAR *point = wcsrchr(widePath, L'.');
    if (!point || lstrcmpiW(point, L".mui") != 0)
        return;
    *point = 0;
    WCHAR *backslash = wcsrchr(widePath, L'\\');
    if (!backslash)
        return;
    backslash[1] = 0;
    char path[4 * MAX_PATH + 1];
    if (!WideToClientText(widePath, path, sizeof path))
        return;
    const size_t folderLength = strlen(path), helpLength = strlen(output);
    if (folderLength + helpLength < capacity) {
        memmove(output + folderLength, output, helpLength + 1);
        memcpy(output, path, folderLength);
    }
}

void ShowClientFailure(HWND owner, HMODULE module)
{
    WCHAR text[256] = {}, caption[128] = {};
    LoadStringW(module, IDS_INIT_FAILED, text, 256);
    LoadStringW(module, IDS_INIT_FAILED_CAPTION, caption, 128);
    MessageBoxW(owner, text, caption, MB_OK | MB_ICONSTOP);
}
