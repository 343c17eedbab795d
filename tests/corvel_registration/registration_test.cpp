// Classic registration end to end, its refusals and faults.
#include "registration_fixture.h"
#include <string.h>

namespace {

const WORD kFileIdMailNow = CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW | CV_REG_INTERNET_PASSWORD;
const char kAnna[] = "CN=Anna Berg/O=Acme";


TEST_F(RegistrationTest, ClassicRegistrationWritesPersonIdMailFileCertLogAndGroup) {
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow)) << detail;
    EXPECT_STREQ(detail, "");

    std::vector<CVNOTEID> person = Find("($Users)", "aberg");
    ASSERT_EQ(1u, person.size());
    EXPECT_EQ(kAnna, ItemOf("names.vdb", person[0], "FullName"));
    EXPECT_EQ("aberg", ItemOf("names.vdb", person[0], "ShortName"));
    EXPECT_EQ("mail\\aberg.vdb", ItemOf("names.vdb", person[0], "MailFile"));
    EXPECT_EQ("aberg@acme.com", ItemOf("names.vdb", person[0], "InternetAddress"));
    EXPECT_EQ("aberg", ItemOf("names.vdb", person[0], "NetUserName"));
    std::string digest = ItemOf("names.vdb", person[0], "HTTPPassword");
    EXPECT_EQ(34u, digest.size());
    EXPECT_EQ('(', digest.front());
    EXPECT_EQ(64u, ItemOf("names.vdb", person[0], "PublicKey").size());

    // The ID opens with the user's password and not with another.
    std::string id = data + "ids\\people\\aberg.id";
    CVIDCONTEXT context = 0;
    EXPECT_EQ(0, OpenIdFile(id.c_str(), 2, CV_IDOPEN_UNLOCK, &context));
    FreeIdContext(context);
    context = 0;
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, [](CVPROMPTRECORD *r) -> CVSTATUS {
        SupplyPassword(r, "not-the-password");
        return r->status;
    }, nullptr);
    EXPECT_EQ(CVERR_WRONG_PASSWORD, OpenIdFile(id.c_str(), 2, CV_IDOPEN_UNLOCK, &context) & CV_STATUS_MASK);
    FreeIdContext(context);

    // The mail file is its user's, with the template's design.
    DbCloser mail;
    ASSERT_EQ(0, OpenDatabase("mail\\aberg.vdb", &mail.h));
    DWORD forms = 0;
    CountDocuments(mail.h, CV_NOTE_CLASS_FORM, &forms);
    EXPECT_EQ(1u, forms);

    std::vector<CVNOTEID> group = Find("($RegisterGroups)", "Sales");
    ASSERT_EQ(1u, group.size());
    EXPECT_EQ(kAnna, ItemOf("names.vdb", group[0], "Members"));

    DbCloser log;
    ASSERT_EQ(0, OpenDatabase("certlog.vdb", &log.h));
    DWORD entries = 0;
    CountDocuments(log.h, CV_NOTE_CLASS_DOCUMENT, &entries);
    EXPECT_EQ(2u, entries) << "the administrator's, made with the organisation, and Anna's";

    ASSERT_GE(progress.size(), 5u);
    EXPECT_LE(progress.size(), 10u);
    EXPECT_NE(std::string::npos, progress.back().find("Anna Berg"));

    EXPECT_FALSE(AppearsInAnyFile(kUserPassword));
    EXPECT_FALSE(AppearsInAnyFile("Web-Pw-3390"));
}

TEST_F(RegistrationTest, RefusesTakenNamesAndBadNamesBeforeWritingAnything) {
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow)) << detail;
    const struct {
        const char *last, *first, *shortName, *mailFile;
        CVSTATUS status;
    } cases[] = {
        {"Berg", "Anna", "aberg2", "mail\\aberg2.vdb", CVERR_USER_EXISTS},
        {"Other", "Ola", "aberg", "mail\\oother.vdb", CVERR_SHORT_NAME_IN_USE},
        {"Berg/Sales", "Ola", "oberg", "mail\\oberg.vdb", CVERR_BAD_NAME_CHARACTERS},
        {"O=Berg", "Ola", "oberg", "mail\\oberg.vdb", CVERR_BAD_NAME_CHARACTERS},
        {"Berg", "Ola\t", "oberg", "mail\\oberg.vdb", CVERR_BAD_NAME_CHARACTERS},
        {"", "Ola", "oberg", "mail\\oberg.vdb", CVERR_NO_LAST_NAME},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.status, RegisterAnna(kFileIdMailNow, c.mailFile, c.last, c.first, c.shortName)) << c.last;
        EXPECT_STRNE(detail, "") << c.last;
        EXPECT_FALSE(Exists(c.mailFile)) << c.last;
        EXPECT_FALSE(Exists(std::string("ids\\people\\") + c.shortName + ".id") && strcmp(c.shortName, "aberg"))
            << c.last;
    }
    EXPECT_EQ(1u, Find("($Users)", "Berg").size());
}

