/* What preparation puts into the queued block for the kinds of users the
 * option dialogs allow, and what it does when the mail server cannot be
 * named: the extension's code in this program against a real organisation,
 * so the queued copy can be read back. */
#include <string>
#include <vector>

#include "session_fixture.h"

#include "register/preparation.h"
#include "register/registration_queue.h"

using namespace harness;

namespace {

const WORD kInternetOnly = 0x2, kSetInternetPassword = 0x4;
const WORD kGeneratedPassword = 0x1;
const WORD kIdInFile = 0x0040, kIdInDirectory = 0x0200, kInternetPasswordOption = 0x1000, kLocalMailServer = 0x8000;

class PreparationChecks : public SessionFixture {
protected:
    void PrepareEnvironment() override { environment.BuildOrganisation(); }
    void SetUp() override
    {
        SessionFixture::SetUp();
        /* Registered at once with generated passwords: no prompt. */
        ClearStateBits(PromptForUserInfo);
        CopyField(Settings().internetDomain, "acme.com");
        CopyField(Settings().addressSeparator, ".");
    }
    /* The names PrepareAccountNames would leave for a user. */
    void NameUser(const char *account, const char *fullName)
    {
        PerUserBlock &u = Settings().user;
        CopyField(u.accountName, account);
        CopyField(u.fullName, fullName);
    }
    /* The queued copy at position, read back into the working block. */
    PerUserBlock &Queued(WORD position)
    {
        EXPECT_EQ(1, TakeQueueEntry(position, FALSE));
        return Settings().user;
    }
};

TEST_F(PreparationChecks, AClassicUserGetsItsFilesAddressAndOptionsQueued)
{
    Settings().registrationFlags = kIdInFile | kIdInDirectory;
    Settings().internetOptions = kSetInternetPassword;
    NameUser("jdoe", "John Doe");
    /* What a run leaves: the last registered user's context, not the one
     * verified since. Neither is a real context, and neither is released. */
    const CVCERTCONTEXT verified = 0x51, lastRegistered = 0x52;
    Settings().verifiedCertifierContext = verified;
    Settings().user.certifierContext = lastRegistered;
    WORD status = PrepareUserRegistration(FALSE);
    Settings().verifiedCertifierContext = 0;
    ASSERT_EQ(0, status);

    EXPECT_STREQ("", Settings().user.idFilePath) << "the working block keeps no ID path";
    EXPECT_STREQ("", Settings().user.userPassword) << "nor a password: the queued copy has them";
    EXPECT_STREQ("", Settings().user.internetPassword);
    EXPECT_STREQ("mail\\", Settings().mailFileName) << "the next user starts from the directory";
    EXPECT_EQ(1, Settings().pendingLimit);
    EXPECT_TRUE(HasStateBits(CertifierInUse));
    const PerUserBlock &u = Queued(0);
    EXPECT_EQ(environment.dataDirectory + "\\ids\\people\\jdoe.id", u.idFilePath);
    EXPECT_STREQ("mail\\jdoe.vdb", u.mailFilePath);
    EXPECT_STREQ("John", u.firstName);
    EXPECT_STREQ("Doe", u.lastName);
    EXPECT_NE(std::string::npos, std::string(u.internetAddress).find("@acme.com")) << u.internetAddress;
    EXPECT_EQ(0, u.mailTypeIndex);
    EXPECT_EQ(kGeneratedPassword | kSetInternetPassword, u.userFlags);
    EXPECT_STRNE("", u.userPassword);
    EXPECT_STREQ(u.userPassword, u.internetPassword) << "the internet password is the generated one";
    EXPECT_EQ(verified, u.certifierContext);
    EXPECT_EQ(kInternetPasswordOption | kIdInFile | kIdInDirectory | kLocalMailServer,
              (int)u.registrationOptionsSnapshot);
}

TEST_F(PreparationChecks, AnInternetOnlyUserHasInternetMailAndNoFiles)
{
    Settings().registrationFlags = kIdInFile | kIdInDirectory;
    Settings().internetOptions = kInternetOnly;
    NameUser("jdoe", "John Doe");
    ASSERT_EQ(0, PrepareUserRegistration(FALSE));

    const PerUserBlock &u = Queued(0);
    EXPECT_EQ(1, u.mailTypeIndex);
    EXPECT_EQ(4, u.mailSystemCode);
    EXPECT_STREQ("", u.idFilePath);
    EXPECT_STREQ("", u.mailFilePath);
}

TEST_F(PreparationChecks, WithoutPromptsANameThatGivesNoLastNameIsStillQueued)
{
    extensionGlobals.nameFormat = 16; /* no format: the full name is not split */
    NameUser("jdoe", "John Doe");
    ASSERT_EQ(0, PrepareUserRegistration(FALSE));
    EXPECT_STREQ("", Queued(0).lastName);
}

TEST_F(PreparationChecks, AMailFileThatCannotBeCreatedIsRegisteredOnlyWhenTheAdministratorSaysSo)
{
    CreateDirectoryA((environment.dataDirectory + "\\mail").c_str(), nullptr);
    environment.WriteFile("data\\mail\\jdoe.vdb", "");
    struct Case {
        int answer;
        WORD result;
        WORD queued;
    } cases[] = {{IDCANCEL, 13117, 0}, {IDOK, 0, 1}};
    for (const Case &c : cases) {
        NameUser("jdoe", "John Doe");
        /* No other name is wanted for the existing file. */
        ExpectBox("Corvel User Registration Error", IDCANCEL);
        std::string question;
        ExpectDialog("Corvel User Registration Error", [&question, &c](DialogView &box) {
            question = box.BoxText();
            box.Click(c.answer);
        });
        EXPECT_EQ(c.result, PrepareUserRegistration(FALSE)) << c.answer;
        EXPECT_EQ("The mail file for user 'jdoe' cannot be created during Corvel registration.  Register this user "
                  "anyway?",
                  question);
        EXPECT_EQ(c.queued, Settings().pendingLimit) << c.answer;
    }
}

TEST_F(PreparationChecks, NoOtherMailFileNameGivenKeepsTheMailDirectoryForTheNextUser)
{
    CreateDirectoryA((environment.dataDirectory + "\\staff").c_str(), nullptr);
    environment.WriteFile("data\\staff\\jdoe.vdb", "");
    CopyField(Settings().mailFileName, "staff\\");
    NameUser("jdoe", "John Doe");
    ExpectBox("Corvel User Registration Error", IDOK); /* exists: another name? */
    ExpectDialog("Enter a Mail File Name", [](DialogView &dialog) { dialog.Click(IDCANCEL); });
    ExpectBox("Corvel User Registration Error", IDOK); /* register without mail file */
    ASSERT_EQ(0, PrepareUserRegistration(FALSE));
    EXPECT_STREQ("staff\\", Settings().mailFileName);
    EXPECT_STREQ("", Queued(0).mailFilePath);
}

TEST_F(PreparationChecks, AUserWhoseMailFileCannotBeNamedIsRefusedNotQueuedWithTheDirectory)
{
    /* The directory from the mail options leaves no room for the account. */
    const std::string directory = "mail\\" + std::string(245, 'd') + "\\";
    CopyField(Settings().mailFileName, directory.c_str());
    NameUser("jdoe", "John Doe");
    std::string refusal;
    ExpectDialog("Corvel User Manager Extension", [&refusal](DialogView &box) {
        refusal = box.BoxText();
        box.Click(IDOK);
    });
    ExpectDialog("Enter a Mail File Name", [](DialogView &dialog) { dialog.Click(IDCANCEL); });
    EXPECT_EQ(13118, PrepareUserRegistration(FALSE));
    EXPECT_EQ("The mailfile name '" + directory + "jdoe.vdb' is invalid.  Specify a different mail file name.",
              refusal);
    EXPECT_EQ(0, Settings().pendingLimit) << "not queued with its directory as mail file";
}

TEST_F(PreparationChecks, AMailServerWithoutALocalNameIsChosenByTheAdministrator)
{
    /* The identity in use is no server and no server ID is named: "Local"
     * names no mail server. */
    ASSERT_EQ(0, WriteIniText("ServerKeyFileName", ""));
    NameUser("jdoe", "John Doe");
    std::string noName;
    ExpectDialog("Corvel User Manager Extension", [&noName](DialogView &box) {
        noName = box.BoxText();
        box.Click(IDOK);
    });
    std::vector<std::string> offered;
    ExpectDialog("Choose Mail Server", [&offered](DialogView &dialog) {
        offered = dialog.ListItems(4123);
        dialog.Click(IDCANCEL);
    });
    EXPECT_EQ(13121, PrepareUserRegistration(FALSE));
    EXPECT_EQ("A local server name for the mail server could not be retrieved from the corvel.ini file.  Add the "
              "ServerKeyFilename variable to the corvel.ini file if it doesn't exist.",
              noName);
    for (const std::string &entry : offered)
        EXPECT_NE("Local", entry);
    EXPECT_FALSE(offered.empty());
    EXPECT_EQ(0, Settings().pendingLimit) << "nothing queued";
    EXPECT_STREQ("", Settings().mailServer);
}

} // namespace
