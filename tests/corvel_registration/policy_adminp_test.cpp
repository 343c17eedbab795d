// Policy-based registration, the policy lists and the administration
// process with genuine and forged requests.
#include "registration_fixture.h"
#include "tool_run.h"
#include <functional>
#include <sqlite3.h>
#include <string.h>

namespace {

// Runs policy-based registration and the administration process against the fixture's own
// organisation and compares the results with the documents, files and counts they leave behind.
// Policy tests go from listing policies to the settings that apply to a name, and then to
// registering people with those settings. Administration tests write signed requests into
// admin4.vdb with FileDeletionRequest, some changed after signing, and then let
// ProcessAdminRequests or the adminp tool work through them. A request has to be saved before the
// run that should see it, and its outcome is read back from its ProxyStatus item. Tests that check
// a refusal also check that the threatened file or membership is still there.
const WORD kFileIdMailNow = CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW;

// The buffer starts as an empty string, so a call that writes nothing yields "" and the comparison
// fails cleanly instead of reading stray bytes. Entries count from 0.
std::string Entry(CVHANDLE list, WORD i) {
    char text[256] = "";
    GetListEntry(list, i, text, sizeof text);
    return text;
}

// Starts from a directory with one organisational policy and no explicit one, then adds an
// explicit policy and looks up settings by user name.
TEST_F(RegistrationTest, PolicyListsEffectivePolicyAndDefaultPolicy) {
    CVHANDLE explicitList = 0, orgList = 0;
    ASSERT_EQ(0, GetPolicyLists("", &explicitList, &orgList));
    EXPECT_EQ(0, CountListEntries(explicitList));
    ASSERT_EQ(1, CountListEntries(orgList));
    EXPECT_EQ("*/Acme", Entry(orgList, 0));
    char name[256];
    const struct {
        const char *certifier;
        WORD found;
    } cases[] = {{"O=Acme", 1}, {"/Acme", 1}, {"OU=Sales/O=Acme", 1}, {"O=Other", 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.found, GetEffectivePolicyName(c.certifier, orgList, name, sizeof name)) << c.certifier;
        EXPECT_STREQ(c.found ? "*/Acme" : "", name) << c.certifier;
    }
    // The caller owns both lists. They are freed here because the same two handles are filled
    // again below.
    FreeMemory(explicitList);
    FreeMemory(orgList);

    // The second call is refused for its policy name alone; its third argument differs from the
    // first call's.
    ASSERT_EQ(0, CreateDefaultPolicy("/NewExplicitPolicy", "", "/NewExplicitPolicy", "NewRegistrationSettings", 0));
    EXPECT_EQ(CVERR_POLICY_EXISTS,
              CreateDefaultPolicy("/NewExplicitPolicy", "", nullptr, "NewRegistrationSettings", 0));
    ASSERT_EQ(0, GetPolicyLists("", &explicitList, &orgList));
    EXPECT_EQ("/NewExplicitPolicy", Entry(explicitList, 0));
    FreeMemory(explicitList);
    FreeMemory(orgList);

    CVNOTEHANDLE settings = 0;
    EXPECT_EQ(0, GetEffectivePolicySettings("", "TestUser/Acme", nullptr, "", "$Users", 0, 0, "RegSets", 0, 0, &settings));
    char crt[10] = "";
    GetTextItem(settings, "CrtID", crt, sizeof crt);
    EXPECT_STREQ("1", crt);
    CloseDocument(settings);
    // The handle still has the value of the document closed above, so the 0 expected after this
    // call proves that a failed lookup resets it.
    EXPECT_EQ(CVERR_NO_POLICY_SETTINGS,
              GetEffectivePolicySettings("", "TestUser/Other", nullptr, "", "$Users", 0, 0, "RegSets", 0, 0, &settings));
    EXPECT_EQ(0u, settings);
    EXPECT_EQ(CVERR_NO_SUCH_POLICY,
              GetEffectivePolicySettings("", "TestUser/Acme", "/Missing", "", "$Users", 0, 0, "RegSets", 0, 0, &settings));
}

TEST_F(RegistrationTest, PolicyRegistrationWithAndWithoutThePersonDocument) {
    CVREGPERSON data = {};
    data.lastName = "Polly";
    data.firstName = "Pia";
    data.shortName = "ppolly";
    data.internetAddress = "ppolly";
    data.password = kUserPassword;
    CVNOTEHANDLE person = 0;
    // Passing the address of a handle asks for the new person document. It comes back open, and
    // the caller has to close it.
    ASSERT_EQ(0, RegisterUserByPolicy(certifier, "O=Acme", nullptr, "", &data, 8, Progress, &person));
    ASSERT_NE(0u, person);
    // The document handed over can still be edited: the item is set, saved and then read back from
    // names.vdb through a separate lookup.
    EXPECT_EQ(0, SetTextItem(person, "NetUserName", "ppolly", CV_TEXT_TERMINATED));
    EXPECT_EQ(0, UpdateDocument(person, 0));
    EXPECT_EQ(0, CloseDocument(person));
    std::vector<CVNOTEID> ids = Find("($Users)", "ppolly");
    ASSERT_EQ(1u, ids.size());
    // The short address "ppolly" was completed with the organisation's domain during registration.
    EXPECT_EQ("ppolly@acme.com", ItemOf("names.vdb", ids[0], "InternetAddress"));
    EXPECT_EQ("ppolly", ItemOf("names.vdb", ids[0], "NetUserName"));
    EXPECT_TRUE(Exists("ids\\people\\ppolly.id"));
    EXPECT_TRUE(Exists("mail\\ppolly.vdb"));

    // The explicit policy decides over the organisational one; no document asked for.
    ASSERT_EQ(0, CreateDefaultPolicy("/NewExplicitPolicy", "", nullptr, "NewRegistrationSettings", 0));
    // The structure is reused, so the first name and the password stay those of the first person;
    // the names that must be unique are replaced.
    data.lastName = "Quist";
    data.shortName = "pquist";
    data.internetAddress = "pquist";
    // Emptied so that a failure message shows the last step of this registration and not one from
    // the registration before.
    progress.clear();
    EXPECT_EQ(0, RegisterUserByPolicy(certifier, "O=Acme", "/NewExplicitPolicy", "", &data, 8, Progress, nullptr))
        << (progress.empty() ? std::string("no step") : progress.back());
    EXPECT_EQ(1u, Find("($Users)", "pquist").size());

    data.lastName = "Nobody";
    data.shortName = "nobody";
    // With no settings for "O=Other" the call ends in an error even though no certifier is given.
    // The handle still has its old value from above, so the 0 checked next shows that it is
    // cleared on failure.
    EXPECT_EQ(CVERR_NO_POLICY_SETTINGS, RegisterUserByPolicy(0, "O=Other", nullptr, "", &data, 8, nullptr, &person));
    EXPECT_EQ(0u, person);
}

// A person document handed over keeps its directory open only until it is
// closed: then nothing of this process holds the file, which another
// process may delete, rename or replace.
TEST_F(RegistrationTest, APersonDocumentHandedOverLetsGoOfItsDirectoryWhenClosed) {
    CVREGPERSON data = {};
    data.lastName = "Wójcik";
    data.firstName = "Zofia";
    data.shortName = "zwojcik";
    data.password = kUserPassword;
    CVNOTEHANDLE person = 0;
    ASSERT_EQ(0, RegisterUserByPolicy(certifier, "O=Acme", nullptr, "", &data, 8, Progress, &person));
    ASSERT_EQ(0, CloseDocument(person));
    TerminateClient(); // lets go of the connection lookups keep for the next one
    // A share mode of 0 makes the open fail while any other handle to the file exists, so success
    // proves that it was let go. The member is reached through this because the local data hides
    // it.
    HANDLE file = CreateFileA((this->data + "names.vdb").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, file) << "the directory is still open: error " << GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    ASSERT_EQ(0, InitializeClient());
}

// A deletion request as the extension writes it, signed by the identity in
// use; without a mail file it is a group's (no mail file items).
CVNOTEID FileDeletionRequest(const char *name, const char *mailFile, const char *mode, const char *tamperName,
                             const std::function<void(CVNOTEHANDLE)> &forge = nullptr) {
    // The note is declared after the database, so it is destroyed first, while the database it
    // belongs to is still there.
    DbCloser db;
    NoteCloser note;
    EXPECT_EQ(0, OpenDatabase("admin4.vdb", &db.h));
    EXPECT_EQ(0, CreateDocument(db.h, &note.h));
    SetTextItem(note.h, "Form", "AdminRequest", CV_TEXT_TERMINATED);
    // Missing arguments become empty strings here because the loop below takes the length of every
    // value.
    const char *items[][2] = {{"Type", "AdminRequest"},      {"ProxyAction", "17"},
                              {"ProxyAuthor", "Admin User/Acme"}, {"ProxyDatabasePath", mailFile ? mailFile : ""},
                              {"ProxyDeleteMailfile", mode ? mode : ""}, {"ProxyImmediateFlag", "1"},
                              {"ProxyNameList", name},       {"ProxyProcess", "Adminp"},
                              {"ProxyServer", "*"},          {"ProxySourceServer", ""}};
    for (auto &i : items) {
        // A group's request has to lack both mail file items altogether; an empty item would still
        // be an item covered by the signature.
        bool mailItem = strcmp(i[0], "ProxyDatabasePath") == 0 || strcmp(i[0], "ProxyDeleteMailfile") == 0;
        if (mailFile || !mailItem) AppendItem(note.h, 0x0205, i[0], CV_TYPE_TEXT, i[1], (DWORD)strlen(i[1]));
    }
    // Signing comes after the regular items and before any tampering. Whatever tamperName or forge
    // changes from here on is saved with a signature made over the earlier content.
    EXPECT_EQ(0, SignDocument(note.h, 0, 0, 0xFFFF, 0));
    if (tamperName) SetTextItem(note.h, "ProxyNameList", tamperName, CV_TEXT_TERMINATED);
    if (forge) forge(note.h);
    EXPECT_EQ(0, UpdateDocument(note.h, 0));
    return GetDocumentId(note.h);
}

// Two people are registered so that a wrongly accepted forgery would show: it names Bo, and
// carrying it out would take him out of the group.
TEST_F(RegistrationTest, AdminpDeletesMailFileAndMembershipsAndRefusesForgedRequests) {
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow)) << detail;
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow, "mail\\blund.vdb", "Lund", "Bo", "blund")) << detail;
    CVNOTEID sales = Find("($RegisterGroups)", "Sales")[0];

    // Signed for Anna, then changed to name Bo: the signature no longer holds.
    CVNOTEID forged = FileDeletionRequest("CN=Anna Berg/O=Acme", "mail\\aberg.vdb", "1", "CN=Bo Lund/O=Acme");
    CVNOTEID genuine = FileDeletionRequest("CN=Anna Berg/O=Acme", "mail\\aberg.vdb", "1", nullptr);
    DWORD done = 0, refused = 0, failed = 0;
    // One run meets both requests. The refused one comes first and does not keep the genuine one
    // from being carried out.
    ASSERT_EQ(0, ProcessAdminRequests("", &done, &refused, &failed));
    EXPECT_EQ(1u, done);
    EXPECT_EQ(1u, refused);
    EXPECT_EQ(0u, failed);
    EXPECT_EQ("Refused", ItemOf("admin4.vdb", forged, "ProxyStatus"));
    EXPECT_EQ("Done", ItemOf("admin4.vdb", genuine, "ProxyStatus"));
    EXPECT_FALSE(Exists("mail\\aberg.vdb"));
    EXPECT_TRUE(Exists("mail\\blund.vdb"));
    EXPECT_EQ("CN=Bo Lund/O=Acme", ItemOf("names.vdb", sales, "Members"));

    // A request looked at once is not carried out again.
    ASSERT_EQ(0, ProcessAdminRequests("", &done, &refused, &failed));
    // The counters held 1, 1 and 0 from the first run, so a sum of 0 also shows that each run
    // starts counting afresh.
    EXPECT_EQ(0u, done + refused + failed);
}

