// Runs corvel.exe (beside the test program) as an administrator would, and
// other programs beside the test the same way.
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

// A started program whose output is read when it is finished, or, for a
// long-running one that writes much (a server), by a thread of its own as
// it comes, so that the program never waits for the pipe to be read.
struct StartedProgram {
    HANDLE process = nullptr;
    HANDLE output = nullptr;
    HANDLE reader = nullptr; // the thread that reads output into *read
    std::string *read = nullptr;
};

// The environment additions hold only for the child.
ToolRun RunTool(const std::string &arguments, const std::vector<std::pair<const char *, const char *>> &env = {});
// Starts a command line (UTF-8) without waiting for it.
StartedProgram StartProgram(const std::string &commandLine,
                            const std::vector<std::pair<const char *, const char *>> &env = {});
// Reads the program's output until it ends and gives its exit code.
ToolRun FinishProgram(StartedProgram &program);
// Starts `corvel serve` for dataDir (with trailing backslash) on a free
// loopback port and waits until it listens: listening gets "127.0.0.1:PORT",
// key the fingerprint of its key. False when it ended or hung instead.
bool StartCorvelServer(const std::string &dataDir, const char *password, StartedProgram &program,
                       std::string &listening, std::string &key);

#endif
