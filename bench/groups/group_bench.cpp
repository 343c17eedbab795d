/* Registers an NT global group of 1,000, 5,000 and 20,000 members as a
 * Corvel group through the real dravu.dll (menu command 2, the options
 * dialog answered with "create the group" only) and prints the time from
 * the command to the summary, per member and against the smallest size.
 * Every other member already has a person document, so the members' names
 * are looked up in the directory as well as read from NT. Seeding the NT
 * accounts and the directory is not timed. Beside each figure: the floor,
 * the same members list written straight into one group document through
 * the client library, and at 1,000 the peer, slapd adding 1,000 members
 * in one modify (PEER_MODIFY_1000_MS from scripts/run-bench). */
#include <extension_module.h>

#include <lm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <corvel.h>

#include "bench_support.h"
#include "groups/nt_groups.h"
#include "res/ids_group_options.h"
#include "sync/directory_documents.h"

using namespace harness;

namespace {

const char optionsCaption[] = "Corvel Group Registration Options";
const char extensionTitle[] = "Corvel User Manager Extension";
/* GROUP_BENCH_MEMBERS (a comma list) picks other sizes. */
std::vector<DWORD> Sizes()
{
    char text[128] = "";
    if (!GetEnvironmentVariableA("GROUP_BENCH_MEMBERS", text, sizeof text))
        return {1000, 5000, 20000};
    std::vector<DWORD> sizes;
    for (char *part = strtok(text, ","); part; part = strtok(nullptr, ","))
        if (DWORD n = strtoul(part, nullptr, 10))
            sizes.push_back(n);
    return sizes;
}

double Now() { return Seconds(); }

/* The floor: a group document with members names written at once. */
double WriteGroupDirectly(DWORD members)
{
    std::string packed;
    for (DWORD i = 0; i < members; ++i) {
        char name[48];
        snprintf(name, sizeof name, "CN=Member %05lu/O=Acme", (unsigned long)i);
        packed.append(name).push_back('\0');
    }
    double start = Now();
    CVDBHANDLE names = 0;
    CVNOTEHANDLE note = 0;
    if (OpenDatabase("names.vdb", &names) != 0)
        return -1;
    CreateDocument(names, &note);
    SetTextItem(note, "Form", "Group", CV_TEXT_TERMINATED);
    SetTextItem(note, "ListName", "Floor", CV_TEXT_TERMINATED);
    AppendItem(note, CV_ITEM_SUMMARY, "Members", CV_TYPE_TEXT_LIST, packed.data(), (DWORD)packed.size());
    UpdateDocument(note, 0);
    CloseDocument(note);
    CloseDatabase(names);
    return Now() - start;
}

/* NT users m00000 … and one global group "Everybody" holding them; every
 * other user has a person document of the same name. */
void Seed(DWORD members)
{
    CVDBHANDLE names = 0;
    ASSERT_EQ(0, OpenDatabase("names.vdb", &names));
    std::vector<std::wstring> users;
    for (DWORD i = 0; i < members; ++i) {
        wchar_t account[16], fullName[32];
        swprintf(account, 16, L"m%05lu", (unsigned long)i);
        swprintf(fullName, 32, L"Member %05lu", (unsigned long)i);
        USER_INFO_2 user = {};
        user.usri2_name = account;
        user.usri2_priv = USER_PRIV_USER;
        user.usri2_flags = UF_SCRIPT | UF_NORMAL_ACCOUNT;
        user.usri2_full_name = fullName;
        ASSERT_EQ((DWORD)NERR_Success, NetUserAdd(nullptr, 2, reinterpret_cast<LPBYTE>(&user), nullptr));
        users.push_back(account);
        if (i % 2)
            continue;
        char person[48], shortName[16];
        snprintf(person, sizeof person, "CN=Member %05lu/O=Acme", (unsigned long)i);
        snprintf(shortName, sizeof shortName, "m%05lu", (unsigned long)i);
        CVNOTEHANDLE note = 0;
        ASSERT_EQ(0, CreateDocument(names, &note));
        SetTextItem(note, "Form", "Person", CV_TEXT_TERMINATED);
        SetTextItem(note, "Type", "Person", CV_TEXT_TERMINATED);
        SetTextListItem(note, "FullName", person, CV_TEXT_TERMINATED);
        SetTextItem(note, "ShortName", shortName, CV_TEXT_TERMINATED);
        SetTextItem(note, "NetUserName", shortName, CV_TEXT_TERMINATED);
        ASSERT_EQ(0, UpdateDocument(note, 0));
        CloseDocument(note);
    }
    CloseDatabase(names);
    group_tests::AddNtGlobalGroup(L"Everybody", L"Everybody in the company", users);
}

class GroupBench : public ExtensionTest {
protected:
    void SetUp() override
    {
        ExtensionTest::SetUp();
        /* Seeding tens of thousands of accounts takes minutes. */
        UninstallDialogDriver();
        InstallDialogDriver(30 * 60 * 1000);
    }
};

TEST_F(GroupBench, AGroupOfManyMembers)
{
    double first = 0;
    const std::vector<DWORD> sizes = Sizes();
    for (DWORD members : sizes) {
        TearDown();
        SetUp();
        environment.BuildOrganisation();
        ForgetActiveIdentity();
        ASSERT_EQ(0, InitializeClient());
        double seeding = Now();
        Seed(members);
        printf("(seeded %lu NT users and %lu persons in %.1f s)\n", (unsigned long)members,
               (unsigned long)(members + 1) / 2, Now() - seeding);
        fflush(stdout);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", 0x01);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", 2);
        ASSERT_EQ(0, LoadExtensionMenu());
        ExpectSessionPassword();
        /* The session starts outside the measured run. */
        std::wstring quiet = L"Quiet";
        UmeAccountRecord record = {};
        record.name = &quiet[0];
        record.type = UME_ACCOUNT_GLOBAL_GROUP;
        extension.UMECreateW(host.window, &record);

        double opened = 0, closed = 0;
        ExpectDialog(optionsCaption, [&](DialogView &dialog) {
            opened = Now();
            dialog.Check(IDC_GROUP_REGISTER_USERS, false);
            closed = Now();
            dialog.Click(IDC_GROUP_OPTIONS_OK);
        });
        std::string summary;
        double shown = 0;
        ExpectDialog(extensionTitle, [&](DialogView &box) {
            shown = Now();
            summary = box.BoxText();
            box.Click(IDOK);
        });
        host.selectedUsers.clear();
        host.selectedGroups = {HostAccount{L"Everybody", UME_ACCOUNT_GLOBAL_GROUP, L"", L""}};
        double start = Now();
        extension.UMEMenuAction(host.window, 2);
        /* The administrator's time in the dialog is not the extension's. */
        double seconds = (shown - start) - (closed - opened);
        if (first == 0)
            first = seconds / members;
        double floor = WriteGroupDirectly(members);
        printf("group of %5lu NT members: %7.1f ms, %6.1f us per member, %.2fx the per-member time at %lu; "
               "floor %.1f ms (%s)",
               (unsigned long)members, seconds * 1000, seconds * 1e6 / members, seconds / members / first,
               (unsigned long)sizes[0], floor * 1000, Ratio(seconds, floor).c_str());
        double peer = PeerFigure("PEER_MODIFY_1000_MS");
        if (members == 1000 && peer >= 0)
            printf("; peer %.1f ms (%s)", peer, Ratio(seconds * 1000, peer).c_str());
        else if (members == 1000)
            printf("; peer not measured");
        printf("\n");
        printf("  %s\n", summary.c_str());
        fflush(stdout);
        extension.UMEUnloadMenu();
        TerminateClient();
    }
}

} // namespace