TEST_F(RegistrationTest, AdminpRefusesASignerTheDirectoryDoesNotKnowByItsKey) {
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow)) << detail;
    // An ID of the administrator's name made by someone else: another key.
    std::string fake = data + "fake.id";
    CVIDCREATE c = {};
    c.path = fake.c_str();
    c.kind = CV_ID_PERSON;
    c.ownerName = "CN=Admin User/O=Acme";
    c.issuerName = "O=Acme";
    c.password = kAdminPassword;
    c.iterations = 1000;
    ASSERT_EQ(0, CreateIdFile(&c));
    CVIDCONTEXT context = 0;
    ASSERT_EQ(0, OpenIdFile(fake.c_str(), 2, CV_IDOPEN_UNLOCK, &context));
    DWORD one = 1;
    // Signing uses the active identity, so the fake ID must be active before the request is
    // written. The signature then fits the items but was made with a key the directory does not
    // list for that name.
    ASSERT_EQ(0, IdContextItem(context, CV_IDITEM_MAKE_ACTIVE, &one, sizeof one));
    CVNOTEID request = FileDeletionRequest("CN=Anna Berg/O=Acme", "mail\\aberg.vdb", "2", nullptr);
    FreeIdContext(context);
    // The fake identity is dropped before the run so that the requests are not processed under it.
    ForgetActiveIdentity();
    DWORD done = 0, refused = 0, failed = 0;
    ASSERT_EQ(0, ProcessAdminRequests("", &done, &refused, &failed));
    EXPECT_EQ(1u, refused);
    EXPECT_EQ("Refused", ItemOf("admin4.vdb", request, "ProxyStatus"));
    EXPECT_TRUE(Exists("mail\\aberg.vdb"));
}

