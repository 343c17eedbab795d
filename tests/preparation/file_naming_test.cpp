/* Mail file and ID file names: the completion rules, the question and the
 * dialog when the mail file exists, the reset for the next user, and the ID
 * file path and directory. */
#include <string>

#include "session_fixture.h"

#include "register/file_naming.h"
#include "res/ids_mail_file_name.h"

using namespace harness;

namespace {

const char kRegistrationTitle[] = "Corvel User Registration Error";
const char kExtensionTitle[] = "Corvel User Manager Extension";
const char kNameCaption[] = "Enter a Mail File Name";

class FileNaming : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        CopyField(Settings().user.accountName, "jdoe");
    }
    void CreateMailFile(const std::string &relative)
    {
        CreateDirectoryA((environment.dataDirectory + "\\mail").c_str(), nullptr);
        environment.WriteFile("data\\" + relative, "");
        ASSERT_EQ(0, FindFile((environment.dataDirectory + "\\" + relative).c_str())) << relative;
    }
};

TEST_F(FileNaming, MailFileNamesAreCompletedFromTheAccountName)
{
    struct Case {
        const char *working, *expected;
    } cases[] = {
        {"", "mail\\jdoe.vdb"},
        {"mail\\", "mail\\jdoe.vdb"},
        {"users\\mail", "users\\mail\\jdoe.vdb"},
        {"users\\mail\\", "users\\mail\\jdoe.vdb"},
        {"mail\\boss.vdb", "mail\\boss.vdb"},
        {"mail\\boss.", "mail\\boss.vdb"},
        {"mail", "mailjdoe.vdb"},
        {"mail\\jdoe2", "mail\\jdoe2\\jdoe.vdb"},
        {"C:\\mail\\", "C:\\mail\\jdoe.vdb"},
    };
    for (const Case &c : cases) {
        char name[MAIL_FILE_NAME_SIZE] = {};
        CopyField(name, c.working);
        EXPECT_TRUE(CompleteMailFileName(name, "jdoe", "mail\\")) << c.working;
        EXPECT_STREQ(c.expected, name) << c.working;
    }
    /* A result that would not fit leaves the name as it was. */
    char name[MAIL_FILE_NAME_SIZE] = {};
    std::string directory(250, 'd');
    directory += "\\";
    CopyField(name, directory.c_str());
    EXPECT_FALSE(CompleteMailFileName(name, "jdoe", "mail\\"));
    EXPECT_EQ(directory, name);
}

TEST_F(FileNaming, TheWorkingNameFallsBackToItsDirectory)
{
    struct Case {
        const char *working, *expected;
    } cases[] = {
        {"", "mail\\"},
        {"mail\\", "mail\\"},
        {"mail\\sub\\jdoe.vdb", "mail\\sub\\"},
        {"users\\", "users\\"},
        {"jdoe.vdb", "mail\\"},
    };
    for (const Case &c : cases) {
        char name[MAIL_FILE_NAME_SIZE] = {};
        CopyField(name, c.working);
        ResetMailFileName(name);
        EXPECT_STREQ(c.expected, name) << c.working;
    }
}

TEST_F(FileNaming, AFreeLocalNameIsTakenWithoutAQuestion)
{
    Settings().mailFileName[0] = 0;
    EXPECT_EQ(0, ChooseMailFileName(Settings().mailFileName, "jdoe", 1));
    EXPECT_STREQ("mail\\jdoe.vdb", Settings().mailFileName);
    EXPECT_TRUE(ShownDialogs().empty());
}

