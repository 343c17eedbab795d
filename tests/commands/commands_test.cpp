/* The menu commands' checks and confirmations, the host's answers they rely
 * on, and the account hooks' gating and prompts, through the real dravu.dll
 * in the test host. The client has a server installation and a certifier
 * path but no identity, so the session starts without a prompt. */
#include <extension_module.h>

#include <corvel.h>

#include <algorithm>

using namespace harness;

namespace {

const char extensionTitle[] = "Corvel User Manager Extension";
const char registrationTitle[] = "Corvel User Registration Error";
const char deletionTitle[] = "Corvel User Deletion Error";
const char synchTitle[] = "Corvel User Synch Error";
const char registerQuestion[] =
    "Are you sure you want to register the currently selected NT user(s) or group in Corvel?";
const char synchQuestion[] = "You have asked to synchronize the selected NT user(s) with Corvel, which may result in "
                             "changes to person documents in the Keldan Directory.  Continue?";
const char selectionUnknown[] =
    "The number of selected NT users/groups could not be determined or none were selected.";
const char groupSelected[] =
    "This synchronization operation is allow on selected NT users only and you have selected an NT group.";
const char nameTooLong[] = "The NT full name cannot exceed 100 characters for Corvel synchronization operations.";
/* A confirmed operation goes on to the directory, which this client lacks. */
const char noDirectory[] = "File does not exist";
const char noFocus[] = "The primary domain controller for the current NT domain could not be found.  Common "
                       "NT/Corvel passwords cannot be set in NT.";

enum : DWORD { AllOperations = 0x01, Registration = 0x04, Deletion = 0x08, Synching = 0x10 };

const HostAccount anna{L"aberg", UME_ACCOUNT_USER, L"Anna Berg", L""};
const HostAccount sales{L"Sales", UME_ACCOUNT_GLOBAL_GROUP, L"", L"The sales team"};

/* A box expected by caption and text, and the button that answers it. */
struct Box {
    std::string caption;
    std::string text;
    int button;
};

class Commands : public ExtensionTest {
protected:
    void SetUp() override
    {
        ExtensionTest::SetUp();
        ASSERT_EQ(0, WriteIniText("KitType", "2"));
        ASSERT_EQ(0, WriteIniText("CertifierIDFile", (environment.dataDirectory + "\\cert.id").c_str()));
    }
    void Store(DWORD features, DWORD prompting)
    {
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", features);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", prompting);
    }
    /* Loads the extension afresh for one row of a table. */
    void Reload(DWORD features, DWORD prompting, DWORD version = 1)
    {
        if (extension.module) {
            extension.UMEUnloadMenu();
            extension.Unload();
            DestroyMenu(menu);
            menu = nullptr;
        }
        Store(features, prompting);
        ASSERT_EQ(0, LoadExtensionMenu(version));
        host.received.clear();
        shownBefore = ShownDialogs().size();
    }
    void ExpectBoxes(const std::vector<Box> &boxes)
    {
        for (const Box &box : boxes)
            ExpectBox(box.caption, box.button);
        expected = boxes;
    }
    /* The boxes shown since Reload, as "caption: text" lines. */
    std::string Shown() const
    {
        std::string lines;
        for (size_t i = shownBefore; i < ShownDialogs().size(); ++i)
            lines += ShownDialogs()[i].caption + ": " + ShownDialogs()[i].text + "\n";
        return lines;
    }
    std::string Expected() const
    {
        std::string lines;
        for (const Box &box : expected)
            lines += box.caption + ": " + box.text + "\n";
        return lines;
    }
    bool Received(UINT message) const
    {
        return std::find(host.received.begin(), host.received.end(), message) != host.received.end();
    }
    /* The host's record of an account, pointing into account. */
    static UmeAccountRecord Record(const HostAccount &account)
    {
        return UmeAccountRecord{0, const_cast<LPWSTR>(account.name.c_str()), account.type,
                                const_cast<LPWSTR>(account.fullName.c_str()),
                                const_cast<LPWSTR>(account.comment.c_str())};
    }

    size_t shownBefore = 0;
    std::vector<Box> expected;
};