// An ID file that is at the path, or that appears there while the ID is
// being made, is never replaced: not another user's, nor an earlier ID of
// the same person.
std::string g_idFileToPut, g_idFilePut;
bool g_anotherUsers = false;

void PutIdFile() {
    if (g_anotherUsers) {
        HANDLE f = CreateFileA(g_idFileToPut.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        DWORD put = 0;
        WriteFile(f, "another user's ID", 17, &put, nullptr);
        CloseHandle(f);
    } else {
        CVIDCREATE id = {};
        id.path = g_idFileToPut.c_str();
        id.kind = CV_ID_PERSON;
        id.ownerName = kAnna;
        id.issuerName = "O=Acme";
        id.password = kUserPassword;
        CreateIdFile(&id);
    }
    ReadFileBytes(g_idFileToPut, g_idFilePut);
}

TEST_F(RegistrationTest, RefusalForAnExistingIdFileLeavesThatFileAlone) {
    const struct {
        bool anotherUsers, duringRegistration;
    } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    CreateDirectoryA((data + "ids\\people").c_str(), nullptr);
    g_idFileToPut = data + "ids\\people\\aberg.id";
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.anotherUsers ? "another user's" : "her earlier") + " ID put there " +
                     (c.duringRegistration ? "during the registration" : "before"));
        DeleteFileA(g_idFileToPut.c_str());
        g_idFilePut.clear();
        g_anotherUsers = c.anotherUsers;
        onProgress = nullptr;
        if (c.duringRegistration)
            onProgress = [](const char *text) {
                if (strncmp(text, "Creating the ID", 15) == 0) PutIdFile();
            };
        else PutIdFile();

        EXPECT_EQ(CVERR_FILE_EXISTS, RegisterAnna(kFileIdMailNow));
        onProgress = nullptr;
        EXPECT_NE(nullptr, strstr(detail, "exists already")) << detail;
        std::string after;
        ASSERT_FALSE(g_idFilePut.empty());
        EXPECT_TRUE(ReadFileBytes(g_idFileToPut, after)) << "the refusal removed the file";
        EXPECT_TRUE(g_idFilePut == after) << "the refusal replaced the file";
        EXPECT_TRUE(Find("($Users)", "aberg").empty());
        EXPECT_FALSE(Exists("mail\\aberg.vdb"));
    }
}

// A device name always "exists" to Windows: it is refused as reserved, never as taken.
TEST_F(RegistrationTest, DeviceNamesAreRefusedAsReservedMailFileNames) {
    for (const char *device : {"mail\\nul.vdb", "mail\\CON.vdb", "mail\\com1.vdb", "mail\\aux", "LPT1.vdb"}) {
        detail[0] = 0;
        CVSTATUS s = RegisterAnna(kFileIdMailNow, device);
        EXPECT_EQ(CVERR_RESERVED_NAME, s & CV_STATUS_MASK) << device << ": " << detail;
        EXPECT_EQ(nullptr, strstr(detail, "exists")) << device << ": " << detail;
        EXPECT_TRUE(Find("($Users)", "aberg").empty()) << device;
    }
}

TEST_F(RegistrationTest, ExistingMailFileLeavesTheUserRegisteredWithPartialStatus) {
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow)) << detail;
    EXPECT_EQ(CVERR_PARTIAL_REGISTRATION, RegisterAnna(kFileIdMailNow, "mail\\aberg.vdb", "Lund", "Bo", "blund"));
    EXPECT_NE(nullptr, strstr(detail, "mail\\aberg.vdb")) << detail;
    EXPECT_EQ(1u, Find("($Users)", "blund").size());
    EXPECT_TRUE(Exists("ids\\people\\blund.id"));
}

