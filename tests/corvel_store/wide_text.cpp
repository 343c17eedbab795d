/*
 * Converts UTF-8 to UTF-16 in two calls, the first measuring the length, the second filling the
 * string.
 */
#include "wide_text.h"
#include <windows.h>

std::wstring Wide(const std::string &utf8) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring w((size_t)(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), (int)utf8.size(), &w[0], n);
    return w;
}
