/*
 * Gives the benchmarks their clock, statistics, scratch folders and child processes. A benchmark
 * takes differences of Seconds, reduces the samples with Percentile and sets them beside a
 * reference with Ratio. Servers are run through the corvel.exe tool: starting one waits for the
 * address file it writes, and stopping one runs the tool again on the same data directory.
 * Functions that start a process return a handle the caller must close, or pass to
 * StopCorvelServer, which closes it.
 */
#include "bench_support.h"
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>

double Seconds() {
    static LARGE_INTEGER frequency = {};
    // The frequency is fixed while the system runs, so it is asked for once; zero means not yet
    // asked.
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

WorkFolder::WorkFolder(const char *prefix) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    for (unsigned attempt = 0;; attempt++) {
        char name[MAX_PATH];
        // The temp path already ends in a backslash. Process number, counter and attempt together
        // keep runs side by side apart.
        snprintf(name, sizeof name, "%s%s_%lu_%llx_%u", temp, prefix, GetCurrentProcessId(),
                 (unsigned long long)now.QuadPart, attempt);
        if (CreateDirectoryA(name, nullptr)) {
            path = name;
            return;
        }
        // Only a name already taken is worth another try; any other error ends the program.
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100) {
            fprintf(stderr, "bench: no work folder under %s\n", temp);
            exit(1);
        }
    }
}

WorkFolder::~WorkFolder() {
    // An empty path would make RemoveTree search "\*", the root of the current drive.
    if (!path.empty()) RemoveTree(path);
}

// Works depth first, because Windows removes only empty directories. Failures are not reported, so
// something may remain.
void RemoveTree(const std::string &path) {
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = f.cFileName;
            // Following these two entries would lead back into this folder or up to its parent.
            if (name == "." || name == "..") continue;
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path + "\\" + name);
            else DeleteFileA((path + "\\" + name).c_str());
        } while (FindNextFileA(h, &f));
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

// Sorts the caller's samples in place and takes the nearest rank: four samples at 0.5 give 1.5 +
// 0.5 = 2, the third smallest. No samples give 0.
double Percentile(std::vector<double> &samples, double fraction) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    size_t at = (size_t)(fraction * (double)(samples.size() - 1) + 0.5);
    return samples[at < samples.size() ? at : samples.size() - 1];
}

double PeerFigure(const char *name) {
    char text[64];
    DWORD n = GetEnvironmentVariableA(name, text, sizeof text);
    // Zero means unset or empty, and a count of 64 or more means the value did not fit. The -1
    // makes Ratio answer "n/a".
    if (n == 0 || n >= sizeof text) return -1;
    return atof(text);
}

std::string Ratio(double value, double reference) {
    if (reference <= 0 || value < 0) return "n/a";
    char text[32];
    snprintf(text, sizeof text, "%.2fx", value / reference);
    return text;
}

HANDLE StartThisProgram(const std::wstring &arguments, HANDLE *output) {
    *output = nullptr;
    WCHAR module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(module) + L"\" " + arguments;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return nullptr;
    // The child must inherit only the write end; the read end stays with this process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    BOOL made = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // While this copy stayed open, reading the pipe would never reach its end, even after the
    // child exits.
    CloseHandle(writeEnd);
    if (!made) {
        CloseHandle(readEnd);
        return nullptr;
    }
    CloseHandle(pi.hThread);
    *output = readEnd;
    return pi.hProcess;
}

std::wstring Wide(const std::string &text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
    // The length counted the terminating zero, which is dropped here.
    wide.resize((size_t)n - 1);
    return wide;
}

std::string ReadFileText(const std::string &path) {
    std::string text;
    FILE *f = _wfopen(Wide(path).c_str(), L"rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

HANDLE StartCorvelTool(const std::string &arguments, bool quiet) {
    WCHAR module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder = module;
    // The tool is expected in the same folder as this program; the + 1 keeps the backslash.
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
    std::wstring command = L"\"" + folder + L"corvel.exe\" " + Wide(arguments);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, quiet ? CREATE_NO_WINDOW : 0, nullptr, nullptr,
                        &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

HANDLE StartCorvelServer(const std::string &dataDir, const std::string &password, bool quiet, std::string &address,
                         std::string &key) {
    std::string addressFile = dataDir + "\\server.address";
    // Removes the address of an earlier run, which the loop below would otherwise take for the new
    // server's.
    DeleteFileW(Wide(addressFile).c_str());
    SetEnvironmentVariableA("CORVEL_SERVER_PASSWORD", password.c_str());
    HANDLE server = StartCorvelTool("serve \"" + dataDir + "\" --listen 127.0.0.1:0", quiet);
    // The child got its copy of the environment when it was created, so the password need not stay
    // in this process.
    SetEnvironmentVariableA("CORVEL_SERVER_PASSWORD", nullptr);
    // The file holds "ADDRESS KEY" and a line end once the server listens.
    for (int i = 0; server && i < 800; i++) {
        std::string text = ReadFileText(addressFile);
        size_t blank = text.find(' '), end = text.find_first_of("\r\n");
        // Requiring the line end keeps a half-written file from yielding a shortened key.
        if (blank != std::string::npos && end != std::string::npos && blank < end) {
            address = text.substr(0, blank);
            key = text.substr(blank + 1, end - blank - 1);
            return server;
        }
        // Serves as the pause between reads, 800 times 25 ms or about 20 seconds in all, and ends
        // the loop early if the server exits.
        if (WaitForSingleObject(server, 25) == WAIT_OBJECT_0) break;
    }
    if (server) {
        TerminateProcess(server, 1);
        CloseHandle(server);
    }
    return nullptr;
}

// Asks the server to stop, and terminates it if it is still running after the waits. The handle is
// closed here and must not be used again.
void StopCorvelServer(HANDLE server, const std::string &dataDir) {
    if (!server) return;
    if (HANDLE stop = StartCorvelTool("stop \"" + dataDir + "\"", true)) {
        WaitForSingleObject(stop, 30000);
        CloseHandle(stop);
    }
    if (WaitForSingleObject(server, 30000) != WAIT_OBJECT_0) TerminateProcess(server, 1);
    CloseHandle(server);
}
