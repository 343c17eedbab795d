// Runs corvel.exe (beside the test program) as an administrator would.
#ifndef CORVEL_TOOL_RUN_H
#define CORVEL_TOOL_RUN_H

#include <windows.h>
#include <string>
#include <utility>
#include <vector>

struct ToolRun {
    DWORD exitCode = 0xFFFF;
    std::string out; // standard output and error together
};

// The environment additions hold only for the child.
ToolRun RunTool(const std::string &arguments, const std::vector<std::pair<const char *, const char *>> &env = {});

#endif