TEST_F(Commands, SelectionChecksAndConfirmationsOfRegisterAndSynch)
{
    struct Case {
        const char *row;
        DWORD command;
        bool users, groups;
        DWORD prompting;
        std::vector<Box> boxes;
        bool groupRead;
    } cases[] = {
        {"register users and a group: the users only", 2, true, true, 0, {{extensionTitle, registerQuestion, IDCANCEL}}, false},
        {"register with nothing selected", 2, false, false, 0, {}, false},
        /* A registered group's members are read from NT, where this test has
         * no such group. */
        {"register a group, confirmed", 2, false, true, 0,
         {{extensionTitle, registerQuestion, IDOK}, {extensionTitle, selectionUnknown, IDOK}}, true},
        {"register a group, cancelled", 2, false, true, 0, {{extensionTitle, registerQuestion, IDCANCEL}}, false},
        {"register a group, prompting 1", 2, false, true, 1, {{extensionTitle, selectionUnknown, IDOK}}, true},
        {"register a group, prompting 2", 2, false, true, 2, {{extensionTitle, selectionUnknown, IDOK}}, true},
        {"synch users, confirmed", 3, true, false, 0,
         {{extensionTitle, synchQuestion, IDYES}, {extensionTitle, noDirectory, IDOK}}, false},
        {"synch users, declined", 3, true, false, 0, {{extensionTitle, synchQuestion, IDNO}}, false},
        {"synch users, prompting 1", 3, true, false, 1, {{extensionTitle, noDirectory, IDOK}}, false},
        {"synch users, prompting 2", 3, true, true, 2, {{extensionTitle, noDirectory, IDOK}}, false},
        {"synch a group", 3, false, true, 0, {{registrationTitle, groupSelected, IDOK}}, false},
        {"synch nothing", 3, false, false, 2, {{registrationTitle, selectionUnknown, IDOK}}, false},
    };
    for (const Case &c : cases) {
        Reload(AllOperations, c.prompting);
        host.selectedUsers = c.users ? std::vector<HostAccount>{anna} : std::vector<HostAccount>{};
        host.selectedGroups = c.groups ? std::vector<HostAccount>{sales} : std::vector<HostAccount>{};
        ExpectBoxes(c.boxes);
        extension.UMEMenuAction(host.window, c.command);
        EXPECT_EQ(Expected(), Shown()) << c.row;
        EXPECT_EQ(c.groupRead, Received(UM_GETGROUPSEL)) << c.row;
    }
}

TEST_F(Commands, AHostThatCannotAnswerIsReportedForEachMessage)
{
    struct Case {
        const char *row;
        UINT message;
        DWORD version;
        DWORD command;
        std::vector<Box> boxes;
    } cases[] = {
        {"selection count, register", UM_GETSELCOUNT, 1, 2, {{registrationTitle, selectionUnknown, IDOK}}},
        {"selection count, synch", UM_GETSELCOUNT, 1, 3, {{registrationTitle, selectionUnknown, IDOK}}},
        {"selected group", UM_GETGROUPSEL, 1, 2,
         {{registrationTitle, "Name information could not be retrieved for one of the NT users or groups selected.",
           IDOK}}},
        /* Once at the session start and once for the command itself. */
        {"focus, version 1", UM_GETCURFOCUS2, 1, 3,
         {{registrationTitle, noFocus, IDOK}, {registrationTitle, noFocus, IDOK}}},
        {"focus, version 0", UM_GETCURFOCUS, 0, 2,
         {{registrationTitle, noFocus, IDOK}, {registrationTitle, noFocus, IDOK}}},
    };
    for (const Case &c : cases) {
        Reload(AllOperations, 2, c.version);
        host.unanswered = {c.message};
        host.selectedGroups = {sales};
        ExpectBoxes(c.boxes);
        extension.UMEMenuAction(host.window, c.command);
        EXPECT_EQ(Expected(), Shown()) << c.row;
        EXPECT_TRUE(Received(c.message)) << c.row;
    }
}

TEST_F(Commands, AVersionZeroHostIsAskedForItsFocusWithTheOlderMessage)
{
    Reload(AllOperations, 2, 0);
    extension.UMEMenuAction(host.window, 2);
    EXPECT_TRUE(Received(UM_GETCURFOCUS));
    EXPECT_FALSE(Received(UM_GETCURFOCUS2));
}

TEST_F(Commands, HooksActOnlyForTheirEnabledOperation)
{
    UmeAccountRecord user = Record(anna), group = Record(sales);
    WCHAR newName[] = L"anna.berg";
    const std::string renameQuestion = "Rename the Network account name of 'Anna Berg' in the Keldan Directory?";

    /* A group rename is ignored whatever the settings: not even a session. */
    Reload(AllOperations, 0);
    extension.UMERenameW(host.window, &group, newName);
    EXPECT_EQ("", Shown());
    EXPECT_TRUE(host.received.empty());

    /* Only synching: created and deleted accounts are left alone. */
    Reload(Synching, 0);
    extension.UMECreateW(host.window, &user);
    extension.UMEDeleteW(host.window, &user);
    EXPECT_EQ("", Shown());
    EXPECT_TRUE(host.received.empty()) << "no session was started";
    ExpectBoxes({{extensionTitle, renameQuestion, IDOK}, {deletionTitle, noDirectory, IDOK}});
    extension.UMERenameW(host.window, &user, newName);
    EXPECT_EQ(Expected(), Shown());

    /* A rename is confirmed only while prompting for everything. */
    Reload(Synching, 1);
    ExpectBoxes({{deletionTitle, noDirectory, IDOK}});
    extension.UMERenameW(host.window, &user, newName);
    EXPECT_EQ(Expected(), Shown());
}

