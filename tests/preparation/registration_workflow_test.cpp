/* Whole registration workflows of an administrator through the real
 * dravu.dll in the test host: registration by policy from its options to
 * the person document, a common password queued in one domain and run while
 * the host shows another, generated passwords of a run in which one
 * registration fails, and the addresses of names in other scripts. */
#include "preparation_fixture.h"

#include <algorithm>

#include "res/ids_policy_options.h"

namespace {

const char policyCaption[] = "Policy-based Registration Options";
const DWORD registerNowCommand = 7;
const DWORD policyOptionsCommand = 8;
const DWORD policyRegistrationFeature = 0x40;

class RegistrationWorkflow : public Preparation {
protected:
    /* "account: full name" of each password store entry, sorted. */
    std::vector<std::string> PasswordStoreAccounts()
    {
        std::vector<std::string> accounts = DocumentTexts("NTSync45.vdb", {"NetUserName", "NewUser"}, ": ");
        std::sort(accounts.begin(), accounts.end());
        return accounts;
    }
    /* Registers the selected users at once in automatic mode, from the
     * session's start; returns the run's result. */
    std::string RegisterFirstSelection(const std::vector<HostAccount> &selected)
    {
        host.selectedUsers = selected;
        Load();
        ExpectSessionAndCertifier();
        ExpectAutomaticMode();
        std::string question, result;
        ExpectRun(&question, &result);
        extension.UMEMenuAction(host.window, addSelectedCommand);
        return result;
    }
    /* Chooses automatic registration for the selected users. */
    void ExpectAutomaticMode()
    {
        ExpectDialog(modeCaption, [](DialogView &dialog) {
            dialog.Check(IDC_SELUSERS_AUTOMATIC, true);
            dialog.Click(IDC_SELUSERS_OK);
        });
    }
};

TEST_F(RegistrationWorkflow, APolicyRegistrationRunsFromItsOptionsToThePersonDocument)
{
    const NtUser jurgen{L"jgross", L"J\u00fcrgen Gro\u00df", "jgross"};
    AddNtUser(jurgen);
    WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features",
                       AllOperations | policyRegistrationFeature);
    WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", PromptNever);
    ASSERT_EQ(0, LoadExtensionMenu());

    /* The organisation's own policy creates IDs: choosing its certifier
     * asks for the certifier ID at OK. */
    ExpectSessionPassword();
    std::string check;
    const std::string certifierPassword = environment.organisation.certifierPassword;
    ExpectDialog(policyCaption, [&check, certifierPassword](DialogView &dialog) {
        ASSERT_TRUE(dialog.WaitEnabled(IDC_DIALOG_OK)) << "the lists never came";
        dialog.Check(IDC_SETUP_COMMON_PASSWORD, true);
        dialog.Select(IDC_POLICY_CERTIFIER, 1);
        check = dialog.Text(IDC_POLICY_RESULT);
        ExpectDialog(certifierCaption, [certifierPassword](DialogView &chooser) {
            chooser.Type(IDC_CERTIFIER_PASSWORD, certifierPassword);
            chooser.Click(IDC_CERTIFIER_OK);
        });
        dialog.Click(IDC_DIALOG_OK);
    });
    extension.UMEMenuAction(host.window, policyOptionsCommand);
    EXPECT_EQ("According to policy settings, User ID will be created.\nSelected certifier needs to be configured for "
              "CA process, or certifier id file and password are needed.",
              check);

    NewUserSeen seen;
    ExpectNewUser("Jurgen-pw-1", &seen);
    Create(jurgen);
    EXPECT_TRUE(seen.common) << "the policy options' common password";
    std::string question, result;
    ExpectRun(&question, &result);
    extension.UMERefresh(host.window);

    EXPECT_EQ("You have 1 NT user(s) pending Corvel registration.  Register them in Corvel now?", question) << Shown();
    const std::string success = "NT user 'J\u00fcrgen Gro\u00df' registered successfully in Corvel!";
    EXPECT_EQ(success, result);
    EXPECT_EQ(std::vector<std::string>{"jgross"}, PersonValues("jgross", "NetUserName"));
    EXPECT_EQ(std::vector<std::string>{"Gro\u00df"}, PersonValues("jgross", "LastName"));
    const std::vector<std::string> fullNames = PersonValues("jgross", "FullName");
    EXPECT_EQ(1, std::count(fullNames.begin(), fullNames.end(), "J\u00fcrgen Gro\u00df"));
    EXPECT_EQ(1, std::count(fullNames.begin(), fullNames.end(), "jgross"));
    /* What the policy's settings say: a mail file now, an ID in a file. */
    EXPECT_EQ(std::vector<std::string>{"mail\\jgross.vdb"}, PersonValues("jgross", "MailFile"));
    EXPECT_TRUE(FileExists(environment.dataDirectory + "\\mail\\jgross.vdb"));
    EXPECT_TRUE(FileExists(environment.dataDirectory + "\\ids\\people\\jgross.id"));
    EXPECT_TRUE(PersonValues("jgross", "HTTPPassword").empty()) << "no internet password was given";
    bool logged = false;
    for (const EventEntry &entry : RecordedEvents())
        logged = logged || (entry.type == EVENTLOG_INFORMATION_TYPE && entry.text == success);
    EXPECT_TRUE(logged);
    EXPECT_TRUE(NtPasswordIs(jurgen, "Jurgen-pw-1")) << "the common password reached NT";
}

