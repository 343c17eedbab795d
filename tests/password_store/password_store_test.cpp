/* The password store: created from its template on first use, one sealed
 * document per generated password that only the identity in use reads back
 * and that never lies in the file in the clear; generated passwords and the
 * internet password digest text. */
#include <extension_module.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/records.h"
#include "register/generated_password.h"
#include "register/password_store.h"
#include "session/password_scramble.h"
#include "session/session_records.h"

using namespace harness;

namespace {

BOOL CollectId(CVNOTEID id, WORD, void *argument)
{
    static_cast<std::vector<CVNOTEID> *>(argument)->push_back(id);
    return TRUE;
}

std::string ReadWholeFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class PasswordStore : public testing::Test {
protected:
    TestEnvironment environment;
    HMODULE program = GetModuleHandleW(nullptr);
    std::string storePath;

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
        ASSERT_EQ(0, AllocateSessionRecords());
        StorePassword(Settings().adminPassword, environment.organisation.adminPassword.c_str());
        char data[MAX_PATH] = {};
        GetDataDirectory(data, sizeof data);
        storePath = std::string(data) + "\\NTSync45.vdb";
    }
    void TearDown() override
    {
        FreeSessionRecords();
        TerminateClient();
        UninstallDialogDriver();
        ResetImportHooks();
        environment.Remove();
    }
    SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }

    std::vector<CVNOTEID> Documents(CVDBHANDLE db)
    {
        std::vector<CVNOTEID> ids;
        EXPECT_EQ(0, ForEachDocument(db, CV_NOTE_CLASS_DOCUMENT, CollectId, &ids));
        return ids;
    }
    WORD Store(CVDBHANDLE *store, const char *fullName, const char *password)
    {
        CopyField(Settings().user.fullName, fullName);
        CopyField(Settings().user.userPassword, password);
        return StoreGeneratedPassword(store);
    }
};

TEST_F(PasswordStore, CreatedFromItsTemplateOnFirstUseAndReusedAfter)
{
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(storePath.c_str()));
    ASSERT_EQ(0, EnsurePasswordStore());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(storePath.c_str()));

    CVDBHANDLE store = 0;
    ASSERT_EQ(0, OpenPasswordStore(&store));
    ASSERT_NE(0u, store);
    char info[CV_DBINFO_SIZE] = {}, title[97] = {};
    ASSERT_EQ(0, GetDatabaseInfo(store, info));
    GetInfoField(info, CV_INFO_TITLE, title, sizeof title - 1);
    EXPECT_STREQ("NT Sync Password Store", title) << "the template's title";
    DWORD forms = 0;
    EXPECT_EQ(0, CountDocuments(store, CV_NOTE_CLASS_FORM, &forms));
    EXPECT_EQ(1u, forms) << "the template's design was copied";
    ASSERT_EQ(0, Store(&store, "Anna Berg", "1234"));
    CloseDatabase(store);

    ASSERT_EQ(0, EnsurePasswordStore()) << "an existing store is used as it is";
    store = 0;
    ASSERT_EQ(0, OpenPasswordStore(&store));
    EXPECT_EQ(1u, Documents(store).size()) << "nothing emptied";
    CloseDatabase(store);
}

struct RaceArgument {
    HANDLE start;
    WORD status;
};

DWORD WINAPI EnsureWhenStarted(void *argument)
{
    RaceArgument *race = static_cast<RaceArgument *>(argument);
    WaitForSingleObject(race->start, 10000);
    race->status = EnsurePasswordStore();
    return 0;
}

/* Two users making the store at once: the one that finds it made meanwhile uses it. */
TEST_F(PasswordStore, MadeByTwoAtOnceBothGetTheStore)
{
    CVPROMPTHOOK before = nullptr;
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, nullptr, &before);
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, before, nullptr);
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE(round);
        HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        RaceArgument races[2] = {{start, 0xFFFF}, {start, 0xFFFF}};
        HANDLE threads[2];
        for (int i = 0; i < 2; i++)
            threads[i] = CreateThread(nullptr, 0, EnsureWhenStarted, &races[i], 0, nullptr);
        SetEvent(start);
        WaitForMultipleObjects(2, threads, TRUE, 20000);
        for (int i = 0; i < 2; i++) {
            CloseHandle(threads[i]);
            EXPECT_EQ(0, races[i].status);
        }
        CloseHandle(start);
        CVDBHANDLE store = 0;
        ASSERT_EQ(0, OpenPasswordStore(&store));
        DWORD forms = 0;
        EXPECT_EQ(0, CountDocuments(store, CV_NOTE_CLASS_FORM, &forms));
        EXPECT_EQ(1u, forms) << "one store, filled once from the template";
        CloseDatabase(store);
        CVPROMPTHOOK after = nullptr;
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, nullptr, &after);
        SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, after, nullptr);
        EXPECT_EQ(reinterpret_cast<void *>(before), reinterpret_cast<void *>(after))
            << "both threads' prompt hooks are taken out again";
        ASSERT_TRUE(DeleteFileA(storePath.c_str()));
    }
}

