// Output of the ntaccounts tool: UTF-8 lines on the standard streams, and
// the texts of the statuses the account database returns.
#pragma once

#include <windows.h>
#include <lm.h>

#include <string>

void PrintLine(const std::wstring &text);
void PrintError(const std::wstring &text);

// "the user does not exist (2221)" and the like.
std::wstring StatusText(NET_API_STATUS status);

// Reads one line from standard input (without its line end) as UTF-8.
bool ReadInputLine(std::wstring *line);