TEST_F(RegistrationWorkflow, TheCommonPasswordGoesToTheDomainTheUserWasQueuedFrom)
{
    CreateDomainController("DC1");
    CreateDomainController("DC2");
    const NtUser erik{L"erik", L"Erik Lund", "erik"};
    for (const wchar_t *controller : {L"\\\\DC1", L"\\\\DC2"})
        AddNtUser(erik, controller);
    host.focusName = L"ACME";
    host.dcName = L"\\\\DC1";
    host.selectedUsers = {Selected(erik)};
    Load();
    ExpectSessionAndCertifier();
    ExpectNewUser("Erik-pw-12");
    std::string question;
    ExpectRunCancelled(&question);
    extension.UMEMenuAction(host.window, addSelectedCommand);
    EXPECT_TRUE(NtPasswordIs(erik, oldNtPassword, L"\\\\DC1")) << "a selected account gets it in the run";

    /* The administrator looks at another domain, which has an erik too. */
    host.focusName = L"OTHER";
    host.dcName = L"\\\\DC2";
    std::string result;
    ExpectRun(&question, &result);
    extension.UMEMenuAction(host.window, registerNowCommand);

    EXPECT_EQ("NT user 'Erik Lund' registered successfully in Corvel!", result);
    EXPECT_TRUE(NtPasswordIs(erik, "Erik-pw-12", L"\\\\DC1")) << "ACME's erik was queued";
    EXPECT_TRUE(NtPasswordIs(erik, oldNtPassword, L"\\\\DC2")) << "OTHER's erik keeps his password";
}

TEST_F(RegistrationWorkflow, EachRegisteredUserKeepsExactlyOneGeneratedPassword)
{
    const NtUser lucja{L"lwas", L"\u0141ucja W\u0105s", "lwas"};
    const NtUser hanako{L"sato", L"\u4f50\u85e4 \u82b1\u5b50", "sato"};
    const NtUser fatima{L"fatima", L"\u0641\u0627\u0637\u0645\u0629 \u0639\u0644\u064a", "fatima"};
    for (const NtUser *user : {&lucja, &hanako, &fatima})
        AddNtUser(*user);
    ASSERT_EQ("All NT users registered successfully in Corvel!",
              RegisterFirstSelection({Selected(lucja), Selected(fatima)}));

    /* Łucja once more with Hanako: her second registration is refused. */
    host.selectedUsers = {Selected(lucja), Selected(hanako)};
    ExpectAutomaticMode();
    /* Her mail file exists: no other name, but register her anyway. */
    ExpectBox(registrationTitle, IDCANCEL);
    ExpectBox(registrationTitle, IDOK);
    std::string question, result;
    ExpectRun(&question, &result);
    extension.UMEMenuAction(host.window, addSelectedCommand);

    EXPECT_EQ(0u, result.find("Registration finished.  1 user(s) registered successfully.  1 attempt(s) with "
                              "errors.  0 left in queue."))
        << result;
    EXPECT_EQ(1u, PersonValues("lwas", "$$NoteID").size());
    EXPECT_EQ(1u, PersonValues("sato", "$$NoteID").size());
    EXPECT_EQ((std::vector<std::string>{"fatima: \u0641\u0627\u0637\u0645\u0629 \u0639\u0644\u064a",
                                        "lwas: \u0141ucja W\u0105s", "sato: \u4f50\u85e4 \u82b1\u5b50"}),
              PasswordStoreAccounts())
        << "the refused registration leaves no password of its own";
}

/* Names with Polish letters give their address in base letters; a name of
 * a script with no Latin form gives none rather than a bare "@domain". */
TEST_F(RegistrationWorkflow, AddressesSpellAccentedNamesInBaseLetters)
{
    const NtUser lukasz{L"lzolc", L"\u0141ukasz \u017b\u00f3\u0142\u0107", "lzolc"};
    const NtUser taro{L"tyamada", L"\u5c71\u7530 \u592a\u90ce", "tyamada"};
    for (const NtUser *user : {&lukasz, &taro})
        AddNtUser(*user);
    ASSERT_EQ("All NT users registered successfully in Corvel!",
              RegisterFirstSelection({Selected(lukasz), Selected(taro)}));

    const std::vector<std::string> address = PersonValues("lzolc", "InternetAddress");
    ASSERT_EQ(1u, address.size());
    EXPECT_EQ("LukaszZolc@acme.com", address[0]);
    ASSERT_EQ(1u, PersonValues("tyamada", "$$NoteID").size());
    EXPECT_TRUE(PersonValues("tyamada", "InternetAddress").empty());
}

} // namespace
