// Policy-based registration, the policy lists and the administration
// process with genuine and forged requests.
#include "registration_fixture.h"
#include <string.h>

namespace {

const WORD kFileIdMailNow = CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW;

std::string Entry(CVHANDLE list, WORD i) {
    char text[256] = "";
    GetListEntry(list, i, text, sizeof text);
    return text;
}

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
    FreeMemory(explicitList);
    FreeMemory(orgList);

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
    ASSERT_EQ(0, RegisterUserByPolicy(certifier, "O=Acme", nullptr, "", &data, 8, Progress, &person));
    ASSERT_NE(0u, person);
    EXPECT_EQ(0, SetTextItem(person, "NetUserName", "ppolly", CV_TEXT_TERMINATED));
    EXPECT_EQ(0, UpdateDocument(person, 0));
    EXPECT_EQ(0, CloseDocument(person));
    std::vector<CVNOTEID> ids = Find("($Users)", "ppolly");
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ("ppolly@acme.com", ItemOf("names.vdb", ids[0], "InternetAddress"));
    EXPECT_EQ("ppolly", ItemOf("names.vdb", ids[0], "NetUserName"));
    EXPECT_TRUE(Exists("ids\\people\\ppolly.id"));
    EXPECT_TRUE(Exists("mail\\ppolly.vdb"));

    // The explicit policy decides over the organisational one; no document asked for.
    ASSERT_EQ(0, CreateDefaultPolicy("/NewExplicitPolicy", "", nullptr, "NewRegistrationSettings", 0));
    data.lastName = "Quist";
    data.shortName = "pquist";
    data.internetAddress = "pquist";
    progress.clear();
    EXPECT_EQ(0, RegisterUserByPolicy(certifier, "O=Acme", "/NewExplicitPolicy", "", &data, 8, Progress, nullptr))
        << (progress.empty() ? std::string("no step") : progress.back());
    EXPECT_EQ(1u, Find("($Users)", "pquist").size());

    data.lastName = "Nobody";
    data.shortName = "nobody";
    EXPECT_EQ(CVERR_NO_POLICY_SETTINGS, RegisterUserByPolicy(0, "O=Other", nullptr, "", &data, 8, nullptr, &person));
    EXPECT_EQ(0u, person);
}

// A deletion request as the extension writes it, signed by the identity in use.
CVNOTEID FileDeletionRequest(const char *name, const char *mailFile, const char *mode, const char *tamperName) {
    DbCloser db;
    NoteCloser note;
    EXPECT_EQ(0, OpenDatabase("admin4.vdb", &db.h));
    EXPECT_EQ(0, CreateDocument(db.h, &note.h));
    SetTextItem(note.h, "Form", "AdminRequest", CV_TEXT_TERMINATED);
    const char *items[][2] = {{"Type", "AdminRequest"},      {"ProxyAction", "17"},
                              {"ProxyAuthor", "Admin User/Acme"}, {"ProxyDatabasePath", mailFile},
                              {"ProxyDeleteMailfile", mode}, {"ProxyImmediateFlag", "1"},
                              {"ProxyNameList", name},       {"ProxyProcess", "Adminp"},
                              {"ProxyServer", "*"},          {"ProxySourceServer", ""}};
    for (auto &i : items) AppendItem(note.h, 0x0205, i[0], CV_TYPE_TEXT, i[1], (DWORD)strlen(i[1]));
    EXPECT_EQ(0, SignDocument(note.h, 0, 0, 0xFFFF, 0));
    if (tamperName) SetTextItem(note.h, "ProxyNameList", tamperName, CV_TEXT_TERMINATED);
    EXPECT_EQ(0, UpdateDocument(note.h, 0));
    return GetDocumentId(note.h);
}

TEST_F(RegistrationTest, AdminpDeletesMailFileAndMembershipsAndRefusesForgedRequests) {
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow)) << detail;
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow, "mail\\blund.vdb", "Lund", "Bo", "blund")) << detail;
    CVNOTEID sales = Find("($RegisterGroups)", "Sales")[0];

    // Signed for Anna, then changed to name Bo: the signature no longer holds.
    CVNOTEID forged = FileDeletionRequest("CN=Anna Berg/O=Acme", "mail\\aberg.vdb", "1", "CN=Bo Lund/O=Acme");
    CVNOTEID genuine = FileDeletionRequest("CN=Anna Berg/O=Acme", "mail\\aberg.vdb", "1", nullptr);
    DWORD done = 0, refused = 0, failed = 0;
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
    ASSERT_EQ(0, IdContextItem(context, CV_IDITEM_MAKE_ACTIVE, &one, sizeof one));
    CVNOTEID request = FileDeletionRequest("CN=Anna Berg/O=Acme", "mail\\aberg.vdb", "2", nullptr);
    FreeIdContext(context);
    ForgetActiveIdentity();
    DWORD done = 0, refused = 0, failed = 0;
    ASSERT_EQ(0, ProcessAdminRequests("", &done, &refused, &failed));
    EXPECT_EQ(1u, refused);
    EXPECT_EQ("Refused", ItemOf("admin4.vdb", request, "ProxyStatus"));
    EXPECT_TRUE(Exists("mail\\aberg.vdb"));
}

TEST_F(RegistrationTest, MailFileRequestedForLaterIsCreatedByAdminp) {
    ASSERT_EQ(0, RegisterAnna(CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_LATER)) << detail;
    EXPECT_FALSE(Exists("mail\\aberg.vdb"));
    DWORD done = 0;
    ASSERT_EQ(0, ProcessAdminRequests("", &done, nullptr, nullptr));
    EXPECT_EQ(1u, done);
    DbCloser mail;
    EXPECT_EQ(0, OpenDatabase("mail\\aberg.vdb", &mail.h));
}

} // namespace
