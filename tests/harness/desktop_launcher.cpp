/* Runs one test program on a desktop of its own and returns its exit code.
 *
 * Tests run in parallel, and keyboard focus and the foreground window belong
 * to a desktop: on a shared one a dialog of one test loses its focus whenever
 * another test activates a window. Wine starts a desktop's window process the
 * first time the desktop is used, and that process inherits the standard
 * error of whoever used it first; started from inside a test, it could hold
 * one of the test's pipes open. So the launcher brings the desktop up itself
 * and keeps it up while the test runs; its window process ends a moment after
 * the launcher.
 *
 * Usage: desktop_launcher.exe program.exe [arguments...] */
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

/* Quotes one argument the way CommandLineToArgvW reads it back. */
void AppendQuoted(std::wstring *line, const wchar_t *argument) {
    if (!line->empty()) line->push_back(L' ');
    if (*argument && !wcspbrk(argument, L" \t\"")) {
        line->append(argument);
        return;
    }
    line->push_back(L'"');
    size_t backslashes = 0;
    for (const wchar_t *p = argument; *p; ++p) {
        if (*p == L'\\') {
            ++backslashes;
            continue;
        }
        if (*p == L'"') line->append(backslashes * 2 + 1, L'\\');
        else line->append(backslashes, L'\\');
        backslashes = 0;
        line->push_back(*p);
    }
    line->append(backslashes * 2, L'\\');
    line->push_back(L'"');
}

/* Puts this thread on the desktop and makes the desktop's window exist
 * before the test starts. The thread stays there until the test has ended: a
 * desktop nobody is on is closed after a moment, window process and all, and
 * the next window of the test would then start a new window process, which
 * would inherit whatever pipes the test has open just then (a child's output
 * pipe, say) and keep them open as long as the desktop lives. */
void BringUpDesktop(HDESK desktop) {
    if (SetThreadDesktop(desktop)) GetDesktopWindow();
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 2) {
        fwprintf(stderr, L"usage: desktop_launcher program.exe [arguments...]\n");
        return 2;
    }
    std::wstring commandLine;
    for (int i = 1; i < argc; ++i) AppendQuoted(&commandLine, argv[i]);

    wchar_t desktopName[64];
    swprintf(desktopName, sizeof desktopName / sizeof desktopName[0], L"dravu-test-%lu",
             (unsigned long)GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(desktopName, NULL, NULL, 0, GENERIC_ALL, NULL);
    if (desktop) BringUpDesktop(desktop);
    else fwprintf(stderr, L"desktop_launcher: no desktop of its own (error %lu); running on the shared one\n",
                  GetLastError());

    /* The test ends with the launcher, even when the launcher is killed. */
    HANDLE job = CreateJobObjectW(NULL, NULL);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktop ? desktopName : NULL;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    std::wstring mutableLine = commandLine;
    if (!CreateProcessW(NULL, &mutableLine[0], NULL, NULL, TRUE, CREATE_SUSPENDED, NULL, NULL, &startup,
                        &process)) {
        fwprintf(stderr, L"desktop_launcher: cannot start %ls (error %lu)\n", argv[1], GetLastError());
        if (job) CloseHandle(job);
        if (desktop) CloseDesktop(desktop);
        return 2;
    }
    if (job) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    if (job) CloseHandle(job);
    if (desktop) CloseDesktop(desktop);
    return (int)exitCode;
}
