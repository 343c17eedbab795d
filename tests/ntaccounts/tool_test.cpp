// The ntaccounts tool as the demo and people use it.
#include "ntaccounts_fixture.h"

namespace {

using ToolTest = NtAccountsTest;

TEST_F(ToolTest, SeedsAndListsAComputer) {
    const wchar_t *const steps[] = {
        L"create-computer DC1 --role pdc --min-password 6",
        L"add-user DC1 anna --full-name \"Anna Berg\" --comment \"Sales lead\" --password s3cret-word",
        L"add-user \\\\DC1 bob --disabled",
        L"add-group DC1 Sales --comment \"Sales team\" --member anna",
        L"add-local-group DC1 Printers --member anna --member Sales --member Everyone",
        L"set-user DC1 bob --full-name \"Bob Stone\" --rename bstone",
        L"set DC1 --role bdc",
    };
    std::string output;
    // bob has no password, which is below the minimum: first lower it.
    ASSERT_EQ(0, RunTool(steps[0], &output)) << output;
    ASSERT_EQ(0, RunTool(steps[1], &output)) << output;
    EXPECT_EQ(1, RunTool(steps[2], &output));
    EXPECT_NE(std::string::npos, output.find("(2245)")) << output;
    ASSERT_EQ(0, RunTool(L"set DC1 --min-password 0", &output)) << output;
    for (size_t i = 2; i < sizeof steps / sizeof steps[0]; ++i) ASSERT_EQ(0, RunTool(steps[i], &output)) << output;

    ASSERT_EQ(0, RunTool(L"list DC1", &output)) << output;
    const char *const expected =
        "computer DC1\n"
        "  role: backup domain controller (bdc)\n"
        "  minimum password length: 0\n"
        "  changes: allowed\n"
        "user anna\n"
        "  full name: Anna Berg\n"
        "  comment: Sales lead\n"
        "user bstone\n"
        "  full name: Bob Stone\n"
        "  comment: \n"
        "group Sales\n"
        "  comment: Sales team\n"
        "  member: anna\n"
        "local group Printers\n"
        "  comment: \n"
        "  member: Everyone (well-known group)\n"
        "  member: DC1\\anna (user)\n"
        "  member: DC1\\Sales (group)\n";
    EXPECT_EQ(expected, output);
    EXPECT_EQ(std::string::npos, output.find("s3cret")) << "passwords are never shown";
}

TEST_F(ToolTest, PasswordsComeFromStandardInputAndAreNeverPrinted) {
    CreateComputer(L"DC1");
    std::string output;
    ASSERT_EQ(0, RunTool(L"add-user DC1 anna --password-stdin", &output, "from-the-pipe\r\n")) << output;
    EXPECT_EQ(0, RunTool(L"check-password DC1 anna --password-stdin", &output, "from-the-pipe\n"));
    EXPECT_EQ("password matches\n", output);
    EXPECT_EQ(1, RunTool(L"check-password DC1 anna --password from-the-pip", &output));
    EXPECT_EQ("password does not match\n", output);
    EXPECT_EQ(1, RunTool(L"check-password DC1 nobody --password x", &output));
    EXPECT_NE(std::string::npos, output.find("(2221)")) << output;
    EXPECT_EQ(std::string::npos, output.find("from-the")) << output;
    // The hash is stored, the password is not.
    HANDLE file = CreateFileW(FilePath(L"DC1").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    std::wstring wide = L"from-the-pipe";
    std::string utf16(reinterpret_cast<const char *>(wide.c_str()), wide.size() * sizeof(wchar_t));
    EXPECT_EQ(std::string::npos, bytes.find("from-the-pipe"));
    EXPECT_EQ(std::string::npos, bytes.find(utf16));
}

TEST_F(ToolTest, BadCommandLinesAreReportedWithUsage) {
    const struct {
        const wchar_t *args;
        const char *message;
    } cases[] = {
        {L"frobnicate", "unknown command"},
        {L"create-computer DC1 --role king", "pdc, bdc or workstation"},
        {L"create-computer DC1 --min-password 15", "0 to 14"},
        {L"add-user DC1", "wrong number of arguments"},
        {L"add-user DC1 anna --shoe-size 9", "unknown option"},
        {L"add-user DC1 anna --comment", "needs a value"},
        {L"deny-changes DC1 maybe", "on or off"},
        {L"check-password DC1 anna", "needs --password"},
    };
    for (const auto &c : cases) {
        std::string output;
        EXPECT_EQ(2, RunTool(c.args, &output)) << Narrow(c.args);
        EXPECT_NE(std::string::npos, output.find(c.message)) << Narrow(c.args) << ": " << output;
    }
}

} // namespace
