/* Created and selected NT users through the real dravu.dll in the test host,
 * against a real organisation and the NT accounts stand-in: the prompts of
 * their preparation, the queue offered by the run dialog, and what the
 * directory, the mail files, the password store and NT hold afterwards. */
#include "preparation_fixture.h"

#include "res/ids_mail_id_options.h"

using namespace harness;

namespace {

TEST_F(Preparation, ACreatedUserIsPromptedQueuedAndRegisteredAtTheNextRefresh)
{
    AddNtUser(anna);
    Load();
    ExpectSessionAndCertifier();
    NewUserSeen seen;
    ExpectNewUser("Anna-pw-1", &seen);
    Create(anna);

    EXPECT_EQ("Anna", seen.first);
    EXPECT_EQ("Berg", seen.last);
    EXPECT_TRUE(seen.common) << "the common password is the session's default";
    EXPECT_EQ("Common &password for aberg:", seen.passwordLabel);
    EXPECT_TRUE(NtPasswordIs(anna, "Anna-pw-1")) << "a created account gets the common password at once";
    EXPECT_TRUE(PersonValues("aberg", "$$NoteID").empty()) << "nothing is registered before the run";

    std::string question, result;
    ExpectRun(&question, &result);
    extension.UMERefresh(host.window);
    extension.UMERefresh(host.window); /* offered once: a second dialog would be unexpected */

    EXPECT_EQ("You have 1 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    EXPECT_EQ("NT user 'Anna Berg' registered successfully in Corvel!", result);
    EXPECT_EQ(std::vector<std::string>{"mail\\aberg.vdb"}, PersonValues("aberg", "MailFile"));
    EXPECT_EQ(std::vector<std::string>{"aberg"}, PersonValues("aberg", "NetUserName"));
    EXPECT_EQ(std::vector<std::string>{"Anna"}, PersonValues("aberg", "FirstName"));
    EXPECT_TRUE(FileExists(environment.dataDirectory + "\\mail\\aberg.vdb"));
    EXPECT_EQ(1u, PersonValues("aberg", "PublicKey").size()) << "an ID was made, kept in the directory";
}

/* Errors logged from index first on with exactly this text. */
static int ErrorsLogged(size_t first, const std::string &text)
{
    int count = 0;
    const std::vector<EventEntry> &events = RecordedEvents();
    for (size_t i = first; i < events.size(); ++i)
        count += events[i].type == EVENTLOG_ERROR_TYPE && events[i].text == text;
    return count;
}

TEST_F(Preparation, ACommonPasswordNtRefusesIsReportedWithItsAccountAndTheUserIsStillQueued)
{
    /* No NT account of that name: the NT half of the password fails when
     * the user is prepared and again in the run. */
    const NtUser jorg{L"jörg", L"Jörg Müller", "jörg"};
    Load();
    ExpectSessionAndCertifier();
    ExpectNewUser("Joerg-pw-1");
    std::string failure;
    ExpectDialog(registrationTitle, [&failure](DialogView &box) {
        failure = box.BoxText();
        box.Click(IDOK);
    });
    Create(jorg);
    const std::string refused = "The Windows NT user does not exist: 'jörg'";
    EXPECT_EQ(refused, failure) << Shown();
    EXPECT_TRUE(EventLogged(refused));

    std::string question, result;
    ExpectRun(&question, &result);
    const size_t runEvents = RecordedEvents().size();
    extension.UMERefresh(host.window);
    EXPECT_EQ("You have 1 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    EXPECT_EQ(std::vector<std::string>{"jörg"}, PersonValues("jörg", "NetUserName")) << result;
    EXPECT_EQ(1, ErrorsLogged(runEvents, refused)) << "the run's entry names the account";
}

TEST_F(Preparation, SelectedUsersRegisteredAtOnceKeepTheirGeneratedPasswords)
{
    for (const NtUser *user : {&anna, &bo, &cara}) {
        AddNtUser(*user);
        host.selectedUsers.push_back(Selected(*user));
    }
    Load();
    ExpectSessionAndCertifier();
    bool promptChosenAtStart = false;
    ExpectDialog(modeCaption, [&promptChosenAtStart](DialogView &dialog) {
        promptChosenAtStart = dialog.Checked(IDC_SELUSERS_PROMPT) && !dialog.Checked(IDC_SELUSERS_AUTOMATIC);
        dialog.Check(IDC_SELUSERS_AUTOMATIC, true);
        dialog.Click(IDC_SELUSERS_OK);
    });
    std::string question, result;
    ExpectRun(&question, &result);
    extension.UMEMenuAction(host.window, addSelectedCommand);

    EXPECT_TRUE(promptChosenAtStart);
    EXPECT_EQ("You have 3 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    EXPECT_EQ("All NT users registered successfully in Corvel!", result);
    for (const NtUser *user : {&anna, &bo, &cara}) {
        EXPECT_EQ(1u, PersonValues(user->shortName, "$$NoteID").size()) << user->shortName;
        EXPECT_TRUE(NtPasswordIs(*user, oldNtPassword)) << "no common password without prompts";
    }
    CVDBHANDLE store = 0;
    ASSERT_EQ(0, OpenDatabase("NTSync45.vdb", &store));
    DWORD documents = 0;
    EXPECT_EQ(0, CountDocuments(store, CV_NOTE_CLASS_DOCUMENT, &documents));
    CloseDatabase(store);
    EXPECT_EQ(3u, documents);

    /* Prompting is the mode again for the next command: one user, no mode
     * choice, the new user information dialog. */
    host.selectedUsers = {Selected(anna)};
    ExpectNewUserCancelled();
    extension.UMEMenuAction(host.window, addSelectedCommand);
}

TEST_F(Preparation, CancellingOneSelectedUserAsksAboutTheRestAndQueuesTheOthers)
{
    for (const NtUser *user : {&anna, &bo, &cara})
        host.selectedUsers.push_back(Selected(*user));
    Load();
    ExpectSessionAndCertifier();
    ExpectDialog(modeCaption, [](DialogView &dialog) { dialog.Click(IDC_SELUSERS_OK); });
    ExpectNewUser("Anna-pw-1");
    ExpectNewUserCancelled();
    std::string remaining;
    ExpectDialog(registrationTitle, [&remaining](DialogView &box) {
        remaining = box.BoxText();
        box.Click(IDNO);
    });
    ExpectNewUserCancelled(); /* the last user: no question */
    std::string question;
    ExpectRunCancelled(&question);
    extension.UMEMenuAction(host.window, addSelectedCommand);

    EXPECT_EQ("Do you also want to cancel Corvel registration for the 1 remaining NT users currently selected?",
              remaining);
    EXPECT_EQ("You have 1 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    extension.UMERefresh(host.window); /* offered by the command already */
    pending = true;
}

TEST_F(Preparation, WhatOneUserWasGivenInTheDialogIsNotRegisteredForTheNext)
{
    for (const NtUser *user : {&anna, &bo}) {
        AddNtUser(*user);
        host.selectedUsers.push_back(Selected(*user));
    }
    Load();
    ExpectSessionAndCertifier();
    ExpectDialog(modeCaption, [](DialogView &dialog) { dialog.Click(IDC_SELUSERS_OK); });
    ExpectDialog(newUserCaption, [](DialogView &dialog) {
        dialog.Type(IDC_NEWUSER_ORG_UNIT, "Sales");
        dialog.Type(IDC_NEWUSER_PASSWORD, "Anna-pw-1");
        dialog.Type(IDC_NEWUSER_CONFIRMATION, "Anna-pw-1");
        dialog.Click(IDC_NEWUSER_OK);
    });
    std::string boOrgUnitShown = "?";
    ExpectDialog(newUserCaption, [&boOrgUnitShown](DialogView &dialog) {
        boOrgUnitShown = dialog.Text(IDC_NEWUSER_ORG_UNIT);
        dialog.Type(IDC_NEWUSER_PASSWORD, "Bo-pw-22");
        dialog.Type(IDC_NEWUSER_CONFIRMATION, "Bo-pw-22");
        dialog.Click(IDC_NEWUSER_OK);
    });
    std::string question, result;
    ExpectRun(&question, &result);
    extension.UMEMenuAction(host.window, addSelectedCommand);

    EXPECT_EQ("All NT users registered successfully in Corvel!", result) << Shown();
    const std::vector<std::string> annaNames = PersonValues("aberg", "FullName");
    const std::vector<std::string> boNames = PersonValues("blind", "FullName");
    ASSERT_FALSE(annaNames.empty());
    ASSERT_FALSE(boNames.empty());
    EXPECT_NE(std::string::npos, annaNames[0].find("/OU=Sales/")) << annaNames[0];
    EXPECT_EQ("", boOrgUnitShown);
    EXPECT_EQ(std::string::npos, boNames[0].find("OU=")) << "Bo was shown no org unit: " << boNames[0];
}

TEST_F(Preparation, AUserWithoutMailIsRegisteredWithoutTheMailServerOfAnother)
{
    AddNtUser(anna);
    AddNtUser(bo);
    Load();
    ExpectSessionAndCertifier();
    ExpectNewUser("Anna-pw-1");
    Create(anna);
    std::string question, result;
    ExpectRun(&question, &result);
    extension.UMERefresh(host.window);
    ASSERT_EQ(std::vector<std::string>{"mail\\aberg.vdb"}, PersonValues("aberg", "MailFile")) << result;
    const std::vector<std::string> annaServer = PersonValues("aberg", "MailServer");

    /* Mail type "None" for the users registered from now on. */
    ExpectDialog("Corvel Mail/ID Registration Options", [](DialogView &dialog) {
        dialog.Select(IDC_MAIL_TYPE, 5);
        dialog.Click(IDC_MAIL_OK);
    });
    extension.UMEMenuAction(host.window, 5);
    ExpectNewUser("Bo-pw-123");
    Create(bo);
    ExpectRun(&question, &result);
    extension.UMERefresh(host.window);

    EXPECT_EQ("NT user 'Bo Lind' registered successfully in Corvel!", result);
    EXPECT_EQ(std::vector<std::string>{"99"}, PersonValues("blind", "MailSystem"));
    std::string boServer;
    for (const std::string &value : PersonValues("blind", "MailServer"))
        boServer += value;
    EXPECT_EQ("", boServer) << "Anna's was " << (annaServer.empty() ? "" : annaServer[0]);
}

TEST_F(Preparation, AMailDirectoryTypedWithoutABackslashHoldsTheMailFiles)
{
    const NtUser lukasz{L"łukasz", L"Łukasz Żółć", "łukasz"}, yamada{L"yamada", L"山田 太郎", "yamada"};
    AddNtUser(lukasz);
    AddNtUser(yamada);
    Load();
    ExpectSessionPassword();
    ExpectDialog("Corvel Mail/ID Registration Options", [](DialogView &dialog) {
        dialog.Type(IDC_MAIL_DIRECTORY, "post");
        dialog.Click(IDC_MAIL_OK);
    });
    extension.UMEMenuAction(host.window, 5);
    ExpectDialog(certifierCaption, [this](DialogView &dialog) {
        dialog.Type(IDC_CERTIFIER_ID, environment.dataDirectory + "\\cert.id");
        dialog.Type(IDC_CERTIFIER_PASSWORD, environment.organisation.certifierPassword);
        dialog.Click(IDC_CERTIFIER_OK);
    });
    std::string question, result;
    for (const NtUser *user : {&lukasz, &yamada}) {
        ExpectNewUser("Common-pw-1");
        Create(*user);
        ExpectRun(&question, &result);
        extension.UMERefresh(host.window);
        const std::string mailFile = std::string("post\\") + user->shortName + ".vdb";
        EXPECT_EQ(std::vector<std::string>{mailFile}, PersonValues(user->shortName, "MailFile")) << result;
        EXPECT_TRUE(FileExists(environment.dataDirectory + "\\" + mailFile)) << mailFile;
        EXPECT_FALSE(FileExists(environment.dataDirectory + "\\post" + user->shortName + ".vdb"));
    }
}

TEST_F(Preparation, DecliningTheConfirmationQueuesNothing)
{
    host.selectedUsers = {Selected(anna), Selected(bo)};
    Load(PromptAll);
    ExpectSessionPassword();
    std::string confirmation;
    ExpectDialog(extensionTitle, [&confirmation](DialogView &box) {
        confirmation = box.BoxText();
        box.Click(IDCANCEL);
    });
    extension.UMEMenuAction(host.window, addSelectedCommand);
    EXPECT_EQ("Are you sure you want to register the currently selected NT user(s) or group in Corvel?",
              confirmation);
    extension.UMERefresh(host.window); /* nothing queued: no run dialog */
}

} // namespace