TEST_F(PasswordStore, WithoutTheTemplateNoStoreIsMade)
{
    char data[MAX_PATH] = {};
    GetDataDirectory(data, sizeof data);
    ASSERT_TRUE(DeleteFileA((std::string(data) + "\\NTSync45.vdt").c_str()));
    EXPECT_EQ(CVERR_FILE_NOT_FOUND, EnsurePasswordStore() & CV_STATUS_MASK);
    CVDBHANDLE store = 0;
    std::vector<std::string> boxes;
    ExpectDialog("Corvel User Registration Error", [&](DialogView &box) {
        boxes.push_back(box.BoxText());
        box.Click(IDOK);
    });
    EXPECT_EQ(CVERR_FILE_NOT_FOUND, Store(&store, "Anna Berg", "1234") & CV_STATUS_MASK);
    EXPECT_EQ(0u, store);
    ASSERT_EQ(1u, boxes.size()) << "the failure is reported once";
    char expected[256] = {};
    LoadMessageText(nullptr, CVERR_FILE_NOT_FOUND, expected, sizeof expected);
    EXPECT_EQ(expected, boxes[0]);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(storePath.c_str()));
}

TEST_F(PasswordStore, OnlyTheIdentityInUseReadsThePasswordBack)
{
    char password[65] = {};
    GeneratePassword(password, sizeof password);
    const std::string secret = std::string("Pw") + password + "-unique";
    CVDBHANDLE store = 0;
    ASSERT_EQ(0, Store(&store, "Anna Berg", secret.c_str()));
    ASSERT_EQ(0, Store(&store, "", "second-one"));
    ASSERT_NE(0u, store) << "the store stays open for the next user";
    // The server may read the store, so that only the sealing keeps it out.
    ASSERT_EQ(0, SetAccessEntry(store, "CN=Srv1/O=Acme", CV_ACCESS_READER, 0));
    std::vector<CVNOTEID> ids = Documents(store);
    ASSERT_EQ(2u, ids.size());
    struct Read {
        std::string form, name, password;
    };
    auto read = [&](CVDBHANDLE db, CVNOTEID id) {
        CVNOTEHANDLE note = 0;
        Read r;
        EXPECT_EQ(0, OpenDocument(db, id, 0, &note));
        char text[257] = {};
        GetTextItem(note, "Form", text, sizeof text);
        r.form = text;
        GetTextItem(note, "NewUser", text, sizeof text);
        r.name = text;
        text[0] = 0;
        GetTextItem(note, "UserPassword", text, sizeof text);
        r.password = text;
        CloseDocument(note);
        return r;
    };
    Read first = read(store, ids[0]), second = read(store, ids[1]);
    EXPECT_EQ("NewUser", first.form);
    EXPECT_EQ("Anna Berg", first.name);
    EXPECT_EQ(secret, first.password);
    EXPECT_EQ("", second.name) << "an empty full name still gets its document";
    EXPECT_EQ("second-one", second.password);
    CloseDatabase(store);

    const std::string file = ReadWholeFile(storePath) + ReadWholeFile(storePath + "-wal");
    EXPECT_NE(std::string::npos, file.find("Anna Berg")) << "the name is not sealed";
    EXPECT_EQ(std::string::npos, file.find(secret)) << "the password lies in the file in the clear";
    EXPECT_EQ(std::string::npos, file.find("second-one"));

    // Another identity: the server's.
    char server[MAX_PATH] = {};
    ReadIniText("ServerKeyFileName", server, sizeof server);
    ASSERT_EQ(0, WriteIniText("KeyFileName", server));
    ASSERT_EQ(0, RefreshActiveIdentity());
    CVDBHANDLE other = 0;
    ASSERT_EQ(0, OpenDatabase(storePath.c_str(), &other));
    Read seen = read(other, ids[0]);
    CloseDatabase(other);
    EXPECT_EQ("Anna Berg", seen.name);
    EXPECT_EQ("", seen.password) << "sealed for the identity that stored it";
}

TEST_F(PasswordStore, GeneratedPasswordsAreTwoDecimalNumbers)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        char password[65];
        memset(password, 'x', sizeof password);
        GeneratePassword(password, sizeof password);
        const std::string text = password;
        EXPECT_GE(text.size(), 2u) << text;
        EXPECT_LE(text.size(), 10u) << text;
        EXPECT_EQ(std::string::npos, text.find_first_not_of("0123456789")) << text;
        seen.insert(text);
    }
    EXPECT_GT(seen.size(), 15u) << "drawn afresh each time";
}

TEST_F(PasswordStore, InternetPasswordDigestText)
{
    BYTE digest[16] = {};
    ASSERT_EQ(0, DigestPassword("secret", 6, digest));
    std::string expected = "(";
    for (BYTE b : digest) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", b);
        expected += hex;
    }
    expected += ")";

    char output[64];
    memset(output, 'x', sizeof output);
    ASSERT_EQ(0, HashInternetPassword("secret-and-more", 6, output, sizeof output));
    EXPECT_EQ(expected, output) << "only the given length counts";
    EXPECT_EQ(34u, strlen(output));
    for (size_t i = 35; i < sizeof output; ++i)
        EXPECT_EQ(0, output[i]) << "cleared to its capacity at " << i;

    char other[64] = {};
    ASSERT_EQ(0, HashInternetPassword("Secret", 6, other, sizeof other));
    EXPECT_STRNE(output, other);

    char small[34];
    memset(small, 'x', sizeof small);
    EXPECT_NE(0, HashInternetPassword("secret", 6, small, sizeof small));
    EXPECT_EQ('x', small[0]) << "untouched on failure";
}

} // namespace
