// corvel.ini: a Windows ini file whose section [Corvel] holds the client's
// variables, in the client character set. Its content is kept between calls
// and read again when the file's write time or size changes, so that tools
// and tests may change it between calls; it is rewritten through a temporary
// file so that a failed write never loses a line.
#include "core/internal.h"

#include <shlwapi.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace {

SRWLOCK g_iniWriteLock = SRWLOCK_INIT;
const DWORD kMaxIniSize = 1024 * 1024;
const char kSection[] = "Corvel";

// The whole file in a heap block (terminated); absent tells a missing file
// from one that cannot be read.
struct IniContent {
    char *data = nullptr;
    DWORD size = 0;
    bool absent = false;
    ULONG generation = 0; // of the cached content it is a copy of (0: none)
    ~IniContent() {
        if (data) HeapFree(GetProcessHeap(), 0, data);
    }
};

// The last content read, with the file's stamps at that time. Every file
// call costs tens of microseconds under Wine, and the settings are read
// several times by each directory lookup.
struct IniCache {
    WCHAR path[MAX_PATH] = {};
    FILETIME written = {};
    ULONGLONG size = 0;
    char *data = nullptr;
    DWORD dataSize = 0;
    bool valid = false;
    // The write time was older than the clock's coarsest step when the file
    // was read, so any later change gives it a new write time; a file written
    // just before is read again on every call instead.
    bool settled = false;
    LONGLONG checkedAt = 0; // performance counter at the last look at the stamps
    ULONG generation = 0;   // counts the contents read
    // The data directory the content names, once worked out.
    WCHAR directory[MAX_PATH] = {};
    bool haveDirectory = false;
};
SRWLOCK g_iniCacheLock = SRWLOCK_INIT;
IniCache g_iniCache;

void ForgetIniCache() {
    ExclusiveLock lock(&g_iniCacheLock);
    if (g_iniCache.data) HeapFree(GetProcessHeap(), 0, g_iniCache.data);
    g_iniCache.data = nullptr;
    g_iniCache.valid = false;
}

bool CopyCachedIni(IniContent *content) {
    content->data = (char *)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)g_iniCache.dataSize + 1);
    if (!content->data) return false;
    memcpy(content->data, g_iniCache.data, g_iniCache.dataSize);
    content->data[g_iniCache.dataSize] = 0;
    content->size = g_iniCache.dataSize;
    content->generation = g_iniCache.generation;
    return true;
}

bool ReadIniFromDisk(const WCHAR *path, IniContent *content) {
    HandleCloser file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (file.handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        content->absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.handle, &size) || size.QuadPart > kMaxIniSize) return false;
    content->data = (char *)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)size.QuadPart + 1);
    if (!content->data) return false;
    DWORD read = 0;
    if (!ReadFile(file.handle, content->data, (DWORD)size.QuadPart, &read, NULL)) return false;
    content->size = read;
    content->data[read] = 0;
    return true;
}

// A pinned thread's view of the settings: the path found at the first read
// and whether the cached content was confirmed since the pin was taken.
struct PinnedSettings {
    int depth = 0;
    bool havePath = false;
    bool confirmed = false;
    WCHAR path[MAX_PATH];
};
thread_local PinnedSettings t_pin;

// latest: look at the file even if it was looked at just before (for a rewrite).
bool ReadIniFile(IniContent *content, bool latest = false) {
    WCHAR path[MAX_PATH];
    if (!GetIniFilePath(path, MAX_PATH)) return false;
    ExclusiveLock lock(&g_iniCacheLock);
    IniCache &cache = g_iniCache;
    bool samePath = cache.valid && wcscmp(cache.path, path) == 0;
    if (!latest && samePath && t_pin.depth > 0 && t_pin.confirmed) return CopyCachedIni(content);
    t_pin.confirmed = false;
    LONGLONG now = StampClock();
    if (!latest && samePath && cache.settled && !StampRecheckDue(cache.checkedAt, now)) {
        t_pin.confirmed = t_pin.depth > 0;
        return CopyCachedIni(content);
    }
    // Stamps taken before the read: a change during the read shows at the next look.
    WIN32_FILE_ATTRIBUTE_DATA stamps;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &stamps)) {
        DWORD error = GetLastError();
        content->absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        cache.valid = false;
        return false;
    }
    ULONGLONG size = ((ULONGLONG)stamps.nFileSizeHigh << 32) | stamps.nFileSizeLow;
    if (samePath && cache.settled && CompareFileTime(&cache.written, &stamps.ftLastWriteTime) == 0 && cache.size == size) {
        cache.checkedAt = now;
        t_pin.confirmed = t_pin.depth > 0;
        return CopyCachedIni(content);
    }
    cache.valid = false;
    if (!ReadIniFromDisk(path, content)) return false;
    char *copy = (char *)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)content->size + 1);
    if (!copy) return true;
    memcpy(copy, content->data, content->size);
    if (cache.data) HeapFree(GetProcessHeap(), 0, cache.data);
    cache.data = copy;
    cache.dataSize = content->size;
    lstrcpynW(cache.path, path, MAX_PATH);
    cache.written = stamps.ftLastWriteTime;
    cache.size = size;
    cache.settled = IsSettledFileTime(stamps.ftLastWriteTime);
    cache.checkedAt = now;
    cache.valid = true;
    cache.haveDirectory = false;
    content->generation = ++cache.generation;
    t_pin.confirmed = t_pin.depth > 0;
    return true;
}