TEST_F(FileNaming, AnExistingMailFileAsksForAnotherName)
{
    CreateMailFile("mail\\jdoe.vdb");
    std::string question, prompt, shownName, refusal;
    ExpectDialog(kRegistrationTitle, [&](DialogView &box) {
        question = box.BoxText();
        EXPECT_EQ(UINT(MB_ICONQUESTION), box.BoxIcon());
        box.Click(IDOK);
    });
    ExpectDialog(kNameCaption, [&](DialogView &dialog) {
        prompt = dialog.Text(IDC_MAILNAME_PROMPT);
        shownName = dialog.Text(IDC_MAILNAME_EDIT);
        /* The same name in other letters is no new name. */
        dialog.Type(IDC_MAILNAME_EDIT, "MAIL\\JDOE.VDB");
        dialog.Click(IDC_MAILNAME_OK);
        EXPECT_EQ(IsWindow(dialog.window), TRUE) << "the dialog stays open";
        dialog.Type(IDC_MAILNAME_EDIT, "mail\\jdoe2");
        dialog.Click(IDC_MAILNAME_OK);
    });
    ExpectDialog(kExtensionTitle, [&](DialogView &box) {
        refusal = box.BoxText();
        box.Click(IDOK);
    });
    CopyField(Settings().mailFileName, "mail\\");
    EXPECT_EQ(0, ChooseMailFileName(Settings().mailFileName, "jdoe", 1));
    EXPECT_EQ("The mail file 'mail\\jdoe.vdb' already exists.  Do you want to specify a different name for this "
              "user's mail file?",
              question);
    EXPECT_EQ("Enter a different mail file name for jdoe:", prompt);
    EXPECT_EQ("mail\\jdoe.vdb", shownName);
    EXPECT_EQ("The mailfile name 'mail\\jdoe.vdb' is invalid.  Specify a different mail file name.", refusal);
    EXPECT_STREQ("mail\\jdoe2\\jdoe.vdb", Settings().mailFileName) << "a name without a point is a directory";
}

TEST_F(FileNaming, DecliningAnotherNameMeansNoMailFile)
{
    CreateMailFile("mail\\jdoe.vdb");
    ExpectBox(kRegistrationTitle, IDCANCEL);
    CopyField(Settings().mailFileName, "mail\\");
    EXPECT_EQ(1, ChooseMailFileName(Settings().mailFileName, "jdoe", 1));

    ExpectBox(kRegistrationTitle, IDOK);
    ExpectDialog(kNameCaption, [](DialogView &dialog) { dialog.Click(IDC_MAILNAME_CANCEL); });
    CopyField(Settings().mailFileName, "mail\\");
    EXPECT_EQ(1, ChooseMailFileName(Settings().mailFileName, "jdoe", 1));
    EXPECT_STREQ("", Settings().mailFileName);
}

/* The administrator is told which name cannot be a file, or that it names a
 * device (which always "exists" to Windows), and asked for another. */
TEST_F(FileNaming, ANameThatCannotBeAFileIsNamedAndAnotherAskedFor)
{
    const std::string reserved = "The name is reserved by Windows for a device (CON, PRN, AUX, NUL, COM1 to COM9, "
                                 "LPT1 to LPT9, also with an extension) and cannot name a file";
    auto invalid = [](const std::string &name) {
        return "The mailfile name '" + name + "' is invalid.  Specify a different mail file name.";
    };
    const std::string longDirectory = "mail\\" + std::string(245, 'd') + "\\";
    struct Case {
        std::string working;
        const char *account;
        std::string text;
    } cases[] = {
        {"mail\\", "..\\..\\x", invalid("mail\\..\\..\\x.vdb")},
        {"mail\\", "a:b", invalid("mail\\a:b.vdb")},
        {"..\\outside\\", "jdoe", invalid("..\\outside\\jdoe.vdb")},
        {"mail\\bad|name.vdb", "jdoe", invalid("mail\\bad|name.vdb")},
        /* Longer than the queued mail file name can hold. */
        {longDirectory, "jdoe", invalid(longDirectory + "jdoe.vdb")},
        {"mail\\", "nul", reserved},
        {"mail\\", "CON", reserved},
        {"mail\\com1.vdb", "jdoe", reserved},
        {"mail\\aux\\", "jdoe", reserved},
    };
    for (const Case &c : cases) {
        std::string text;
        ExpectDialog(kExtensionTitle, [&](DialogView &box) {
            text = box.BoxText();
            box.Click(IDOK);
        });
        ExpectDialog(kNameCaption, [](DialogView &dialog) { dialog.Click(IDC_MAILNAME_CANCEL); });
        CopyField(Settings().mailFileName, c.working.c_str());
        EXPECT_EQ(MAIL_FILE_NAME_UNUSABLE, ChooseMailFileName(Settings().mailFileName, c.account, 1))
            << c.working << " " << c.account;
        EXPECT_EQ(c.text, text) << c.working << " " << c.account;
    }

    /* A usable name typed instead is taken. */
    ExpectBox(kExtensionTitle, IDOK);
    ExpectDialog(kNameCaption, [](DialogView &dialog) {
        dialog.Type(IDC_MAILNAME_EDIT, "mail\\short\\");
        dialog.Click(IDC_MAILNAME_OK);
    });
    CopyField(Settings().mailFileName, longDirectory.c_str());
    EXPECT_EQ(0, ChooseMailFileName(Settings().mailFileName, "jdoe", 1));
    EXPECT_STREQ("mail\\short\\jdoe.vdb", Settings().mailFileName);
}

