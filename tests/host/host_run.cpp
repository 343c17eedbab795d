// Runs umhost.exe with the fake extension on a script and collects its transcript.
#include "host_run.h"
#include <windows.h>

namespace {

// Runs umhost.exe, expected beside the test executable together with fakeext.dll, and gathers its
// output through a pipe. RunHost writes the script to a temporary file, creates an account folder,
// changes the environment, starts the child, and undoes all of this before it returns. The other
// functions search the collected text or tell whether the account database can be used.
std::string Folder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

} // namespace

// Looks for a netapi32.dll in the test's own folder; tests that change accounts skip themselves
// when it is not there.
bool HaveAccountDatabase() { return GetFileAttributesA((Folder() + "netapi32.dll").c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {

// A folder of its own for the account database of one run: named after the
// process, so test executables running side by side never share one.
std::string FreshFolder() {
    static unsigned counter;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    for (;;) {
        std::string name = std::string(temp) + "umhost-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(++counter) + "-" + std::to_string(GetTickCount());
        // Creation fails if the name is already taken, so a folder that is returned is new and
        // empty. Otherwise the next round tries a higher counter.
        if (CreateDirectoryA(name.c_str(), nullptr)) return name;
    }
}

// The account database a run leaves is its own: removed with its folder
// (which holds files only) so that test runs leave nothing in the temp folder.
void RemoveAccountFolder(const std::string &folder) {
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // The listing includes "." and "..", which are directories and are skipped here.
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((folder + "\\" + entry.cFileName).c_str());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    // Removes only an empty directory, so the files have to be deleted first.
    RemoveDirectoryA(folder.c_str());
}

} // namespace

// Changes this process's environment for the length of the run, because the child inherits it; two
// calls in one process must therefore not overlap.
HostRun RunHost(const std::string &script, const std::string &options, std::vector<std::string> env) {
    char temp[MAX_PATH], file[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    GetTempFileNameA(temp, "ums", 0, file);
    HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, script.data(), (DWORD)script.size(), &written, nullptr);
    // The file was opened without sharing, so the child could not read the script while this
    // handle is open.
    CloseHandle(h);

    const std::string accounts = FreshFolder();
    env.push_back("NTACCOUNTS_DIR=" + accounts);
    std::vector<std::string> saved;
    for (const std::string &e : env) {
        std::string name = e.substr(0, e.find('='));
        char old[1024] = {};
        DWORD n = GetEnvironmentVariableA(name.c_str(), old, sizeof old);
        // An unset variable is saved as "NAME=", and the empty value later makes the restoring
        // loop delete it again.
        saved.push_back(n ? name + "=" + old : name + "=");
        // Splits at the first equals sign, so a value may contain further ones.
        SetEnvironmentVariableA(name.c_str(), e.substr(e.find('=') + 1).c_str());
    }

    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    CreatePipe(&readEnd, &writeEnd, &sa, 0);
    // Only the write end is meant for the child; the read end stays with this process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    // The options come last, and the watchdog test counts on its --timeout 1 winning over the 20
    // given here.
    std::string command = "\"" + Folder() + "umhost.exe\" --timeout 20 --extension \"" + Folder() +
                          "fakeext.dll\" --script \"" + file + "\" " + options;
    // If the child cannot be started, this goes back with empty output and exit code 0xFFFFFFFF.
    HostRun run;
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        // As long as this process holds a write end, the pipe never reports its end and the read
        // loop below would not finish.
        CloseHandle(writeEnd);
        char buffer[4096];
        DWORD n;
        while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n) run.out.append(buffer, n);
        // Waits only after the pipe has been read to its end; waiting first could stall both
        // sides, with the child blocked on a full pipe.
        WaitForSingleObject(pi.hProcess, 30000);
        DWORD code = 0xFFFFFFFF;
        GetExitCodeProcess(pi.hProcess, &code);
        run.exitCode = code;
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    } else {
        CloseHandle(writeEnd);
    }
    CloseHandle(readEnd);
    for (const std::string &e : saved) {
        std::string value = e.substr(e.find('=') + 1);
        SetEnvironmentVariableA(e.substr(0, e.find('=')).c_str(), value.empty() ? nullptr : value.c_str());
    }
    DeleteFileA(file);
    RemoveAccountFolder(accounts);
    return run;
}

bool Has(const HostRun &run, const std::string &text) { return run.out.find(text) != std::string::npos; }

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t Count(const HostRun &run, const std::string &text) {
    size_t n = 0;
    for (size_t at = run.out.find(text); at != std::string::npos; at = run.out.find(text, at + 1)) ++n;
    return n;
}

// Gives npos when the text is missing. That is greater than any position, so a caller comparing
// the order of entries has to check the last one separately.
size_t Where(const HostRun &run, const std::string &text) { return run.out.find(text); }
