/*
 * Starts child programs with redirected output and collects what they print together with their
 * exit code. StartProgram makes the pipe and the process, FinishProgram drains the output, waits
 * and closes the handles, and RunTool does both in a row. A server has to run while a test works,
 * so StartCorvelServer hands its pipe to a reader thread and then watches the data directory until
 * the address file is complete. A started program goes to FinishProgram in the end, which resets
 * the StartedProgram it was given.
 */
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
    // Only the write end is meant for the child, yet the pipe was created with both ends
    // inheritable.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // The child inherits a copy of this process's environment, so the additions are set here and
    // removed again once CreateProcessW has returned.
    for (auto &e : env) SetEnvironmentVariableW(Wide(e.first).c_str(), Wide(e.second).c_str());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, so it gets a buffer of its own.
    std::wstring command = Wide(commandLine);
    BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    for (auto &e : env) SetEnvironmentVariableW(Wide(e.first).c_str(), nullptr);
    // While this copy of the write end stayed open, ReadAll would never see the end of the pipe.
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

namespace {

// Reads until the last write end is closed. A null output adds nothing, which FinishProgram relies
// on once KeepReading has taken the handle.
void ReadAll(HANDLE output, std::string &out) {
    char buffer[4096];
    DWORD got;
    while (output && ReadFile(output, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
}

// Owns the StartedProgram copy and the pipe handle and releases both. The string stays for
// FinishProgram.
DWORD WINAPI ReadAsItComes(void *argument) {
    StartedProgram *program = (StartedProgram *)argument;
    ReadAll(program->output, *program->read);
    CloseHandle(program->output);
    delete program;
    return 0;
}

// Reads program's output on a thread of its own from now on.
void KeepReading(StartedProgram &program) {
    // The thread works on a heap copy because the caller's object may change or go away; both
    // point to the same string.
    StartedProgram *copy = new StartedProgram(program);
    program.read = copy->read = new std::string;
    program.reader = CreateThread(nullptr, 0, ReadAsItComes, copy, 0, nullptr);
    if (!program.reader) {
        delete program.read;
        delete copy;
        program.read = nullptr;
        return;
    }
    program.output = nullptr; // the reader's now
}

} // namespace

ToolRun FinishProgram(StartedProgram &program) {
    ToolRun run;
    ReadAll(program.output, run.out);
    if (program.output) CloseHandle(program.output);
    if (program.reader) {
        // The pipe ends with the program (and what it started).
        if (WaitForSingleObject(program.reader, 60000) == WAIT_OBJECT_0) {
            // The string is touched only after the thread has ended, so it needs no lock.
            run.out = *program.read;
            delete program.read;
        }
        CloseHandle(program.reader);
    }
    // Without a process the exit code keeps its initial 0xFFFF.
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

bool StartCorvelServer(const std::string &dataDir, const char *password, StartedProgram &program,
                       std::string &listening, std::string &key) {
    std::wstring dir = Wide(dataDir), addressFile = dir + L"server.address";
    // A file left by an earlier server would be taken for this one's address.
    DeleteFileW(addressFile.c_str());
    // The watch begins before the server starts, so a file written before the first wait still
    // signals it.
    HANDLE change = FindFirstChangeNotificationW(dir.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE);
    // The trailing backslash is cut off because it would escape the closing quote.
    program = StartProgram("corvel.exe serve \"" + dataDir.substr(0, dataDir.size() - 1) + "\" --listen 127.0.0.1:0",
                           {{"CORVEL_SERVER_PASSWORD", password}});
    // It logs every connection to its output for as long as it runs.
    if (program.process) KeepReading(program);
    bool up = false;
    // The server writes its address once it listens; it starts in well
    // under a second, so twenty is a hung server.
    DWORD start = GetTickCount();
    while (change != INVALID_HANDLE_VALUE && program.process && GetTickCount() - start < 20000) {
        std::string text;
        HANDLE file = CreateFileW(addressFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char buffer[512];
            DWORD got = 0;
            if (ReadFile(file, buffer, sizeof buffer, &got, nullptr)) text.assign(buffer, got);
            CloseHandle(file);
        }
        size_t blank = text.find(' '), end = text.find('\r');
        if (blank != std::string::npos && end != std::string::npos) {
            listening = text.substr(0, blank);
            key = text.substr(blank + 1, end - blank - 1);
            up = true;
            break;
        }
        HANDLE waits[2] = {change, program.process};
        // The timeout of a second makes the loop read the file again even without a change signal.
        DWORD w = WaitForMultipleObjects(2, waits, FALSE, 1000);
        if (w == WAIT_OBJECT_0 + 1) break; // it ended
        if (w == WAIT_OBJECT_0) FindNextChangeNotification(change);
    }
    if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
    return up;
}
