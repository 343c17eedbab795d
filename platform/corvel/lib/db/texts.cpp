// Bounded text helpers shared by the store families.
#include "db/store.h"
#include "core/internal.h"
#include <string.h>

// Copies text into caller buffers of fixed size, turns arguments into strings, folds and shortens
// names for comparison, and reads settings. CommonName builds on Abbreviated. DataDirectory alone
// keeps shared state, a cached path guarded by a lock. CopyBounded cuts long text where CopyWhole
// refuses it: the bytes C3 A9 with capacity 2 give n = 1, step back to 0 and leave an empty
// string.
WORD CopyBounded(char *out, WORD capacity, const char *text, size_t length) {
    if (!out || capacity == 0) return 0;
    size_t n = length < (size_t)(capacity - 1) ? length : (size_t)(capacity - 1);
    // Do not end inside a multi-byte character: step back over continuation bytes.
    if (n < length) {
        while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    }
    memcpy(out, text, n);
    out[n] = 0;
    return (WORD)n;
}

CVSTATUS CopyWhole(char *out, WORD capacity, const std::string &text) {
    if (!out || capacity == 0) return CVERR_BUFFER_TOO_SMALL;
    // Equal sizes fail too, since the terminator needs a byte: capacity 256 takes at most 255
    // bytes.
    if (text.size() >= capacity) {
        out[0] = 0;
        return CVERR_BUFFER_TOO_SMALL;
    }
    memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
    return 0;
}

std::string TextArg(const char *text, WORD length) {
    if (!text) return std::string();
    if (length == CV_TEXT_TERMINATED) return std::string(text);
    // A zero byte before length ends the text early; length is only an upper limit.
    return std::string(text, strnlen(text, length));
}

std::string FoldCase(const std::string &text) {
    if (text.empty()) return text;
    // ASCII letters fold to themselves in lower case: no conversion needed.
    bool ascii = true;
    for (char c : text) ascii = ascii && (unsigned char)c < 0x80;
    if (ascii) {
        std::string folded = text;
        for (char &c : folded)
            if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        return folded;
    }
    int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    if (wide <= 0) return text;
    std::wstring w((size_t)wide, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &w[0], wide);
    CharLowerBuffW(&w[0], (DWORD)w.size());
    FoldSecondSmallForms(&w[0], (int)w.size());
    // Measured afresh, since a lower-case form can take a different number of UTF-8 bytes than its
    // capital.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string folded((size_t)bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &folded[0], bytes, nullptr, nullptr);
    return folded;
}

std::string Abbreviated(const std::string &name) {
    char out[1024];
    if (AbbreviateName(0, "", name.c_str(), out, sizeof out, nullptr) != 0) return name;
    return out;
}

std::string CommonName(const std::string &name) {
    std::string a = Abbreviated(name);
    size_t slash = a.find('/');
    // "Ann/Sales/Acme" gives "Ann"; a name without a slash comes back whole.
    return slash == std::string::npos ? a : a.substr(0, slash);
}

std::string IniText(const char *name) {
    char out[1024];
    WORD n = ReadIniText(name, out, sizeof out);
    return std::string(out, strnlen(out, n < sizeof out ? n : sizeof out - 1));
}

std::string DataDirectory() {
    // Worked out once for each content of corvel.ini.
    static SRWLOCK lock = SRWLOCK_INIT;
    static ULONG knownGeneration = 0;
    static std::string known;
    // Read before the directory is worked out: if the settings change meanwhile, the result is
    // filed under the old number and the next call works it out again. Zero bypasses the cache.
    ULONG generation = SettingsGeneration();
    if (generation && IsClientInitialized()) {
        AcquireSRWLockShared(&lock);
        bool same = generation == knownGeneration;
        std::string dir = same ? known : std::string();
        ReleaseSRWLockShared(&lock);
        if (same) return dir;
    }
    char out[MAX_PATH];
    WORD n = GetDataDirectory(out, sizeof out);
    if (n >= sizeof out) return std::string();
    std::string dir(out, strnlen(out, sizeof out));
    if (generation && !dir.empty()) {
        AcquireSRWLockExclusive(&lock);
        knownGeneration = generation;
        known = dir;
        ReleaseSRWLockExclusive(&lock);
    }
    return dir;
}
