#include "tool_run.h"
#include "wide_text.h"

// Starts a command line with environment additions (UTF-8, handed over
// through the wide calls as a user's shell would).
StartedProgram StartProgram(const std::string &commandLine,
                            const std::vector<std::pair<const char *, const char *>> &env) {
    StartedProgram program;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return program;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    for (auto &e : env) SetEnvironmentVariableW(Wide(e.first).c_str(), Wide(e.second).c_str());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::wstring command = Wide(commandLine);
    BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    for (auto &e : env) SetEnvironmentVariableW(Wide(e.first).c_str(), nullptr);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return program;
    }
    CloseHandle(pi.hThread);
    program.process = pi.hProcess;
    program.output = readEnd;
    return program;
}

ToolRun FinishProgram(StartedProgram &program) {
    ToolRun run;
    char buffer[4096];
    DWORD got;
    while (program.output && ReadFile(program.output, buffer, sizeof buffer, &got, nullptr) && got)
        run.out.append(buffer, got);
    if (program.output) CloseHandle(program.output);
    if (program.process) {
        WaitForSingleObject(program.process, 60000);
        GetExitCodeProcess(program.process, &run.exitCode);
        CloseHandle(program.process);
    }
    program = StartedProgram();
    return run;
}

ToolRun RunTool(const std::string &arguments, const std::vector<std::pair<const char *, const char *>> &env) {
    StartedProgram program = StartProgram("corvel.exe " + arguments, env);
    return FinishProgram(program);
}
