/* The members of NT groups registered as Corvel groups through the real
 * dravu.dll in the test host: how the group documents list them, a member
 * deleted in the host leaving its groups, a group registered again, a user
 * in two groups of a run, and the users handed to the registration queue. */
#include "group_fixture.h"
#include "utf8_text.h"

using namespace harness;
using namespace group_tests;
using namespace sync_tests;

namespace {


/* Registering the users too: the group is created first, then its users
 * wait in the queue and the run dialog offers them. */
TEST_F(GroupRegistration, TheGroupsUsersAreQueuedAndOffered)
{
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) { dialog.Click(IDC_GROUP_OPTIONS_OK); });
    ExpectBox(extensionTitle, IDOK);
    std::string question, outcome;
    ExpectAutomaticRun(&question, &outcome);
    RegisterGroup(L"Sales");
    EXPECT_EQ(std::string(optionsCaption) + "\n" + extensionTitle + ": " + Summary(1, 2, 0) + "\n" + modeCaption +
                  "\n" + certifierCaption + "\n" + runCaption + "\n",
              Shown());
    EXPECT_EQ("You have 2 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    /* Anna under her NT full name, Bo Lind's account without one under its
     * account name. */
    ASSERT_FALSE(PersonValues("aberg", "FullName").empty()) << outcome;
    ASSERT_FALSE(PersonValues("blind", "FullName").empty()) << outcome;
    /* Each name once: the account name is no second full name of an
     * account that has none. */
    EXPECT_EQ((Texts{"CN=Anna Berg/O=Acme", "Anna Berg", "aberg"}), PersonValues("aberg", "FullName"));
    EXPECT_EQ((Texts{"CN=blind/O=Acme", "blind"}), PersonValues("blind", "FullName"));
    /* Registered by the run, they are listed by their directory names, so
     * that their deletion takes them out of the group. */
    EXPECT_EQ((Texts{"CN=Anna Berg/O=Acme", "CN=blind/O=Acme"}), Sorted(GroupDocuments()["Sales"]["Members"]));
}

/* A user in two groups of one run (Staff holds Anna and Sales, Sales holds
 * Anna and Bo) is one user: asked about, registered and given a generated
 * password once. */
TEST_F(GroupRegistration, AUserInTwoGroupsOfTheRunIsQueuedOnce)
{
    AddNtLocalGroup(L"Staff", L"All staff", {L"aberg", L"Sales"});
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) { dialog.Click(IDC_GROUP_OPTIONS_OK); });
    ExpectBox(extensionTitle, IDOK);
    std::string question, outcome;
    ExpectAutomaticRun(&question, &outcome);
    RegisterGroup(L"Staff", UME_ACCOUNT_LOCAL_GROUP);

    EXPECT_EQ("You have 2 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    EXPECT_EQ("All NT users registered successfully in Corvel! ", outcome);
    EXPECT_EQ(1u, PersonValues("aberg", "$$NoteID").size());
    EXPECT_EQ(1u, PersonValues("blind", "$$NoteID").size());
    CVDBHANDLE store = 0;
    ASSERT_EQ(0, OpenDatabase("NTSync45.vdb", &store));
    DWORD passwords = 0;
    EXPECT_EQ(0, CountDocuments(store, CV_NOTE_CLASS_DOCUMENT, &passwords));
    CloseDatabase(store);
    EXPECT_EQ(2u, passwords) << "one generated password per person";
    std::map<std::string, Items> groups = GroupDocuments();
    EXPECT_EQ((Texts{"CN=Anna Berg/O=Acme", "Sales"}), Sorted(groups["Staff"]["Members"]));
    EXPECT_EQ((Texts{"CN=Anna Berg/O=Acme", "CN=blind/O=Acme"}), Sorted(groups["Sales"]["Members"]));
}

/* Two members of one NT full name are listed once under it; when the run
 * registers one of them, the group lists that one by its directory name and
 * keeps the name for the other, whom the directory cannot take. */