// Where the text begins: a UTF-8 byte order mark is allowed before it.
const char *TextStart(const IniContent &content) {
    if (content.size >= 3 && memcmp(content.data, "\xEF\xBB\xBF", 3) == 0) return content.data + 3;
    return content.data ? content.data : "";
}

bool EqualsIgnoringAsciiCase(const char *a, size_t aLength, const char *b) {
    size_t bLength = strlen(b);
    return aLength == bLength && _strnicmp(a, b, aLength) == 0;
}

// One line of the file: text without its line ending, and the ending.
struct IniLine {
    const char *begin, *end, *next;
};

bool NextLine(const char **cursor, const char *limit, IniLine *line) {
    if (*cursor >= limit) return false;
    line->begin = *cursor;
    const char *newline = (const char *)memchr(*cursor, '\n', (size_t)(limit - *cursor));
    line->next = newline ? newline + 1 : limit;
    line->end = newline ? newline : limit;
    if (line->end > line->begin && line->end[-1] == '\r') --line->end;
    *cursor = line->next;
    return true;
}

enum LineKind { BlankOrComment, SectionHeader, KeyValue, Other };

// Classifies a line; for a header, isOurs tells whether it opens [Corvel];
// for a key, key and value are its trimmed parts.
LineKind ClassifyLine(const IniLine &line, bool *isOurs, const char **key, const char **keyEnd, const char **value,
                      const char **valueEnd) {
    const char *begin = line.begin, *end = line.end;
    TrimBlanks(&begin, &end);
    if (begin == end || *begin == ';' || *begin == '#') return BlankOrComment;
    if (*begin == '[') {
        const char *close = (const char *)memchr(begin, ']', (size_t)(end - begin));
        const char *name = begin + 1, *nameEnd = close ? close : end;
        TrimBlanks(&name, &nameEnd);
        *isOurs = EqualsIgnoringAsciiCase(name, (size_t)(nameEnd - name), kSection);
        return SectionHeader;
    }
    const char *equals = (const char *)memchr(begin, '=', (size_t)(end - begin));
    if (!equals) return Other;
    *key = begin;
    *keyEnd = equals;
    TrimBlanks(key, keyEnd);
    *value = equals + 1;
    *valueEnd = end;
    TrimBlanks(value, valueEnd);
    // A value in matching quotes is read without them, as Windows does.
    if (*valueEnd - *value >= 2 && **value == '"' && (*valueEnd)[-1] == '"') {
        ++*value;
        --*valueEnd;
    }
    return KeyValue;
}

