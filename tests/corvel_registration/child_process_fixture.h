// Tests that start registering processes (corvel_register_child): users in
// several scripts, the child's runs, and the data directory's check.
#ifndef CHILD_PROCESS_FIXTURE_H
#define CHILD_PROCESS_FIXTURE_H

#include "registration_fixture.h"
#include "tool_run.h"
#include "wide_text.h"
#include <map>
#include <stdio.h>

// The exit code of a process the library stopped at CORVEL_TEST_STOP_AT.
const DWORD kStoppedAtStep = 86;

struct User {
    const char *last, *first, *shortName;
};

// Names in several scripts; the short names make the file names.
extern const User kUsers[24];

class ChildProcessTest : public RegistrationTest {
  protected:
    std::string UsersFile(const std::vector<User> &users, const char *name) {
        std::string path = folder + name, text;
        for (const User &u : users) text += std::string(u.last) + "\t" + u.first + "\t" + u.shortName + "\n";
        HANDLE f = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD put = 0;
        WriteFile(f, text.data(), (DWORD)text.size(), &put, nullptr);
        CloseHandle(f);
        return path;
    }
    StartedProgram StartChild(const std::string &users, const char *mode, const char *stopAt) {
        std::vector<std::pair<const char *, const char *>> env;
        if (stopAt) env.push_back({"CORVEL_TEST_STOP_AT", stopAt});
        return StartProgram("corvel_register_child.exe \"" + users + "\" " + mode, env);
    }
    ToolRun RunChild(const std::string &users, const char *mode, const char *stopAt = nullptr) {
        StartedProgram child = StartChild(users, mode, stopAt);
        return FinishProgram(child);
    }
    ToolRun Check() { return RunTool("check \"" + data.substr(0, data.size() - 1) + "\""); }
    // What opening the directory again does: any open of it by the library.
    void Reopen() {
        DbCloser names;
        ASSERT_EQ(0, OpenDatabase("names.vdb", &names.h));
    }
    // "name status" of each line a child printed (column 1 or, with second, column 2).
    static std::map<std::string, unsigned> Statuses(const std::string &out, bool second = false) {
        std::map<std::string, unsigned> statuses;
        for (size_t at = 0; at < out.size();) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            char name[64];
            unsigned status[2] = {0, 0};
            int n = sscanf(out.substr(at, end - at).c_str(), "%63s %u %u", name, &status[0], &status[1]);
            if (n >= (second ? 3 : 2)) statuses[name] = status[second ? 1 : 0];
            at = end + 1;
        }
        return statuses;
    }
};

#endif
