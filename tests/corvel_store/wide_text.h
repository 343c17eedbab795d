// UTF-8 to UTF-16 for the wide calls the client library tests make.
#ifndef CORVEL_WIDE_TEXT_H
#define CORVEL_WIDE_TEXT_H

#include <string>

// Empty for text that is not UTF-8.
std::wstring Wide(const std::string &utf8);

#endif