// Registration leaves a request in place of the mail file, and the next run turns it into the
// file. The counters that are not needed may be null.
TEST_F(RegistrationTest, MailFileRequestedForLaterIsCreatedByAdminp) {
    ASSERT_EQ(0, RegisterAnna(CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_LATER)) << detail;
    EXPECT_FALSE(Exists("mail\\aberg.vdb"));
    DWORD done = 0;
    ASSERT_EQ(0, ProcessAdminRequests("", &done, nullptr, nullptr));
    EXPECT_EQ(1u, done);
    DbCloser mail;
    EXPECT_EQ(0, OpenDatabase("mail\\aberg.vdb", &mail.h));
}

// Appends with the same flags and type as FileDeletionRequest, so an added item differs from a
// genuine one in not being signed. The length leaves out the closing zero.
void AddText(CVNOTEHANDLE note, const char *name, const char *value) {
    AppendItem(note, 0x0205, name, CV_TYPE_TEXT, value, (DWORD)strlen(value));
}

// Replaces a file that already exists and writes the text without its closing zero.
void WriteTextFile(const std::string &path, const char *text) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(f, text, (DWORD)strlen(text), &put, nullptr);
    CloseHandle(f);
}

// Someone who may only put documents into admin4.vdb changes a signed
// request, or the request itself names a file outside the mail files: the
// file stays and the request is marked refused.
TEST_F(RegistrationTest, AdminpActsOnlyOnSignedItemsAndOnDatabasesInTheDataDirectory) {
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow)) << detail;
    WriteTextFile(folder + "outside.vdb", "not the server's");
    // The first two cases add items after signing, the third plants a row in the stored database,
    // and the others carry a valid signature over a path that must not be deleted. The path
    // "mail\\..\\..\\outside.vdb" climbs from data\mail to data and then to the organisation's
    // folder, where outside.vdb lies.
    const struct Case {
        const char *what;
        const char *name, *mailFile, *mode;
        std::function<void(CVNOTEHANDLE)> forge;
        std::string survivor; // below the organisation's folder
        const char *storedForgery = nullptr; // SQL on admin4.vdb, ?1 the request
    } cases[] = {
        {"mail file items added to a group's request", "Sales", nullptr, nullptr,
         [](CVNOTEHANDLE n) {
             AddText(n, "ProxyDeleteMailfile", "1");
             AddText(n, "ProxyDatabasePath", "mail\\aberg.vdb");
         },
         "data\\mail\\aberg.vdb"},
        {"the certifier ID added to a group's request", "Sales", nullptr, nullptr,
         [](CVNOTEHANDLE n) {
             AddText(n, "ProxyDeleteMailfile", "2");
             AddText(n, "ProxyDatabasePath", "cert.id");
         },
         "data\\cert.id"},
        {"a lower-case path item stored before the signed one", "CN=Nobody Here/O=Acme", "mail\\nobody.vdb", "1",
         nullptr, "data\\mail\\aberg.vdb",
         "INSERT INTO items SELECT note, -1, 'proxydatabasepath', type, flags, CAST('mail\\aberg.vdb' AS BLOB) "
         "FROM items WHERE note = ?1 AND name = 'ProxyDatabasePath'"},
        {"a signed absolute path", "CN=Nobody Here/O=Acme", nullptr, "1", nullptr, "outside.vdb"},
        {"a signed path leading out with ..", "CN=Nobody Here/O=Acme", "mail\\..\\..\\outside.vdb", "1", nullptr,
         "outside.vdb"},
        {"a signed path to the certifier ID", "CN=Nobody Here/O=Acme", "cert.id", "1", nullptr, "data\\cert.id"},
        {"a signed path to the settings", "CN=Nobody Here/O=Acme", "..\\corvel.ini", "1", nullptr, "corvel.ini"},
        {"a signed path to the directory", "CN=Nobody Here/O=Acme", "NAMES.vdb", "1", nullptr, "data\\names.vdb"},
    };
    std::string outside = folder + "outside.vdb";
    for (const Case &c : cases) {
        // A path in the case is used as it stands. No path but a mode means the absolute path of
        // outside.vdb, and neither of them means a group's request without mail file items.
        const char *mailFile = c.mailFile ? c.mailFile : c.mode ? outside.c_str() : nullptr;
        CVNOTEID request = FileDeletionRequest(c.name, mailFile, c.mode, nullptr, c.forge);
        if (c.storedForgery) {
            sqlite3 *raw = nullptr;
            ASSERT_EQ(SQLITE_OK, sqlite3_open((data + "admin4.vdb").c_str(), &raw));
            sqlite3_stmt *st = nullptr;
            ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(raw, c.storedForgery, -1, &st, nullptr));
            sqlite3_bind_int64(st, 1, request);
            EXPECT_EQ(SQLITE_DONE, sqlite3_step(st));
            // Exactly one row must have been added. If the SELECT matched nothing, the case would
            // be refused or pass without its forgery ever being there.
            EXPECT_EQ(1, sqlite3_changes(raw)) << c.what;
            // The statement is finalized first because SQLite does not close a connection that
            // still has one, and the connection should be gone before the run opens the database.
            sqlite3_finalize(st);
            sqlite3_close(raw);
        }
        DWORD done = 0, refused = 0, failed = 0;
        ASSERT_EQ(0, ProcessAdminRequests("", &done, &refused, &failed)) << c.what;
        EXPECT_EQ(0u, done) << c.what;
        // Requests of earlier cases are already marked, so the count stays 1 in every round.
        EXPECT_EQ(1u, refused) << c.what;
        EXPECT_EQ("Refused", ItemOf("admin4.vdb", request, "ProxyStatus")) << c.what;
        EXPECT_NE("", ItemOf("admin4.vdb", request, "ProxyError")) << c.what;
        EXPECT_TRUE(GetFileAttributesA((folder + c.survivor).c_str()) != INVALID_FILE_ATTRIBUTES) << c.what;
    }
    // The first two cases ask for the group itself to be deleted, so it must have outlived them
    // too.
    EXPECT_EQ(1u, Find("($RegisterGroups)", "Sales").size());
}

