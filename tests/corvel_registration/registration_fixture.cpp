#include "registration_fixture.h"
#include <stdio.h>
#include <string.h>

std::vector<std::string> RegistrationTest::progress;

namespace {

std::string g_userAnswer = kUserPassword;

CVSTATUS AnswerPrompt(CVPROMPTRECORD *record) {
    const char *answer = kAdminPassword;
    if (strcmp(record->ownerName, "O=Acme") == 0) answer = kCertifierPassword;
    else if (record->kind == CV_ID_PERSON && strstr(record->ownerName, "Admin User") == nullptr)
        answer = g_userAnswer.c_str();
    SupplyPassword(record, answer);
    return record->status;
}

// Wide calls, so that files with names in any script are removed too.
void RemoveTree(const std::wstring &path) {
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

bool FileHolds(const std::string &path, const std::string &text) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    std::string bytes(GetFileSize(f, nullptr), '\0');
    DWORD got = 0;
    if (!bytes.empty()) ReadFile(f, &bytes[0], (DWORD)bytes.size(), &got, nullptr);
    CloseHandle(f);
    return bytes.find(text) != std::string::npos;
}

bool TreeHolds(const std::string &path, const std::string &text) {
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((path + "*").c_str(), &f);
    bool found = false;
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        std::string name = f.cFileName;
        if (name == "." || name == "..") continue;
        found = (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? TreeHolds(path + name + "\\", text)
                                                                : FileHolds(path + name, text);
    } while (!found && FindNextFileA(h, &f));
    FindClose(h);
    return found;
}

} // namespace

void (*RegistrationTest::onProgress)(const char *) = nullptr;

void RegistrationTest::Progress(const char *text) {
    progress.push_back(text ? text : "");
    if (onProgress) onProgress(text ? text : "");
}

bool ReadFileBytes(const std::string &path, std::string &bytes) {
    HANDLE f = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(f, nullptr), got = 0;
    bytes.assign(size, '\0');
    BOOL ok = size == 0 || (ReadFile(f, &bytes[0], size, &got, nullptr) && got == size);
    CloseHandle(f);
    return ok != FALSE;
}

void RegistrationTest::SetUp() {
    progress.clear();
    onProgress = nullptr;
    char temp[MAX_PATH], name[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    static int serial = 0;
    snprintf(name, sizeof name, "%scvreg_%lu_%d\\", temp, GetCurrentProcessId(), ++serial);
    folder = name;
    data = folder + "data\\";
    std::string bare = folder.substr(0, folder.size() - 1);
    CVORGOPTIONS o = {};
    o.folder = bare.c_str();
    o.organisation = "Acme";
    o.serverName = "Srv1";
    o.adminName = "Admin User";
    o.adminShortName = "admin";
    o.certifierPassword = kCertifierPassword;
    o.serverPassword = "Srv-Pw-1";
    o.adminPassword = kAdminPassword;
    o.iterations = 1000;
    o.minimumIterations = 1000;
    ASSERT_EQ(0, CreateOrganisation(&o));
    SetEnvironmentVariableA("CORVEL_INI", (folder + "corvel.ini").c_str());
    ASSERT_EQ(0, InitializeClient());
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, AnswerPrompt, nullptr);
    char certName[256];
    DWORD properties = 0;
    ASSERT_EQ(0, GetCertifierContext((data + "cert.id").c_str(), nullptr, "certlog.vdb", nullptr, certName,
                                     &certifier, &properties));
    AddGroup("Sales");
}

void RegistrationTest::TearDown() {
    if (certifier) ReleaseCertifierContext(certifier);
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, nullptr, nullptr);
    ForgetActiveIdentity();
    TerminateClient();
    RemoveTree(Wide(folder));
}

CVSTATUS RegistrationTest::RegisterAnna(WORD options, const char *mailFile, const char *last, const char *first,
                                        const char *shortName) {
    CVREGPERSON person = {};
    person.lastName = last;
    person.firstName = first;
    person.shortName = shortName;
    CVREGMAIL mail = {};
    mail.mailSystem = CV_MAIL_CORVEL;
    mail.quotaBytes = 100 * 1048576;
    mail.warningBytes = 90 * 1048576;
    mail.mailFilePath = mailFile;
    CVHANDLE groups = 0;
    CreateTextList(&groups);
    AddTextListEntries(&groups, "Sales", 1);
    CVREGEXTENDED extended = {0, "Web-Pw-3390", shortName};
    std::string idPath = data + "ids\\people\\" + shortName + ".id";
    CVSTATUS s = RegisterNewUser(certifier, 4, "", &person, &mail, kUserPassword, groups, idPath.c_str(),
                                 (std::string(shortName) + "@acme.com").c_str(), "", options,
                                 CV_MAILID_FULL_TEXT_INDEX | CV_MAILID_EXTENDED_DATA, Progress, detail, &extended);
    FreeMemory(groups);
    return s;
}

std::vector<CVNOTEID> RegistrationTest::Find(const char *view, const char *key) {
    std::vector<CVNOTEID> ids;
    CVHANDLE result = 0;
    std::string keys = std::string(key) + '\0';
    if (LookupNames("", *key ? 0 : CV_LOOKUP_ALL_ENTRIES, view, 1, keys.c_str(), 1, "$$NoteID\0", &result)) return ids;
    const void *block = LockMemory(result);
    WORD n = 0;
    for (const void *k = NextLookupName(block, nullptr, &n); k; k = NextLookupName(block, k, &n))
        for (const void *m = NextLookupMatch(block, k, nullptr); m; m = NextLookupMatch(block, k, m)) {
            char text[20];
            GetLookupItemText(m, 0, 0, text, sizeof text);
            ids.push_back((CVNOTEID)strtoul(text, nullptr, 10));
        }
    UnlockMemory(result);
    FreeMemory(result);
    return ids;
}

std::string RegistrationTest::ItemOf(const char *database, CVNOTEID id, const char *item) {
    DbCloser db;
    NoteCloser note;
    if (OpenDatabase(database, &db.h) || OpenDocument(db.h, id, 0, &note.h)) return "<no document>";
    char text[512];
    WORD n = GetTextListEntry(note.h, item, 0, text, sizeof text);
    return std::string(text, n);
}

CVNOTEID RegistrationTest::AddGroup(const char *name) {
    DbCloser db;
    NoteCloser note;
    EXPECT_EQ(0, OpenDatabase("names.vdb", &db.h));
    EXPECT_EQ(0, CreateDocument(db.h, &note.h));
    SetTextItem(note.h, "Form", "Group", CV_TEXT_TERMINATED);
    SetTextItem(note.h, "ListName", name, CV_TEXT_TERMINATED);
    EXPECT_EQ(0, UpdateDocument(note.h, 0));
    return GetDocumentId(note.h);
}

bool RegistrationTest::AppearsInAnyFile(const std::string &text) { return TreeHolds(folder, text); }

bool RegistrationTest::Exists(const std::string &relative) const {
    return GetFileAttributesA((data + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}
