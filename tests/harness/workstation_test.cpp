/* An administrator's workstation without a Corvel server of its own,
 * working through the real dravu.dll and its dialogs against a hub and a
 * mail server served over loopback: what a server that does not answer
 * looks like, the lists the option dialogs read from the hub, the mail
 * file checked on the mail server, and a deletion carried out there. */
#include "workstation_fixture.h"

#include "res/ids_mail_file_name.h"
#include "res/ids_policy_options.h"


namespace {

const DWORD policyOptionsCommand = 8;
const DWORD policyRegistrationFeature = 0x40;
const char policyCaption[] = "Policy-based Registration Options";

/* The box of a server that cannot be used, as the administrator sees it
 * when naming the deletion server: the server that is not started and a
 * name no setting knows, each with the client library's own text. */
TEST_F(Workstation, AServerThatCannotBeReachedIsShownWithTheClientsText)
{
    struct Case {
        const char *server;
        WORD status;
    };
    Stop(hub);
    const Case cases[] = {{hubName, CVERR_SERVER_NOT_RESPONDING}, {"Srv9/Acme", CVERR_NOT_A_SERVER}};
    Load();
    ExpectWorkstationSession();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        std::string shown;
        bool stayedOpen = false;
        ExpectBox(extensionTitle, IDOK); /* no list of servers without a directory */
        ExpectDialog(deletionOptionsCaption, [&](DialogView &options) {
            ExpectDialog(registrationTitle, [&shown](DialogView &box) {
                shown = box.BoxText();
                box.Click(IDOK);
            });
            options.Type(IDC_OTHER_DELETION_SERVER, c.server);
            options.Type(IDC_OTHER_SYNCH_SERVER, c.server);
            options.Click(IDC_OTHER_OK);
            stayedOpen = IsWindow(options.window) && options.Text(IDC_OTHER_DELETION_SERVER) == "Local";
            options.Click(IDC_OTHER_CANCEL);
        });
        extension.UMEMenuAction(host.window, deletionOptionsCommand);
        EXPECT_EQ("The selected Corvel server is currently unavailable.  Corvel returned this error: " +
                      ClientText(c.status),
                  shown);
        EXPECT_FALSE(ClientText(c.status).empty());
        EXPECT_TRUE(stayedOpen) << "the dialog stays open on Local for another server";
    }
}

/* The registration setup on a workstation: the hub named in its chooser,
 * its profiles and groups read from its directory into the dialog, and the
 * certifier verified against the hub's certification log, so that the
 * setup is kept: the next opening shows the hub and its lists again. */
TEST_F(Workstation, TheSetupListsTheHubsProfilesAndGroupsAndKeepsTheHub)
{
    Load();
    ServersSeen seen;
    ChooseServers(&seen);
    const std::vector<std::string> groups = {"None", "Ksi\u0119gowo\u015b\u0107", "Vertrieb S\u00fcd"};
    EXPECT_EQ(hubName, seen.registrationServer);
    EXPECT_EQ((std::vector<std::string>{"None", "Standard"}), seen.profiles);
    EXPECT_EQ(groups, seen.groups);
    EXPECT_EQ(mailServerName, seen.mailServer);

    ServersSeen again;
    ExpectDialog(setupCaption, [&again](DialogView &setup) {
        ASSERT_TRUE(setup.WaitEnabled(IDC_DIALOG_OK));
        again.registrationServer = setup.Text(IDC_SETUP_SERVER);
        again.groups = setup.ListItems(IDC_SETUP_GROUP);
        setup.Click(IDC_DIALOG_CANCEL);
    });
    extension.UMEMenuAction(host.window, registrationSetupCommand);
    EXPECT_EQ(hubName, again.registrationServer) << Shown();
    EXPECT_EQ(groups, again.groups);
}

/* Deleting an NT group whose Corvel group is on the hub: the signed request
 * is filed in the hub's requests, the group document goes, and the hub's
 * own task carries the request out. */
TEST_F(Workstation, AGroupDeletionIsFiledOnTheHubAndCarriedOutByItsTask)
{
    const char group[] = "Vertrieb S\u00fcd";
    Load();
    ChooseServers();
    ASSERT_EQ(std::vector<std::string>{group}, HubValues("($RegisterGroups)", group, "ListName"));
    std::string reported;
    ExpectDialog(extensionTitle, [&reported](DialogView &box) {
        reported = box.BoxText();
        box.Click(IDOK);
    });
    std::wstring name = L"Vertrieb S\u00fcd";
    UmeAccountRecord record = {};
    record.name = &name[0];
    record.type = UME_ACCOUNT_GLOBAL_GROUP;
    extension.UMEDeleteW(host.window, &record);
    EXPECT_EQ(std::string("Corvel Group '") + group + "' successfully deleted from the Keldan Directory.", reported);
    EXPECT_TRUE(HubValues("($RegisterGroups)", group, "ListName").empty());
    EXPECT_EQ(std::vector<std::string>{"Ksi\u0119gowo\u015b\u0107"},
              HubValues("($RegisterGroups)", "Ksi\u0119gowo\u015b\u0107", "ListName"));

    /* The task runs every second; its log says when it carried one out. */
    const std::string carried = "administration requests: 1 carried out, 0 refused, 0 failed";
    HANDLE change = FindFirstChangeNotificationA(hub.data.c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE |
                                                                            FILE_NOTIFY_CHANGE_SIZE);
    ASSERT_NE(INVALID_HANDLE_VALUE, change);
    auto log = [this] { return ReadText(hub.data + "server.log"); };
    for (DWORD start = GetTickCount(); log().find(carried) == std::string::npos && GetTickCount() - start < 20000;)
        if (WaitForSingleObject(change, 1000) == WAIT_OBJECT_0)
            FindNextChangeNotification(change);
    FindCloseChangeNotification(change);
    EXPECT_NE(std::string::npos, log().find(carried)) << log();

    EXPECT_EQ(std::vector<std::string>{std::string(group) + " | Done | CN=Ada Admin/O=Acme"},
              DocumentTexts("Hub/Acme!!admin4.vdb", {"ProxyNameList", "ProxyStatus", "ProxyAuthor"}, " | "));
}

