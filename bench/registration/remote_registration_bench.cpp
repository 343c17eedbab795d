// Registers users into one organisation three times in the same run:
// locally, and then from a workstation through the organisation's server
// (corvel.exe serve on loopback) with its ID files on the workstation and
// its mail files on that server, and once more with the mail files on a
// mail server of their own (a second corvel.exe serve); prints the rates
// and the remote ones as a share of the local one, with and without the
// key derivation of each user's ID (timed inside each registration, from
// the progress report that starts it to the next). Usage:
// remote_registration_bench [COUNT] [no-internet-password] (users per
// side, default 200; the second word registers them without an internet
// password).
#include "bench_organisation.h"
#include "bench_support.h"
#include "corvel.h"
#include "bench_registration.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// The password of every ID of the organisation.
std::string g_password;
bool g_internetPassword = true;

CVSTATUS Answer(CVPROMPTRECORD *record) {
    SupplyPassword(record, g_password.c_str());
    return record->status;
}

bool WriteText(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

// A setting of a corvel.ini's text ("" when it has none).
std::string Setting(const std::string &ini, const char *name) {
    std::string key = std::string("\n") + name + "=";
    size_t at = ini.find(key);
    if (at == std::string::npos) return std::string();
    at += key.size();
    return ini.substr(at, ini.find_first_of("\r\n", at) - at);
}

struct Rates {
    double seconds = 0;
    std::vector<double> ids, rest; // per user: the ID's key derivation, and all else
    int failures = 0;
    std::string steps;
    char firstFailure[CV_ERROR_DETAIL_SIZE + 16] = "";
};

// Registers count users named with prefix on server ("" the local one),
// their ID files in idFolder and mail files on mailServer ("" the
// registration server).
void Register(CVCERTCONTEXT certifier, const char *server, const char *mailServer, const char *prefix, int count,
              const std::string &idFolder, Rates &r) {
    for (int i = 0; i < count; i++) {
        char name[32];
        snprintf(name, sizeof name, "%s%05d", prefix, i);
        BenchRegistration one;
        CVSTATUS s =
            RegisterBenchUser(certifier, server, mailServer, name, name, idFolder + name + ".id", one, g_internetPassword);
        r.seconds += one.seconds;
        r.ids.push_back(one.idSeconds);
        r.rest.push_back(one.seconds - one.idSeconds);
        if (s && !r.failures++) snprintf(r.firstFailure, sizeof r.firstFailure, "%u %s", (unsigned)s, one.detail);
    }
    r.steps = TakeBenchSteps();
}

// Prints one side's figures; the median seconds per user without the ID's
// key derivation.
double Report(const char *side, int count, Rates &r) {
    double id = Percentile(r.ids, 0.5), rest = Percentile(r.rest, 0.5);
    printf("registration, %s: %d users with ID files and mail files in %.2f s: %.1f users/s (%d failed%s%s)\n", side,
           count, r.seconds, count / r.seconds, r.failures, r.failures ? ": " : "", r.firstFailure);
    printf("    medians per user: ID key derivation %.1f ms, the rest (the password digest included) %.2f ms: "
           "%.1f users/s without the ID's\n",
           id * 1e3, rest * 1e3, rest > 0 ? 1 / rest : 0.0);
    printf("%s", r.steps.c_str());
    return rest;
}

} // namespace

