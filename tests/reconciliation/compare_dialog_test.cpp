/* The comparison as the administrator sees it: the menu command of the real
 * dravu.dll in the test host opens the dialog, which reads both sides, shows
 * the counts and rows, sorts by a clicked column, follows a larger size,
 * saves the report as CSV, and leaves the directory and NT as they were. */
#include <extension_module.h>

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include <corvel.h>

#include "compared_world.h"
#include "res/ids_compare.h"

using namespace harness;
using namespace compare_tests;

namespace {

const char caption[] = "Compare NT and Corvel";
const char extensionTitle[] = "Corvel User Manager Extension";
enum : DWORD { CompareCommand = 9 };

std::string CellText(HWND list, int row, int column)
{
    WCHAR text[1024] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 1024;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    char utf8[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

std::vector<std::string> Column(HWND list, int column)
{
    std::vector<std::string> cells;
    for (int row = 0, rows = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0); row < rows; ++row)
        cells.push_back(CellText(list, row, column));
    return cells;
}

void ClickColumn(HWND dialog, int column)
{
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = GetDlgItem(dialog, IDC_COMPARE_LIST);
    click.hdr.idFrom = IDC_COMPARE_LIST;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    SendMessageW(dialog, WM_NOTIFY, IDC_COMPARE_LIST, reinterpret_cast<LPARAM>(&click));
}

class CompareDialog : public ExtensionTest {
protected:
    void SetUp() override
    {
        ExtensionTest::SetUp();
        environment.BuildOrganisation();
        ForgetActiveIdentity();
        ASSERT_EQ(0, InitializeClient());
        SeedWorld();
    }
    void TearDown() override
    {
        if (extension.module)
            extension.UMEUnloadMenu();
        ExtensionTest::TearDown();
        TerminateClient();
    }
};

TEST_F(CompareDialog, ShowsSortsResizesAndSavesTheReportWithoutChangingAnything)
{
    WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", 2);
    ASSERT_EQ(0, LoadExtensionMenu());
    extension.UMEInitializeMenu();
    ASSERT_FALSE(IsMenuItemGrayed(menu, menuDelta + CompareCommand));
    std::string before = Snapshot(environment.root);
    std::string csvPath = environment.root + "Bericht.csv";
    ExpectSessionPassword();
    ExpectDialog(caption, [&](DialogView &dialog) {
        EXPECT_EQ("This report only reads: no document, account, password or setting is changed.",
                  dialog.Text(IDC_COMPARE_NOTICE));
        ASSERT_TRUE(dialog.WaitEnabled(IDC_COMPARE_SAVE));
        EXPECT_FALSE(dialog.Enabled(IDC_COMPARE_STOP));
        HWND list = GetDlgItem(dialog.window, IDC_COMPARE_LIST);

        Rows shown;
        std::vector<std::string> kinds = Column(list, 0), accounts = Column(list, 1), names = Column(list, 2);
        for (size_t i = 0; i < kinds.size(); ++i)
            shown.insert({kinds[i], accounts[i], names[i]});
        EXPECT_EQ("NT: 6 user(s), 3 group(s).  Corvel: 8 person(s), 4 group(s).  " +
                      std::to_string(shown.size()) + " difference(s).",
                  dialog.Text(IDC_COMPARE_COUNTS));
        /* The session's own address settings are not the world's: its
         * address rows are the logic test's subject. */
        Rows expected = ExpectedRows();
        for (Rows *rows : {&expected, &shown})
            for (auto row = rows->begin(); row != rows->end();)
                row = std::get<0>(*row) == "Internet address differs" ? rows->erase(row) : std::next(row);
        EXPECT_EQ(expected, shown);
        EXPECT_NE(std::string::npos, dialog.Text(IDC_COMPARE_KINDS).find("Full name differs: 1")) << dialog.Text(IDC_COMPARE_KINDS);
        EXPECT_NE(std::string::npos, dialog.Text(IDC_COMPARE_KINDS).find("Member only in Corvel: 1"));

        /* A column click sorts by it; a second click turns the order round. */
        ClickColumn(dialog.window, 1);
        std::vector<std::string> sorted = Column(list, 1);
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const std::string &a, const std::string &b) {
            return CompareNames(a.c_str(), b.c_str(), TRUE) < 0;
        })) << sorted.front() << " .. " << sorted.back();
        ClickColumn(dialog.window, 1);
        std::vector<std::string> reversed = Column(list, 1);
        EXPECT_EQ(sorted.front(), reversed.back());

        /* A larger dialog gives the list the room. */
        RECT listBefore, listAfter, frame;
        GetWindowRect(list, &listBefore);
        GetWindowRect(dialog.window, &frame);
        SetWindowPos(dialog.window, nullptr, 0, 0, frame.right - frame.left + 200, frame.bottom - frame.top + 100,
                     SWP_NOMOVE | SWP_NOZORDER);
        GetWindowRect(list, &listAfter);
        EXPECT_EQ(200, (listAfter.right - listAfter.left) - (listBefore.right - listBefore.left));
        EXPECT_EQ(100, (listAfter.bottom - listAfter.top) - (listBefore.bottom - listBefore.top));

        AnswerSaveFileName([&](OPENFILENAMEA *record) {
            lstrcpynA(record->lpstrFile, csvPath.c_str(), (int)record->nMaxFile);
            return TRUE;
        });
        ExpectBox(extensionTitle, IDOK);
        dialog.Click(IDC_COMPARE_SAVE);
        dialog.Click(IDC_DIALOG_CANCEL);
    });
    extension.UMEMenuAction(host.window, CompareCommand);

    EXPECT_NE(std::string::npos, ShownSince(0).find(extensionTitle + std::string(": The report was saved to '") + csvPath + "'."))
        << ShownSince(0);
    HANDLE file = CreateFileW(Wide(csvPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    char head[4] = {};
    DWORD got = 0;
    ReadFile(file, head, 3, &got, nullptr);
    CloseHandle(file);
    EXPECT_STREQ("\xEF\xBB\xBF", head);
    std::string after = Snapshot(environment.root);
    size_t line = after.find(environment.root + "Bericht.csv");
    ASSERT_NE(std::string::npos, line);
    after.erase(line, after.find('\n', line) + 1 - line);
    EXPECT_EQ(before, after) << "only the report was written";
}

} // namespace
