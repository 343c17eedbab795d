// Names in any script reach the disk as themselves: ID files, mail files and
// the folders made for them carry the exact UTF-16 names, and the files work.
#include "registration_fixture.h"
#include <algorithm>
#include <string.h>

namespace {

const WORD kFileIdMailNow = CV_REG_ID_STORED | CV_REG_ID_IN_FILE | CV_REG_MAIL_FILE_NOW | CV_REG_INTERNET_PASSWORD;

// The names in a folder (relative to the data directory) as the file system
// lists them through the wide calls.
std::vector<std::wstring> NamesIn(const std::string &data, const std::string &folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW(Wide(data + folder + (folder.empty() ? "*" : "\\*")).c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (wcscmp(f.cFileName, L".") && wcscmp(f.cFileName, L"..")) names.push_back(f.cFileName);
    } while (FindNextFileW(h, &f));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

bool Lists(const std::vector<std::wstring> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), Wide(name)) != names.end();
}

struct Person {
    const char *last, *first, *shortName;
    const char *mailFolder, *mailName; // mail file: mailFolder\mailName.vdb
};
const Person kPeople[] = {
    {"Müller", "Jörg", "Jörg", "mail", "Jörg"},
    {"Lindqvist", "Åsa", "Åsa", "mail", "Åsa"},
    {"Łódź", "Żółć", "Żółć", "mail\\Łódź", "Żółć"},
    {"Lódz", "Ola", "Lódz", "mail", "Lódz"},
    {"山田", "太郎", "山田", "mail\\日本", "山田"},
    {"علي", "سارة", "علي", "mail", "علي"},
    {"Fäller", "Pia", "pfaeller", "pöst\\fäll", "pia"},
};

TEST_F(RegistrationTest, NamesInEveryScriptGetTheirOwnIdAndMailFileNames) {
    for (const Person &p : kPeople) {
        std::string mailFile = std::string(p.mailFolder) + "\\" + p.mailName + ".vdb";
        EXPECT_EQ(0, RegisterAnna(kFileIdMailNow, mailFile.c_str(), p.last, p.first, p.shortName))
            << p.shortName << ": " << detail;

        std::string id = std::string(p.shortName) + ".id";
        EXPECT_TRUE(Lists(NamesIn(data, "ids\\people"), id)) << p.shortName;
        EXPECT_TRUE(Lists(NamesIn(data, p.mailFolder), std::string(p.mailName) + ".vdb")) << p.shortName;

        // The ID unlocks with the user's password.
        CVIDCONTEXT context = 0;
        EXPECT_EQ(0, OpenIdFile((data + "ids\\people\\" + id).c_str(), 2, CV_IDOPEN_UNLOCK, &context)) << p.shortName;
        FreeIdContext(context);

        // The mail file opens and holds the template's design.
        DbCloser mail;
        EXPECT_EQ(0, OpenDatabase(mailFile.c_str(), &mail.h)) << p.shortName;
        DWORD forms = 0;
        if (mail.h) {
            EXPECT_EQ(0, CountDocuments(mail.h, CV_NOTE_CLASS_FORM, &forms));
        }
        EXPECT_EQ(1u, forms) << p.shortName;
        EXPECT_EQ(0, FindFile(mailFile.c_str())) << p.shortName;
    }

    // Nothing else was written: one ID per person, the made folders named as given.
    EXPECT_EQ(sizeof kPeople / sizeof kPeople[0], NamesIn(data, "ids\\people").size());
    EXPECT_EQ((std::vector<std::wstring>{Wide("fäll")}), NamesIn(data, "pöst"));
    std::vector<std::wstring> top = NamesIn(data, "mail");
    EXPECT_TRUE(Lists(top, "Łódź") && Lists(top, "日本"));
    for (const char *folder : {"", "mail", "ids\\people"})
        for (const std::wstring &name : NamesIn(data, folder))
            EXPECT_EQ(std::wstring::npos, name.find(L'\u00C3')) << folder << ": a name went through the ANSI code page";
}

} // namespace
