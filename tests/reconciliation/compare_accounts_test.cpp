/* The comparison of NT and Corvel with the extension's code and string table
 * built into this program, against a real organisation and the NT accounts
 * stand-in: what it finds, that it changes nothing, its progress and Stop,
 * the CSV file, and the command form's exit statuses (called directly, and
 * once through rundll32). */
#include <extension_module.h>

#include <string.h>

#include "compare/account_comparison.h"
#include "compare/compare_command.h"
#include "compare/report_csv.h"
#include "compare/report_texts.h"
#include "compared_world.h"
#include "directory_documents.h"
#include "nt_groups.h"
#include "core/records.h"

using namespace harness;
using namespace compare_tests;

namespace {

std::string ReadFileText(const std::string &path)
{
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    if (!bytes.empty())
        ReadFile(file, &bytes[0], (DWORD)bytes.size(), &got, nullptr);
    CloseHandle(file);
    return bytes;
}

class Comparison : public testing::Test {
protected:
    TestEnvironment environment;
    HMODULE program = GetModuleHandleW(nullptr);
    CompareRequest request = {};
    CompareReport report;

    void SetUp() override
    {
        environment.Create();
        environment.BuildOrganisation();
        ForgetActiveIdentity();
        ASSERT_EQ(0, InitializeClient());
        memset(const_cast<ExtensionGlobals *>(&extensionGlobals), 0, sizeof extensionGlobals);
        extensionGlobals.resourceModule = program;
        extensionGlobals.clientCharSet = GetClientCharSet();
        strcpy(request.internetDomain, kDomain);
        strcpy(request.addressSeparator, kSeparator);
        request.addressFormatIndex = kFormat;
    }
    void TearDown() override
    {
        TerminateClient();
        environment.Remove();
    }
    Rows Found() const
    {
        Rows rows;
        for (const Difference &d : report.differences)
            rows.insert({ColumnText(d, ColumnKind), d.ntAccount, d.corvelName});
        return rows;
    }
    static std::wstring ComputerName()
    {
        WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        GetComputerNameW(name, &size);
        return name;
    }
};

TEST_F(Comparison, FindsEveryKindOfDifferenceAndChangesNothing)
{
    SeedWorld();
    std::string before = Snapshot(environment.root);
    CompareAccounts(request, report, nullptr, nullptr);
    ASSERT_EQ(CompareDone, report.status);
    EXPECT_EQ(ExpectedRows(), Found());
    EXPECT_EQ(6u, report.ntUsers);
    EXPECT_EQ(3u, report.ntGroups);
    EXPECT_EQ(1u, report.counts[FullNameDiffers]);
    EXPECT_EQ(1u, report.counts[MemberOnlyInCorvel]);
    EXPECT_EQ(before, Snapshot(environment.root)) << "the comparison only reads";

    /* What the extension mends when it synchronises no longer shows. */
    SynchroniseWorld();
    CompareAccounts(request, report, nullptr, nullptr);
    EXPECT_EQ(ExpectedRowsAfterSynchronising(), Found());
}

/* Where the options write ID files, each matched user's is looked for. */
TEST_F(Comparison, MissingIdFilesOfMatchedUsersWhereTheOptionsWriteThem)
{
    SeedWorld();
    std::string folder = environment.dataDirectory + "\\ids\\people";
    CreateDirectoryW(Wide(environment.dataDirectory + "\\ids").c_str(), nullptr);
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    for (const char *present : {"aberg.id", "jmüller.id"}) {
        HANDLE file = CreateFileW(Wide(folder + "\\" + present).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        CloseHandle(file);
    }
    strcpy(request.idFileDirectory, folder.c_str());
    CompareAccounts(request, report, nullptr, nullptr);
    Rows missing;
    for (const Difference &d : report.differences)
        if (d.kind == IdFileMissing)
            missing.insert({d.detail, d.ntAccount, d.corvelName});
    EXPECT_EQ((Rows{{folder + "\\oberg.id", "oberg", "Ola Berg/Acme"}, {folder + "\\yamada.id", "yamada", "山田 太郎/Acme"}}),
              missing);
}

/* Names that differ only in case are the same names, in Greek too, where a
 * capital sigma has two small forms. */
TEST_F(Comparison, NamesInCapitalsAreTheSameNames)
{
    group_tests::AddNtUserWithFullName(L"νίκος", L"ΝΊΚΟΣ ΠΑΠΆΣ", L"Pw-12345678");
    sync_tests::AddPerson({{"FullName", {"CN=Νίκος Παπάς/O=Acme"}}, {"LastName", {"Παπάς"}},
                           {"NetUserName", {"ΝΊΚΟΣ"}}});
    CompareAccounts(request, report, nullptr, nullptr);
    ASSERT_EQ(CompareDone, report.status);
    EXPECT_EQ(Rows{}, Found());
}

TEST_F(Comparison, ReportsProgressAndStopsWhenAsked)
{
    SeedWorld();
    struct Calls {
        int count = 0;
        int stopAt;
    };
    for (int stopAt : {1000, 2}) {
        Calls calls = {0, stopAt};
        CompareAccounts(request, report,
                        [](void *context, DWORD done, DWORD total) {
                            Calls *c = static_cast<Calls *>(context);
                            EXPECT_LE(done, total);
                            return ++c->count < c->stopAt;
                        },
                        &calls);
        EXPECT_EQ(stopAt == 2 ? CompareStopped : CompareDone, report.status) << stopAt;
        EXPECT_GE(calls.count, 2) << stopAt;
    }
    EXPECT_EQ("Stopped before the end: the report is incomplete.", SummaryText(report, L""));
}

TEST_F(Comparison, CsvHasTheNoticeTotalsHeaderAndOneRowPerDifference)
{
    SeedWorld();
    CompareAccounts(request, report, nullptr, nullptr);
    std::string path = environment.root + "Bericht ö.csv";
    ASSERT_TRUE(WriteReportCsv(report, L"", Wide(path).c_str()));
    std::string csv = ReadFileText(path);
    const std::string head = "\xEF\xBB\xBF"
                             "\"This report only reads: no document, account, password or setting is changed.\"\r\n"
                             "\"NT: 6 user(s), 3 group(s).  Corvel: 8 person(s), 4 group(s).  11 difference(s).\"\r\n"
                             "Kind,NT account,Corvel name,Difference,Suggested action\r\n";
    EXPECT_EQ(head, csv.substr(0, head.size()));
    EXPECT_NE(std::string::npos,
              csv.find("\r\nAmbiguous match,ali,علي حسن/Sales/Acme; علي حسن/Tech/Acme,FullName: علي حسن,"
                       "The extension asks the administrator to choose among the persons.\r\n"))
        << csv;
    EXPECT_NE(std::string::npos, csv.find("\r\nFull name differs,jmüller,Jörg Müller/Acme,"
                                          "NT: Jörg Müller-Lüdenscheid; Corvel: Jörg Müller,"))
        << csv;
    size_t lines = 0;
    for (char c : csv)
        lines += c == '\n';
    EXPECT_EQ(3 + report.differences.size(), lines);
}

TEST_F(Comparison, CsvFieldsWithSeparatorsQuotesOrFormulasStayOneField)
{
    CompareReport crafted;
    crafted.differences.push_back({StalePerson, "", "O'Neil, \"Jr\"", "=HYPERLINK(\"x\")"});
    std::string path = environment.root + "crafted.csv";
    ASSERT_TRUE(WriteReportCsv(crafted, L"", Wide(path).c_str()));
    std::string csv = ReadFileText(path);
    EXPECT_NE(std::string::npos, csv.find("\r\nStale person,,\"O'Neil, \"\"Jr\"\"\",\"'=HYPERLINK(\"\"x\"\")\","))
        << csv;
}

TEST_F(Comparison, CommandExitsOneWhenSomethingDiffersAndZeroWhenNothingDoes)
{
    std::string path = environment.root + "report.csv";
    std::wstring command = L"/domain:" + ComputerName() + L" /out:\"" + Wide(path) + L"\"";
    /* The new organisation and an empty computer: nothing differs. */
    EXPECT_EQ(ExitNothingDiffers, RunCompareCommand(command.c_str())) << ReadFileText(path);
    EXPECT_NE(std::string::npos, ReadFileText(path).find("0 difference(s)."));
    SeedWorld();
    EXPECT_EQ(ExitSomethingDiffers, RunCompareCommand(command.c_str()));
    /* Without a session there are no address settings to check against. */
    EXPECT_NE(std::string::npos, ReadFileText(path).find("10 difference(s).")) << ReadFileText(path);

    const struct {
        std::wstring command;
        const char *expectedText; /* in the report written; null: none written */
    } failures[] = {
        {L"/out:\"" + Wide(path) + L"\"", nullptr},
        {L"/domain:" + ComputerName(), nullptr},
        {L"/domain:NOSUCHPC /out:\"" + Wide(path) + L"\"", "could not be read (error 53)"},
    };
    for (const auto &failure : failures) {
        DeleteFileW(Wide(path).c_str());
        EXPECT_EQ(ExitFailed, RunCompareCommand(failure.command.c_str()));
        if (failure.expectedText)
            EXPECT_NE(std::string::npos, ReadFileText(path).find(failure.expectedText)) << ReadFileText(path);
        else
            EXPECT_EQ("<missing>", ReadFileText(path));
    }
}

TEST_F(Comparison, RundllRunsTheCommandWithItsExitStatus)
{
    SeedWorld();
    std::string path = environment.root + "rundll.csv";
    /* The system's rundll32, run from the build's folder so that Windows
     * finds the NT accounts stand-in there before its own netapi32. */
    WCHAR system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring rundll = Wide(BinaryFolder() + "\\rundll32.exe");
    CopyFileW((std::wstring(system) + L"\\rundll32.exe").c_str(), rundll.c_str(), TRUE);
    std::wstring command = L"\"" + rundll + L"\" \"" + Wide(BinaryFolder() + "\\dravu.dll") + L"\",CompareAccounts /domain:" +
                           ComputerName() + L" /out:\"" + Wide(path) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 60000));
    DWORD exitCode = 0xFFFF;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ((DWORD)ExitSomethingDiffers, exitCode);
    EXPECT_NE(std::string::npos, ReadFileText(path).find("10 difference(s).")) << ReadFileText(path);
}

} // namespace
