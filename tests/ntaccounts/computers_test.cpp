// Which computer a call reaches, and computer files that are gone or damaged.
#include "ntaccounts_fixture.h"

namespace {

std::wstring LocalName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(name, &size);
    return name;
}

using ComputersTest = NtAccountsTest;

TEST_F(ComputersTest, EveryNameOfTheLocalComputerReachesOneDatabase) {
    ASSERT_EQ(NERR_Success, AddUser(nullptr, L"anna"));
    std::wstring plain = LocalName();
    std::wstring prefixed = L"\\\\" + plain;
    for (LPCWSTR server : {L"", plain.c_str(), prefixed.c_str()}) {
        NetBuffer buffer;
        EXPECT_EQ(NERR_Success, NetUserGetInfo(server, L"anna", 0, &buffer.data)) << Narrow(server);
    }
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(FilePath(plain).c_str()));
}

TEST_F(ComputersTest, UnknownAndMalformedComputersFailAsWindowsDoes) {
    CreateComputer(L"DC1");
    const struct {
        const wchar_t *server;
        NET_API_STATUS expected;
    } cases[] = {
        {L"\\\\DC1", NERR_Success},
        {L"\\\\dc1", NERR_Success},
        {L"\\\\NOSUCH", ERROR_BAD_NETPATH},
        {L"\\\\", NERR_InvalidComputer},
        {L"\\\\..\\DC1", NERR_InvalidComputer},
        {L"\\\\a*b", NERR_InvalidComputer},
        {L"\\\\SIXTEEN-CHARS-XX", NERR_InvalidComputer},
    };
    int groupNumber = 0;
    for (const auto &c : cases) {
        NetBuffer buffer;
        std::wstring group = L"Group" + std::to_wstring(++groupNumber);
        DWORD read = 0, total = 0;
        EXPECT_EQ(c.expected, NetUserEnum(c.server, 0, 0, &buffer.data, MAX_PREFERRED_LENGTH, &read, &total, nullptr))
            << Narrow(c.server);
        EXPECT_EQ(c.expected, AddGroup(c.server, group.c_str())) << Narrow(c.server);
    }
    std::string output;
    EXPECT_EQ(1, RunTool(L"create-computer DC1", &output));
    EXPECT_NE(std::string::npos, output.find("exists already")) << output;
}

TEST_F(ComputersTest, DeletedOrDamagedComputerFileGivesACleanError) {
    CreateComputer(L"DC1");
    ASSERT_EQ(NERR_Success, AddUser(L"\\\\DC1", L"anna"));
    ASSERT_TRUE(DeleteFileW(FilePath(L"DC1").c_str()));
    NetBuffer buffer;
    EXPECT_EQ(ERROR_BAD_NETPATH, NetUserGetInfo(L"\\\\DC1", L"anna", 0, &buffer.data));
    EXPECT_EQ(ERROR_BAD_NETPATH, AddUser(L"\\\\DC1", L"bob"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(FilePath(L"DC1").c_str())) << "nothing recreated it";

    // A damaged file keeps this many bytes of a real one (0: none) and then
    // this filler.
    const struct {
        const char *name;
        DWORD kept;
        std::string filler;
    } damaged[] = {
        {"empty file", 0, ""},
        {"not a database", 0, std::string(4096, 'x')},
        {"database cut short", 2048, ""},
        {"pages overwritten", 1024, std::string(8192, '\x5a')},
    };
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.name);
        CreateComputer(L"DC2");
        ASSERT_EQ(NERR_Success, AddUser(L"\\\\DC2", L"anna"));
        HANDLE file = CreateFileW(FilePath(L"DC2").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        std::string content(d.kept, '\0');
        DWORD done = 0;
        ReadFile(file, &content[0], d.kept, &done, nullptr);
        content.resize(done);
        content += d.filler;
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &done, nullptr);
        SetEndOfFile(file);
        CloseHandle(file);
        EXPECT_EQ(NERR_InvalidDatabase, NetUserGetInfo(L"\\\\DC2", L"anna", 0, &buffer.data));
        EXPECT_EQ(NERR_InvalidDatabase, AddUser(L"\\\\DC2", L"anna"));
        EXPECT_EQ(nullptr, buffer.data);
        std::string output;
        EXPECT_EQ(1, RunTool(L"list DC2", &output));
        EXPECT_NE(std::string::npos, output.find("(2247)")) << output;
        DeleteFileW(FilePath(L"DC2").c_str());
    }
}

} // namespace
