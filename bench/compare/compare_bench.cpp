// Compares a domain of COUNT NT users with a directory of as many persons
// (most matched by network account name, some by full name, some without a
// counterpart, a group of every hundred users) and reports the time of one
// comparison, its cost per account and how often progress came. Usage:
// compare_bench [COUNT...] (default 10000 100000).
#include "bench_support.h"

#include <lm.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <corvel.h>

#include "compare/account_comparison.h"
#include "core/records.h"

namespace {

const char kCertifierPassword[] = "Bench-Cert-1", kAdminPassword[] = "Bench-Adm-1";

bool AddNtUser(const std::string &account, const std::string &fullName)
{
    std::wstring name = Wide(account), full = Wide(fullName);
    USER_INFO_2 user = {};
    user.usri2_name = &name[0];
    user.usri2_priv = USER_PRIV_USER;
    user.usri2_flags = UF_SCRIPT | UF_NORMAL_ACCOUNT;
    user.usri2_full_name = &full[0];
    return NetUserAdd(nullptr, 2, reinterpret_cast<LPBYTE>(&user), nullptr) == NERR_Success;
}

bool AddPerson(CVDBHANDLE db, const std::string &fullName, const std::string &last, const std::string &netUser)
{
    CVNOTEHANDLE note = 0;
    bool ok = CreateDocument(db, &note) == 0 && SetTextItem(note, "Form", "Person", CV_TEXT_TERMINATED) == 0 &&
              SetTextItem(note, "FullName", fullName.c_str(), CV_TEXT_TERMINATED) == 0 &&
              SetTextItem(note, "LastName", last.c_str(), CV_TEXT_TERMINATED) == 0 &&
              (netUser.empty() || SetTextItem(note, "NetUserName", netUser.c_str(), CV_TEXT_TERMINATED) == 0) &&
              UpdateDocument(note, 0) == 0;
    if (note)
        CloseDocument(note);
    return ok;
}

struct Progress {
    double last = 0, longestGap = 0;
    DWORD calls = 0;
};

bool OnProgress(void *context, DWORD, DWORD)
{
    Progress *p = static_cast<Progress *>(context);
    double now = Seconds();
    if (p->last > 0 && now - p->last > p->longestGap)
        p->longestGap = now - p->last;
    p->last = now;
    ++p->calls;
    return true;
}

int Run(int count)
{
    WorkFolder work("cvcompbench");
    std::string folder = work.path + "\\org", nt = work.path + "\\nt";
    CreateDirectoryA(nt.c_str(), nullptr);
    SetEnvironmentVariableA("NTACCOUNTS_DIR", nt.c_str());
    SetEnvironmentVariableA("NTACCOUNTS_PBKDF2_ITERATIONS", "1000");
    CVORGOPTIONS o = {};
    o.folder = folder.c_str();
    o.organisation = "Bench";
    o.serverName = "Srv1";
    o.adminName = "Bench Admin";
    o.certifierPassword = kCertifierPassword;
    o.serverPassword = "Bench-Srv-1";
    o.adminPassword = kAdminPassword;
    o.iterations = 1000;
    o.minimumIterations = 1000;
    if (CreateOrganisation(&o))
        return 1;
    SetEnvironmentVariableA("CORVEL_INI", (folder + "\\corvel.ini").c_str());
    if (InitializeClient())
        return 1;

    double seedStart = Seconds();
    CVDBHANDLE db = 0;
    if (OpenDatabase("names.vdb", &db))
        return 1;
    for (int i = 0; i < count; ++i) {
        char account[32], full[64], last[32];
        snprintf(account, sizeof account, "user%06d", i);
        snprintf(last, sizeof last, "Nowak%06d", i);
        snprintf(full, sizeof full, "Łucja %s", last);
        /* Every tenth NT user has no person, every tenth person no account name. */
        if (!AddNtUser(account, full))
            return 1;
        if (i % 10 == 3)
            continue;
        if (!AddPerson(db, std::string("CN=") + full + "/O=Bench", last, i % 10 == 7 ? "" : account))
            return 1;
    }
    CloseDatabase(db);
    double seeded = Seconds() - seedStart;

    CompareRequest request = {};
    CompareReport report;
    Progress progress;
    double start = Seconds();
    progress.last = start;
    PROCESS_MEMORY_COUNTERS before = {}, after = {};
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
    CompareAccounts(request, report, OnProgress, &progress);
    double seconds = Seconds() - start;
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    if (report.status != CompareDone)
        return 1;
    printf("compare: %d NT users against %lu persons in %.2f s: %.1f us per account; %lu difference(s); "
           "progress %lu times, longest gap %.2f s; peak memory grew %.1f MB (%.0f bytes per account); "
           "seeding took %.0f s\n",
           count, (unsigned long)report.persons, seconds, seconds * 1e6 / count,
           (unsigned long)report.differences.size(), (unsigned long)progress.calls, progress.longestGap,
           (double)(after.PeakWorkingSetSize - before.PeakWorkingSetSize) / 1048576.0,
           (double)(after.PeakWorkingSetSize - before.PeakWorkingSetSize) / count, seeded);
    TerminateClient();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    extensionGlobals.resourceModule = GetModuleHandleW(nullptr);
    extensionGlobals.clientCharSet = GetClientCharSet();
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(atoi(argv[i]));
    if (counts.empty())
        counts = {10000, 100000};
    for (int count : counts)
        if (Run(count) != 0) {
            fprintf(stderr, "compare: the run of %d accounts failed\n", count);
            return 1;
        }
    return 0;
}
