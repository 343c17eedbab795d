/*
 * Converts between UTF-8 and UTF-16 in two calls, the first measuring and the second filling; a
 * failed measurement gives an empty string.
 */
#include "utf8_text.h"

namespace harness {

std::wstring WideFromUtf8(const std::string &text)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    // The measured size counts the terminator: "abc" gives 4, so the string gets length 3.
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], size);
    return wide;
}

std::string Utf8FromWide(const WCHAR *text)
{
    if (!text || !*text)
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    return out;
}

} // namespace harness