TEST_F(FileNaming, IdFilePathsFollowTheOptions)
{
    SessionSettings &s = Settings();
    char dataDirectory[MAX_PATH] = {};
    GetDataDirectory(dataDirectory, sizeof dataDirectory);
    struct Case {
        const char *row;
        WORD flags;
        const char *directory, *chosen, *account, *expected;
    } cases[] = {
        {"in a file, given directory", 0x0040, "C:\\ids", "", "jdoe", "C:\\ids\\jdoe.id"},
        {"given directory with backslash", 0x0040, "C:\\ids\\", "", "jdoe", "C:\\ids\\jdoe.id"},
        {"chosen folder", 0x0040, "C:\\ids", "D:\\other\\", "jdoe", "C:\\ids\\jdoe.id"},
        {"chosen complete path", 0x0040, "C:\\ids", "D:\\other\\boss.id", "jdoe", "D:\\other\\boss.id"},
        {"not in a file", 0x0200, "C:\\ids", "D:\\other\\boss.id", "jdoe", ""},
        {"account that climbs", 0x0040, "C:\\ids", "", "..", ""},
    };
    for (const Case &c : cases) {
        s.registrationFlags = c.flags;
        CopyField(s.idFileDirectory, c.directory);
        CopyField(s.user.idFilePath, c.chosen);
        CopyField(s.user.accountName, c.account);
        BuildIdFilePath();
        EXPECT_STREQ(c.expected, s.user.idFilePath) << c.row;
    }
    s.registrationFlags = 0x0040;
    s.idFileDirectory[0] = 0;
    s.user.idFilePath[0] = 0;
    CopyField(s.user.accountName, "jdoe");
    BuildIdFilePath();
    EXPECT_EQ(std::string(dataDirectory) + "\\ids\\people\\jdoe.id", s.user.idFilePath) << "default directory";
}

TEST_F(FileNaming, TheIdDirectoryComesFromTheChosenPath)
{
    SessionSettings &s = Settings();
    const std::string existing = environment.root + "ids";
    CreateDirectoryA(existing.c_str(), nullptr);
    struct Case {
        const char *row;
        std::string chosen;
        WORD result;
        std::string directory;
    } cases[] = {
        {"an existing directory", existing, 0, existing + "\\"},
        {"a file in an existing directory", existing + "\\jdoe.id", 0, existing + "\\"},
        {"a file in a missing directory", environment.root + "missing\\jdoe.id", 1, "unchanged"},
    };
    for (const Case &c : cases) {
        CopyField(s.idFileDirectory, "unchanged");
        CopyField(s.user.idFilePath, c.chosen.c_str());
        std::string text;
        if (c.result)
            ExpectDialog(kExtensionTitle, [&](DialogView &box) {
                text = box.BoxText();
                box.Click(IDOK);
            });
        EXPECT_EQ(c.result, SetIdFileDirectory(host.window)) << c.row;
        EXPECT_EQ(c.directory, s.idFileDirectory) << c.row;
        if (c.result) {
            EXPECT_EQ("The directory you specified for the Corvel ID file does not exist.", text);
            EXPECT_STREQ("", s.user.idFilePath) << c.row;
        }
    }
}

} // namespace