TEST_F(GroupRegistration, NamesakesInAGroupKeepTheirPlacesWhenOneIsRegistered)
{
    AddNtUserWithFullName(L"anna2", L"Anna Berg");
    AddNtGlobalGroup(L"Twins", L"", {L"aberg", L"anna2"});
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) { dialog.Click(IDC_GROUP_OPTIONS_OK); });
    ExpectBox(extensionTitle, IDOK);
    std::string question, outcome;
    ExpectAutomaticRun(&question, &outcome);
    RegisterGroup(L"Twins");

    EXPECT_EQ(1u, PersonValues("aberg", "$$NoteID").size()) << outcome;
    EXPECT_TRUE(PersonValues("anna2", "$$NoteID").empty()) << "one name, one person";
    EXPECT_EQ((Texts{"Anna Berg", "CN=Anna Berg/O=Acme"}), GroupDocuments()["Twins"]["Members"]);
}

/* A member the directory already holds is listed by its directory name, so
 * deleting the NT user and carrying out the request takes it out of the
 * group; a namesake of another NT account is not taken for a member. */
TEST_F(GroupRegistration, AMemberDeletedInTheHostLeavesTheGroup)
{
    AddPerson({{"FullName", {"CN=Anna Berg/O=Acme", "Anna Berg"}}, {"ShortName", {"aberg"}}, {"NetUserName", {"aberg"}}});
    AddPerson({{"FullName", {"CN=Cara Dorn/OU=Dev/O=Acme"}}, {"ShortName", {"cara"}}, {"NetUserName", {"cara"}}});
    AddNtGlobalGroup(L"Team", L"", {L"aberg", L"blind", L"cdorn"});
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) {
        dialog.Check(IDC_GROUP_REGISTER_USERS, false);
        dialog.Click(IDC_GROUP_OPTIONS_OK);
    });
    ExpectBox(extensionTitle, IDOK);
    RegisterGroup(L"Team");
    EXPECT_EQ((Texts{"CN=Anna Berg/O=Acme", "blind", "Cara Dorn"}), GroupDocuments()["Team"]["Members"]);

    std::wstring account = L"aberg", fullName = L"Anna Berg", comment;
    UmeAccountRecord deleted = Record(account, fullName, comment, UME_ACCOUNT_USER);
    extension.UMEDeleteW(host.window, &deleted);
    EXPECT_TRUE(PersonValues("aberg", "$$NoteID").empty());
    DWORD done = 0, refused = 0, failed = 0;
    ASSERT_EQ(0, ProcessAdminRequests("", &done, &refused, &failed));
    EXPECT_EQ(1u, done);
    EXPECT_EQ((Texts{"blind", "Cara Dorn"}), GroupDocuments()["Team"]["Members"]);
}

/* Registering a group again adds its new members to the group document of
 * that name instead of writing a second one. */
TEST_F(GroupRegistration, AGroupRegisteredAgainGetsItsNewMembers)
{
    Load();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) {
            ASSERT_EQ((DWORD)NERR_Success, NetGroupAddUser(nullptr, L"Sales", L"cdorn"));
        }
        ExpectDialog(optionsCaption, [](DialogView &dialog) {
            dialog.Check(IDC_GROUP_REGISTER_USERS, false);
            dialog.Click(IDC_GROUP_OPTIONS_OK);
        });
        ExpectBox(extensionTitle, IDOK);
        RegisterGroup(L"Sales");
    }
    EXPECT_TRUE(EventLogged("The Corvel group 'Sales' already existed and was updated.  Members added: 1 user(s), 0 "
                            "group(s)."));
    EXPECT_TRUE(EventLogged(Summary(1, 1, 0)));
    int salesDocuments = 0;
    for (CVNOTEID id : DocumentIds("names.vdb"))
        salesDocuments += Value(ReadDocument("names.vdb", id), "ListName") == "Sales";
    EXPECT_EQ(1, salesDocuments);
    EXPECT_EQ((Texts{"Anna Berg", "blind", "Cara Dorn"}), GroupDocuments()["Sales"]["Members"]);
}