TEST_F(RegistrationTest, InternetOnlyUserGetsNeitherIdNorMailFile) {
    CVREGPERSON person = {};
    person.lastName = "Web";
    person.firstName = "Wanda";
    person.shortName = "wweb";
    CVREGMAIL mail = {};
    mail.mailSystem = CV_MAIL_INTERNET;
    CVREGEXTENDED extended = {0, "Net-Pw-11", "wweb"};
    ASSERT_EQ(0, RegisterNewUser(certifier, 4, "", &person, &mail, nullptr, 0, nullptr, nullptr, nullptr,
                                 CV_REG_INTERNET_PASSWORD, CV_MAILID_EXTENDED_DATA, Progress, detail, &extended));
    std::vector<CVNOTEID> ids = Find("($Users)", "wweb");
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ("", ItemOf("names.vdb", ids[0], "PublicKey"));
    EXPECT_EQ("", ItemOf("names.vdb", ids[0], "MailFile"));
    EXPECT_EQ(34u, ItemOf("names.vdb", ids[0], "HTTPPassword").size());
    EXPECT_FALSE(Exists("ids\\people\\wweb.id"));
}

TEST_F(RegistrationTest, IdOnlyInTheDirectoryIsStoredInThePersonDocument) {
    ASSERT_EQ(0, RegisterAnna(CV_REG_ID_STORED | CV_REG_ID_IN_DIRECTORY)) << detail;
    std::vector<CVNOTEID> ids = Find("($Users)", "aberg");
    ASSERT_EQ(1u, ids.size());
    DbCloser db;
    NoteCloser note;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db.h));
    ASSERT_EQ(0, OpenDocument(db.h, ids[0], 0, &note.h));
    EXPECT_TRUE(HasItem(note.h, "UserID"));
    EXPECT_FALSE(Exists("ids\\people\\aberg.id"));
    EXPECT_FALSE(AppearsInAnyFile(kUserPassword));
}

TEST_F(RegistrationTest, MissingTemplateIsRefusedBeforeAnythingIsWritten) {
    ASSERT_TRUE(MoveFileA((data + "mail.vdt").c_str(), (data + "mail.old").c_str()));
    EXPECT_EQ(CVERR_NO_MAIL_TEMPLATE, RegisterAnna(kFileIdMailNow));
    EXPECT_NE(nullptr, strstr(detail, "mail.vdt"));
    EXPECT_TRUE(Find("($Users)", "aberg").empty());
    EXPECT_FALSE(Exists("ids\\people\\aberg.id"));
}

TEST_F(RegistrationTest, FailingCertLogWriteTakesBackPersonAndId) {
    {
        DbCloser log;
        ASSERT_EQ(0, OpenDatabase("certlog.vdb", &log.h));
        ASSERT_EQ(0, SetAccessEntry(log.h, "Admin User/Acme", CV_ACCESS_READER, 0));
    }
    EXPECT_EQ(CVERR_REGISTRATION_ROLLED_BACK, RegisterAnna(kFileIdMailNow));
    EXPECT_NE(nullptr, strstr(detail, "nothing")) << detail;
    EXPECT_TRUE(Find("($Users)", "aberg").empty());
    EXPECT_FALSE(Exists("ids\\people\\aberg.id"));
    EXPECT_FALSE(Exists("mail\\aberg.vdb"));
    EXPECT_TRUE(Find("($RegisterGroups)", "Sales").size() == 1 &&
                ItemOf("names.vdb", Find("($RegisterGroups)", "Sales")[0], "Members").empty());
}

TEST_F(RegistrationTest, UnknownGroupLeavesTheUserRegisteredWithPartialStatus) {
    CVREGPERSON person = {};
    person.lastName = "Grey";
    person.shortName = "grey";
    CVHANDLE groups = 0;
    CreateTextList(&groups);
    AddTextListEntries(&groups, "Nobody\0Sales\0", 2);
    EXPECT_EQ(CVERR_PARTIAL_REGISTRATION, RegisterNewUser(certifier, 4, "", &person, nullptr, nullptr, groups,
                                                          nullptr, nullptr, nullptr, 0, 0, nullptr, detail, nullptr));
    FreeMemory(groups);
    EXPECT_NE(nullptr, strstr(detail, "Nobody"));
    EXPECT_EQ("CN=Grey/O=Acme", ItemOf("names.vdb", Find("($RegisterGroups)", "Sales")[0], "Members"));
}

} // namespace

