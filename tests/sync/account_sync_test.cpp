/* Deleted and renamed NT accounts reaching the Keldan Directory through the
 * real dravu.dll in the test host, against a real organisation: which
 * person is found, the choice dialog, the request filed and carried out,
 * the document removed or changed, and every failure's message. */
#include <extension_module.h>

#include <corvel.h>

#include "directory_documents.h"
#include "res/ids_ambig_names.h"

using namespace harness;
using namespace sync_tests;

namespace {

const char extensionTitle[] = "Corvel User Manager Extension";
const char deletionTitle[] = "Corvel User Deletion Error";
const char synchTitle[] = "Corvel User Synch Error";
const char chooseCaption[] = "Choose a User Name";
const char admin[] = "Admin User/Acme";
const char adminCanonical[] = "CN=Admin User/O=Acme";
const char noAccess[] = "The current Corvel user does not have access to the Keldan Directory.  You can switch IDs "
                        "to gain access in the 'Corvel Registration Setup' dialog.";

enum : DWORD { AllOperations = 0x01 };
enum Prompting : DWORD { PromptAll = 0, PromptDeletions = 1, PromptNever = 2 };

std::string NotFoundForDeletion(const std::string &name)
{
    return "User '" + name +
           "' could not be deleted; the person document for this user could not be found in the Keldan Directory.";
}

std::string NotFoundForSynch(const std::string &name)
{
    return "NT User '" + name + "' could not be synched with Corvel; the user could not be found in the Keldan Directory.";
}

std::string NoCertainMatch(const std::string &account)
{
    return "NT user '" + account +
           "' could not be deleted or synchronized in Corvel.  A certain match could not be found in the Keldan "
           "Directory.";
}

std::string DocumentRemains(const std::string &name)
{
    char reason[256] = "";
    LoadMessageText(nullptr, CVERR_NO_DELETE_ACCESS, reason, sizeof reason);
    return "The administration process request for the deletion of '" + name +
           "' was filed, but its document could not be removed and remains in the Keldan Directory.  Error from "
           "Corvel: " + reason;
}

Items Person(const std::string &fullName, const std::string &shortName, const std::string &netUserName = "")
{
    Items items = {{"FullName", {fullName}}, {"ShortName", {shortName}}};
    if (!netUserName.empty())
        items["NetUserName"] = {netUserName};
    return items;
}

class AccountSync : public ExtensionTest {
protected:
    size_t shownBefore = 0;

    void SetUp() override
    {
        ExtensionTest::SetUp();
        environment.BuildOrganisation();
        ForgetActiveIdentity();
        ASSERT_EQ(0, InitializeClient());
    }
    void TearDown() override
    {
        if (extension.module)
            extension.UMEUnloadMenu();
        ExtensionTest::TearDown();
        TerminateClient();
    }
    /* Loads the extension and starts its session with the administrator's
     * password, as the first account event does. */
    void Start(DWORD prompting = PromptNever)
    {
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", AllOperations);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", prompting);
        ASSERT_EQ(0, LoadExtensionMenu());
        ExpectSessionPassword();
        /* A group created outside a group registration starts the session
         * and is otherwise left alone. */
        UmeAccountRecord group = {};
        WCHAR name[] = L"Quiet";
        group.name = name;
        group.type = UME_ACCOUNT_GLOBAL_GROUP;
        extension.UMECreateW(host.window, &group);
        shownBefore = ShownDialogs().size();
    }
    void Delete(const wchar_t *account, const wchar_t *fullName, DWORD type = UME_ACCOUNT_USER)
    {
        std::wstring name = account, full = fullName;
        UmeAccountRecord record = {};
        record.name = &name[0];
        record.fullName = &full[0];
        record.type = type;
        extension.UMEDeleteW(host.window, &record);
    }
    void Rename(const wchar_t *account, const wchar_t *fullName, const wchar_t *newName)
    {
        std::wstring name = account, full = fullName, renamed = newName;
        UmeAccountRecord record = {};
        record.name = &name[0];
        record.fullName = &full[0];
        record.type = UME_ACCOUNT_USER;
        extension.UMERenameW(host.window, &record, &renamed[0]);
    }
    /* The boxes shown since Start, as "caption: text" lines. */
    std::string Shown() const
    {
        std::string lines;
        for (size_t i = shownBefore; i < ShownDialogs().size(); ++i)
            lines += ShownDialogs()[i].caption + ": " + ShownDialogs()[i].text + "\n";
        return lines;
    }
    bool Logged(const std::string &text) const
    {
        for (const EventEntry &entry : RecordedEvents())
            if (entry.text == text)
                return true;
        return false;
    }
};

