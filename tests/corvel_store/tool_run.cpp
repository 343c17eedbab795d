#include "tool_run.h"
#include "wide_text.h"

// Runs corvel.exe (beside the test) with arguments and environment additions
// (UTF-8, handed over through the wide calls as a user's shell would).
ToolRun RunTool(const std::string &arguments, const std::vector<std::pair<const char *, const char *>> &env) {
    ToolRun run;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    for (auto &e : env) SetEnvironmentVariableW(Wide(e.first).c_str(), Wide(e.second).c_str());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::wstring command = Wide("corvel.exe " + arguments);
    BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    for (auto &e : env) SetEnvironmentVariableW(Wide(e.first).c_str(), nullptr);
    CloseHandle(writeEnd);
    char buffer[4096];
    DWORD got;
    while (started && ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) run.out.append(buffer, got);
    CloseHandle(readEnd);
    if (started) {
        WaitForSingleObject(pi.hProcess, 60000);
        GetExitCodeProcess(pi.hProcess, &run.exitCode);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    return run;
}
