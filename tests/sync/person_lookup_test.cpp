/* What the real hooks cannot reach yet: the mail file options of a user
 * deletion (set only by the deletion options) and the synchronisation
 * lookup. The extension's code and string table are built into this
 * program and run against a real organisation. */
#include <extension_module.h>

#include <string.h>

#include "directory_documents.h"
#include "core/account_names.h"
#include "core/records.h"
#include "res/ids_ambig_names.h"
#include "session/password_scramble.h"
#include "session/session_records.h"
#include "sync/deletion.h"
#include "sync/person_lookup.h"

using namespace harness;
using namespace sync_tests;

namespace {

const char deletionTitle[] = "Corvel User Deletion Error";
const char mailFile[] = "mail\\aberg.vdb";
const char mailServer[] = "Srv1/Acme";

class InProcess : public testing::Test {
protected:
    TestEnvironment environment;
    HMODULE program = GetModuleHandleW(nullptr);

    void SetUp() override
    {
        environment.Create();
        environment.BuildOrganisation();
        ForgetActiveIdentity();
        ResetImportHooks();
        InstallImportHooks(program);
        InstallDialogDriver();
        ASSERT_EQ(0, InitializeClient());
        memset(const_cast<ExtensionGlobals *>(&extensionGlobals), 0, sizeof extensionGlobals);
        extensionGlobals.resourceModule = program;
        extensionGlobals.clientCharSet = GetClientCharSet();
        extensionGlobals.eventSource = RegisterEventSourceW(nullptr, L"DRAVUEvent");
        ASSERT_EQ(0, AllocateSessionRecords());
        StorePassword(extensionGlobals.sessionSettings->adminPassword, environment.organisation.adminPassword.c_str());
    }
    void TearDown() override
    {
        FreeSessionRecords();
        DeregisterEventSource(extensionGlobals.eventSource);
        TerminateClient();
        UninstallDialogDriver();
        ResetImportHooks();
        environment.Remove();
    }
    void Restart()
    {
        TearDown();
        SetUp();
    }
    static void Account(const wchar_t *name, const wchar_t *fullName)
    {
        ASSERT_EQ(0, PrepareAccountNames(name, fullName));
    }
    static bool Logged(const std::string &text)
    {
        for (const EventEntry &entry : RecordedEvents())
            if (entry.text == text)
                return true;
        return false;
    }
};

TEST_F(InProcess, TheMailFileOptionTravelsWithTheRequestAndAdminpActsOnIt)
{
    const std::string emptyField = "An administration process request for the deletion of Corvel user 'Anna Berg' "
                                   "could not be created.  Error from Corvel: The person's User name, Mail file or "
                                   "Mail server field in the Keldan Directory is empty.";
    struct Case {
        const char *row;
        WORD option;
        bool hasMailFile;
        const char *mode; /* nullptr: no request */
        bool mailFileGone;
        const char *deletionServer;
    } cases[] = {
        {"keep, with a mail file", 0, true, "0", false, ""},
        {"keep, without a mail file", 0, false, "0", false, ""},
        {"mail file only", DeleteMailFileOnly, true, "1", true, ""},
        {"mail file and replicas", DeleteMailFileAndReplicas, true, "2", true, ""},
        {"mail file only, person without one", DeleteMailFileOnly, false, nullptr, false, ""},
        {"the label Local in any case is the local directory", 0, true, "0", false, "lOCAL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        Restart();
        Items anna = {{"FullName", {"Anna Berg/Acme"}}, {"ShortName", {"aberg"}}};
        if (c.hasMailFile) {
            anna["MailServer"] = {mailServer};
            anna["MailFile"] = {mailFile};
            ASSERT_EQ(0, CreateDatabaseFile(mailFile, CV_NOTE_CLASS_DOCUMENT, 0));
        }
        CVNOTEID id = AddPerson(anna);
        SetStateBits(c.option);
        CopyField(extensionGlobals.sessionSettings->deletionServer, c.deletionServer);
        Account(L"aberg", L"Anna Berg");
        if (!c.mode)
            ExpectBox(deletionTitle, IDOK);
        DeleteUserFromDirectory();

        std::vector<Items> requests = Requests();
        if (!c.mode) {
            ASSERT_EQ(1u, ShownDialogs().size());
            EXPECT_EQ(emptyField, ShownDialogs()[0].text);
            EXPECT_TRUE(requests.empty());
            EXPECT_TRUE(DocumentExists("names.vdb", id));
            continue;
        }
        EXPECT_TRUE(ShownDialogs().empty());
        EXPECT_FALSE(DocumentExists("names.vdb", id));
        ASSERT_EQ(1u, requests.size());
        bool deletes = strcmp(c.mode, "0") != 0;
        EXPECT_EQ(c.mode, Value(requests[0], "ProxyDeleteMailfile"));
        EXPECT_EQ(deletes ? mailFile : "", Value(requests[0], "ProxyDatabasePath"));
        EXPECT_EQ(deletes ? mailServer : "", Value(requests[0], "ProxySourceServer"));

        DWORD done = 0;
        ASSERT_EQ(0, ProcessAdminRequests("", &done, nullptr, nullptr));
        EXPECT_EQ(1u, done);
        if (c.hasMailFile) {
            EXPECT_EQ(c.mailFileGone ? 259 : 0, FindFile(mailFile));
        }
    }
}

TEST_F(InProcess, TheSynchronisationLookupFindsThePersonByItsStages)
{
    const std::string linked = "The NT user name 'aberg' already exists as a Network account name in a person "
                               "document of the Keldan Directory.  Other changes may have been made.";
    const std::string notFound =
        "NT User 'Nobody Here' could not be synched with Corvel; the user could not be found in the Keldan Directory.";
    struct Case {
        const char *row;
        const wchar_t *account, *fullName;
        std::vector<Items> people;
        int found;   /* index into people, -1 none */
        WORD status;
        int choice;  /* in the choice dialog; -1 no dialog */
        bool linkedLogged;
    } cases[] = {
        {"short name of a linked person", L"aberg", L"Anna Berg",
         {{{"FullName", {"Somebody/Acme"}}, {"ShortName", {"aberg"}}, {"NetUserName", {"aberg"}}}}, 0, 0, -1, true},
        {"someone else's short name is passed over for the full name", L"aberg", L"Anna Berg",
         {{{"FullName", {"Other Person/Acme", "Other"}}, {"ShortName", {"aberg"}}, {"NetUserName", {"x"}}},
          {{"FullName", {"Anna Berg/Acme"}}}},
         1, 0, -1, false},
        /* A namesake who carries another NT account is nobody to take
         * unasked; logging only, nobody can be asked. */
        {"a namesake carrying another account is left alone", L"anna2", L"Anna Berg",
         {{{"FullName", {"Anna Berg/Acme"}}, {"ShortName", {"aberg"}}, {"NetUserName", {"aberg"}}}}, -1, 13102, -1,
         false},
        {"a namesake whose account name is only her last name is left alone", L"berg", L"Anna Berg",
         {{{"FullName", {"Anna Berg/Acme"}}, {"ShortName", {"aberg"}}, {"LastName", {"Berg"}}, {"NetUserName", {"aberg"}}}},
         -1, 13102, -1, false},
        {"so is one whose second full name is the NT full name", L"berg", L"Anna Berg",
         {{{"FullName", {"Anna Berg/Acme", "Anna Berg"}}, {"LastName", {"Berg"}}, {"NetUserName", {"aberg"}}}}, -1,
         13102, -1, false},
        {"an account name out of date is still this person's", L"cdorn", L"",
         {{{"FullName", {"Cara Dorn/Acme"}}, {"ShortName", {"cdorn"}}, {"NetUserName", {"old"}}}}, 0, 0, -1, false},
        {"only another person's last name: left alone", L"berg", L"",
         {{{"FullName", {"Anna Berg/Acme"}}, {"LastName", {"Berg"}}, {"FirstName", {"Anna"}}, {"NetUserName", {"aberg"}}}},
         -1, 13102, -1, false},
        /* The account's names are all one surname: the full-name key
         * finds her by it as the last-name key would, and no more surely. */
        {"no full name: an unlinked person only her last name found is left alone", L"nowak", L"",
         {{{"FullName", {"Łucja Nowak/Acme"}}, {"LastName", {"Nowak"}}, {"FirstName", {"Łucja"}}}}, -1, 13102, -1,
         false},
        {"no full name: empty first name picks the person without one", L"berg", L"",
         {{{"FullName", {"Anna Berg/Acme"}}, {"LastName", {"Berg"}}, {"FirstName", {"Anna"}}},
          {{"FullName", {"Berg/Acme"}}, {"LastName", {"Berg"}}}},
         1, 0, -1, false},
        {"two people of one full name: the administrator chooses", L"aberg", L"Anna Berg",
         {{{"FullName", {"Anna Berg/Sales/Acme"}}}, {{"FullName", {"Anna Berg/Dev/Acme"}}}}, 1, 0, 1, false},
        {"nobody", L"nobody", L"Nobody Here", {{{"FullName", {"Anna Berg/Acme"}}}}, -1, 13088, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        Restart();
        std::vector<CVNOTEID> ids;
        for (const Items &person : c.people)
            ids.push_back(AddPerson(person));
        Account(c.account, c.fullName);
        if (c.choice >= 0) {
            ExpectDialog("Choose a User Name", [&c](DialogView &dialog) {
                dialog.Select(IDC_AMBIG_CANDIDATES, c.choice);
                dialog.Click(IDC_DIALOG_OK);
            });
        }
        CVNOTEID noteId = 0;
        EXPECT_EQ(c.status, FindPersonForSynch(4, &noteId));
        EXPECT_EQ(c.found >= 0 ? ids[c.found] : 0, noteId);
        EXPECT_EQ(c.linkedLogged, Logged(linked));
        EXPECT_EQ(c.status == 13088, Logged(notFound));
        EXPECT_EQ(c.choice >= 0 ? 1u : 0u, ShownDialogs().size()) << "report mode 4 only logs";
    }
}

} // namespace