namespace {

// A run fills mail files from its template once while the template stays
// as it is: each file is still its own user's alone, and one registered
// after the template changed has the change and is dated as made then.
TEST_F(RegistrationTest, MailFilesOfOneRunAreEachTheirUsersAndFollowTheTemplateAsItChanges) {
    const struct {
        const char *last, *first, *shortName, *common;
    } users[] = {{"Wójcik", "Łukasz", "lwojcik", "Łukasz Wójcik"},
                 {"Müller", "Jürgen", "jmuller", "Jürgen Müller"},
                 {"山田", "太郎", "tyamada", "太郎 山田"},
                 {"العلي", "سارة", "salali", "سارة العلي"}};
    const size_t n = sizeof users / sizeof users[0];
    auto mailOf = [](const char *shortName) { return std::string("mail\\") + shortName + ".vdb"; };
    CVTIMEDATE beforeLast = {};
    for (size_t i = 0; i < n; i++) {
        if (i == 2) {
            // Another connection gives the template a second form.
            DbCloser templ;
            NoteCloser form;
            ASSERT_EQ(0, OpenDatabase("mail.vdt", &templ.h));
            ASSERT_EQ(0, CreateDocument(templ.h, &form.h));
            ASSERT_EQ(0, SetDocumentClass(form.h, CV_NOTE_CLASS_FORM));
            ASSERT_EQ(0, SetTextItem(form.h, "$TITLE", "Calendar", CV_TEXT_TERMINATED));
            ASSERT_EQ(0, UpdateDocument(form.h, 0));
        }
        if (i == n - 1) CurrentTimeDate(&beforeLast);
        ASSERT_EQ(0, RegisterAnna(kFileIdMailNow, mailOf(users[i].shortName).c_str(), users[i].last, users[i].first,
                                  users[i].shortName))
            << users[i].shortName << ": " << detail;
    }

    std::vector<std::string> registrationIds;
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(users[i].shortName);
        DbCloser mail;
        ASSERT_EQ(0, OpenDatabase(mailOf(users[i].shortName).c_str(), &mail.h));
        char info[CV_DBINFO_SIZE], title[128];
        ASSERT_EQ(0, GetDatabaseInfo(mail.h, info));
        GetInfoField(info, CV_INFO_TITLE, title, sizeof title);
        EXPECT_STREQ(users[i].common, title);
        DWORD forms = 0;
        EXPECT_EQ(0, CountDocuments(mail.h, CV_NOTE_CLASS_FORM, &forms));
        EXPECT_EQ(i < 2 ? 1u : 2u, forms);
        struct Found {
            CVDBHANDLE db;
            std::vector<std::string> quotas, ids;
        } found = {mail.h, {}, {}};
        ForEachDocument(mail.h, CV_NOTE_CLASS_INFO, [](CVNOTEID id, WORD, void *arg) -> BOOL {
            Found *f = (Found *)arg;
            NoteCloser note;
            if (OpenDocument(f->db, id, 0, &note.h)) return TRUE;
            char text[64];
            f->quotas.push_back(std::string(text, GetTextItem(note.h, "$MailQuota", text, sizeof text)));
            f->ids.push_back(std::string(text, GetTextItem(note.h, "$RegistrationId", text, sizeof text)));
            return TRUE;
        }, &found);
        ASSERT_EQ(1u, found.quotas.size()) << "one settings note";
        EXPECT_EQ("104857600", found.quotas[0]);
        EXPECT_EQ(32u, found.ids[0].size());
        for (const std::string &earlier : registrationIds) EXPECT_NE(earlier, found.ids[0]);
        registrationIds.push_back(found.ids[0]);
    }

    // The last file's copies of the template are dated as it was made.
    {
        ASSERT_EQ(0, CreateDatabaseFile("since.vdb", 0, 0));
        DbCloser last, since;
        ASSERT_EQ(0, OpenDatabase(mailOf(users[n - 1].shortName).c_str(), &last.h));
        ASSERT_EQ(0, OpenDatabase("since.vdb", &since.h));
        ASSERT_EQ(0, CopyDatabaseEntries(last.h, since.h, CV_NOTE_CLASS_FORM, 0, &beforeLast));
        DWORD copied = 0;
        EXPECT_EQ(0, CountDocuments(since.h, CV_NOTE_CLASS_FORM, &copied));
        EXPECT_EQ(2u, copied);
    }