// The first value of name in a [Corvel] section.
bool FindValue(const IniContent &content, const char *name, const char **value, size_t *length) {
    const char *cursor = TextStart(content), *limit = content.data + content.size;
    bool inSection = false;
    IniLine line;
    while (NextLine(&cursor, limit, &line)) {
        bool isOurs = false;
        const char *key, *keyEnd, *valueBegin, *valueEnd;
        switch (ClassifyLine(line, &isOurs, &key, &keyEnd, &valueBegin, &valueEnd)) {
        case SectionHeader:
            inSection = isOurs;
            break;
        case KeyValue:
            if (inSection && EqualsIgnoringAsciiCase(key, (size_t)(keyEnd - key), name)) {
                *value = valueBegin;
                *length = (size_t)(valueEnd - valueBegin);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

bool IsValidName(const char *name) {
    if (!name || !*name || IsBlankByte(name[0]) || name[0] == '[' || name[0] == ';' || name[0] == '#') return false;
    if (IsBlankByte(name[strlen(name) - 1])) return false;
    return strpbrk(name, "=\r\n") == NULL;
}

// A growing output text in a heap block.
struct TextBuilder {
    char *data = nullptr;
    size_t size = 0, capacity = 0;
    bool failed = false;
    ~TextBuilder() {
        if (data) HeapFree(GetProcessHeap(), 0, data);
    }
    void Insert(size_t at, const char *text, size_t length) {
        if (failed || length == 0) return;
        if (size + length > capacity) {
            size_t grown = (size + length) * 2 + 256;
            char *block = data ? (char *)HeapReAlloc(GetProcessHeap(), 0, data, grown)
                               : (char *)HeapAlloc(GetProcessHeap(), 0, grown);
            if (!block) {
                failed = true;
                return;
            }
            data = block;
            capacity = grown;
        }
        memmove(data + at + length, data + at, size - at);
        memcpy(data + at, text, length);
        size += length;
    }
    void Append(const char *text, size_t length) { Insert(size, text, length); }
    void Append(const char *text) { Append(text, strlen(text)); }
};

// Appends "value", quoted when reading it back would otherwise change it.
void AppendValue(TextBuilder *out, const char *value) {
    size_t length = strlen(value);
    bool quote = IsBlankByte(value[0]) || IsBlankByte(value[length - 1]) || (length >= 2 && value[0] == '"' && value[length - 1] == '"');
    if (quote) out->Append("\"");
    out->Append(value, length);
    if (quote) out->Append("\"");
}

bool IsBlankLine(const IniLine &line) {
    const char *begin = line.begin, *end = line.end;
    TrimBlanks(&begin, &end);
    return begin == end;
}

// The file's text with name set to value (removed when value is empty):
// the first [Corvel] entry is changed in place keeping its spelling, later
// duplicates are dropped (they would show once the first is gone), a new
// entry goes behind the last line of the first [Corvel] section.
void RewriteIni(const IniContent &content, const char *name, const char *value, TextBuilder *out) {
    const char *cursor = TextStart(content), *limit = content.data ? content.data + content.size : cursor;
    const char *firstNewline = (const char *)memchr(cursor, '\n', (size_t)(limit - cursor));
    const char *eol = firstNewline && (firstNewline == cursor || firstNewline[-1] != '\r') ? "\n" : "\r\n";
    bool inCorvel = false, inFirstCorvel = false, sectionSeen = false, written = !*value;
    size_t insertAt = (size_t)-1;
    if (content.data) out->Append(content.data, (size_t)(cursor - content.data));  // the byte order mark
    IniLine line;
    while (NextLine(&cursor, limit, &line)) {
        bool isOurs = false;
        const char *key, *keyEnd, *valueBegin, *valueEnd;
        LineKind kind = ClassifyLine(line, &isOurs, &key, &keyEnd, &valueBegin, &valueEnd);
        if (kind == SectionHeader) {
            inCorvel = isOurs;
            inFirstCorvel = isOurs && !sectionSeen;
            sectionSeen = sectionSeen || isOurs;
        }
        if (kind == KeyValue && inCorvel && EqualsIgnoringAsciiCase(key, (size_t)(keyEnd - key), name)) {
            if (written) continue;
            out->Append(line.begin, (size_t)(keyEnd - line.begin));
            out->Append("=");
            AppendValue(out, value);
            out->Append(line.end, (size_t)(line.next - line.end));
            written = true;
        } else {
            out->Append(line.begin, (size_t)(line.next - line.begin));
        }
        if (inFirstCorvel && !IsBlankLine(line)) insertAt = out->size;
    }
    if (written) return;
    TextBuilder entry;
    if (insertAt == (size_t)-1) {
        insertAt = out->size;
        entry.Append("[");
        entry.Append(kSection);
        entry.Append("]");
        entry.Append(eol);
    }
    if (insertAt > 0 && out->data[insertAt - 1] != '\n') entry.Insert(0, eol, strlen(eol));
    entry.Append(name);
    entry.Append("=");
    AppendValue(&entry, value);
    entry.Append(eol);
    if (entry.failed) {
        out->failed = true;
        return;
    }
    out->Insert(insertAt, entry.data, entry.size);
}

// Writes text to a temporary file beside path and moves it over path.
bool ReplaceFileContent(const WCHAR *path, const char *text, size_t size) {
    WCHAR folder[MAX_PATH], temporary[MAX_PATH];
    lstrcpynW(folder, path, MAX_PATH);
    PathRemoveFileSpecW(folder);
    if (!GetTempFileNameW(folder[0] ? folder : L".", L"cvi", 0, temporary)) return false;
    bool ok;
    {
        HandleCloser file(CreateFileW(temporary, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
        DWORD written = 0;
        ok = file.handle != INVALID_HANDLE_VALUE && (size == 0 || WriteFile(file.handle, text, (DWORD)size, &written, NULL)) &&
             written == size && FlushFileBuffers(file.handle);
    }
    ok = ok && MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temporary);
    return ok;
}

}  // namespace

bool IsSettledFileTime(const FILETIME &written) {
    FILETIME clock;
    GetSystemTimeAsFileTime(&clock);
    ULONGLONG now = ((ULONGLONG)clock.dwHighDateTime << 32) | clock.dwLowDateTime;
    return now > (((ULONGLONG)written.dwHighDateTime << 32) | written.dwLowDateTime) + 2 * 10000000ull;
}

LONGLONG StampClock() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

bool StampRecheckDue(LONGLONG checkedAt, LONGLONG now) {
    static LARGE_INTEGER frequency = {};
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    return (now - checkedAt) * 1000 >= frequency.QuadPart;
}

ULONG SettingsGeneration(void) {
    IniContent content;
    return ReadIniFile(&content) ? content.generation : 0;
}

SettingsPin::SettingsPin() { t_pin.depth++; }

SettingsPin::~SettingsPin() {
    if (--t_pin.depth == 0) t_pin.havePath = t_pin.confirmed = false;
}

BOOL GetIniFilePath(WCHAR *out, DWORD capacity) {
    if (!out || capacity == 0) return FALSE;
    out[0] = 0;
    if (t_pin.depth > 0 && t_pin.havePath) {
        if ((DWORD)lstrlenW(t_pin.path) >= capacity) return FALSE;
        wcscpy(out, t_pin.path);
        return TRUE;
    }
    if (!FindIniFilePath(out, capacity)) return FALSE;
    if (t_pin.depth > 0 && (DWORD)lstrlenW(out) < MAX_PATH) {
        wcscpy(t_pin.path, out);
        t_pin.havePath = true;
    }
    return TRUE;
}

BOOL FindIniFilePath(WCHAR *out, DWORD capacity) {
    WCHAR given[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"CORVEL_INI", given, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        DWORD full = GetFullPathNameW(given, capacity, out, NULL);
        return full > 0 && full < capacity;
    }
    if (length >= MAX_PATH) return FALSE;
    DWORD moduleLength = GetModuleFileNameW(CorvelModule(), out, capacity);
    if (moduleLength == 0 || moduleLength >= capacity) return FALSE;
    PathRemoveFileSpecW(out);
    if (lstrlenW(out) + 1 + lstrlenW(L"corvel.ini") >= (int)capacity) return FALSE;
    return PathAppendW(out, L"corvel.ini");
}

BOOL GetDataDirectoryWide(WCHAR *out, DWORD capacity) {
    if (!out || capacity == 0) return FALSE;
    out[0] = 0;
    IniContent content;
    const char *value;
    size_t length;
    WCHAR given[MAX_PATH], combined[MAX_PATH];
    if (!ReadIniFile(&content)) return FALSE;
    {
        ExclusiveLock lock(&g_iniCacheLock);
        if (g_iniCache.valid && g_iniCache.generation == content.generation && g_iniCache.haveDirectory) {
            if ((DWORD)lstrlenW(g_iniCache.directory) >= capacity) return FALSE;
            wcscpy(out, g_iniCache.directory);
            return TRUE;
        }
    }
    if (!FindValue(content, "Directory", &value, &length) || length == 0) return FALSE;
    if (!Utf8ToWide(value, (int)length, given, MAX_PATH)) return FALSE;
    if (PathIsRelativeW(given)) {
        // Relative to the folder of corvel.ini.
        if (!GetIniFilePath(combined, MAX_PATH)) return FALSE;
        PathRemoveFileSpecW(combined);
        if (lstrlenW(combined) + 1 + lstrlenW(given) >= MAX_PATH || !PathAppendW(combined, given)) return FALSE;
    } else {
        lstrcpynW(combined, given, MAX_PATH);
    }
    DWORD full = GetFullPathNameW(combined, capacity, out, NULL);
    if (full == 0 || full >= capacity) {
        out[0] = 0;
        return FALSE;
    }
    // No trailing backslash, except for a drive root ("C:\").
    if (full > 3 && out[full - 1] == L'\\') out[full - 1] = 0;
    ExclusiveLock lock(&g_iniCacheLock);
    if (g_iniCache.valid && g_iniCache.generation == content.generation && full < MAX_PATH) {
        wcscpy(g_iniCache.directory, out);
        g_iniCache.haveDirectory = true;
    }
    return TRUE;
}

CVSTATUS CheckClientSettings(WCHAR *directory, DWORD capacity) {
    WCHAR path[MAX_PATH];
    if (!GetIniFilePath(path, MAX_PATH)) return CVERR_INI_PATH_TOO_LONG;
    IniContent content;
    if (!ReadIniFile(&content)) return content.absent ? CVERR_NO_SETTINGS : CVERR_INI_UNREADABLE;
    const char *cursor = TextStart(content), *limit = content.data + content.size;
    bool anything = false, section = false;
    IniLine line;
    while (NextLine(&cursor, limit, &line)) {
        bool isOurs = false;
        const char *key, *keyEnd, *value, *valueEnd;
        LineKind kind = ClassifyLine(line, &isOurs, &key, &keyEnd, &value, &valueEnd);
        anything = anything || kind != BlankOrComment;
        section = section || (kind == SectionHeader && isOurs);
    }
    if (!anything) return CVERR_INI_EMPTY;
    if (!section) return CVERR_INI_NO_SECTION;
    const char *value;
    size_t length;
    if (!FindValue(content, "Directory", &value, &length) || length == 0) return CVERR_INI_NO_DIRECTORY;
    if (!GetDataDirectoryWide(directory, capacity)) return CVERR_INI_PATH_TOO_LONG;
    DWORD attributes = GetFileAttributesW(directory);
    if (attributes == INVALID_FILE_ATTRIBUTES) return CVERR_INI_DIRECTORY_MISSING;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? CVERR_NOERROR : CVERR_INI_DIRECTORY_NOT_FOLDER;
}

CVAPI WORD ReadIniText(const char *name, char *out, WORD capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = 0;
    IniContent content;
    const char *value;
    size_t length;
    if (!name || !ReadIniFile(&content) || !FindValue(content, name, &value, &length)) return 0;
    return CopyTextBounded(out, capacity, value, length);
}

CVAPI long ReadIniNumber(const char *name) {
    char text[32];
    WORD length = ReadIniText(name, text, sizeof text);
    if (length == 0 || length == sizeof text - 1) return 0;
    char *end;
    errno = 0;
    long number = strtol(text, &end, 10);
    return *end == 0 && errno == 0 ? number : 0;
}

CVAPI CVSTATUS WriteIniText(const char *name, const char *value) {
    if (!value) value = "";
    if (!IsValidName(name) || strpbrk(value, "\r\n")) return CVERR_INVALID_ARGUMENT;
    WCHAR path[MAX_PATH];
    if (!GetIniFilePath(path, MAX_PATH)) return CVERR_INI_WRITE;
    ExclusiveLock lock(&g_iniWriteLock);
    IniContent content;
    // A file that exists but cannot be read is never replaced.
    if (!ReadIniFile(&content, true) && !content.absent) return CVERR_INI_WRITE;
    if (content.absent && !*value) return CVERR_NOERROR;
    TextBuilder text;
    RewriteIni(content, name, value, &text);
    if (text.failed) return CVERR_NO_MEMORY;
    bool written = ReplaceFileContent(path, text.data ? text.data : "", text.size);
    ForgetIniCache();
    return written ? CVERR_NOERROR : CVERR_INI_WRITE;
}

CVAPI WORD GetDataDirectory(char *out, WORD capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = 0;
    WCHAR directory[MAX_PATH];
    if (!IsClientInitialized() || !GetDataDirectoryWide(directory, MAX_PATH)) return 0;
    WORD length = WideToUtf8(directory, -1, out, capacity);
    // A cut path would name another folder: all or nothing.
    if (length < (WORD)WideCharToMultiByte(CP_UTF8, 0, directory, -1, NULL, 0, NULL, NULL) - 1) {
        out[0] = 0;
        return 0;
    }
    return length;
}

CVAPI WORD GetSettingsFilePath(char *out, WORD capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = 0;
    WCHAR path[MAX_PATH];
    if (!GetIniFilePath(path, MAX_PATH)) return 0;
    int needed = WideCharToMultiByte(CP_UTF8, 0, path, -1, NULL, 0, NULL, NULL);
    if (needed <= 0 || needed > capacity) return 0;
    return WideToUtf8(path, -1, out, capacity);
}