/* A member whose NT full name is longer than a person's full name may be
 * is refused with the reason, as a user selected alone is, and not
 * registered under a cut name; the group lists the name whole, and the
 * users queued before are registered. */
TEST_F(GroupRegistration, AMemberWithAFullNameTooLongIsRefusedAndListedWhole)
{
    const std::wstring longName = L"Łucja " + std::wstring(95, L'ń'); /* 101 characters */
    AddNtUserWithFullName(L"lnowak", longName);
    AddNtGlobalGroup(L"Zespół", L"", {L"aberg", L"lnowak"});
    Load();
    ExpectDialog(optionsCaption, [](DialogView &dialog) { dialog.Click(IDC_GROUP_OPTIONS_OK); });
    ExpectBox(extensionTitle, IDOK);
    ExpectBox("Corvel User Registration Error", IDOK);
    std::string question, outcome;
    ExpectAutomaticRun(&question, &outcome);
    RegisterGroup(L"Zespół");

    const std::string refusal = "Corvel User Registration Error: The NT full name cannot exceed 100 characters for "
                                "Corvel synchronization operations.";
    EXPECT_NE(std::string::npos, Shown().find(refusal)) << Shown();
    EXPECT_EQ("You have 1 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    EXPECT_EQ(1u, PersonValues("aberg", "$$NoteID").size()) << outcome;
    EXPECT_TRUE(PersonValues("lnowak", "$$NoteID").empty()) << "registered under a cut name";
    EXPECT_EQ((Texts{"CN=Anna Berg/O=Acme", Utf8FromWide(longName)}), GroupDocuments()[u8"Zespół"]["Members"]);
}

/* More members than NT sends in one answer: the list is read again with
 * room for all of them, and none is lost. */
TEST_F(GroupRegistration, ALargeGroupKeepsEveryMember)
{
    SetEnvironment("NTACCOUNTS_PBKDF2_ITERATIONS", "1000");
    std::vector<std::wstring> users;
    Texts expected;
    for (int i = 0; i < 150; ++i) {
        wchar_t name[16];
        swprintf(name, 16, L"member%03d", i);
        users.push_back(name);
        expected.push_back("member" + std::string(name + 6, name + 9));
        AddNtUserWithFullName(name, L"");
    }
    /* Full names come from one listing of NT's users too: some members
     * have theirs. */
    const std::pair<const wchar_t *, const char *> named[] = {
        {L"lnowak", "Łucja Nowak"}, {L"jgross", "Jürgen Groß"}, {L"yamada", "山田 太郎"}, {L"ahaddad", "أحمد حداد"}};
    for (const auto &user : named) {
        wchar_t fullName[64];
        MultiByteToWideChar(CP_UTF8, 0, user.second, -1, fullName, 64);
        AddNtUserWithFullName(user.first, fullName);
        users.push_back(user.first);
        expected.push_back(user.second);
    }
    std::sort(expected.begin(), expected.end());
    AddNtGlobalGroup(L"Everybody", L"", users);
    Load();
    size_t listed = 0;
    ExpectDialog(optionsCaption, [&listed](DialogView &dialog) {
        ExpectDialog(membersCaption, [&listed](DialogView &members) {
            listed = members.ListItems(IDC_MEMBERS_KEPT).size();
            members.Click(IDC_MEMBERS_OK);
        });
        dialog.Click(IDC_GROUP_OPTIONS_MEMBERS);
        dialog.Check(IDC_GROUP_REGISTER_USERS, false);
        dialog.Click(IDC_GROUP_OPTIONS_OK);
    });
    ExpectBox(extensionTitle, IDOK);
    RegisterGroup(L"Everybody");
    EXPECT_EQ(154u, listed);
    EXPECT_EQ(expected, Sorted(GroupDocuments()["Everybody"]["Members"]));
    EXPECT_TRUE(EventLogged(Summary(1, 154, 0)));
}
} // namespace