/* A new user's mail file is looked for on the mail server: one that is
 * there already is offered for another name, and a mail server that no
 * longer answers is shown with the client's text before the administrator
 * decides whether to register the user without a mail file. */
TEST_F(Workstation, TheMailFileIsLookedForOnTheMailServer)
{
    const NtUser &lucja = polish.user;
    AddNtUser(lucja);
    Load();
    ChooseServers();
    ASSERT_TRUE(CopyFileA((hub.data + "mail.vdt").c_str(), (mail.data + "mail\\lnowak.vdb").c_str(), TRUE));
    std::string question, prompt;
    ExpectDialog(registrationTitle, [&question](DialogView &box) {
        question = box.BoxText();
        box.Click(IDOK);
    });
    ExpectDialog("Enter a Mail File Name", [&prompt](DialogView &dialog) {
        prompt = dialog.Text(IDC_MAILNAME_PROMPT);
        dialog.Type(IDC_MAILNAME_EDIT, "mail\\lnowak2.vdb");
        dialog.Click(IDC_MAILNAME_OK);
    });
    ExpectNewUser(polish.password);
    Create(lucja);
    EXPECT_EQ("The mail file 'mail\\lnowak.vdb' already exists.  Do you want to specify a different name for this "
              "user's mail file?",
              question);
    EXPECT_EQ("Enter a different mail file name for lnowak:", prompt);
    EXPECT_EQ(std::string::npos, Shown().find("mail\\lnowak2.vdb' already exists")) << Shown();
    pending = true;

    const NtUser &jurgen = german.user;
    AddNtUser(jurgen);
    Stop(mail);
    std::string failure, offer;
    ExpectDialog(registrationTitle, [&failure](DialogView &box) {
        failure = box.BoxText();
        box.Click(IDOK);
    });
    ExpectDialog(registrationTitle, [&offer](DialogView &box) {
        offer = box.BoxText();
        box.Click(IDCANCEL);
    });
    ExpectNewUser(german.password);
    Create(jurgen);
    EXPECT_EQ(ClientText(CVERR_SERVER_NOT_RESPONDING), failure);
    EXPECT_EQ("The mail file for user 'jgross' cannot be created during Corvel registration.  Register this user "
              "anyway?",
              offer);
}

/* The policy options on a workstation: "Local" has no directory, so its
 * lists fail (the client's text, then that no policy was found); naming
 * the hub reads its certifiers and explicit policies into the dialog, and
 * choosing the certifier finds the hub's organisational policy. */
TEST_F(Workstation, ThePolicyOptionsListTheHubsCertifiersAndPolicies)
{
    WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features",
                       AllOperations | policyRegistrationFeature);
    WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", PromptNever);
    ASSERT_EQ(0, LoadExtensionMenu());
    ExpectWorkstationSession();
    std::vector<std::string> localCertifiers, certifiers, policies;
    std::string orgPolicy, check;
    ExpectDialog(policyCaption, [&](DialogView &dialog) {
        ExpectBox(extensionTitle, IDOK); /* the certifiers of "Local" */
        ExpectBox(extensionTitle, IDOK); /* no policy found there */
        ASSERT_TRUE(dialog.WaitEnabled(IDC_DIALOG_OK));
        localCertifiers = dialog.ListItems(IDC_POLICY_CERTIFIER);
        ExpectBox(extensionTitle, IDOK); /* no list of servers without a directory */
        ExpectDialog("Choose Registration Server", [](DialogView &chooser) {
            chooser.Type(IDC_REG_SERVER_COMBO, hubName);
            chooser.Click(IDC_REG_SERVER_OK);
        });
        dialog.Click(IDC_SETUP_SERVER_BUTTON);
        ASSERT_TRUE(dialog.WaitEnabled(IDC_DIALOG_OK)) << "the hub's lists never came";
        certifiers = dialog.ListItems(IDC_POLICY_CERTIFIER);
        policies = dialog.ListItems(IDC_POLICY_EXPLICIT);
        dialog.Select(IDC_POLICY_CERTIFIER, 1);
        orgPolicy = dialog.Text(IDC_POLICY_ORG_POLICY);
        dialog.Click(IDC_DIALOG_CANCEL);
    });
    extension.UMEMenuAction(host.window, policyOptionsCommand);
    EXPECT_EQ(std::vector<std::string>{"None available"}, localCertifiers);
    EXPECT_EQ((std::vector<std::string>{"None", "O=Acme"}), certifiers) << Shown();
    EXPECT_EQ((std::vector<std::string>{"None", explicitPolicy}), policies);
    EXPECT_EQ("*/Acme", orgPolicy);
    EXPECT_NE(std::string::npos, Shown().find(extensionTitle + std::string(": ") + ClientText(CVERR_FILE_NOT_FOUND)))
        << Shown();
}

} // namespace
