// Script mode: dialog answers, errors with their line numbers, account operations.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "host_run.h"

namespace {

// Drives the host with small scripts and checks the transcript and the exit code. The "on" lines
// prepare answers for dialogs by caption and stand before the "choose" that opens the dialog,
// since a modal dialog holds up the script until it is closed. The tests cover answered, held,
// modeless and unanswered dialogs, a step that hangs, script errors with their line numbers, and
// account operations. Those that create accounts skip themselves when the account database is not
// there. Exit code 0 means no errors, 1 reported errors and 3 a stop by the watchdog.
TEST(HostScript, DialogsAnsweredByCaption) {
    // Controls are named by label, with or without the ampersand, or by id, and captions match in
    // any case: "fake question" answers "Fake Question". The host replaces %FAKE_SECRET% with the
    // value set for this run.
    HostRun run = RunHost("on \"Fake Form\" type Name \"Anna Berg\"\n"
                      "on \"Fake Form\" type 4100 %FAKE_SECRET%\n"
                      "on \"Fake Form\" check &Enabled\n"
                      "on \"Fake Form\" select 4099 beta\n"
                      "on \"Fake Form\" press OK\n"
                      "choose Fake \"Fill Form...\"\n"
                      "on \"fake question\" press yes\n"
                      "choose Fake \"Ask Question\"\n",
                      "", {"FAKE_SECRET=s3cret-word"});
    SCOPED_TRACE(run.out);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_TRUE(Has(run, "dialog \"Fake Form\" opened"));
    EXPECT_TRUE(Has(run, "edit 4097 \"\""));
    // The name arrives in one step, hence changes=1. The password shows up only as its length, and
    // "s3cret-word" has 11 characters.
    EXPECT_TRUE(Has(run, "form ok: name=Anna Berg changes=1 enabled=1 entry=beta password length=11"));
    EXPECT_TRUE(Has(run, "text \"Proceed with the fake operation?\""));
    EXPECT_TRUE(Has(run, "question: yes"));
    EXPECT_FALSE(Has(run, "s3cret-word")) << "a password typed into a password field is never shown";
    EXPECT_TRUE(Has(run, "typed \"Anna Berg\" into Name"));
}

// Typing into an editable drop-down box goes into its edit field key by key,
// as a keyboard does: the box leaves its list entry (the text is typed, not
// chosen) and tells the dialog of each update and change.
TEST(HostScript, TypingIntoAComboBoxIsTypingIntoItsEditField) {
    HostRun run = RunHost("on \"Fake Form\" type Server Srv9/Acme\n"
                          "on \"Fake Form\" press OK\n"
                          "choose Fake \"Fill Form...\"\n");
    SCOPED_TRACE(run.out);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_TRUE(Has(run, "typed \"Srv9/Acme\" into Server"));
    // Nine characters typed give nine updates and nine changes. The form starts with Srv1/Acme
    // selected, so -1 shows that the box has let go of that entry.
    EXPECT_TRUE(Has(run, "server box: text=Srv9/Acme updates=9 changes=9 selection at the last change=-1"));
}

// `hold` keeps a dialog still for a picture: its place and caption go into a
// hold file, and the script goes on once the picture taker has removed it.
// Without a taker it only says so.
TEST(HostScript, HoldWaitsForThePictureTaker) {
    const std::string script = "on \"Fake Form\" hold fake-form\n"
                               "on \"Fake Form\" press OK\n"
                               "choose Fake \"Fill Form...\"\n";
    // This run has no UMHOST_HOLD_DIR, so the host finds no picture taker and goes straight on to
    // press OK.
    HostRun alone = RunHost(script);
    EXPECT_EQ(0u, alone.exitCode) << alone.out;
    EXPECT_TRUE(Has(alone, "held for picture fake-form: no picture taker")) << alone.out;

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "holds-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string holdFile = folder + "\\fake-form.hold";
    std::string held;
    // Lets the thread stop even if the hold file never appears; without it the join below could
    // wait forever.
    std::atomic<bool> done(false);
    std::thread taker([&] {
        while (!done) {
            // Opening fails until the host has written the file, so the thread tries again every
            // 20 milliseconds.
            std::ifstream in(holdFile, std::ios::binary);
            if (in) {
                held.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                // Closed before the deletion, because Windows refuses to delete a file that is
                // open without delete sharing.
                in.close();
                // The deletion is the signal the host waits for before it goes on with the dialog.
                DeleteFileA(holdFile.c_str());
                return;
            }
            Sleep(20);
        }
    });
    HostRun taken = RunHost(script, "", {"UMHOST_HOLD_DIR=" + folder});
    done = true;
    // The thread writes held, and this thread reads it only after the join, so the string needs no
    // lock.
    taker.join();
    // Works only on an empty folder, which it is once the taker has removed the hold file.
    RemoveDirectoryA(folder.c_str());
    EXPECT_EQ(0u, taken.exitCode) << taken.out;
    EXPECT_TRUE(Has(taken, "held for picture fake-form: picture taken")) << taken.out;
    int left = -1, top = -1, width = 0, height = 0;
    char caption[64] = {};
    // The file holds four numbers on one line and the caption on the next. sscanf returns 5 only
    // if all of them were read, and the limit of 63 leaves room for the terminator in caption.
    EXPECT_EQ(5, sscanf(held.c_str(), "%d %d %d %d\n%63[^\n]", &left, &top, &width, &height, caption)) << held;
    EXPECT_GT(width, 100);
    EXPECT_GT(height, 50);
    EXPECT_STREQ("Fake Form", caption);
    EXPECT_TRUE(Has(taken, "form ok:")) << "the dialog goes on after the picture";
}

TEST(HostScript, ModelessWindowsNeedNoAnswerAndPressWaitsForItsButton) {
    // The progress window is modeless, so the script moves on without an "on" line for it. Fake
    // Run opens with OK disabled for 300 milliseconds, and the prepared press has to wait until
    // the button is enabled.
    HostRun run = RunHost("choose Fake \"Show Progress\"\n"
                          "on \"Fake Run\" press OK\n"
                          "choose Fake Run\n");
    SCOPED_TRACE(run.out);
    EXPECT_TRUE(Has(run, "dialog \"Fake Progress\" opened"));
    EXPECT_TRUE(Has(run, "(modeless: left open)"));
    // The 1 is the id of the button, IDOK, and "(disabled)" proves that the dialog was listed
    // before its timer ran.
    EXPECT_TRUE(Has(run, "button 1 \"OK\" (disabled)"));
    EXPECT_TRUE(Has(run, "form ok:"));
    EXPECT_EQ(0u, run.exitCode);
}

TEST(HostScript, DialogOfAnotherThreadIsAnsweredToo) {
    // The message box belongs to a thread the form starts, not to the thread that runs the
    // command. The form's OK stays disabled until that box is answered, so this passes only if the
    // host also finds dialogs of other threads.
    HostRun run = RunHost("on \"Fake Thread Box\" press OK\n"
                          "on \"Fake Run\" press OK\n"
                          "choose Fake \"Run with a Thread\"\n");
    SCOPED_TRACE(run.out);
    EXPECT_TRUE(Has(run, "text \"Go on from the run thread?\""));
    EXPECT_TRUE(Has(run, "thread box: ok"));
    EXPECT_TRUE(Where(run, "thread box: ok") < Where(run, "form ok:"));
    EXPECT_EQ(0u, run.exitCode);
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

TEST(HostScript, BadAccountsAndComputersAreClearErrors) {
    if (!HaveAccountDatabase()) GTEST_SKIP() << "needs the account database stand-in beside umhost.exe";
    // The numbers in the expected texts are the error codes the failing calls return. The long
    // name has 21 letters, one more than the 20 a Windows user name may have.
    struct Case {
        const char *name, *script, *error;
    } cases[] = {
        {"duplicate user", "user create anna\nuser create anna\n", "line 2: error: adding user anna failed with 2224"},
        {"name too long", "user create abcdefghijklmnopqrstu\n", "line 1: error: adding user abcdefghijklmnopqrstu failed with 2202"},
        {"empty name", "user create \"\"\n", "line 1: error: adding an account without a name failed with 87"},
        {"member missing: no group left", "group create global Sales members=nobody\nshow accounts\n",
         "line 1: error: adding member nobody failed with 2221"},
        {"unknown computer", "focus ACME NOSUCH\n", "line 1: error: the focus's accounts could not be read (error 53)"},
    };
    for (const Case &c : cases) {
        // Each case starts with an account folder of its own, so the anna of one case cannot be
        // the duplicate in another.
        HostRun run = RunHost(c.script);
        SCOPED_TRACE(std::string(c.name) + "\n" + run.out);
        EXPECT_TRUE(Has(run, c.error)) << c.error;
        // Checked in every case, but it matters for the group with the missing member: "show
        // accounts" runs after the failure and would list Sales if the half-made group had been
        // kept.
        EXPECT_FALSE(Has(run, "    Sales ")) << "a group whose members failed is taken back";
        EXPECT_EQ(1u, run.exitCode);
    }
}

TEST(HostScript, WatchdogEndsAStepThatHangs) {
    HostRun run = RunHost("menu Fake\nchoose Fake Wait\nmenu Fake\n", "--timeout 1");
    SCOPED_TRACE(run.out);
    EXPECT_TRUE(Has(run, "line 2: error: still running after 1 seconds; stopped"));
    EXPECT_FALSE(Has(run, "3: menu Fake"));
    EXPECT_EQ(3u, run.exitCode);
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
        {"nothing to delete", "select none\nchoose Accounts Delete\n", "line 2: error: \"&Delete\" is grayed"},
        {"no such item", "choose Fake Nothing\n", "line 1: error: no item \"Nothing\" in menu \"Fake\""},
        {"unterminated quote", "\n\nmenu \"Fake\n", "line 3: error: unterminated quote"},
        {"unknown field", "user create carl shoe=9\n", "line 1: error: unknown field \"shoe=9\""},
        {"unknown user", "select users nobody\n", "line 1: error: no user nobody in the list"},
        {"unset variable", "\non \"Fake Form\" type 4097 %NO_SUCH_VARIABLE_HERE%\n",
         "line 2: error: environment variable NO_SUCH_VARIABLE_HERE is not set"},
        {"bad option", "option version one\n", "line 1: error: option: expected"},
    };
    for (const Case &c : cases) {
        // Every case has a run of its own, so an exit code of 1 can only come from that case's
        // script.
        HostRun run = RunHost(c.script);
        SCOPED_TRACE(std::string(c.name) + "\n" + run.out);
        EXPECT_TRUE(Has(run, c.error)) << c.error;
        EXPECT_EQ(1u, run.exitCode);
    }
}

TEST(HostScript, AccountEventsFollowTheNtChange) {
    if (!HaveAccountDatabase()) GTEST_SKIP() << "needs the account database stand-in beside umhost.exe";
    // The extension should hear of each change in script order: create, rename, group, delete. The
    // last line deletes the same user again and has to fail.
    HostRun run = RunHost("user create anna fullname=\"Anna Berg\" password=Pass-word-1\n"
                      "user rename anna annab\n"
                      "group create global Sales members=annab\n"
                      "user delete annab\n"
                      "user delete annab\n");
    SCOPED_TRACE(run.out);
    // The rename entry describes the account under its old name, anna, while the later deletion
    // names annab.
    size_t create = Where(run, "create anna type=0x1 full=Anna Berg"), rename = Where(run, "rename anna type=0x1");
    size_t group = Where(run, "create Sales type=0x28"), remove = Where(run, "delete annab type=0x1");
    // Checked first because remove is the last in the order below, where npos would pass, and
    // because the search further down starts at remove + 1, which would wrap to 0.
    ASSERT_NE(std::string::npos, remove);
    EXPECT_TRUE(create < rename && rename < group && group < remove);
    // Searched from the create entry onwards, so a refresh logged before the first change does not
    // count.
    EXPECT_NE(std::string::npos, run.out.find("refresh", create));
    // The second deletion fails in the host: the extension hears nothing of it.
    EXPECT_EQ(std::string::npos, run.out.find("0x00000001: delete annab", remove + 1));
    EXPECT_TRUE(Has(run, "line 5: error: deleting annab failed with 2221"));
}

TEST(HostScript, HostDialogsChangeAccountsAndKeepInputOnFailure) {
    if (!HaveAccountDatabase()) GTEST_SKIP() << "needs the account database stand-in beside umhost.exe";
    // Answers with the same caption are used up in order. The first one for New User types two
    // different passwords and presses OK; the message box is closed with the "User Manager"
    // answer; the second one corrects just the confirmation and presses OK again. Username and
    // full name are not typed again, so the user is created properly only if the dialog has kept
    // them.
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
    // The refused password and the declined deletion are not script errors, because each box they
    // raise has its prepared answer.
    EXPECT_EQ(0u, run.exitCode);
    // The mismatch is refused inside the dialog, which keeps what was typed.
    EXPECT_TRUE(Has(run, "text \"The passwords do not match.\""));
    EXPECT_TRUE(Has(run, "dialog \"New User\" still open"));
    // The prefix limits the count to the extension's log entries, as the script's own lines in the
    // transcript also mention carl.
    EXPECT_EQ(1u, Count(run, "0x00000001: create carl")) << "one user, created once";
    EXPECT_TRUE(Has(run, "create Helpers type=0x24"));
    EXPECT_TRUE(Has(run, "rename carl type=0x1 full=Carl Ek comment= to carl2"));
    EXPECT_FALSE(Has(run, "0x00000001: delete")) << "deletion declined";
    // The final listing shows the new name together with the full name typed before the refused
    // attempt.
    EXPECT_TRUE(Has(run, "carl2                Carl Ek"));
    EXPECT_TRUE(Has(run, "* Helpers"));
}

} // namespace
