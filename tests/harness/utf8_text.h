/* Tests speak UTF-8, as the extension does inside; Windows is spoken to in
 * UTF-16. The two conversions every part of the harness uses. */
#ifndef HARNESS_UTF8_TEXT_H
#define HARNESS_UTF8_TEXT_H

#include <windows.h>

#include <string>

namespace harness {

std::wstring WideFromUtf8(const std::string &text);
/* A null text reads as empty. */
std::string Utf8FromWide(const WCHAR *text);
inline std::string Utf8FromWide(const std::wstring &text) { return Utf8FromWide(text.c_str()); }

} // namespace harness

#endif
