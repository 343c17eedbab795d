// The transcript: every line the host prints goes through here, as UTF-8,
// flushed at once so that a child process's output keeps its order.
#include "host.h"
#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

std::string ToUtf8(const std::wstring &text) {
    if (text.empty()) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string &text) {
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring out(size > 0 ? size : 0, L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], size);
    return out;
}

// "&Registration Setup..." -> "Registration Setup..." ("&&" stays one "&").
std::wstring StripMnemonic(const std::wstring &text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        else if (text[i] == L'&') continue;
        out += text[i];
    }
    return out;
}

bool IsDigits(const std::wstring &text) {
    if (text.empty() || text.size() > 9) return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    return true;
}

bool SameText(const std::wstring &a, const std::wstring &b) {
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), (int)a.size(), b.c_str(), (int)b.size()) ==
           CSTR_EQUAL;
}

void Print(const wchar_t *format, ...) {
    wchar_t buffer[4096];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, sizeof buffer / sizeof buffer[0] - 1, format, args);
    va_end(args);
    buffer[sizeof buffer / sizeof buffer[0] - 1] = 0;
    if (n < 0) n = (int)wcslen(buffer);
    std::string line = ToUtf8(std::wstring(buffer, n));
    // Texts from dialogs and the event log may hold line breaks: one
    // transcript line each, without trailing blanks.
    for (char &c : line)
        if (c == '\r' || c == '\n') c = ' ';
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += '\n';
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
}