// A saved copy of a person deletion, put back after a new person of that
// name joined the group: the copy is refused, she and her mail file stay,
// and the tool says so.
TEST_F(RegistrationTest, AdminpRefusesACopyOfARequestItCarriedOut) {
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow)) << detail;
    FileDeletionRequest("CN=Anna Berg/O=Acme", "mail\\aberg.vdb", "1", nullptr);
    // The copy is taken before the run, while the request has no status yet. Put back later, it
    // looks like one still waiting.
    ASSERT_EQ(0, CreateDatabaseFile("saved.vdb", 0, 0));
    {
        DbCloser requests, saved;
        ASSERT_EQ(0, OpenDatabase("admin4.vdb", &requests.h));
        ASSERT_EQ(0, OpenDatabase("saved.vdb", &saved.h));
        ASSERT_EQ(0, CopyDatabaseEntries(requests.h, saved.h, CV_NOTE_CLASS_DOCUMENT, 0, nullptr));
    }
    DWORD done = 0, refused = 0, failed = 0;
    ASSERT_EQ(0, ProcessAdminRequests("", &done, &refused, &failed));
    ASSERT_EQ(1u, done);
    ASSERT_FALSE(Exists("mail\\aberg.vdb"));

    // Anna Berg joins again.
    {
        // The request removed the mail file and the membership but left the person document. That
        // document and the ID file have to go before the same name can be registered again.
        DbCloser names;
        ASSERT_EQ(0, OpenDatabase("names.vdb", &names.h));
        ASSERT_EQ(0, DeleteDocument(names.h, Find("($Users)", "aberg").at(0), 0));
    }
    DeleteFileA((data + "ids\\people\\aberg.id").c_str());
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow)) << detail;
    CVNOTEID sales = Find("($RegisterGroups)", "Sales")[0];
    ASSERT_EQ("CN=Anna Berg/O=Acme", ItemOf("names.vdb", sales, "Members"));
    {
        DbCloser requests, saved;
        ASSERT_EQ(0, OpenDatabase("admin4.vdb", &requests.h));
        ASSERT_EQ(0, OpenDatabase("saved.vdb", &saved.h));
        ASSERT_EQ(0, CopyDatabaseEntries(saved.h, requests.h, CV_NOTE_CLASS_DOCUMENT, 0, nullptr));
    }
    ForgetActiveIdentity();
    // The tool runs as a separate process and gets the password through its environment. A refused
    // request does not make its exit code an error.
    ToolRun run = RunTool("adminp", {{"CORVEL_PASSWORD", kAdminPassword}});
    EXPECT_EQ(0u, run.exitCode) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("0 request(s) carried out, 1 refused, 0 failed")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("(CN=Anna Berg/O=Acme) refused: The request is a copy")) << run.out;
    EXPECT_TRUE(Exists("mail\\aberg.vdb"));
    EXPECT_EQ("CN=Anna Berg/O=Acme", ItemOf("names.vdb", sales, "Members"));
    std::vector<CVNOTEID> requests;
    {
        DbCloser db;
        ASSERT_EQ(0, OpenDatabase("admin4.vdb", &db.h));
        // The callback captures nothing so that it can be passed as a plain function pointer; the
        // vector travels through the last argument. The checks below rely on the original being
        // listed before its copy.
        ForEachDocument(db.h, CV_NOTE_CLASS_DOCUMENT, [](CVNOTEID id, WORD, void *all) {
            ((std::vector<CVNOTEID> *)all)->push_back(id);
            return TRUE;
        }, &requests);
    }
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("Done", ItemOf("admin4.vdb", requests[0], "ProxyStatus"));
    EXPECT_EQ("Refused", ItemOf("admin4.vdb", requests[1], "ProxyStatus"));
    EXPECT_NE(std::string::npos, ItemOf("admin4.vdb", requests[1], "ProxyError").find("copy")) << ItemOf("admin4.vdb", requests[1], "ProxyError");

    // A run that ended before it marked the request: the next one marks it
    // as the record says and does not carry it out again.
    {
        DbCloser db;
        NoteCloser original;
        ASSERT_EQ(0, OpenDatabase("admin4.vdb", &db.h));
        ASSERT_EQ(0, OpenDocument(db.h, requests[0], 0, &original.h));
        // Without its status the carried-out request looks new again, so the record of finished
        // requests has to protect Anna's new mail file and membership.
        ASSERT_EQ(0, DeleteItem(original.h, "ProxyStatus"));
        ASSERT_EQ(0, UpdateDocument(original.h, 0));
    }
    done = refused = failed = 0;
    ASSERT_EQ(0, ProcessAdminRequests("", &done, &refused, &failed));
    EXPECT_EQ("Done", ItemOf("admin4.vdb", requests[0], "ProxyStatus"));
    EXPECT_TRUE(Exists("mail\\aberg.vdb"));
    EXPECT_EQ("CN=Anna Berg/O=Acme", ItemOf("names.vdb", sales, "Members"));
}

} // namespace
