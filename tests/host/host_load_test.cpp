// Loading an extension: what the host announces, the order of its calls, failures.
#include <gtest/gtest.h>
#include "host_run.h"

namespace {

// Follows an extension through load, menu display and unload by comparing the positions of its log
// entries in the transcript. The first test varies the offered interface version and the host's
// options, the second makes the extension refuse to load, and the third names a file that does not
// exist. Exit code 0 stands for a script without errors, so a missing extension alone still gives
// 0.
TEST(HostLoad, AnnouncesVersionAndOptionsAndCallsTheExtensionInOrder) {
    struct Case {
        const char *name, *options, *version, *optionsAnswer;
    } cases[] = {
        {"defaults", "", "version=1", "2031: read settings=1"},
        {"version 0", "--version 0", "version=0", "2031: read settings=1"},
        {"version 2, written back as 1", "--version 2", "version=2", "interface version 1,"},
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
        // Where returns npos, the largest size_t, for a missing text, which would pass as "after"
        // everything in the comparison below; so the last entry is checked first.
        ASSERT_NE(std::string::npos, unload);
        EXPECT_TRUE(load < init && init < shown && shown < unload);
        EXPECT_TRUE(Has(run, " 4 Always &Grayed"));
        // Searched from the item onwards, so that an earlier "grayed" in the transcript does not
        // count.
        EXPECT_NE(std::string::npos, run.out.find("grayed", shown));
    }
}

TEST(HostLoad, FailedMenuShowsTheExtendedErrorAndOwesNoUnload) {
    // The variable makes UMELoadMenuW return its error before it creates a menu. The script's own
    // "menu Fake" then fails as well, and that error gives exit code 1.
    HostRun run = RunHost("menu Fake\n", "", {"FAKEEXT_FAIL=1"});
    SCOPED_TRACE(run.out);
    EXPECT_TRUE(Has(run, "UMELoadMenuW failed with 1208: the fake menu failed"));
    EXPECT_FALSE(Has(run, "0x00000001: unload"));
    EXPECT_TRUE(Has(run, "line 1: error: no menu \"Fake\""));
    EXPECT_EQ(1u, run.exitCode);
}

TEST(HostLoad, MissingExtensionFileIsReported) {
    // RunHost puts these options after its own --extension argument, so the command line names
    // both files.
    HostRun run = RunHost("load\n", "--extension Z:\\no\\such\\ext.dll");
    SCOPED_TRACE(run.out);
    EXPECT_TRUE(Has(run, "extension ext: cannot load Z:\\no\\such\\ext.dll"));
    EXPECT_EQ(0u, run.exitCode) << "the host goes on without it";
}

} // namespace