int main(int argc, char **argv) {
    int count = argc > 1 ? atoi(argv[1]) : 200;
    g_internetPassword = !(argc > 2 && strcmp(argv[2], "no-internet-password") == 0);
    if (!g_internetPassword) printf("(registered without an internet password)\n");
    WorkFolder work("cvremoteregbench");
    std::string folder = work.path + "\\org", data = folder + "\\data", station = work.path + "\\workstation";
    // Locally, as the server's own administration would.
    if (!StartBenchOrganisation(folder, &g_password)) return 1;
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, Answer, nullptr);
    char name[256];
    CVCERTCONTEXT certifier = 0;
    DWORD properties = 0;
    if (GetCertifierContext((data + "\\cert.id").c_str(), nullptr, "certlog.vdb", nullptr, name, &certifier,
                            &properties))
        return fprintf(stderr, "no certifier\n"), 1;
    CreateDirectoryW(Wide(data + "\\ids").c_str(), nullptr);
    Rates local;
    Register(certifier, "", "", "l", count, data + "\\ids\\", local);
    ReleaseCertifierContext(certifier);
    TerminateClient();

    // From a workstation: its own settings, the certifier's ID, and the
    // server of the same data directory on loopback.
    std::string ini = ReadFileText(folder + "\\corvel.ini");
    WriteText(data + "\\server.ini", "[Corvel]\r\nDirectory=" + data + "\r\nKitType=2\r\nKeyFileName=" + data +
                                         "\\server.id\r\nServerKeyFileName=" + data + "\\server.id\r\n");
    std::string address, key, mailAddress, mailKey;
    HANDLE server = StartCorvelServer(data, g_password, true, address, key);
    if (!server) return fprintf(stderr, "corvel serve did not start\n"), 1;
    // The mail server, added to the organisation as an administrator adds one.
    std::string mailData = work.path + "\\mail-server";
    SetEnvironmentVariableA("CORVEL_SERVER_PASSWORD", g_password.c_str());
    HANDLE adding = StartCorvelTool("add-server \"" + data + "\" \"" + mailData + "\" --server Srv2", true);
    SetEnvironmentVariableA("CORVEL_SERVER_PASSWORD", nullptr);
    DWORD added = 1;
    if (adding) {
        WaitForSingleObject(adding, 60000);
        GetExitCodeProcess(adding, &added);
        CloseHandle(adding);
    }
    HANDLE mailServer = added == 0 ? StartCorvelServer(mailData, g_password, true, mailAddress, mailKey) : nullptr;
    if (!mailServer) {
        StopCorvelServer(server, data);
        return fprintf(stderr, "the mail server could not be added and started\n"), 1;
    }
    CreateDirectoryW(Wide(station).c_str(), nullptr);
    CreateDirectoryW(Wide(station + "\\ids").c_str(), nullptr);
    CopyFileW(Wide(data + "\\admin.id").c_str(), Wide(station + "\\admin.id").c_str(), FALSE);
    CopyFileW(Wide(data + "\\cert.id").c_str(), Wide(station + "\\cert.id").c_str(), FALSE);
    WriteText(station + "\\corvel.ini", "[Corvel]\r\nDirectory=" + station + "\r\nKitType=1\r\nKeyFileName=" + station +
                                            "\\admin.id\r\nPasswordDigestKey=" + Setting(ini, "PasswordDigestKey") +
                                            "\r\nIdMinimumIterations=1000\r\n[Servers]\r\nSrv1/Acme=" + address +
                                            " " + key + "\r\nSrv2/Acme=" + mailAddress + " " + mailKey + "\r\n");
    SetEnvironmentVariableA("CORVEL_INI", (station + "\\corvel.ini").c_str());
    Rates remote, remoteMail;
    bool ready = InitializeClient() == 0;
    SetPasswordPromptHook(CV_HOOK_PASSWORD_PROMPT, Answer, nullptr);
    certifier = 0;
    if (ready && GetCertifierContext((station + "\\cert.id").c_str(), nullptr, "Srv1!!certlog.vdb", nullptr, name,
                                     &certifier, &properties))
        ready = false;
    if (ready) Register(certifier, "Srv1", "", "r", count, station + "\\ids\\", remote);
    if (ready) Register(certifier, "Srv1", "Srv2", "m", count, station + "\\ids\\", remoteMail);
    if (certifier) ReleaseCertifierContext(certifier);
    TerminateClient();
    StopCorvelServer(mailServer, mailData);
    StopCorvelServer(server, data);
    if (!ready) return fprintf(stderr, "the workstation could not reach its server\n"), 1;

    double localRest = Report("local", count, local);
    double remoteRest = Report("remote over loopback", count, remote);
    printf("    remote rate as a share of the local one: %.0f%% with the key derivation, %.0f%% without it "
           "(target: at least 80%%)\n",
           100.0 * local.seconds / remote.seconds, remoteRest > 0 ? 100.0 * localRest / remoteRest : 0.0);
    double mailRest = Report("remote, the mail files on a mail server of their own", count, remoteMail);
    printf("    that rate as a share of the local one: %.0f%% with the key derivation, %.0f%% without it\n",
           100.0 * local.seconds / remoteMail.seconds, mailRest > 0 ? 100.0 * localRest / mailRest : 0.0);
    return local.failures || remote.failures || remoteMail.failures ? 1 : 0;
}
