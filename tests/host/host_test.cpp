// umhost driven as a child process with the fake extension: the transcript is
// what the tests read. The fake extension turns every call it gets, and every
// answer of the host, into an event log entry the host prints.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

namespace {

// What one run leaves behind: the exit code and everything the host wrote to standard output and
// standard error, in one string.
struct HostRun {
    // Keeps this value when the host could not be started, so a test that expects 0 or 1 fails
    // instead of passing on an empty run.
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;
};

// Directory of the test executable, with its trailing separator, so callers append a bare file
// name. The search accepts either kind of slash: "C:\b\t.exe" has its last one at index 4, and
// substr(0, 5) gives "C:\b\".
std::string Folder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// The full path makes the lookup ask about the copy beside the test executable, not the system's
// own DLL of that name. Tests that create accounts skip themselves when it is absent.
bool HaveAccountDatabase() { return GetFileAttributesA((Folder() + "netapi32.dll").c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder of its own for the account database of one run.
std::string FreshFolder() {
    char temp[MAX_PATH], name[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // With 0 as the unique number this call also creates an empty file to reserve the name. That
    // file has to go before a directory can take the same name.
    GetTempFileNameA(temp, "umh", 0, name);
    DeleteFileA(name);
    CreateDirectoryA(name, nullptr);
    return name;
}

// Runs umhost with the fake extension on a script; extra environment as
// NAME=VALUE entries.
HostRun RunHost(const std::string &script, const std::string &options = "", std::vector<std::string> env = {}) {
    char temp[MAX_PATH], file[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    GetTempFileNameA(temp, "ums", 0, file);
    HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, script.data(), (DWORD)script.size(), &written, nullptr);
    CloseHandle(h);

    // A new folder per run keeps accounts from leaking between runs, which is why a table of cases
    // can create the same users again in every row.
    env.push_back("NTACCOUNTS_DIR=" + FreshFolder());
    std::vector<std::string> saved;
    // The variables are set in the test process itself, because CreateProcess below gets a null
    // environment and the child then inherits this one. The old values are kept so they can be put
    // back after the run.
    for (const std::string &e : env) {
        std::string name = e.substr(0, e.find('='));
        char old[1024] = {};
        DWORD n = GetEnvironmentVariableA(name.c_str(), old, sizeof old);
        // An unset variable gives n = 0 and is stored as "NAME=" with nothing behind the sign. The
        // restoring loop reads that empty value as a request to remove the variable.
        saved.push_back(n ? name + "=" + old : name + "=");
        SetEnvironmentVariableA(name.c_str(), e.substr(e.find('=') + 1).c_str());
    }

    // TRUE makes the pipe handles inheritable. The child needs that for the write end, and the
    // read end has it taken away again just below.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    CreatePipe(&readEnd, &writeEnd, &sa, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // Output and errors share one pipe, so the tests find both in a single transcript.
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    // The paths are quoted because they may contain spaces. The test's options come last, so a
    // test can add a further --extension behind the standard one.
    std::string command = "\"" + Folder() + "umhost.exe\" --timeout 20 --extension \"" + Folder() +
                          "fakeext.dll\" --script \"" + file + "\" " + options;
    HostRun run;
    // CreateProcess takes a writable command line, hence &command[0]. The TRUE argument turns on
    // handle inheritance, without which the child would not receive the pipe.
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        // The parent's copy of the write end must be closed before reading. ReadFile reports the
        // end of the pipe once no write handle is left, so with this one open the loop below would
        // wait forever after the host had exited.
        CloseHandle(writeEnd);
        char buffer[4096];
        DWORD n;
        while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n) run.out.append(buffer, n);
        // The wait comes after the pipe is drained: a child blocked on a full pipe could not exit.
        // If the wait runs out, the exit code read next is STILL_ACTIVE (259), which matches
        // neither value the tests expect.
        WaitForSingleObject(pi.hProcess, 30000);
        GetExitCodeProcess(pi.hProcess, &run.exitCode);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    } else {
        CloseHandle(writeEnd);
    }
    CloseHandle(readEnd);
    // Undoes the changes to the environment, so that for example FAKEEXT_FAIL=1 from one test does
    // not make the menu fail in the next one.
    for (const std::string &e : saved) {
        std::string value = e.substr(e.find('=') + 1);
        SetEnvironmentVariableA(e.substr(0, e.find('=')).c_str(), value.empty() ? nullptr : value.c_str());
    }
    DeleteFileA(file);
    return run;
}

// Plain, case-sensitive substring search over the whole transcript, so an expected text may be
// just the start or middle of a line.
bool Has(const HostRun &run, const std::string &text) { return run.out.find(text) != std::string::npos; }

// Each search resumes one character after the start of the last match, so overlapping matches
// count too: "aa" occurs twice in "aaa".
size_t Count(const HostRun &run, const std::string &text) {
    size_t n = 0;
    for (size_t at = run.out.find(text); at != std::string::npos; at = run.out.find(text, at + 1)) ++n;
    return n;
}

// Position of the first match, for checking order with <. A missing text gives npos, the largest
// size_t, so it fails any comparison in which it should be the smaller side. Only the last text of
// a chain needs a check of its own.
size_t Where(const HostRun &run, const std::string &text) { return run.out.find(text); }

// Every row runs the same one-line script, so the differences in the load line and in the logged
// answer to 2031 come from the options alone. An answer withheld with --no-answer is logged as
// "none".
TEST(HostLoad, AnnouncesVersionAndOptionsAndCallsTheExtensionInOrder) {
    struct Case {
        const char *name, *options, *version, *optionsAnswer;
    } cases[] = {
        {"defaults", "", "version=1", "2031: read settings=1"},
        {"version 0", "--version 0", "version=0", "2031: read settings=1"},
        {"settings not to be read", "--no-read-settings", "version=1", "2031: read settings=0"},
        {"options not answered", "--no-answer 2031", "version=1", "2031: none"},
    };
    for (const Case &c : cases) {
        HostRun run = RunHost("menu Fake\n", c.options);
        SCOPED_TRACE(std::string(c.name) + "\n" + run.out);
        EXPECT_EQ(0u, run.exitCode);
        EXPECT_TRUE(Has(run, std::string("load: ") + c.version + " delta=0x1000 window=yes"));
        EXPECT_TRUE(Has(run, c.optionsAnswer));
        EXPECT_TRUE(Has(run, "menu \"&Fake\""));
        // The host initialises the menu before it shows it, and unloads at exit.
        size_t load = Where(run, "load: "), init = Where(run, "initialize menu"),
               shown = Where(run, "Always &Grayed"), unload = Where(run, "0x00000001: unload");
        // Without this check a missing unload would pass the order test below, since npos is
        // greater than any position.
        ASSERT_NE(std::string::npos, unload);
        EXPECT_TRUE(load < init && init < shown && shown < unload);
        EXPECT_TRUE(Has(run, " 4 Always &Grayed"));
        // The search is case-sensitive, so the caption's own "Grayed" does not satisfy it. The
        // lower-case word has to follow separately, as the state of the item.
        EXPECT_NE(std::string::npos, run.out.find("grayed", shown));
    }
}

// The variable reaches the extension through the host's environment. One failed load has to show
// in several places: the error text, the script line that finds no menu, the exit code, and the
// absence of an unload entry.
TEST(HostLoad, FailedMenuShowsTheExtendedErrorAndOwesNoUnload) {
    HostRun run = RunHost("menu Fake\n", "", {"FAKEEXT_FAIL=1"});
    SCOPED_TRACE(run.out);
    EXPECT_TRUE(Has(run, "UMELoadMenuW failed with 1208: the fake menu failed"));
    EXPECT_FALSE(Has(run, "0x00000001: unload"));
    EXPECT_TRUE(Has(run, "line 1: error: no menu \"Fake\""));
    EXPECT_EQ(1u, run.exitCode);
}

TEST(HostLoad, MissingExtensionFileIsReported) {
    HostRun run = RunHost("load\n", "--extension Z:\\no\\such\\ext.dll");
    SCOPED_TRACE(run.out);
    EXPECT_TRUE(Has(run, "extension ext: cannot load Z:\\no\\such\\ext.dll"));
    EXPECT_EQ(0u, run.exitCode) << "the host goes on without it";
}

// Each focus is reported through both messages, 2030 for the old record and 2034 for the new one.
// DC1 and \\DC1 in the script must both come out as \\DC1. The long controller name is 26
// characters with its backslashes: 2034 carries it and 2030 does not.
TEST(HostAnswers, FocusRecordsForEachInterfaceVersion) {
    struct Case {
        // For the local focus the expected text is "dc=" followed directly by a newline, which
        // matches only an empty controller name.
        const char *name, *options, *focus, *focus0, *focus1;
    } cases[] = {
        {"version 1, domain", "", "focus ACME DC1", "2030: focus=ACME dc=\\\\DC1", "2034: focus=ACME dc=\\\\DC1"},
        {"version 0, domain", "--version 0", "focus ACME \\\\DC1", "2030: focus=ACME dc=\\\\DC1", "2034: none"},
        {"version 1, local", "", "focus local", "dc=\n", "dc=\n"},
        // A name the old record cannot hold whole is not answered, never cut.
        {"version 1, long controller", "", "focus ACME DC-WITH-A-VERY-LONG-NAME", "2030: none",
         "2034: focus=ACME dc=\\\\DC-WITH-A-VERY-LONG-NAME"},
        {"focus not answered", "--no-answer 2030,2034", "focus ACME DC1", "2030: none", "2034: none"},
    };
    for (const Case &c : cases) {
        // The focus has to be set before the item is chosen, because the extension asks the host
        // for it while that item runs. An item can be named by caption, as here, or by number, as
        // in the selection tests.
        HostRun run = RunHost(std::string(c.focus) + "\nchoose Fake \"Report Host Answers\"\n", c.options);
        SCOPED_TRACE(std::string(c.name) + "\n" + run.out);
        EXPECT_TRUE(Has(run, c.focus0));
        EXPECT_TRUE(Has(run, c.focus1));
    }
}

// 2024 reports the counts, 2026 a user by index, and 2028 a group. The type tells the kinds apart:
// 0x1 for users, 0x24 for the local group Staff, 0x28 for the global group Sales.
TEST(HostAnswers, SelectionCountsAndRecords) {
    if (!HaveAccountDatabase()) GTEST_SKIP() << "needs the account database stand-in beside umhost.exe";
    const std::string accounts =
        "user create anna fullname=\"Anna Berg\" comment=Sales password=Pass-word-1\n"
        "user create bob password=Pass-word-2\n"
        "group create global Sales comment=\"Sales team\"\n"
        "group create local Staff\n";
    struct Case {
        const char *name, *select;
        // Fragments that must all appear, in whatever order. For "select users bob anna" record #0
        // is still anna, so the index does not follow the order of the select command. An index
        // past the selection logs "none".
        std::vector<const char *> expected;
    } cases[] = {
        {"nothing", "select none", {"2024 users: 0", "2024 groups: 0", "2026 #0: none", "2028: none"}},
        {"users only",
         "select users bob anna",
         {"2024 users: 2", "2024 groups: 0", "2026 #0: anna type=0x1 full=Anna Berg comment=Sales",
          "2026 #1: bob type=0x1 full= comment=", "2026 #2: none", "2028: none"}},
        {"groups only",
         "select groups Staff",
         {"2024 users: 0", "2024 groups: 1", "2026 #0: none", "2028: Staff type=0x24"}},
        {"both",
         "select users anna\nselect groups Sales Staff",
         {"2024 users: 1", "2024 groups: 2", "2026 #0: anna", "2026 #1: none",
          "2028: Sales type=0x28 full= comment=Sales team"}},
    };
    for (const Case &c : cases) {
        HostRun run = RunHost(accounts + c.select + "\nchoose Fake 1\n");
        SCOPED_TRACE(std::string(c.name) + "\n" + run.out);
        EXPECT_EQ(0u, run.exitCode);
        for (const char *line : c.expected) EXPECT_TRUE(Has(run, line)) << line;
    }
}

// An unanswered count must read "none", which differs from the "0" that an empty selection gives.
TEST(HostAnswers, SelectionMessagesNotAnswered) {
    HostRun run = RunHost("choose Fake 1\n", "--no-answer 2024,2026,2028");
    SCOPED_TRACE(run.out);
    for (const char *line : {"2024 users: none", "2024 groups: none", "2026 #0: none", "2028: none"})
        EXPECT_TRUE(Has(run, line)) << line;
}

// The answers are given first and wait until the choose line opens their dialog. Controls are
// addressed by label (Name), by number (4100) or by caption with its '&', and "fake question"
// shows that the dialog caption matches regardless of case.
TEST(HostScript, DialogsAnsweredByCaption) {
    HostRun run = RunHost("on \"Fake Form\" type Name \"Anna Berg\"\n"
                      "on \"Fake Form\" type 4100 \"s3cret-word\"\n"
                      "on \"Fake Form\" check &Enabled\n"
                      "on \"Fake Form\" select 4099 beta\n"
                      "on \"Fake Form\" press OK\n"
                      "choose Fake \"Fill Form...\"\n"
                      "on \"fake question\" press yes\n"
                      "choose Fake \"Ask Question\"\n");
    SCOPED_TRACE(run.out);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_TRUE(Has(run, "dialog \"Fake Form\" opened"));
    EXPECT_TRUE(Has(run, "edit 4097 \"\""));
    // The length proves that the password arrived although its text is kept out of the transcript:
    // "s3cret-word" has 11 characters.
    EXPECT_TRUE(Has(run, "form ok: name=Anna Berg changes=1 enabled=1 entry=beta password length=11"));
    EXPECT_TRUE(Has(run, "text \"Proceed with the fake operation?\""));
    EXPECT_TRUE(Has(run, "question: yes"));
    EXPECT_FALSE(Has(run, "s3cret-word")) << "a password typed into a password field is never shown";
    EXPECT_TRUE(Has(run, "typed \"Anna Berg\" into Name"));
}

TEST(HostScript, UnansweredDialogIsCancelledAndReported) {
    HostRun run = RunHost("choose Fake 2\nchoose Fake 3\n");
    SCOPED_TRACE(run.out);
    EXPECT_TRUE(Has(run, "error: no answer for dialog \"Fake Question\""));
    EXPECT_TRUE(Has(run, "cancelled: pressed \"No\""));
    EXPECT_TRUE(Has(run, "question: no"));
    EXPECT_TRUE(Has(run, "cancelled: pressed \"Cancel\""));
    EXPECT_TRUE(Has(run, "form cancel:"));
    EXPECT_TRUE(Has(run, "line 1: error: a dialog was not answered"));
    EXPECT_TRUE(Has(run, "line 2: error: a dialog was not answered"));
    EXPECT_EQ(1u, run.exitCode);
}

TEST(HostScript, ErrorsNameTheirLine) {
    struct Case {
        const char *name, *script, *error;
    } cases[] = {
        {"unknown command", "menu Fake\nfrobnicate now\n", "line 2: error: unknown command \"frobnicate\""},
        {"unknown control", "\non \"Fake Form\" type 4242 x\non \"Fake Form\" press OK\nchoose Fake 3\n",
         "error: line 2: no control \"4242\""},
        {"unknown action", "on \"Fake Form\" wiggle 4097\n", "line 1: error: on: unknown action \"wiggle\""},
        {"dialog never opens", "menu Fake\non \"Not There\" press OK\nchoose Fake 1\n",
         "line 2: error: dialog \"Not There\" never opened"},
        {"answer without a button", "on \"Fake Form\" type 4097 x\nchoose Fake 1\n",
         "line 2: error: the answer for \"Fake Form\" (line 1) presses no button"},
        {"grayed item", "choose Fake \"Always Grayed\"\n", "line 1: error: \"Always &Grayed\" is grayed"},
        {"no such item", "choose Fake Nothing\n", "line 1: error: no item \"Nothing\" in menu \"Fake\""},
        {"unterminated quote", "\n\nmenu \"Fake\n", "line 3: error: unterminated quote"},
        {"unknown field", "user create carl shoe=9\n", "line 1: error: unknown field \"shoe=9\""},
        {"unknown user", "select users nobody\n", "line 1: error: no user nobody in the list"},
        {"bad option", "option version 7\n", "line 1: error: option: expected"},
    };
    for (const Case &c : cases) {
        HostRun run = RunHost(c.script);
        SCOPED_TRACE(std::string(c.name) + "\n" + run.out);
        EXPECT_TRUE(Has(run, c.error)) << c.error;
        EXPECT_EQ(1u, run.exitCode);
    }
}

// The script passes through four successful changes, and the group takes its member under the new
// name annab, so it depends on the rename before it.
TEST(HostScript, AccountEventsFollowTheNtChange) {
    if (!HaveAccountDatabase()) GTEST_SKIP() << "needs the account database stand-in beside umhost.exe";
    HostRun run = RunHost("user create anna fullname=\"Anna Berg\" password=Pass-word-1\n"
                      "user rename anna annab\n"
                      "group create global Sales members=annab\n"
                      "user delete annab\n"
                      "user delete annab\n");
    SCOPED_TRACE(run.out);
    size_t create = Where(run, "create anna type=0x1 full=Anna Berg"), rename = Where(run, "rename anna type=0x1");
    size_t group = Where(run, "create Sales type=0x28"), remove = Where(run, "delete annab type=0x1");
    ASSERT_NE(std::string::npos, remove);
    EXPECT_TRUE(create < rename && rename < group && group < remove);
    // Searching from the create entry onwards ignores a refresh logged earlier, for example while
    // loading.
    EXPECT_NE(std::string::npos, run.out.find("refresh", create));
    // The second deletion fails in the host: the extension hears nothing of it.
    EXPECT_EQ(std::string::npos, run.out.find("0x00000001: delete annab", remove + 1));
    EXPECT_TRUE(Has(run, "line 5: error: deleting annab failed with 2221"));
}

// The answers are used up in script order. The first attempt has passwords ending in 9 and 8, and
// the message box about it takes the "User Manager" answer. The second "New User" answer retypes
// the confirmation alone, so it succeeds only if the other fields kept their input. The later
// steps build on carl: member of Helpers, then renamed to carl2.
TEST(HostScript, HostDialogsChangeAccountsAndKeepInputOnFailure) {
    if (!HaveAccountDatabase()) GTEST_SKIP() << "needs the account database stand-in beside umhost.exe";
    HostRun run = RunHost("on \"New User\" type Username carl\n"
                          "on \"New User\" type \"Full Name\" \"Carl Ek\"\n"
                          "on \"New User\" type Password Pass-word-9\n"
                          "on \"New User\" type \"Confirm Password\" Pass-word-8\n"
                          "on \"New User\" press OK\n"
                          "on \"User Manager\" press OK\n"
                          "on \"New User\" type \"Confirm Password\" Pass-word-9\n"
                          "on \"New User\" press OK\n"
                          "choose Accounts \"New User...\"\n"
                          "on \"New Local Group\" type \"Group Name\" Helpers\n"
                          "on \"New Local Group\" select Members carl\n"
                          "on \"New Local Group\" press OK\n"
                          "choose Accounts \"New Local Group...\"\n"
                          "select users carl\n"
                          "on Rename type \"Change To\" carl2\n"
                          "on Rename press OK\n"
                          "choose Accounts Rename\n"
                          "select groups Helpers\n"
                          "on \"User Manager\" press No\n"
                          "choose Accounts Delete\n"
                          "show accounts\n");
    SCOPED_TRACE(run.out);
    EXPECT_EQ(0u, run.exitCode);
    // The mismatch is refused inside the dialog, which keeps what was typed.
    EXPECT_TRUE(Has(run, "text \"The passwords do not match.\""));
    EXPECT_TRUE(Has(run, "dialog \"New User\" still open"));
    EXPECT_EQ(1u, Count(run, "0x00000001: create carl")) << "one user, created once";
    EXPECT_TRUE(Has(run, "create Helpers type=0x24"));
    // The event carries the record under its old name, with the new name at the end.
    EXPECT_TRUE(Has(run, "rename carl type=0x1 full=Carl Ek comment= to carl2"));
    EXPECT_FALSE(Has(run, "0x00000001: delete")) << "deletion declined";
    EXPECT_TRUE(Has(run, "carl2                Carl Ek"));
    EXPECT_TRUE(Has(run, "* Helpers"));
}

} // namespace
