// The tool's texts from Windows (command line, environment) as UTF-8, the
// library's character set: the ANSI forms cannot hold every name.
#ifndef CORVEL_TOOL_TEXT_H
#define CORVEL_TOOL_TEXT_H

#include <windows.h>
#include <string>
#include <vector>

// The command line's arguments; false when it cannot be read or converted.
bool CommandLineArguments(std::vector<std::string> &arguments);
// An environment variable (empty when set so); false when it is not set, too
// long or not convertible.
bool EnvironmentText(const char *variable, std::string &value);

#endif