TEST_F(AccountSync, ADeletedUserIsRemovedThroughASignedRequestThatAdminpCarriesOut)
{
    CVNOTEID anna = AddPerson({{"FullName", {"Anna Berg/Acme"}},
                               {"ShortName", {"aberg"}},
                               {"NetUserName", {"aberg"}},
                               {"MailServer", {"Srv1/Acme"}},
                               {"MailFile", {"mail\\aberg.vdb"}}});
    CVNOTEID sales = AddGroup("Sales", {"Anna Berg/Acme", admin});
    Start();
    Delete(L"aberg", L"Anna Berg");
    EXPECT_EQ("", Shown());
    EXPECT_FALSE(DocumentExists("names.vdb", anna));

    std::vector<CVNOTEID> ids = DocumentIds("admin4.vdb");
    ASSERT_EQ(1u, ids.size());
    Items request = ReadDocument("admin4.vdb", ids[0]);
    const std::pair<const char *, const char *> expected[] = {
        {"Form", "AdminRequest"},  {"Type", "AdminRequest"},  {"ProxyAction", "17"},
        {"ProxyAuthor", adminCanonical},    {"ProxyDatabasePath", ""}, {"ProxyDeleteMailfile", "0"},
        {"ProxyImmediateFlag", "1"}, {"ProxyNameList", "Anna Berg/Acme"}, {"ProxyProcess", "Adminp"},
        {"ProxyServer", "*"},      {"ProxySourceServer", ""},
    };
    for (const auto &item : expected)
        EXPECT_EQ(item.second, Value(request, item.first)) << item.first;
    EXPECT_NE("(absent)", Value(request, "ProxyRequestComments"));
    EXPECT_EQ(adminCanonical, RequestSigner(ids[0]));

    DWORD done = 0, refused = 0, failed = 0;
    ASSERT_EQ(0, ProcessAdminRequests("", &done, &refused, &failed));
    EXPECT_EQ(1u, done) << Value(ReadDocument("admin4.vdb", ids[0]), "ProxyError");
    EXPECT_EQ((std::vector<std::string>{admin}), ReadDocument("names.vdb", sales)["Members"]);
}

/* Full names of 100 Japanese letters take 300 bytes and more: the request
 * names the deleted user whole, and the administration process takes her
 * out of her group and leaves another such member as he was. */
TEST_F(AccountSync, LongNamesInAnotherScriptReachTheRequestAndTheGroupWhole)
{
    std::wstring ntFullName;
    std::string yamada = "CN=", suzuki = "CN=";
    for (int i = 0; i < 100; ++i) {
        ntFullName += L"\u592A";
        yamada += "\xE5\xA4\xAA";
        suzuki += "\xE9\x88\xB4";
    }
    yamada += "/O=Acme";
    suzuki += "/O=Acme";
    CVNOTEID person = AddPerson({{"FullName", {yamada, yamada.substr(3, 300)}}, {"ShortName", {"yamada"}}});
    CVNOTEID group = AddGroup("Sales", {yamada, suzuki, admin});
    Start();
    Delete(L"yamada", ntFullName.c_str());
    EXPECT_EQ("", Shown());
    EXPECT_FALSE(DocumentExists("names.vdb", person));
    std::vector<Items> requests = Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(yamada, Value(requests[0], "ProxyNameList"));

    DWORD done = 0, refused = 0, failed = 0;
    ASSERT_EQ(0, ProcessAdminRequests("", &done, &refused, &failed));
    EXPECT_EQ(1u, done);
    EXPECT_EQ((std::vector<std::string>{suzuki, admin}), ReadDocument("names.vdb", group)["Members"]);
}

