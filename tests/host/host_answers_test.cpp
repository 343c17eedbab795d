// The host's answers to the messages, for each interface version and selection.
#include <gtest/gtest.h>
#include "host_run.h"

namespace {

// Checks what the host answers when the extension questions it: each script chooses Report Host
// Answers, and the test searches the transcript for the entries the extension logs. The focus
// cases need a host run each, because the interface version is a command line option. The
// selection cases share one run and cut its transcript into parts. A last test silences the
// selection messages and expects each to be logged as "none".
TEST(HostAnswers, FocusRecordsForEachInterfaceVersion) {
    // focus0 is what the 2030 entry must contain and focus1 the 2034 entry. In the local case
    // "dc=\n" stands for an empty controller name, since the line has to end right after the
    // equals sign.
    struct Case {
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
        HostRun run = RunHost(std::string(c.focus) + "\nchoose Fake \"Report Host Answers\"\n", c.options);
        SCOPED_TRACE(std::string(c.name) + "\n" + run.out);
        EXPECT_TRUE(Has(run, c.focus0));
        EXPECT_TRUE(Has(run, c.focus1));
    }
}

TEST(HostAnswers, SelectionCountsAndRecords) {
    if (!HaveAccountDatabase()) GTEST_SKIP() << "needs the account database stand-in beside umhost.exe";
    // bob has neither full name nor comment, so his record shows how empty fields are answered.
    const std::string accounts =
        "user create anna fullname=\"Anna Berg\" comment=Sales\n"
        "user create bob\n"
        "group create global Sales comment=\"Sales team\"\n"
        "group create local Staff\n";
    // The users case names bob before anna but expects anna as #0, so the answers do not follow
    // the order in the script. Only group 0 is ever asked for, so with two groups selected just
    // Sales appears.
    struct Case {
        const char *name, *select;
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
    // One run for all cases (the accounts cost most); each case's answers are
    // the part of the transcript after its own "choose".
    std::string script = accounts;
    // Users and groups are selected independently, so "select none" comes first to keep one case's
    // selection out of the next.
    for (const Case &c : cases) script += std::string("select none\n") + c.select + "\nchoose Fake 1\n";
    HostRun run = RunHost(script);
    ASSERT_EQ(0u, run.exitCode) << run.out;
    size_t from = 0;
    for (const Case &c : cases) {
        // A part runs from one "chose" line to the next, and the last part to the end of the
        // transcript. Searching from start + 1 afterwards keeps the same line from being found
        // again.
        size_t start = run.out.find("chose Fake > Report Host Answers", from);
        ASSERT_NE(std::string::npos, start) << c.name << "\n" << run.out;
        size_t end = run.out.find("chose Fake > Report Host Answers", start + 1);
        std::string part = run.out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (const char *line : c.expected) EXPECT_NE(std::string::npos, part.find(line)) << c.name << ": " << line << "\n" << part;
        from = start + 1;
    }
}

TEST(HostAnswers, SelectionMessagesNotAnswered) {
    // An unanswered count is logged as "none", which differs from the "0" of an answered count
    // with nothing selected.
    HostRun run = RunHost("choose Fake 1\n", "--no-answer 2024,2026,2028");
    SCOPED_TRACE(run.out);
    for (const char *line : {"2024 users: none", "2024 groups: none", "2026 #0: none", "2028: none"})
        EXPECT_TRUE(Has(run, line)) << line;
}

} // namespace
