// ID files, the password prompt, the identity in use, digests and certifiers.
#include "store_fixture.h"
#include <stddef.h>
#include <string.h>

// Checks how ID files are created, opened and unlocked, who the identity in use is, and what
// digests and certifier contexts are built from passwords. The tests call the client API directly
// and let g_prompt play the user: it supplies a scripted answer and records in owners whose
// password was asked for. The number of recorded owners therefore shows whether a call prompted at
// all. The identity in use, g_prompt and the settings in corvel.ini outlive a single call, so
// tests forget the identity before a case that must prompt or read the settings again, and write a
// changed setting back at the end.
static_assert(offsetof(CVPROMPTRECORD, status) == 0, "status word first");
// Pinning the offsets makes a changed record layout stop the build instead of shifting the fields
// under a hook that goes by byte position.
static_assert(offsetof(CVPROMPTRECORD, ownerName) == 272, "owner name from byte 272");

namespace {

// Adds nothing to the fixture; the separate name makes these tests a suite of their own in
// googletest, with the setup inherited from StoreTest.
class IdentityTest : public StoreTest {};

// Each case unlocks from scratch with one scripted answer. A cancelled prompt and an empty answer
// end in the same status as a wrong password, so a caller can't tell them apart by status.
TEST_F(IdentityTest, PromptGetsTheOwnerAndItsAnswerDecides) {
    struct Case {
        const char *name;
        const char *answer;
        bool supply;
        CVSTATUS status;
    } cases[] = {
        {"right password", kAdminPassword, true, 0},
        {"wrong password", "adm-pw-7395", true, CVERR_WRONG_PASSWORD},
        {"empty answer", "", true, CVERR_WRONG_PASSWORD},
        {"cancelled without answer", kAdminPassword, false, CVERR_WRONG_PASSWORD},
    };
    for (const Case &c : cases) {
        // Without this the identity unlocked by the first case would still be in use, the later
        // cases would not prompt, and owners would stay empty.
        ForgetActiveIdentity();
        g_prompt = PromptScript();
        g_prompt.answer = c.answer;
        g_prompt.supply = c.supply;
        EXPECT_EQ(c.status, QueryClientInfo(CV_CLIENT_UNLOCK, nullptr, 0)) << c.name;
        // Exactly one prompt is expected, also after a wrong answer: the call does not ask again
        // by itself. The assertion also guards the index in the next line.
        ASSERT_EQ(1u, g_prompt.owners.size()) << c.name;
        EXPECT_EQ("CN=Admin User/O=Acme", g_prompt.owners[0]) << c.name;
    }
    // Unlocked once, the identity in use does not ask again.
    ForgetActiveIdentity();
    g_prompt = PromptScript();
    g_prompt.answer = kAdminPassword;
    ASSERT_EQ(0, QueryClientInfo(CV_CLIENT_UNLOCK, nullptr, 0));
    ASSERT_EQ(0, QueryClientInfo(CV_CLIENT_UNLOCK, nullptr, 0));
    EXPECT_EQ(1u, g_prompt.owners.size());
}

// The record is built by hand and handed over while no prompt is running. The owner and the
// password are both right, so the refusal can only come from the record not belonging to a prompt.
TEST_F(IdentityTest, SupplyPasswordOutsideAPromptIsRefused) {
    CVPROMPTRECORD forged = {};
    strcpy(forged.ownerName, "CN=Admin User/O=Acme");
    EXPECT_EQ(CVERR_PROMPT_BUSY, SupplyPassword(&forged, kAdminPassword));
}

// Context 0 stands for the identity in use; other values are contexts opened here, which have to
// be freed. The test reads names without a password, then switches the identity in use and checks
// what the switch changes and what it leaves alone.
TEST_F(IdentityTest, ContextItemsAndSwitchingTheIdentityInUse) {
    char name[256];
    ASSERT_EQ(0, IdContextItem(0, CV_IDITEM_OWNER_NAME, name, sizeof name));
    EXPECT_STREQ("CN=Admin User/O=Acme", name);
    EXPECT_EQ(0u, g_prompt.owners.size()); // the owner name needs no password

    // Header only: no prompt.
    CVIDCONTEXT ctx = 0;
    ASSERT_EQ(0, OpenIdFile((data + "server.id").c_str(), 9, CV_IDOPEN_HEADER, &ctx));
    ASSERT_EQ(0, IdContextItem(ctx, CV_IDITEM_OWNER_NAME, name, sizeof name));
    EXPECT_STREQ("CN=Srv1/O=Acme", name);
    WORD kind = 0;
    IdContextItem(ctx, CV_IDITEM_KIND, &kind, sizeof kind);
    EXPECT_EQ(CV_ID_SERVER, kind);
    // The name has 14 characters and needs 15 bytes with its terminator. A buffer of 5 gets an
    // error status, not a shortened name.
    EXPECT_EQ(CVERR_BUFFER_TOO_SMALL, IdContextItem(ctx, CV_IDITEM_OWNER_NAME, name, 5));
    FreeIdContext(ctx);
    EXPECT_EQ(0u, g_prompt.owners.size());

    // The switch the extension makes: context, open, record path, read, activate.
    std::string other = MakePersonId("switch.id", "CN=Eve Admin/O=Acme", "eve");
    ASSERT_EQ(0, CreateIdContext(10, &ctx));
    g_prompt.answer = "eve";
    // Here the open is given the context created above, whereas the header-only open started from
    // 0 and had one made for it.
    ASSERT_EQ(0, OpenIdFile(other.c_str(), 10, CV_IDOPEN_UNLOCK, &ctx));
    // For this item the buffer is input: it carries the path into the context. The cast only drops
    // const to fit the shared parameter type, and the length passed is 0.
    ASSERT_EQ(0, IdContextItem(ctx, CV_IDITEM_FILE_PATH, (void *)other.c_str(), 0));
    ASSERT_EQ(0, IdContextItem(ctx, CV_IDITEM_READ, nullptr, 0));
    DWORD one = 1;
    ASSERT_EQ(0, IdContextItem(ctx, CV_IDITEM_MAKE_ACTIVE, &one, sizeof one));
    FreeIdContext(ctx);
    // A refresh after the switch must keep the activated identity and not fall back to the one
    // KeyFileName still names; the owner name and path read next show that.
    ASSERT_EQ(0, RefreshActiveIdentity());
    ASSERT_EQ(0, IdContextItem(0, CV_IDITEM_OWNER_NAME, name, sizeof name));
    EXPECT_STREQ("CN=Eve Admin/O=Acme", name);
    char path[MAX_PATH];
    ASSERT_EQ(0, QueryClientInfo(CV_CLIENT_ID_FILE, path, sizeof path));
    EXPECT_EQ(other, path);
    char kept[MAX_PATH];
    ReadIniText("KeyFileName", kept, sizeof kept);
    EXPECT_EQ(data + "admin.id", kept); // corvel.ini untouched

    // A wrong password makes the open fail and frees the context made for it.
    ctx = 0;
    g_prompt.answer = "not eve";
    EXPECT_EQ(CVERR_WRONG_PASSWORD, OpenIdFile(other.c_str(), 10, CV_IDOPEN_UNLOCK, &ctx));
    EXPECT_EQ(0u, ctx);
}

// Damage is found at one of two stages. A file whose header can't be accepted fails at the open;
// one with a plausible header opens, and fails only when its sealed part is read with the
// password.
TEST_F(IdentityTest, DamagedIdFilesAreRefused) {
    std::string good = ReadFileBytes(data + "admin.id");
    ASSERT_GT(good.size(), 100u);
    std::string flipped = good;
    flipped[good.size() - 5] ^= 0x40; // inside the sealed part
    std::string endless = good;
    DWORD forever = 0xFFFFFFFF;
    // Overwrites bytes 8 to 11 in place, so the file keeps its length and the count is the only
    // thing wrong with it.
    memcpy(&endless[8], &forever, 4); // the iteration count follows magic, version and kind
    std::string slow = good;
    DWORD beyondCap = CV_ID_MOST_ITERATIONS + 1; // a damaged count just over what any ID uses
    memcpy(&slow[8], &beyondCap, 4);
    std::string renamed = good;
    size_t at = renamed.find("Admin User");
    ASSERT_NE(std::string::npos, at);
    // One letter for another, "Edmin User" for "Admin User", keeps the lengths intact, so the
    // header still parses and only the authentication can notice.
    renamed[at] = 'E'; // the clear header is authenticated too
    struct Case {
        const char *file;
        std::string bytes;
        CVSTATUS open, unlock;
    } cases[] = {
        {"truncated.id", good.substr(0, good.size() / 2), CVERR_NOT_AN_ID_FILE, 0},
        {"empty.id", "", CVERR_NOT_AN_ID_FILE, 0},
        {"text.id", "this is not an ID file at all, but long enough to read a header from", CVERR_NOT_AN_ID_FILE, 0},
        {"endless.id", endless, CVERR_NOT_AN_ID_FILE, 0},
        {"slow.id", slow, CVERR_NOT_AN_ID_FILE, 0},
        {"flipped.id", flipped, 0, CVERR_WRONG_PASSWORD},
        {"renamed.id", renamed, 0, CVERR_WRONG_PASSWORD},
    };
    for (const Case &c : cases) {
        WriteFileBytes(data + c.file, c.bytes);
        CVIDCONTEXT ctx = 0;
        EXPECT_EQ(c.open, OpenIdFile((data + c.file).c_str(), 2, CV_IDOPEN_HEADER, &ctx)) << c.file;
        // The unlock status counts only for files whose header opens; the 0 in the other rows is a
        // filler that is not compared.
        if (c.open == 0) {
            EXPECT_EQ(c.unlock, IdContextItem(ctx, CV_IDITEM_READ, nullptr, 0)) << c.file;
        }
        FreeIdContext(ctx);
    }
    CVIDCONTEXT ctx = 0;
    EXPECT_EQ(CVERR_FILE_NOT_FOUND, OpenIdFile((data + "none.id").c_str(), 2, CV_IDOPEN_HEADER, &ctx));
    // A double quote can't stand in a Windows file name, and such a path gets a status of its own,
    // distinct from that of a file that isn't there.
    EXPECT_EQ(CVERR_INVALID_PATH, OpenIdFile("bad\"name.id", 2, CV_IDOPEN_HEADER, &ctx));
}

// A new ID's key derivation count lies between the floor that corvel.ini
// sets (this organisation's 1000) and the cap.
TEST_F(IdentityTest, NewIdsKeepTheKeyDerivationBetweenFloorAndCap) {
    // Kept for two uses: to check the organisation's setting, and to write it back after the loop
    // has replaced it.
    char floor[16] = "";
    ReadIniText("IdMinimumIterations", floor, sizeof floor);
    EXPECT_STREQ("1000", floor) << "the organisation keeps its floor";
    const struct Case {
        const char *floorSetting; // "" leaves the setting away
        DWORD iterations;
        CVSTATUS status;
    } cases[] = {
        {"1000", 1000, 0},
        {"1000", 999, CVERR_ID_ITERATIONS},
        {"1000", 1, CVERR_ID_ITERATIONS},
        {"1000", CV_ID_MOST_ITERATIONS + 1, CVERR_ID_ITERATIONS},
        {"1", 999, CVERR_ID_ITERATIONS},  // no setting goes below the least
        {"20000", 10000, CVERR_ID_ITERATIONS},
        {"", 9999, CVERR_ID_ITERATIONS},   // unset: the default floor
        {"", CV_ID_DEFAULT_FLOOR, 0},
        {"60000", 0, 0}, // the default rises to a floor above it
    };
    for (const Case &c : cases) {
        ASSERT_EQ(0, WriteIniText("IdMinimumIterations", c.floorSetting));
        std::string path = data + "limits.id";
        // All cases use one path, so a file left by an accepted case would make a later refusal
        // look as if it had created something.
        DeleteFileA(path.c_str());
        CVIDCREATE create = {};
        create.path = path.c_str();
        create.kind = CV_ID_PERSON;
        create.ownerName = "CN=Limit Test/O=Acme";
        create.password = "limit-pw";
        create.iterations = c.iterations;
        EXPECT_EQ(c.status, CreateIdFile(&create)) << c.floorSetting << " / " << c.iterations;
        // The file exists exactly when the status is 0: with a floor of 1000, a count of 999 is
        // refused and leaves nothing behind, while 1000 creates the file.
        EXPECT_EQ(c.status == 0, GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) << c.iterations;
    }
    ASSERT_EQ(0, WriteIniText("IdMinimumIterations", floor)); // the organisation is shared by the tests
    char text[256];
    EXPECT_LT(0, LoadMessageText(nullptr, CVERR_ID_ITERATIONS, text, sizeof text));
    EXPECT_NE(nullptr, strstr(text, "IdMinimumIterations")) << text;
}

// A KeyFileName that leads nowhere usable says so, not just "file does not exist".
TEST_F(IdentityTest, ABadKeyFileNameSaysWhatIsWrong) {
    char kept[MAX_PATH];
    ReadIniText("KeyFileName", kept, sizeof kept);
    // This file exists but is no ID, which separates the "bad" status from the "missing" one.
    WriteFileBytes(data + "notes.txt", "this is not an ID file at all, but long enough to read a header from");
    // Absolute and relative settings are both covered. Windows reserves the name NUL even with an
    // extension, so nul.id counts as bad and not as missing.
    const struct Case {
        std::string setting;
        CVSTATUS status;
    } cases[] = {
        {data + "missing.id", CVERR_INI_KEY_FILE_MISSING},
        {"ids\\nobody.id", CVERR_INI_KEY_FILE_MISSING},
        {data + "notes.txt", CVERR_INI_KEY_FILE_BAD},
        {"bad\"name.id", CVERR_INI_KEY_FILE_BAD},
        {"nul.id", CVERR_INI_KEY_FILE_BAD},
    };
    for (const Case &c : cases) {
        // An identity already in use survives a refresh, so it has to be dropped for KeyFileName
        // to be read again.
        ForgetActiveIdentity();
        ASSERT_EQ(0, WriteIniText("KeyFileName", c.setting.c_str()));
        EXPECT_EQ(c.status, RefreshActiveIdentity()) << c.setting;
        char text[256] = "";
        LoadMessageText(nullptr, c.status, text, sizeof text);
        EXPECT_NE(nullptr, strstr(text, "KeyFileName= in corvel.ini")) << text;
    }
    ASSERT_EQ(0, WriteIniText("KeyFileName", kept));
    // Drops what the last bad setting left, so that the refresh below proves the restored one
    // works for the tests that follow.
    ForgetActiveIdentity();
    EXPECT_EQ(0, RefreshActiveIdentity());
}

TEST_F(IdentityTest, NoPasswordIsWrittenInTheClear) {
    // Work that touches every file: unlock, seal, sign, certify.
    ASSERT_EQ(0, QueryClientInfo(CV_CLIENT_UNLOCK, nullptr, 0));
    CVPASSWORDKEY key;
    ASSERT_EQ(0, DerivePasswordKey(kCertifierPassword, CV_TEXT_TERMINATED, &key));
    CVCERTCONTEXT cert = 0;
    char name[256];
    DWORD props;
    ASSERT_EQ(0, GetCertifierContext((data + "cert.id").c_str(), &key, "certlog.vdb", nullptr, name, &cert, &props));
    ReleaseCertifierContext(cert);
    WIN32_FIND_DATAA f;
    // Both names end in a separator, since the pattern and the file names are appended directly.
    // The search doesn't descend, so each folder is listed by itself and subfolders are skipped.
    for (const std::string &dir : {folder, data}) {
        HANDLE h = FindFirstFileA((dir + "*").c_str(), &f);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        do {
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            // Held as a string with a length, so the search goes on past zero bytes in binary
            // files.
            std::string bytes = ReadFileBytes(dir + f.cFileName);
            for (const char *pw : {kCertifierPassword, kServerPassword, kAdminPassword})
                EXPECT_EQ(std::string::npos, bytes.find(pw)) << f.cFileName << " holds " << pw;
        } while (FindNextFileA(h, &f));
        FindClose(h);
    }
}

// Equal input must give equal digests and a change of case a different one. An empty password
// still has a digest.
TEST_F(IdentityTest, DigestIsKeyedAndSixteenBytes) {
    BYTE a[16], b[16], c[16];
    ASSERT_EQ(0, DigestPassword("secret", 6, a));
    ASSERT_EQ(0, DigestPassword("secret-and-more", 6, b)); // the length counts
    EXPECT_EQ(0, memcmp(a, b, 16));
    ASSERT_EQ(0, DigestPassword("Secret", 6, c));
    EXPECT_NE(0, memcmp(a, c, 16));
    ASSERT_EQ(0, DigestPassword("", 0, c));
    // Without the organisation's key there is no digest rather than a weak one.
    char saved[128];
    ReadIniText("PasswordDigestKey", saved, sizeof saved);
    // A key that is set but not usable is treated like a missing one: the call fails instead of
    // computing a digest with it.
    ASSERT_EQ(0, WriteIniText("PasswordDigestKey", "1234"));
    EXPECT_EQ(CVERR_NO_DIGEST_KEY, DigestPassword("secret", 6, c));
    ASSERT_EQ(0, WriteIniText("PasswordDigestKey", saved));
}

TEST_F(IdentityTest, CertifierContexts) {
    CVPASSWORDKEY right, wrong;
    ASSERT_EQ(0, DerivePasswordKey(kCertifierPassword, CV_TEXT_TERMINATED, &right));
    ASSERT_EQ(0, DerivePasswordKey("guess", CV_TEXT_TERMINATED, &wrong));
    std::string certId = data + "cert.id";
    CVTIMEDATE expiry;
    CurrentTimeDate(&expiry);
    struct Case {
        const char *name;
        std::string id;
        const CVPASSWORDKEY *key;
        const char *log;
        CVSTATUS status;
    } cases[] = {
        {"right key", certId, &right, "certlog.vdb", 0},
        {"wrong key", certId, &wrong, "certlog.vdb", CVERR_WRONG_PASSWORD},
        {"not a certifier", data + "server.id", &right, "certlog.vdb", CVERR_NOT_A_CERTIFIER},
        {"no log", certId, &right, "nolog.vdb", CVERR_FILE_NOT_FOUND},
        {"no file", data + "gone.id", &right, "certlog.vdb", CVERR_FILE_NOT_FOUND},
        {"log on an unknown server", certId, &right, "Srv9/Acme!!certlog.vdb", CVERR_NOT_A_SERVER},
    };
    for (const Case &c : cases) {
        // The handle and the properties start with values no case expects, so a failing call must
        // really set the handle to 0 and a successful one must really fill in the properties.
        CVCERTCONTEXT cert = 77;
        char name[256] = "";
        DWORD props = 9;
        EXPECT_EQ(c.status, GetCertifierContext(c.id.c_str(), c.key, c.log, &expiry, name, &cert, &props)) << c.name;
        if (c.status) {
            EXPECT_EQ(0u, cert) << c.name;
            continue;
        }
        EXPECT_STREQ("O=Acme", name);
        EXPECT_EQ(CV_CERT_HIERARCHICAL, props);
        char language[32];
        // This certifier has no alternate languages, so even index 0 is past the end, which agrees
        // with the properties holding the hierarchical flag alone.
        EXPECT_EQ(CVERR_NO_MORE_ENTRIES, GetCertifierLanguage(cert, 0, language, sizeof language));
        EXPECT_EQ(0, ReleaseCertifierContext(cert));
        // A released handle is no longer valid, and a second release is reported as such.
        EXPECT_EQ(CVERR_INVALID_HANDLE, ReleaseCertifierContext(cert));
    }
    // Without a key the prompt hook is asked, with the certifier's name.
    g_prompt.answer = kCertifierPassword;
    CVCERTCONTEXT cert = 0;
    ASSERT_EQ(0, GetCertifierContext(certId.c_str(), nullptr, "certlog.vdb", nullptr, nullptr, &cert, nullptr));
    // One owner in total also shows that none of the calls in the loop prompted, as each of them
    // passed a key, even the one with the wrong key.
    ASSERT_EQ(1u, g_prompt.owners.size());
    EXPECT_EQ("O=Acme", g_prompt.owners[0]);
    ReleaseCertifierContext(cert);

    // A certifier with alternate languages lists them in order.
    CVIDCREATE c = {};
    std::string path = data + "lang.id";
    c.path = path.c_str();
    c.kind = CV_ID_CERTIFIER;
    c.ownerName = "OU=Intl/O=Acme";
    c.issuerName = "O=Acme";
    c.password = "p";
    // Each language ends in a zero and an empty entry ends the list. The literal's own terminator
    // supplies that last zero, so the bytes are "de", 0, "fr", 0, 0.
    c.languages = "de\0fr\0";
    c.iterations = 1000;
    ASSERT_EQ(0, CreateIdFile(&c));
    CVPASSWORDKEY p;
    // The length is given as 1 here instead of being taken from the terminator; both ways of
    // passing a password lead to a usable key.
    DerivePasswordKey("p", 1, &p);
    DWORD props = 0;
    ASSERT_EQ(0, GetCertifierContext(path.c_str(), &p, "certlog.vdb", nullptr, nullptr, &cert, &props));
    EXPECT_EQ(CV_CERT_HIERARCHICAL | CV_CERT_LANGUAGES, props);
    char language[8];
    // Indexes start at 0, so "de" is 0, "fr" is 1, and 2 ends the list.
    EXPECT_EQ(0, GetCertifierLanguage(cert, 1, language, sizeof language));
    EXPECT_STREQ("fr", language);
    EXPECT_EQ(CVERR_NO_MORE_ENTRIES, GetCertifierLanguage(cert, 2, language, sizeof language));
    ReleaseCertifierContext(cert);

    // The server's CA process holds the organisation's certifier only.
    ASSERT_EQ(0, GetCaCertifierContext("O=Acme", "", &cert));
    char caName[64];
    EXPECT_EQ(0, GetCertifierName(cert, caName, sizeof caName));
    EXPECT_STREQ("O=Acme", caName);
    ReleaseCertifierContext(cert);
    // The OU=Intl certifier exists as an ID file by now, but that doesn't make it available here.
    // A known server without the certifier and an unknown server give different statuses.
    EXPECT_EQ(CVERR_NO_CA_CERTIFIER, GetCaCertifierContext("OU=Intl/O=Acme", "Srv1/Acme", &cert));
    EXPECT_EQ(CVERR_NOT_A_SERVER, GetCaCertifierContext("O=Acme", "Srv9/Acme", &cert));
}

} // namespace