TEST_F(AccountSync, TheDeletionLookupTakesTheOnePersonItCanBeSureOf)
{
    /* 70 characters of 210 bytes: a full name within its limit of 100. */
    std::wstring longJapanese = L"\u5C71\u7530 ";
    std::string longJapaneseText = "\xE5\xB1\xB1\xE7\x94\xB0 ";
    for (int i = 0; i < 67; ++i) {
        longJapanese += L"\u592A";
        longJapaneseText += "\xE5\xA4\xAA";
    }
    struct Case {
        const char *row;
        const wchar_t *account, *fullName;
        std::vector<Items> people;
        int deleted;  /* index into people, -1 none */
        std::string shown;
    } cases[] = {
        {"unique full name", L"aberg", L"Anna Berg", {Person("Anna Berg/Acme", "anna")}, 0, ""},
        {"no full-name match, unique short name", L"cdorn", L"C. Dorn", {Person("Carl Dorn/Acme", "cdorn")}, 0, ""},
        {"no full name: the account name twice", L"cdorn", L"", {Person("Carl Dorn/Acme", "cdorn")}, 0, ""},
        {"same full name, one carries the account", L"aberg", L"Anna Berg",
         {Person("Anna Berg/Sales/Acme", "ab1", "other"), Person("Anna Berg/Dev/Acme", "ab2", "ABERG")}, 1, ""},
        {"two people with one abbreviated name", L"aberg", L"Anna Berg",
         {Person("Anna Berg/Acme", "ab1"), Person("Anna Berg/Acme", "ab2")}, -1,
         std::string(deletionTitle) + ": " + NoCertainMatch("aberg") + "\n"},
        {"nobody", L"nobody", L"Nobody Here", {Person("Anna Berg/Acme", "aberg")}, -1,
         std::string(deletionTitle) + ": " + NotFoundForDeletion("Nobody Here") + "\n"},
        {"a long full name in another script", L"yamada", longJapanese.c_str(),
         {Person(longJapaneseText + "/Acme", "yamada")}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        TearDown();
        SetUp();
        std::vector<CVNOTEID> ids;
        for (const Items &person : c.people)
            ids.push_back(AddPerson(person));
        Start();
        if (!c.shown.empty())
            ExpectBox(deletionTitle, IDOK);
        Delete(c.account, c.fullName);
        EXPECT_EQ(c.shown, Shown());
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ((int)i != c.deleted, DocumentExists("names.vdb", ids[i])) << "person " << i;
        EXPECT_EQ(c.deleted >= 0 ? 1u : 0u, Requests().size());
        if (!c.shown.empty()) {
            EXPECT_TRUE(Logged(c.shown.substr(c.shown.find(": ") + 2, c.shown.size() - c.shown.find(": ") - 3)));
            EXPECT_FALSE(RecordedBeeps().empty());
        }
    }
}

TEST_F(AccountSync, WithoutACertainMatchTheAdministratorChoosesThePerson)
{
    struct Case {
        const char *row;
        const char *netUserName; /* of both people */
        int choice;              /* -1 cancel */
        int deleted;
    } cases[] = {
        {"neither carries the account, second chosen", "", 1, 1},
        {"both carry the account, first chosen", "aberg", 0, 0},
        {"cancelled", "", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        TearDown();
        SetUp();
        CVNOTEID ids[] = {AddPerson(Person("Anna Berg/Sales/Acme", "ab1", c.netUserName)),
                          AddPerson(Person("Anna Berg/Dev/Acme", "ab2", c.netUserName))};
        Start();
        ExpectDialog(chooseCaption, [&c](DialogView &dialog) {
            EXPECT_EQ("Anna Berg", dialog.Text(IDC_AMBIG_ACCOUNT));
            EXPECT_EQ((std::vector<std::string>{"Anna Berg/Sales/Acme", "Anna Berg/Dev/Acme"}),
                      dialog.ListItems(IDC_AMBIG_CANDIDATES));
            EXPECT_EQ(-1, dialog.Selection(IDC_AMBIG_CANDIDATES));
            EXPECT_FALSE(dialog.Enabled(IDC_DIALOG_OK));
            if (c.choice < 0) {
                dialog.Click(IDC_DIALOG_CANCEL);
                return;
            }
            dialog.Select(IDC_AMBIG_CANDIDATES, c.choice);
            EXPECT_TRUE(dialog.Enabled(IDC_DIALOG_OK));
            dialog.Click(IDC_DIALOG_OK);
        });
        if (c.choice < 0)
            ExpectBox(deletionTitle, IDOK);
        Delete(L"aberg", L"Anna Berg");
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(i != c.deleted, DocumentExists("names.vdb", ids[i])) << "person " << i;
        if (c.choice < 0) {
            EXPECT_EQ(std::string(chooseCaption) + ": \n" + deletionTitle + ": " + NoCertainMatch("aberg") + "\n",
                      Shown());
        }
    }
}

/* A single person that is not certainly the deleted account's (it carries
 * another NT account, or only its last name matched) is offered, never
 * taken, whatever the confirmations; nobody else's document or request is
 * touched unless the administrator picks that person. */
TEST_F(AccountSync, ADeletedNamesakeIsOfferedNeverTaken)
{
    struct Case {
        const char *row;
        const wchar_t *account, *fullName;
        Items person;
        std::string offered; /* the dialog's account line */
        DWORD prompting;
        bool choose;
    } cases[] = {
        {"namesake with an account, confirmations on, cancelled", L"anna2", L"Anna Berg",
         Person("Anna Berg/Acme", "aberg", "aberg"), "Anna Berg", PromptAll, false},
        {"namesake with an account, confirmations off, cancelled", L"anna2", L"Anna Berg",
         Person("Anna Berg/Acme", "aberg", "aberg"), "Anna Berg", PromptNever, false},
        {"namesake with an account, chosen", L"cdorn2", L"Cara Dorn", Person("Cara Dorn/Acme", "cdorn", "cdorn"),
         "Cara Dorn", PromptNever, true},
        {"Polish namesake, chosen", L"lnowak2", L"Łucja Nowak", Person("Łucja Nowak/Acme", "lnowak", "lnowak"),
         "Łucja Nowak", PromptNever, true},
        {"German namesake with an account", L"jgroß", L"Jürgen Groß", Person("Jürgen Groß/Acme", "jgross", "jgross"),
         "Jürgen Groß", PromptAll, false},
        {"Arabic namesake with an account", L"ahaddad2", L"أحمد حداد", Person("أحمد حداد/Acme", "ahaddad", "ahaddad"),
         "أحمد حداد", PromptNever, false},
        {"Japanese, no full name, another's last name", L"山田", L"",
         {{"FullName", {"山田 太郎/Acme"}}, {"LastName", {"山田"}}, {"NetUserName", {"tyamada"}}}, "山田", PromptNever,
         false},
        {"no full name, only a last name matches", L"berg", L"",
         {{"FullName", {"Anna Berg/Acme"}}, {"ShortName", {"aberg"}}, {"LastName", {"Berg"}}}, "berg", PromptDeletions,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        TearDown();
        SetUp();
        CVNOTEID id = AddPerson(c.person);
        Start(c.prompting);
        if (c.prompting != PromptNever)
            ExpectBox(extensionTitle, IDOK);
        std::string offered = "(not shown)";
        ExpectDialog(chooseCaption, [&](DialogView &dialog) {
            offered = dialog.Text(IDC_AMBIG_ACCOUNT);
            EXPECT_EQ(1u, dialog.ListItems(IDC_AMBIG_CANDIDATES).size());
            if (c.choose) {
                dialog.Select(IDC_AMBIG_CANDIDATES, 0);
                dialog.Click(IDC_DIALOG_OK);
            } else {
                dialog.Click(IDC_DIALOG_CANCEL);
            }
        });
        if (!c.choose)
            ExpectBox(deletionTitle, IDOK);
        Delete(c.account, c.fullName);
        EXPECT_EQ(c.offered, offered);
        EXPECT_EQ(!c.choose, DocumentExists("names.vdb", id));
        EXPECT_EQ(c.choose ? 1u : 0u, Requests().size());
        if (!c.choose) {
            char account[128] = "";
            WideCharToMultiByte(CP_UTF8, 0, c.account, -1, account, sizeof account, nullptr, nullptr);
            EXPECT_TRUE(Logged(NoCertainMatch(account))) << Shown();
        }
    }
}

TEST_F(AccountSync, ADeletedGroupIsRemovedAndAnnounced)
{
    CVNOTEID first = AddGroup("Sales", {admin});
    CVNOTEID second = AddGroup("Sales", {});
    Start();
    ExpectBox(extensionTitle, IDOK);
    Delete(L"Sales", L"", UME_ACCOUNT_GLOBAL_GROUP);
    const std::string deleted = "Corvel Group 'Sales' successfully deleted from the Keldan Directory.";
    EXPECT_EQ(std::string(extensionTitle) + ": " + deleted + "\n", Shown());
    EXPECT_TRUE(Logged(deleted));
    EXPECT_FALSE(DocumentExists("names.vdb", first)) << "the first of two groups of one name goes";
    EXPECT_TRUE(DocumentExists("names.vdb", second));

    std::vector<Items> requests = Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("Sales", Value(requests[0], "ProxyNameList"));
    EXPECT_EQ("17", Value(requests[0], "ProxyAction"));
    EXPECT_EQ("", Value(requests[0], "ProxySourceServer"));
    EXPECT_EQ("(absent)", Value(requests[0], "ProxyDatabasePath"));
    EXPECT_EQ("(absent)", Value(requests[0], "ProxyDeleteMailfile"));
}

TEST_F(AccountSync, AnUnknownGroupIsLoggedAndShown)
{
    Start();
    ExpectBox(extensionTitle, IDOK);
    Delete(L"Nobody", L"", UME_ACCOUNT_GLOBAL_GROUP);
    const std::string notFound =
        "Group 'Nobody' could not be found in the Keldan Directory.  The NT Event Viewer application log may contain "
        "more details.";
    EXPECT_EQ(std::string(extensionTitle) + ": " + notFound + "\n", Shown());
    EXPECT_TRUE(Logged(notFound));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(AccountSync, FailuresLeaveTheDirectoryAsItWasAndSayWhy)
{
    const std::string emptyField = "An administration process request for the deletion of Corvel user 'ghost' could "
                                   "not be created.  Error from Corvel: The person's User name, Mail file or Mail "
                                   "server field in the Keldan Directory is empty.";
    struct Case {
        const char *row;
        WORD adminAccess; /* on the directory; 0xFFFF leaves it */
        WORD adminFlags;
        const wchar_t *account;
        DWORD type;
        std::string shown;
        bool requestFiled;
    } cases[] = {
        {"person without a name", 0xFFFF, 0, L"ghost", UME_ACCOUNT_USER, std::string(deletionTitle) + ": " + emptyField + "\n",
         false},
        {"no access to the directory", CV_ACCESS_NONE, 0, L"aberg", UME_ACCOUNT_USER,
         std::string(deletionTitle) + ": " + noAccess + "\n", false},
        /* The request is filed: the administration process will act on it,
         * only the document stays. */
        {"user: may not delete documents", CV_ACCESS_EDITOR, 0, L"aberg", UME_ACCOUNT_USER,
         std::string(deletionTitle) + ": " + DocumentRemains("aberg") + "\n", true},
        {"group: may not delete documents", CV_ACCESS_EDITOR, 0, L"Sales", UME_ACCOUNT_GLOBAL_GROUP,
         std::string(extensionTitle) + ": " + DocumentRemains("Sales") + "\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        TearDown();
        SetUp();
        CVNOTEID ids[] = {AddPerson({{"ShortName", {"ghost"}}}), AddPerson(Person("Anna Berg/Acme", "aberg")),
                          AddGroup("Sales", {})};
        if (c.adminAccess != 0xFFFF) {
            CVDBHANDLE db = 0;
            ASSERT_EQ(0, OpenDatabase("names.vdb", &db));
            ASSERT_EQ(0, SetAccessEntry(db, admin, c.adminAccess, c.adminFlags));
            CloseDatabase(db);
        }
        Start();
        ExpectBox(c.type == UME_ACCOUNT_USER ? deletionTitle : extensionTitle, IDOK);
        Delete(c.account, L"", c.type);
        EXPECT_EQ(c.shown, Shown());
        EXPECT_EQ(c.requestFiled ? 1u : 0u, Requests().size());
        if (c.adminAccess == CV_ACCESS_NONE)
            continue; /* nor can the test read it now */
        for (CVNOTEID id : ids)
            EXPECT_TRUE(DocumentExists("names.vdb", id)) << id;
    }
}

TEST_F(AccountSync, ARenameWritesTheNewNetworkAccountName)
{
    CVNOTEID anna = AddPerson({{"FullName", {"Anna Berg/Acme"}}, {"ShortName", {"ab"}}, {"NetUserName", {"old"}}});
    CVNOTEID carl = AddPerson({{"FullName", {"Carl Dorn/Acme", "cdorn"}}, {"ShortName", {"carl"}}});
    Start();
    Rename(L"aberg", L"Anna Berg", L"anna.berg");
    Rename(L"cdorn", L"", L"carl.dorn");
    EXPECT_EQ("", Shown());
    Items annaNow = ReadDocument("names.vdb", anna), carlNow = ReadDocument("names.vdb", carl);
    EXPECT_EQ((std::vector<std::string>{"anna.berg"}), annaNow["NetUserName"]);
    EXPECT_EQ((std::vector<std::string>{"Anna Berg/Acme", "Anna Berg"}), annaNow["FullName"])
        << "still found under the NT full name";
    EXPECT_EQ((std::vector<std::string>{"carl.dorn"}), carlNow["NetUserName"]);
    EXPECT_EQ((std::vector<std::string>{"Carl Dorn/Acme", "cdorn", "carl.dorn"}), carlNow["FullName"])
        << "the old name not added twice, the new one added";
}

TEST_F(AccountSync, ARenameOfAnUnknownUserChangesNothing)
{
    CVNOTEID anna = AddPerson(Person("Anna Berg/Acme", "aberg", "aberg"));
    Start();
    ExpectBox(synchTitle, IDOK);
    Rename(L"nobody", L"Nobody Here", L"somebody");
    EXPECT_EQ(std::string(synchTitle) + ": " + NotFoundForSynch("Nobody Here") + "\n", Shown());
    EXPECT_EQ(Person("Anna Berg/Acme", "aberg", "aberg")["NetUserName"],
              ReadDocument("names.vdb", anna)["NetUserName"]);
}

TEST_F(AccountSync, ConfirmationsComeAsThePromptingSettingSays)
{
    struct Case {
        const char *row;
        DWORD prompting;
        bool rename;
        int answer; /* 0: no question expected */
        bool changed;
    } cases[] = {
        {"delete, all, OK", PromptAll, false, IDOK, true},
        {"delete, deletions, Cancel", PromptDeletions, false, IDCANCEL, false},
        {"delete, never", PromptNever, false, 0, true},
        {"rename, all, Cancel", PromptAll, true, IDCANCEL, false},
        {"rename, deletions", PromptDeletions, true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        TearDown();
        SetUp();
        CVNOTEID anna = AddPerson(Person("Anna Berg/Acme", "aberg", "aberg"));
        Start(c.prompting);
        if (c.answer)
            ExpectBox(extensionTitle, c.answer);
        if (c.rename)
            Rename(L"aberg", L"Anna Berg", L"anna");
        else
            Delete(L"aberg", L"Anna Berg");
        const std::string question = c.rename
                                         ? "Rename the Network account name of 'Anna Berg' in the Keldan Directory?"
                                         : "Delete 'Anna Berg' from the Keldan Directory?";
        EXPECT_EQ(c.answer ? std::string(extensionTitle) + ": " + question + "\n" : "", Shown());
        Items now = ReadDocument("names.vdb", anna);
        if (c.rename) {
            EXPECT_EQ(c.changed ? "anna" : "aberg", Value(now, "NetUserName"));
        } else {
            EXPECT_EQ(c.changed, now.empty());
        }
    }
}

} // namespace