    // Each user manages the own mail file and cannot open the others'.
    char admin[MAX_PATH];
    ReadIniText("KeyFileName", admin, sizeof admin);
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(users[i].shortName);
        ASSERT_EQ(0, WriteIniText("KeyFileName", (data + "ids\\people\\" + users[i].shortName + ".id").c_str()));
        ASSERT_EQ(0, RefreshActiveIdentity());
        for (size_t j = 0; j < n; j++) {
            DbCloser mail;
            CVSTATUS s = OpenDatabase(mailOf(users[j].shortName).c_str(), &mail.h);
            if (i != j) {
                EXPECT_EQ(CVERR_NO_ACCESS, s & CV_STATUS_MASK) << users[j].shortName;
                continue;
            }
            ASSERT_EQ(0, s);
            WORD level = 0, flags = 0;
            EXPECT_EQ(0, GetDatabaseAccess(mail.h, &level, &flags));
            EXPECT_EQ(CV_ACCESS_MANAGER, level);
        }
    }
    ASSERT_EQ(0, WriteIniText("KeyFileName", admin));
    ASSERT_EQ(0, RefreshActiveIdentity());
}

// Registrations under one certifier keep the directory, certification log
// and template open between them: they still see what others commit, and
// let go of the files when the certifier is released.
TEST_F(RegistrationTest, RegistrationsUnderOneCertifierSeeOthersWritesAndCloseTheirFilesAtRelease) {
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow)) << detail;
    const char *others[][3] = {{"Wójcik", "Łukasz", "lwojcik"}, {"Müller", "Jürgen", "jmuller"},
                               {"山田", "太郎", "tyamada"}, {"العلي", "سارة", "salali"}};
    for (auto &o : others) {
        std::string mail = std::string("mail\\") + o[2] + ".vdb";
        ASSERT_EQ(0, RegisterAnna(kFileIdMailNow, mail.c_str(), o[0], o[1], o[2])) << o[2] << ": " << detail;
        DbCloser made;
        ASSERT_EQ(0, OpenDatabase(mail.c_str(), &made.h)) << o[2];
        DWORD forms = 0;
        EXPECT_EQ(0, CountDocuments(made.h, CV_NOTE_CLASS_FORM, &forms));
        EXPECT_EQ(1u, forms) << o[2];
    }

    // Anna's person goes through another connection: the same registration
    // is then free again, as the held directory sees the removal.
    std::vector<CVNOTEID> anna = Find("($Users)", "aberg");
    ASSERT_EQ(1u, anna.size());
    {
        DbCloser names;
        ASSERT_EQ(0, OpenDatabase("names.vdb", &names.h));
        ASSERT_EQ(0, DeleteDocument(names.h, anna[0], 0));
    }
    ASSERT_TRUE(DeleteFileW(Wide(data + "ids\\people\\aberg.id").c_str()));
    ASSERT_EQ(0, RegisterAnna(kFileIdMailNow, "mail\\aberg2.vdb")) << detail;
    EXPECT_EQ(1u, Find("($Users)", "aberg").size());

    // Another connection leaves the administrator only reading the log: the
    // held log knows before the next registration writes to it.
    {
        DbCloser log;
        ASSERT_EQ(0, OpenDatabase("certlog.vdb", &log.h));
        ASSERT_EQ(0, SetAccessEntry(log.h, "Admin User/Acme", CV_ACCESS_READER, 0));
    }
    EXPECT_EQ(CVERR_REGISTRATION_ROLLED_BACK,
              RegisterAnna(kFileIdMailNow, "mail\\zkowalczyk.vdb", "Kowalczyk", "Zofia", "zkowalczyk"));
    EXPECT_TRUE(Find("($Users)", "zkowalczyk").empty());

    ASSERT_EQ(0, ReleaseCertifierContext(certifier));
    certifier = 0;
    for (const char *file : {"certlog.vdb", "mail.vdt"})
        EXPECT_TRUE(DeleteFileW(Wide(data + file).c_str())) << file << " is still open: " << GetLastError();
}

} // namespace
