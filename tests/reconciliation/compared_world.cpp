#include "compared_world.h"

#include <windows.h>
#include <string.h>
#include <lm.h>

#include <corvel.h>
#include <gtest/gtest.h>

#include "directory_documents.h"
#include "nt_groups.h"
#include "register/internet_address.h"

using namespace sync_tests;

namespace compare_tests {

const char kDomain[] = "acme.example", kSeparator[] = ".";

std::wstring Wide(const std::string &text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
    wide.resize((size_t)n - 1);
    return wide;
}

namespace {

void NtUser(const std::string &account, const std::string &fullName)
{
    group_tests::AddNtUserWithFullName(Wide(account), Wide(fullName), L"Pw-12345678");
}

void NtGroup(const std::string &group, std::initializer_list<std::string> members, bool local)
{
    std::vector<std::wstring> names;
    for (const std::string &member : members)
        names.push_back(Wide(member));
    if (local)
        group_tests::AddNtLocalGroup(Wide(group), L"", names);
    else
        group_tests::AddNtGlobalGroup(Wide(group), L"", names);
}

std::string Address(const char *last, const char *first)
{
    char address[INTERNET_ADDRESS_BUFFER] = {};
    BuildInternetAddress(last, first, "", kSeparator, kFormat, kDomain, address);
    return address;
}

CVNOTEID yamada = 0, mueller = 0;

} // namespace

void SeedWorld()
{
    /* Agrees: account name, full name, address, group membership. */
    NtUser("aberg", "Anna Berg");
    AddPerson({{"FullName", {"CN=Anna Berg/O=Acme"}}, {"FirstName", {"Anna"}}, {"LastName", {"Berg"}},
               {"ShortName", {"aberg"}}, {"NetUserName", {"aberg"}}, {"InternetAddress", {Address("Berg", "Anna")}}});
    /* Full name and address differ. */
    NtUser("jmüller", "Jörg Müller-Lüdenscheid");
    mueller = AddPerson({{"FullName", {"CN=Jörg Müller/O=Acme"}}, {"FirstName", {"Jörg"}}, {"LastName", {"Müller"}},
                         {"NetUserName", {"jmüller"}}, {"InternetAddress", {"joerg@old.example"}}});
    /* No person at all. */
    NtUser("łkowalska", "Łucja Kowalska");
    /* Found by the full name only: no network account name. */
    NtUser("yamada", "山田 太郎");
    yamada = AddPerson({{"FullName", {"CN=山田 太郎/O=Acme"}}, {"LastName", {"山田"}}});
    /* Two persons of the same name. */
    NtUser("ali", "علي حسن");
    AddPerson({{"FullName", {"CN=علي حسن/OU=Sales/O=Acme"}}, {"LastName", {"حسن"}}});
    AddPerson({{"FullName", {"CN=علي حسن/OU=Tech/O=Acme"}}, {"LastName", {"حسن"}}});
    /* A person whose NT account is gone. */
    AddPerson({{"FullName", {"CN=Zofia Żółć/O=Acme"}}, {"LastName", {"Żółć"}}, {"NetUserName", {"zzolc"}}});
    /* A mail file the person document names but the disk lacks. */
    NtUser("oberg", "Ola Berg");
    AddPerson({{"FullName", {"CN=Ola Berg/O=Acme"}}, {"LastName", {"Berg"}}, {"NetUserName", {"oberg"}},
               {"MailFile", {"mail\\oberg.vdb"}}});

    NtGroup("Vertrieb", {"aberg", "jmüller"}, false);
    AddGroup("Vertrieb", {"CN=Anna Berg/O=Acme", "CN=Nobody Here/O=Acme", "CN=Zofia Żółć/O=Acme"});
    NtGroup("販売", {"yamada"}, false);
    NtGroup("Buchhaltung", {"oberg"}, true);
    AddGroup("Buchhaltung", {"CN=Ola Berg/O=Acme"});
}

void SynchroniseWorld()
{
    CVDBHANDLE db = 0;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &db));
    for (auto change : {std::make_pair(yamada, std::make_pair("NetUserName", "yamada")),
                        std::make_pair(mueller, std::make_pair("FullName", "CN=Jörg Müller-Lüdenscheid/O=Acme"))}) {
        CVNOTEHANDLE note = 0;
        ASSERT_EQ(0, OpenDocument(db, change.first, 0, &note));
        ASSERT_EQ(0, SetTextItem(note, change.second.first, change.second.second, CV_TEXT_TERMINATED));
        ASSERT_EQ(0, UpdateDocument(note, 0));
        CloseDocument(note);
    }
    CloseDatabase(db);
}

/* Every file of the organisation and the NT accounts, with its size and
 * time: what "changes nothing" is checked against. */
std::string Snapshot(const std::string &folder)
{
    std::string picture;
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW(Wide(folder + "*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE)
        return picture;
    do {
        std::wstring name = f.cFileName;
        if (name == L"." || name == L"..")
            continue;
        char utf8[1024] = {};
        WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
        if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            picture += Snapshot(folder + utf8 + "\\");
        } else if (!strstr(utf8, "-shm") && !strstr(utf8, "-wal")) {
            picture += folder + utf8 + " " + std::to_string(f.nFileSizeLow) + " " +
                       std::to_string(f.ftLastWriteTime.dwLowDateTime) + "\n";
        }
    } while (FindNextFileW(h, &f));
    FindClose(h);
    return picture;
}

Rows ExpectedRows()
{
    return {
        {"Full name differs", "jmüller", "Jörg Müller/Acme"},
        {"Internet address differs", "jmüller", "Jörg Müller/Acme"},
        {"NT user without person", "łkowalska", ""},
        {"Matched by full name only", "yamada", "山田 太郎/Acme"},
        {"Ambiguous match", "ali", "علي حسن/Sales/Acme; علي حسن/Tech/Acme"},
        {"Stale person", "", "Zofia Żółć/Acme"},
        {"Mail file missing", "oberg", "Ola Berg/Acme"},
        {"Member only in NT", "Vertrieb\\jmüller", "Vertrieb\\Jörg Müller/Acme"},
        {"Member names no person", "Vertrieb", "Vertrieb\\Nobody Here/Acme"},
        {"Member only in Corvel", "Vertrieb", "Vertrieb\\Zofia Żółć/Acme"},
        {"NT group without Corvel group", "販売", ""},
    };
}

Rows ExpectedRowsAfterSynchronising()
{
    return {
        {"Internet address differs", "jmüller", "Jörg Müller-Lüdenscheid/Acme"},
        {"NT user without person", "łkowalska", ""},
        {"Ambiguous match", "ali", "علي حسن/Sales/Acme; علي حسن/Tech/Acme"},
        {"Stale person", "", "Zofia Żółć/Acme"},
        {"Mail file missing", "oberg", "Ola Berg/Acme"},
        {"Member only in NT", "Vertrieb\\jmüller", "Vertrieb\\Jörg Müller-Lüdenscheid/Acme"},
        {"Member names no person", "Vertrieb", "Vertrieb\\Nobody Here/Acme"},
        {"Member only in Corvel", "Vertrieb", "Vertrieb\\Zofia Żółć/Acme"},
        {"NT group without Corvel group", "販売", ""},
    };
}

} // namespace compare_tests