TEST_F(Commands, DeletionsAreConfirmedAsPromptingSays)
{
    const HostAccount noFullName{L"cdorn", UME_ACCOUNT_USER, L"", L""};
    struct Case {
        const char *row;
        HostAccount account;
        DWORD prompting;
        std::vector<Box> boxes;
    } cases[] = {
        {"user, prompting 0", anna, 0,
         {{extensionTitle, "Delete 'Anna Berg' from the Keldan Directory?", IDOK}, {deletionTitle, noDirectory, IDOK}}},
        {"user, prompting 1", anna, 1, {{extensionTitle, "Delete 'Anna Berg' from the Keldan Directory?", IDCANCEL}}},
        {"user, prompting 2", anna, 2, {{deletionTitle, noDirectory, IDOK}}},
        {"no full name", noFullName, 0,
         {{extensionTitle, "Delete 'cdorn' from the Keldan Directory?", IDOK}, {deletionTitle, noDirectory, IDOK}}},
        {"group", sales, 1,
         {{extensionTitle, "Delete 'Sales' from the Keldan Directory?", IDOK}, {extensionTitle, noDirectory, IDOK}}},
    };
    for (const Case &c : cases) {
        Reload(Deletion, c.prompting);
        UmeAccountRecord record = Record(c.account);
        ExpectBoxes(c.boxes);
        extension.UMEDeleteW(host.window, &record);
        EXPECT_EQ(Expected(), Shown()) << c.row;
    }
}

TEST_F(Commands, NamesAreCheckedBeforeAnyHookGoesOn)
{
    const HostAccount hundred{L"long", UME_ACCOUNT_USER, std::wstring(100, L'n'), L""};
    const HostAccount hundredOne{L"long", UME_ACCOUNT_USER, std::wstring(101, L'n'), L""};
    const HostAccount noName{L"", UME_ACCOUNT_USER, L"Anna Berg", L""};
    const HostAccount unnamedGroup{L"", UME_ACCOUNT_GLOBAL_GROUP, L"", L""};
    const std::string noNameText =
        "No NT user name specified.  The Corvel user cannot be registered, deleted or synched.";
    WCHAR newName[] = L"renamed";
    enum Hook { Create, Delete, Rename };
    struct Case {
        const char *row;
        Hook hook;
        HostAccount account;
        std::vector<Box> boxes;
    } cases[] = {
        {"100 characters deleted", Delete, hundred,
         {{extensionTitle, "Delete '" + std::string(100, 'n') + "' from the Keldan Directory?", IDCANCEL}}},
        {"101 characters created", Create, hundredOne, {{registrationTitle, nameTooLong, IDOK}}},
        {"101 characters deleted", Delete, hundredOne, {{deletionTitle, nameTooLong, IDOK}}},
        {"101 characters renamed", Rename, hundredOne, {{synchTitle, nameTooLong, IDOK}}},
        {"no name created", Create, noName, {{registrationTitle, noNameText, IDOK}}},
        {"no name deleted", Delete, noName, {{deletionTitle, noNameText, IDOK}}},
        {"unnamed group created", Create, unnamedGroup, {{extensionTitle, noNameText, IDOK}}},
        {"unnamed group deleted", Delete, unnamedGroup, {{deletionTitle, noNameText, IDOK}}},
    };
    for (const Case &c : cases) {
        Reload(AllOperations, 0);
        UmeAccountRecord record = Record(c.account);
        ExpectBoxes(c.boxes);
        switch (c.hook) {
        case Create: extension.UMECreateW(host.window, &record); break;
        case Delete: extension.UMEDeleteW(host.window, &record); break;
        case Rename: extension.UMERenameW(host.window, &record, newName); break;
        }
        EXPECT_EQ(Expected(), Shown()) << c.row;
    }
}

TEST_F(Commands, ACreatedGroupIsKeptFromItsRecordWithoutAskingTheHost)
{
    Reload(Registration, 0);
    UmeAccountRecord group = Record(sales);
    extension.UMECreateW(host.window, &group);
    EXPECT_EQ("", Shown());
    EXPECT_FALSE(Received(UM_GETGROUPSEL));
    /* The session start asks for the focus; a group needs it no more. */
    EXPECT_EQ(1, std::count(host.received.begin(), host.received.end(), (UINT)UM_GETCURFOCUS2));
}

} // namespace
