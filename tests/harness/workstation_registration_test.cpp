/* Registrations from an administrator's workstation through the real
 * dravu.dll and its dialogs: people registered on a hub and a mail server
 * served over loopback, and the hub killed in the middle of a run. */
#include "workstation_fixture.h"

namespace {

const DWORD registerNowCommand = 7;

/* New users in Polish, Japanese and Arabic registered from the workstation
 * in one run: each person document is on the hub with the mail server's
 * mail file, the mail file itself on the mail server (and not on the hub),
 * the ID file in the workstation's folder, the certification in the hub's
 * log, the NT password the administrator typed, and the run's result in
 * the event log. */
TEST_F(Workstation, ARegistrationWritesTheHubTheMailServerAndTheIdFile)
{
    const Person people[] = {polish, japanese, arabic};
    QueueAfterChoosingServers(people);
    std::string question, result;
    ExpectRun(&question, &result);
    extension.UMEMenuAction(host.window, registerNowCommand);
    pending = false;
    EXPECT_EQ("You have 3 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    EXPECT_EQ("All NT users registered successfully in Corvel!", result);
    EXPECT_TRUE(EventLogged(result));
    for (const Person &person : people) {
        SCOPED_TRACE(person.fullName);
        EXPECT_TRUE(RegisteredWhole(person)) << Shown();
        EXPECT_EQ(std::vector<std::string>{person.user.shortName},
                  HubValues("($Users)", person.fullName, "NetUserName"));
        EXPECT_FALSE(FileExists(hub.data + "mail\\" + person.user.shortName + ".vdb")) << "the hub has no mail files";
        EXPECT_TRUE(NtPasswordIs(person.user, person.password));
    }
}

bool StartsWith(const std::string &text, const std::string &start)
{
    return text.compare(0, start.size(), start) == 0;
}

/* The files in folder. */
std::vector<std::string> FilesIn(const std::string &folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileA(search, &found))
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    return names;
}

/* The files in folder other than those of the registered users must be
 * ones the failure reports as kept. */
void ExpectOnlyKept(const std::string &folder, const std::vector<std::string> &registered, const std::string &failure)
{
    for (const std::string &file : FilesIn(folder)) {
        if (std::find(registered.begin(), registered.end(), file) == registered.end()) {
            EXPECT_NE(std::string::npos, failure.find(file)) << folder << file << " is left unreported: " << failure;
        }
    }
}

/* Where the second of four users' registration is when the hub dies:
 * the step the run shows (its text begins so) and a name for the test. */
struct KillPoint {
    const char *step, *name;
};

const KillPoint killPoints[] = {
    {"Checking the name of ", "NameCheck"},
    {"Creating the ID of ", "IdCreation"},
    {"Creating the mail file ", "MailFile"},
    {"Writing the person document of ", "PersonDocument"},
};

class KilledHub : public Workstation, public testing::WithParamInterface<KillPoint> {};

/* The hub killed while a run registers the second of four users, at each
 * step of it, and the administrator stops the run: each user is registered
 * whole or has nothing in the directory and no ID file, the run says so
 * with the client's text (naming what it kept), the users still queued are
 * registered by the next run, and the hub's data directory is consistent
 * afterwards. */
TEST_P(KilledHub, EachUserIsRegisteredWholeOrNotAtAll)
{
    const Person people[] = {polish, german, japanese, arabic};
    QueueAfterChoosingServers(people);
    std::string halted, failure;
    ExpectDialog(runCaption, [&](DialogView &dialog) {
        dialog.Click(IDC_REGISTER_BEGIN);
        PumpUntil([&] {
            const std::string shown = dialog.Text(IDC_REGISTER_STATUS);
            const bool second = shown.find(people[1].fullName) != std::string::npos ||
                                shown.find(people[1].user.shortName) != std::string::npos;
            return dialog.Visible(IDC_REGISTER_OK) || (StartsWith(shown, GetParam().step) && second);
        });
        TerminateProcess(hub.program.process, 1);
        WaitForSingleObject(hub.program.process, INFINITE);
        dialog.Click(IDC_REGISTER_STOP);
        PumpUntil([&dialog] { return dialog.Visible(IDC_REGISTER_OK); });
        halted = dialog.Text(IDC_REGISTER_STATUS);
        failure = dialog.Text(IDC_REGISTER_ERROR);
        dialog.Click(IDC_REGISTER_OK);
    });
    extension.UMEMenuAction(host.window, registerNowCommand);
    FinishProgram(hub.program);
    ASSERT_TRUE(Start(hub));

    std::vector<const Person *> whole;
    for (const Person &person : people)
        if (RegisteredWhole(person))
            whole.push_back(&person);
    EXPECT_EQ(&people[0], whole.empty() ? nullptr : whole[0]) << "the first was registered before the kill";

    /* The next run registers the users left queued. */
    std::string question, result;
    ExpectRun(&question, &result);
    extension.UMEMenuAction(host.window, registerNowCommand);
    pending = false;
    const std::string prefix = "You have ";
    const size_t queued = StartsWith(question, prefix) ? atoi(question.c_str() + prefix.size()) : 0;
    const size_t failed = 4 - whole.size() - queued;
    EXPECT_GE(failed, 1u) << question;
    EXPECT_EQ("Registration halted.  " + std::to_string(whole.size()) + " user(s) registered successfully.  " +
                  std::to_string(failed) + " attempt(s) with errors.  " + std::to_string(queued) + " left in queue.",
              halted);
    /* The client's text for the failure, then its detail. */
    const std::string network = "Error from Corvel: " + ClientText(CVERR_NETWORK),
                      silent = "Error from Corvel: " + ClientText(CVERR_SERVER_NOT_RESPONDING);
    EXPECT_TRUE(StartsWith(failure, network) || StartsWith(failure, silent)) << failure;

    size_t registered = 0;
    std::vector<std::string> ids, mailFiles;
    for (const Person &person : people)
        if (RegisteredWhole(person)) {
            ++registered;
            ids.push_back(std::string(person.user.shortName) + ".id");
            mailFiles.push_back(std::string(person.user.shortName) + ".vdb");
        }
    EXPECT_EQ(whole.size() + queued, registered) << result;
    /* Whatever else is there was kept, and the failure says so: a new ID
     * under its scratch name, and the mail file made for that user, when
     * the hub went before telling whether it had written the person. */
    ExpectOnlyKept(workstation + "ids\\people\\", ids, failure);
    ExpectOnlyKept(mail.data + "mail\\", mailFiles, failure);
    Stop(hub);
    ToolRun check = RunTool("check \"" + hub.data.substr(0, hub.data.size() - 1) + "\"");
    EXPECT_EQ(0u, check.exitCode) << check.out;
}

INSTANTIATE_TEST_SUITE_P(AtEachStep, KilledHub, testing::ValuesIn(killPoints),
                         [](const testing::TestParamInfo<KillPoint> &info) { return std::string(info.param.name); });

} // namespace
