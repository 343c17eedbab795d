#include "store_fixture.h"
#include <stdio.h>
#include <shellapi.h>

const char kCertifierPassword[] = "Cert-Pw-5173", kServerPassword[] = "Srv-Pw-6284", kAdminPassword[] = "Adm-Pw-7395";

PromptScript g_prompt;
std::string StoreTest::folder, StoreTest::data;

CVSTATUS ScriptedPromptHook(CVPROMPTRECORD *record) {
    g_prompt.owners.push_back(record->ownerName);
    if (g_prompt.supply) SupplyPassword(record, g_prompt.answer.c_str());
    return record->status;
}

// Wide calls, so that files with names in any script are removed too.
static void RemoveTree(const std::wstring &path) {
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((path + L"*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = f.cFileName;
            if (name == L"." || name == L"..") continue;
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path + name + L"\\");
            else DeleteFileW((path + name).c_str());
        } while (FindNextFileW(h, &f));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

void StoreTest::SetUpTestSuite() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char name[MAX_PATH];
    snprintf(name, sizeof name, "%scvstore_%lu_%lu\\", temp, GetCurrentProcessId(), GetTickCount());
    folder = name;
    data = folder + "data\\";
    CVORGOPTIONS o = {};
    std::string bare = folder.substr(0, folder.size() - 1);
    o.folder = bare.c_str();
    o.organisation = "Acme";
    o.serverName = "Srv1";
    o.adminName = "Admin User";
    o.adminShortName = "admin";
    o.certifierPassword = kCertifierPassword;
    o.serverPassword = kServerPassword;
    o.adminPassword = kAdminPassword;
    o.iterations = 1000; // fast tests; the default is for real IDs
    o.minimumIterations = 1000;
    ASSERT_EQ(0, CreateOrganisation(&o));
    SetEnvironmentVariableA("CORVEL_INI", (folder + "corvel.ini").c_str());
    ASSERT_EQ(0, InitializeClient());
}

void StoreTest::TearDownTestSuite() {
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, nullptr, nullptr);
    ForgetActiveIdentity();
    TerminateClient();
    RemoveTree(Wide(folder));
}

void StoreTest::SetUp() {
    ForgetActiveIdentity();
    g_prompt = PromptScript();
    g_prompt.answer = kAdminPassword;
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, ScriptedPromptHook, nullptr);
}

void StoreTest::TearDown() {
    SetAllocationFailure(0);
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, nullptr, nullptr);
    ForgetActiveIdentity();
}

std::string StoreTest::MakePersonId(const char *file, const char *name, const char *password) {
    std::string path = data + file;
    CVIDCREATE c = {};
    c.path = path.c_str();
    c.kind = CV_ID_PERSON;
    c.ownerName = name;
    c.issuerName = "O=Acme";
    c.password = password;
    c.iterations = 1000;
    EXPECT_EQ(0, CreateIdFile(&c));
    return path;
}

CVSTATUS StoreTest::UseIdentity(const std::string &path, const char *password) {
    PromptScript saved = g_prompt;
    g_prompt.answer = password;
    CVIDCONTEXT ctx = 0;
    CVSTATUS s = OpenIdFile(path.c_str(), 10, CV_IDOPEN_UNLOCK, &ctx);
    DWORD one = 1;
    if (s == 0) s = IdContextItem(ctx, CV_IDITEM_MAKE_ACTIVE, &one, sizeof one);
    FreeIdContext(ctx);
    g_prompt = saved;
    return s;
}

std::string StoreTest::ReadFileBytes(const std::string &path) {
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

void StoreTest::WriteFileBytes(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

CVNOTEID AddDocument(CVDBHANDLE db, std::initializer_list<const char *> pairs) {
    NoteCloser note;
    EXPECT_EQ(0, CreateDocument(db, &note.h));
    for (auto p = pairs.begin(); p != pairs.end() && p + 1 != pairs.end(); p += 2) {
        std::string value = *(p + 1);
        if (value.find('\n') == std::string::npos) {
            EXPECT_EQ(0, SetTextItem(note.h, *p, value.c_str(), CV_TEXT_TERMINATED));
            continue;
        }
        size_t start = 0;
        for (;;) {
            size_t nl = value.find('\n', start);
            std::string entry = value.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            EXPECT_EQ(0, AppendTextListEntry(note.h, *p, entry.c_str(), CV_TEXT_TERMINATED, TRUE));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
    EXPECT_EQ(0, UpdateDocument(note.h, 0));
    return GetDocumentId(note.h);
}

ULONGLONG LogSizeAfterLargeWrites(CVDBHANDLE db, const std::string &logPath) {
    std::string value(30000, 'x');
    std::vector<CVNOTEID> written;
    for (int i = 0; i < 80; i++) {
        NoteCloser note;
        EXPECT_EQ(0, CreateDocument(db, &note.h));
        for (const char *item : {"Body1", "Body2", "Body3", "Body4"})
            SetTextItem(note.h, item, value.c_str(), CV_TEXT_TERMINATED);
        EXPECT_EQ(0, UpdateDocument(note.h, 0));
        written.push_back(GetDocumentId(note.h));
    }
    WIN32_FILE_ATTRIBUTE_DATA log = {};
    EXPECT_TRUE(GetFileAttributesExA(logPath.c_str(), GetFileExInfoStandard, &log));
    for (CVNOTEID id : written) EXPECT_EQ(0, DeleteDocument(db, id, 0));
    return (ULONGLONG)log.nFileSizeHigh << 32 | log.nFileSizeLow;
}
