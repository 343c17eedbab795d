/* The pending registration queue, the run dialog and the registration run,
 * with the extension's code and resources built into this program, against
 * a real organisation and the NT accounts stand-in. The run dialog and its
 * boxes are real and driven; the run thread is real. */
#include <extension_module.h>
#include <registration_checks.h>
#include <layout_check.h>

#include <commctrl.h>
#include <lm.h>
#include <string.h>

#include <corvel.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/account_names.h"
#include "core/records.h"
#include "register/password_store.h"
#include "register/registration_queue.h"
#include "register/run_dialog.h"
#include "res/ids_register.h"
#include "session/password_scramble.h"
#include "session/session_records.h"

// The extension's code is linked into this program, so its entry points are declared here and
// called directly instead of being looked up in a loaded DLL.
extern "C" void WINAPI UMERefresh(HWND hostWindow);
extern "C" void WINAPI UMEUnloadMenu(void);
extern "C" void WINAPI UMEMenuAction(HWND hostWindow, DWORD command);

using namespace harness;

namespace {

const char runCaption[] = "Corvel User Registration";
// This is the title of the message boxes that the run puts up, such as the one asking for a
// diskette, while runCaption is the run dialog itself.
const char registrationTitle[] = "Corvel User Registration Error";
// The NT accounts of the tests start with this password. It differs from the users' own passwords,
// so a later match with a user's password shows that the run has set it.
const char oldNtPassword[] = "Old-pass1";
/* ID in a file, mail file now, ID stored. */
const WORD fileIdAndMailNow = CV_REG_ID_STORED | CV_REG_MAIL_FILE_NOW | CV_REG_ID_IN_FILE;

// One person to register. Queue also derives the mail file, the ID file and the internet address
// from the account name, and tests that need a user who cannot be registered copy an entry and
// empty its last name.
struct QueuedUser {
    const char *account;
    const char *fullName;
    const char *first;
    const char *last;
    const char *password;
};

const QueuedUser anna{"aberg", "Anna Berg", "Anna", "Berg", "Anna-pw-1"};
const QueuedUser bo{"blind", "Bo Lind", "Bo", "Lind", "Bo-pw-22"};
const QueuedUser cara{"cdorn", "Cara Dorn", "Cara", "Dorn", "Cara-pw-3"};
const QueuedUser dag{"dholm", "Dag Holm", "Dag", "Holm", "Dag-pw-44"};
const QueuedUser eva{"eek", "Eva Ek", "Eva", "Ek", "Eva-pw-555"};

/* What the run dialog showed: before Begin, and once the run had ended. */
struct RunSeen {
    // Question and status come from the same control: question is its text before Begin, status
    // its text once the run has ended.
    std::string question;
    std::string status;
    std::string error;
    // ExpectRun writes stopShown twice, before Begin and again after the run, so a test that looks
    // at it afterwards sees the later value. The other three flags describe the dialog before
    // Begin.
    bool beginShown = false, stopShown = false, okShown = false, cancelShown = false;
    bool survivedClose = false, waitCursorAfterStop = false, arrowCursorAtEnd = false;
    // The start value of -1 keeps a progress bar that was never found apart from one standing at
    // 0.
    LRESULT rangeLow = -1, rangeHigh = -1, position = -1;
    RECT client = {}, bar = {}; /* the progress bar in client coordinates */
    std::vector<std::string> layoutAtEnd; /* faults of the dialog as the run leaves it */
};

// Sets up an organisation, the client, the globals and the session records for each test without
// loading the DLL. A test fills the queue with Queue, announces the dialog with ExpectRun, and
// then opens it; the dialog is driven inside that call, and the results are read from RunSeen, the
// directory, the password store and the recorded events.
class RegistrationRun : public testing::Test {
protected:
    TestEnvironment environment;
    TestHost host;
    // This program takes the place of the DLL: its module handle serves both as the source of the
    // dialog resources and as the module whose imports are hooked.
    HMODULE program = GetModuleHandleW(nullptr);
    // The fixture owns this context and releases it in TearDown. A test in which the code under
    // test releases it has to set this to 0 or to the context that is still held, or it would be
    // released twice.
    CVCERTCONTEXT certifier = 0;

    void SetUp() override
    {
        environment.Create();
        environment.BuildOrganisation();
        ResetImportHooks();
        InstallImportHooks(program);
        InstallDialogDriver(90000);
        host.Create();
        ASSERT_EQ(0, InitializeClient());
        // The globals live as long as the program, so they are zeroed for each test. Otherwise
        // state bits, the session count or window handles of the previous test would carry over.
        ExtensionGlobals &g = const_cast<ExtensionGlobals &>(extensionGlobals);
        memset(&g, 0, sizeof g);
        g.resourceModule = program;
        g.clientCharSet = GetClientCharSet();
        g.hostWindow = host.window;
        g.ownerWindow = host.window;
        g.hostUsesVersion1 = 1;
        g.focusIsLocal = 1;
        g.arrowCursor = LoadCursor(nullptr, IDC_ARROW);
        g.waitCursor = LoadCursor(nullptr, IDC_WAIT);
        g.eventSource = RegisterEventSourceW(nullptr, L"DRAVUEvent");
        // The records must exist before the first use of Settings(), which dereferences the
        // pointer to them.
        ASSERT_EQ(0, AllocateSessionRecords());
        StorePassword(Settings().adminPassword, environment.organisation.adminPassword.c_str());
        CVPASSWORDKEY key;
        const std::string &certifierPassword = environment.organisation.certifierPassword;
        // The certifier's ID file is opened with a key derived from its password, so the key has
        // to be made before the context is requested.
        ASSERT_EQ(0, DerivePasswordKey(certifierPassword.c_str(), (WORD)certifierPassword.size(), &key));
        char name[256] = {};
        DWORD properties = 0;
        ASSERT_EQ(0, GetCertifierContext((environment.dataDirectory + "\\cert.id").c_str(), &key, "certlog.vdb",
                                         nullptr, name, &certifier, &properties));
        // The same handle is the session's verified certifier and the certifier of each user that
        // Queue prepares. One release therefore ends it for both.
        Settings().verifiedCertifierContext = certifier;
        // The hooks are reset and installed once more after the client, the records and the
        // certifier have been set up, so the test body starts with freshly installed ones.
        ResetImportHooks();
        InstallImportHooks(program);
    }
    void TearDown() override
    {
        // The certifier context belongs to the client, so it is released while the client is still
        // running.
        if (certifier)
            ReleaseCertifierContext(certifier);
        FreeSessionRecords();
        if (extensionGlobals.eventSource) /* the unload closes it */
            DeregisterEventSource(extensionGlobals.eventSource);
        TerminateClient();
        ForgetActiveIdentity();
        host.Destroy();
        UninstallDialogDriver();
        ResetImportHooks();
        // The directories are removed last, after the client that works in them has been
        // terminated.
        environment.Remove();
    }
    // Valid only while the session records exist. After UMEUnloadMenu the pointer is null, so the
    // unloading tests must not call this afterwards.
    SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }

    /* Prepares the per-user block as preparation would for a classic
     * registration with a Corvel mail file and an ID file, and queues it. */
    void Queue(const QueuedUser &user, WORD options = fileIdAndMailNow, const char *idFile = nullptr)
    {
        PerUserBlock &block = Settings().user;
        // The block is the session's single working copy and still holds the previous user.
        // Clearing it keeps that user's flags, groups and passwords out of the new entry.
        memset(&block, 0, sizeof block);
        CopyField(block.accountName, user.account);
        MultiByteToWideChar(CP_UTF8, 0, user.account, -1, block.wideAccountName,
                            sizeof block.wideAccountName / sizeof(WCHAR));
        CopyField(block.fullName, user.fullName);
        CopyField(block.firstName, user.first);
        CopyField(block.lastName, user.last);
        CopyField(block.userPassword, user.password);
        CopyField(block.mailFilePath, (std::string("mail\\") + user.account + ".vdb").c_str());
        CopyField(block.internetAddress, (std::string(user.account) + "@acme.com").c_str());
        CopyField(block.idFilePath, idFile ? idFile : (environment.root + user.account + ".id").c_str());
        block.mailSystemCode = CV_MAIL_CORVEL;
        block.mailQuotaMb = 50;
        block.registrationOptionsSnapshot = options;
        block.certifierContext = certifier;
        // Storing at the current count appends the user, and NoteUserQueued then counts it. The
        // block stays filled, so a test can change a field afterwards and store it again at the
        // same position to replace the entry.
        ASSERT_EQ(0, StoreQueueEntry(Settings().pendingCount));
        NoteUserQueued();
    }
    /* Expects the run dialog: reads it, presses Begin (and Stop right away
     * when stop is set), waits for the end of the run, reads it again and
     * presses OK. */
    void ExpectRun(RunSeen *seen, bool stop = false)
    {
        // The handler keeps the pointer to seen and writes through it while the dialog is open, so
        // the caller's RunSeen has to live until the dialog has closed.
        ExpectDialog(runCaption, [this, seen, stop](DialogView &dialog) {
            seen->question = dialog.Text(IDC_REGISTER_STATUS);
            seen->beginShown = dialog.Visible(IDC_REGISTER_BEGIN) && dialog.Enabled(IDC_REGISTER_BEGIN);
            seen->cancelShown = dialog.Visible(IDC_REGISTER_CANCEL);
            seen->okShown = dialog.Visible(IDC_REGISTER_OK);
            seen->stopShown = dialog.Visible(IDC_REGISTER_STOP);
            dialog.Click(IDC_REGISTER_BEGIN);
            /* The run thread waits for this thread at its first progress
             * text, so the stop always comes during the first user. */
            if (stop) {
                dialog.Click(IDC_REGISTER_STOP);
                seen->waitCursorAfterStop = extensionGlobals.runDialogCursor == extensionGlobals.waitCursor;
            }
            /* Closing the window while the run goes on is refused. */
            SendMessageA(dialog.window, WM_CLOSE, 0, 0);
            // The window is asked to close in two ways, by its close message and by the cancel
            // command. The run still being in progress on the next line shows that both attempts
            // came during it and not after its end.
            dialog.Click(IDCANCEL);
            seen->survivedClose = IsWindow(dialog.window) && HasStateBits(RunInProgress);
            // This thread has to keep handling messages, because the run thread waits for it when
            // it reports progress. OK becoming visible is the sign that the run has ended.
            PumpUntil([&dialog] { return dialog.Visible(IDC_REGISTER_OK); });
            seen->status = dialog.Text(IDC_REGISTER_STATUS);
            seen->error = dialog.Text(IDC_REGISTER_ERROR);
            // The bar is looked up by its window class, since it is not one of the dialog's
            // controls from the start but appears only when the run begins.
            HWND bar = FindWindowExA(dialog.window, nullptr, PROGRESS_CLASSA, nullptr);
            if (bar) {
                PBRANGE range = {};
                // The message returns one limit as its result; passing the structure gives both at
                // once.
                SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
                seen->rangeLow = range.iLow;
                seen->rangeHigh = range.iHigh;
                seen->position = SendMessageA(bar, PBM_GETPOS, 0, 0);
                GetClientRect(dialog.window, &seen->client);
                GetWindowRect(bar, &seen->bar);
                // A RECT is two points, so the count of 2 converts both corners from screen to
                // client coordinates.
                MapWindowPoints(nullptr, dialog.window, reinterpret_cast<POINT *>(&seen->bar), 2);
            }
            seen->stopShown = dialog.Visible(IDC_REGISTER_STOP);
            // The layout is checked before OK closes the window, with the buttons and the bar as
            // the run left them.
            seen->layoutAtEnd = layout::CheckLayout(dialog.window);
            seen->arrowCursorAtEnd = extensionGlobals.runDialogCursor == extensionGlobals.arrowCursor;
            dialog.Click(IDC_REGISTER_OK);
        });
    }
    /* Queues Anna and Bo as registered without prompts and runs them. */
    void RunWithGeneratedPasswords(RunSeen *seen)
    {
        // Queue clears the block, so the flag can only be set after it and the entry has to be
        // stored a second time. Since the user has been counted by then, its position is the count
        // minus one: 0 for Anna and 1 for Bo.
        for (const QueuedUser *user : {&anna, &bo}) {
            Queue(*user);
            Settings().user.userFlags = 0x1;
            ASSERT_EQ(0, StoreQueueEntry((WORD)(Settings().pendingCount - 1)));
        }
        ExpectRun(seen);
        OpenRegistrationRunDialog();
    }
    /* Expects the run dialog and cancels it at the question. */
    void ExpectQuestionCancelled(std::string *question)
    {
        // Cancel closes the dialog before Begin was pressed, so no run starts and the users stay
        // queued.
        ExpectDialog(runCaption, [question](DialogView &dialog) {
            *question = dialog.Text(IDC_REGISTER_STATUS);
            dialog.Click(IDC_REGISTER_CANCEL);
        });
    }
    /* "account=password" of every password store entry, sorted. */
    std::vector<std::string> PasswordStoreEntries()
    {
        std::vector<std::string> accounts;
        CVDBHANDLE store = 0;
        // A store that cannot be opened counts as empty, so a test that expects entries fails on
        // the comparison.
        if (OpenDatabase("NTSync45.vdb", &store) != 0)
            return accounts;
        std::vector<CVNOTEID> ids;
        // The first pass only collects the document IDs; the documents are opened afterwards, when
        // the enumeration has ended. Returning TRUE makes it go on to the next document.
        EXPECT_EQ(0, ForEachDocument(
                         store, CV_NOTE_CLASS_DOCUMENT,
                         [](CVNOTEID id, WORD, void *list) -> BOOL {
                             static_cast<std::vector<CVNOTEID> *>(list)->push_back(id);
                             return TRUE;
                         },
                         &ids));
        for (CVNOTEID id : ids) {
            CVNOTEHANDLE note = 0;
            if (OpenDocument(store, id, 0, &note) != 0)
                continue;
            // Each buffer has one byte more than the longest text expected, 100 and 64 characters,
            // for the terminating zero.
            char account[101] = {}, password[65] = {};
            GetTextItem(note, "NetUserName", account, sizeof account);
            GetTextItem(note, "UserPassword", password, sizeof password);
            accounts.push_back(std::string(account) + "=" + password);
            CloseDocument(note);
        }
        CloseDatabase(store);
        // Sorting makes the result independent of the order in which the store returns its
        // documents, so tests can compare whole lists.
        std::sort(accounts.begin(), accounts.end());
        return accounts;
    }
    /* Person documents of the directory with this key in "($Users)". */
    int PersonCount(const char *key) { return static_cast<int>(PersonValues(key, "$$NoteID").size()); }
    bool FileExists(const std::string &path) const
    {
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Both the event type and the complete text have to match; a message that only contains the
    // text does not count.
    bool Logged(WORD type, const std::string &text) const
    {
        for (const EventEntry &entry : RecordedEvents())
            if (entry.type == type && entry.text == text)
                return true;
        return false;
    }
    // Lists the recorded events as "type: text" lines, which the tests append to a failed check on
    // Logged to show what was logged instead.
    std::string Events() const
    {
        std::string lines;
        for (const EventEntry &entry : RecordedEvents())
            lines += std::to_string(entry.type) + ": " + entry.text + "\n";
        return lines;
    }
};

TEST_F(RegistrationRun, QueueStoresAtAPositionAndTakesBackOnlyTheSavedFields)
{
    PerUserBlock &block = Settings().user;
    const char *accounts[] = {"first", "second", "third"};
    /* Storing at position 2 of an empty queue appends three nodes. */
    for (int position = 2; position >= 0; --position) {
        CopyField(block.accountName, accounts[position]);
        CopyField(block.userPassword, "pw");
        block.userFlags = (WORD)(position + 1);
        // The value 7 goes into the stored block and 1 is put into the working block before
        // taking. Finding 1 afterwards shows that this field is not brought back from the queue.
        block.policyModeSnapshot = 7;
        ASSERT_EQ(0, StoreQueueEntry((WORD)position));
        EXPECT_EQ(3, Settings().pendingLimit);
    }
    // The test calls StoreQueueEntry without NoteUserQueued, so it sets the count of users itself
    // before it watches removals lower it.
    Settings().pendingCount = 3;

    // The block is cleared so that the values checked next can only come from the queue and not
    // from the last store.
    memset(&block, 0, sizeof block);
    block.policyModeSnapshot = 1;
    // The second argument tells whether the node is removed. With FALSE the fields are copied into
    // the block and the queue keeps its length.
    EXPECT_EQ(1, TakeQueueEntry(1, FALSE));
    EXPECT_STREQ("second", block.accountName);
    EXPECT_STREQ("pw", block.userPassword);
    EXPECT_EQ(2, block.userFlags);
    EXPECT_EQ(1u, block.policyModeSnapshot) << "the run uses the current policy mode";
    EXPECT_EQ(3, Settings().pendingLimit) << "taken without removing";

    /* Removing the middle node links the first to the third. */
    EXPECT_EQ(1, TakeQueueEntry(1, TRUE));
    EXPECT_EQ(2, Settings().pendingLimit);
    EXPECT_EQ(2, Settings().pendingCount);
    // Position 1 held "second" until it was removed, and now it gives "third": positions are
    // counted from the head each time and do not stay with a node.
    EXPECT_EQ(1, TakeQueueEntry(1, FALSE));
    EXPECT_STREQ("third", block.accountName);
    EXPECT_EQ(0, TakeQueueEntry(2, FALSE)) << "no node there";
    EXPECT_EQ(1, TakeQueueEntry(0, TRUE));
    EXPECT_STREQ("first", block.accountName);
    EXPECT_EQ(1, TakeQueueEntry(0, TRUE));
    EXPECT_EQ(0, Settings().pendingLimit);
    EXPECT_EQ(0, Settings().pendingCount);
    EXPECT_EQ(0u, Settings().pendingQueueHead);
    EXPECT_EQ(0, TakeQueueEntry(0, TRUE)) << "empty queue";
}

TEST_F(RegistrationRun, AppendsAfterRemovalsFollowTheLastNodeLeft)
{
    PerUserBlock &block = Settings().user;
    // This helper changes only the account name and leaves the user count alone; the test watches
    // the nodes and pendingLimit.
    auto store = [&](const char *account, WORD position) {
        CopyField(block.accountName, account);
        ASSERT_EQ(0, StoreQueueEntry(position));
    };
    auto accounts = [&] {
        std::string order;
        // Walks the queue from position 0 until no node is found there. Each step overwrites the
        // working block, which holds the last account afterwards.
        for (WORD position = 0; TakeQueueEntry(position, FALSE); ++position)
            order += std::string(block.accountName) + ";";
        return order;
    };
    for (const char *account : {"a", "b", "c"})
        store(account, Settings().pendingLimit);
    // Position 2 already exists in a queue of three, so this replaces "c" and must not add a
    // fourth node.
    store("c2", 2); /* the last node, rewritten in place */
    EXPECT_EQ("a;b;c2;", accounts());
    ASSERT_EQ(1, TakeQueueEntry(2, TRUE)); /* the last */
    ASSERT_EQ(1, TakeQueueEntry(0, TRUE)); /* the first */
    // After both ends are removed only "b" is left and the limit is 1. The new node has to be
    // linked behind "b"; a link kept to the removed last node would lose it.
    store("d", Settings().pendingLimit);
    EXPECT_EQ("b;d;", accounts());
    ASSERT_EQ(1, TakeQueueEntry(0, TRUE));
    ASSERT_EQ(1, TakeQueueEntry(0, TRUE));
    EXPECT_EQ(0u, Settings().pendingQueueHead);
    // Storing at position 1 of an empty queue also creates the node at position 0. That node has
    // no account name, which is why the expected text starts with a lone semicolon.
    store("e", 1); /* an empty queue grows from its head again */
    EXPECT_EQ(";e;", accounts());
}

TEST_F(RegistrationRun, QueuedUsersFollowTheirAccountsDeletedOrRenamedInTheirOwnDomain)
{
    PerUserBlock &block = Settings().user;
    auto store = [&](const WCHAR *account, const WCHAR *computer) {
        memset(&block, 0, sizeof block);
        // TakeAccountName puts the NT name into the block, and clearing the block first keeps the
        // previous user's fields out of it. The computer name is set separately, since the same
        // account may exist in two domains.
        ASSERT_TRUE(TakeAccountName(account, block));
        wcscpy(block.ntComputer, computer);
        CopyField(block.userPassword, "pw-1234");
        ASSERT_EQ(0, StoreQueueEntry(Settings().pendingCount));
        NoteUserQueued();
    };
    // Each entry is written as account, then the length of its computer name. The length is enough
    // to tell the domains apart: "\\DC2" has 5 characters and the own domain has an empty name.
    auto accounts = [&] {
        std::string order;
        for (WORD position = 0; TakeQueueEntry(position, FALSE); ++position)
            order += std::string(block.accountName) + "@" + std::to_string(wcslen(block.ntComputer)) + ";";
        return order;
    };
    store(L"Łucja", L"");
    store(L"jörg", L"\\\\DC2");
    store(L"jörg", L"");
    store(L"山田", L"");
    /* NT names compare without regard to case; the other domain's jörg stays. */
    EXPECT_EQ(1, FollowQueuedAccount(L"JÖRG", nullptr, L"jürgen"));
    // The result is the number of queued users affected. No entry belongs to this computer, so it
    // is 0 although the account name itself is queued twice.
    EXPECT_EQ(0, FollowQueuedAccount(L"jörg", L"\\\\DC3", nullptr));
    // A null and an empty computer name both stand for the own domain here: the call before this
    // one passes null, this one an empty string. A null new name means that the account was
    // deleted, so its entry is removed.
    EXPECT_EQ(1, FollowQueuedAccount(L"山田", L"", nullptr)) << "the last node";
    EXPECT_EQ(3, Settings().pendingLimit);
    EXPECT_EQ(3, Settings().pendingCount);
    // The last node has just been removed, so this append has to continue from the node before it.
    store(L"علي", L"");
    // The third entry shows the new name, while the user of the same name on the other computer
    // keeps the old one. The deleted last user is gone, and the one stored after it stands at the
    // end.
    EXPECT_EQ("Łucja@0;jörg@5;jürgen@0;علي@0;", accounts());
    // Taking the renamed entry shows that the wide name changed along with the narrow one, while
    // the password stayed.
    EXPECT_EQ(1, TakeQueueEntry(2, FALSE));
    EXPECT_STREQ(L"jürgen", block.wideAccountName);
    EXPECT_STREQ("pw-1234", block.userPassword) << "the rest as prepared";

    for (const WCHAR *account : {L"علي", L"Łucja", L"jürgen"})
        EXPECT_EQ(1, FollowQueuedAccount(account, nullptr, nullptr));
    // The computer name is compared without regard to case, like the account. An empty new name
    // leads to removal, since the queue is empty afterwards.
    EXPECT_EQ(1, FollowQueuedAccount(L"jörg", L"\\\\dc2", L"")) << "an empty new name cannot be taken";
    EXPECT_EQ(0u, Settings().pendingQueueHead);
    EXPECT_EQ(0, Settings().pendingLimit);
    EXPECT_EQ(0, Settings().pendingCount);
    EXPECT_FALSE(extensionGlobals.stateFlags & PendingRegistrations) << "nothing left to offer";
}

TEST_F(RegistrationRun, AFailedAllocationKeepsTheNodesAppendedBeforeIt)
{
    // Storing at position 2 of an empty queue needs three nodes. The second allocation fails, so
    // one node has been appended by then and the limit is 1.
    SetAllocationFailure(2);
    EXPECT_EQ(CVERR_NO_MEMORY, StoreQueueEntry(2));
    // Zero switches the failure off again, so that the next store can allocate its node.
    SetAllocationFailure(0);
    EXPECT_EQ(1, Settings().pendingLimit);
    EXPECT_EQ(0, StoreQueueEntry(1)) << "the queue goes on from the node that stayed";
    EXPECT_EQ(2, Settings().pendingLimit);
}

TEST_F(RegistrationRun, TheDialogAsksWithItsButtonsAndHidesStopAndOk)
{
    Queue(anna);
    struct Control {
        int id;
        const char *className;
        // The low four bits of the window style hold the type of a static control or a button, so
        // the comparison below masks the style with 0x0F.
        DWORD kind; /* the style's type bits */
        const char *text;
        bool visible;
    } expected[] = {
        {IDC_REGISTER_STATUS, "Static", SS_CENTER,
         "You have 1 NT user(s) pending Corvel registration.  Register them in Corvel now?", true},
        {IDC_REGISTER_ERROR, "Static", SS_CENTER, "", true},
        {IDC_REGISTER_BEGIN, "Button", BS_PUSHBUTTON, "&Begin Registration", true},
        {IDC_REGISTER_CANCEL, "Button", BS_PUSHBUTTON, "Cancel", true},
        {IDC_REGISTER_STOP, "Button", BS_PUSHBUTTON, "&Stop Registration", false},
        {IDC_REGISTER_OK, "Button", BS_DEFPUSHBUTTON, "OK", false},
    };
    ExpectDialog(runCaption, [&expected](DialogView &dialog) {
        for (const Control &control : expected) {
            HWND window = GetDlgItem(dialog.window, control.id);
            // Without the window the remaining checks of this row would work on a null handle, so
            // the handler stops here.
            ASSERT_NE(nullptr, window) << control.id;
            char className[32] = {};
            GetClassNameA(window, className, sizeof className);
            EXPECT_STREQ(control.className, className) << control.id;
            EXPECT_EQ(control.kind, (DWORD)GetWindowLongA(window, GWL_STYLE) & 0x0F) << control.id;
            EXPECT_EQ(control.text, dialog.Text(control.id)) << control.id;
            EXPECT_EQ(control.visible, dialog.Visible(control.id)) << control.id;
            // The same column serves for visible and enabled: a hidden button also has to be
            // disabled, so that the keyboard cannot reach it.
            EXPECT_EQ(control.visible, dialog.Enabled(control.id)) << control.id;
        }
        EXPECT_EQ(nullptr, FindWindowExA(dialog.window, nullptr, PROGRESS_CLASSA, nullptr)) << "only once the run starts";
        // The global holds the window only while the dialog is open, and it has to be null again
        // after the call has returned.
        EXPECT_EQ(dialog.window, extensionGlobals.registrationRunWindow);
        dialog.Click(IDC_REGISTER_CANCEL);
    });
    EXPECT_EQ(1, OpenRegistrationRunDialog());
    EXPECT_EQ(nullptr, extensionGlobals.registrationRunWindow);
    // Cancelling at the question must leave the user in the queue for a later offer.
    EXPECT_EQ(1, Settings().pendingLimit);
}

TEST_F(RegistrationRun, OneUserIsRegisteredWithItsFilesAndTheCommonNtPassword)
{
    AddNtUser(anna.account, oldNtPassword);
    Queue(anna);
    Settings().user.ntPasswordPending = 1;
    ASSERT_EQ(0, StoreQueueEntry(0)); /* the block again, with the NT password pending */
    RunSeen seen;
    ExpectRun(&seen);
    OpenRegistrationRunDialog();

    EXPECT_EQ("You have 1 NT user(s) pending Corvel registration.  Register them in Corvel now?", seen.question);
    EXPECT_TRUE(seen.beginShown);
    EXPECT_TRUE(seen.cancelShown);
    EXPECT_FALSE(seen.okShown);
    EXPECT_FALSE(seen.stopShown);
    // The same sentence is expected on the dialog and, further down, in the event log as
    // information.
    const std::string success = "NT user 'Anna Berg' registered successfully in Corvel!";
    EXPECT_EQ(success, seen.status);
    EXPECT_EQ("", seen.error);
    EXPECT_FALSE(seen.stopShown) << "Stop is hidden once the run has ended";
    EXPECT_TRUE(seen.survivedClose);
    EXPECT_EQ(0, seen.rangeLow);
    // Each user counts for ten steps, so one user gives a range from 0 to 10, and the bar has to
    // be full at the end.
    EXPECT_EQ(10, seen.rangeHigh);
    EXPECT_EQ(10, seen.position);
    // The bar starts at a quarter of the client width, is half as wide as the client area and ends
    // at its bottom edge. In a client area 400 wide it would run from 100 to 300.
    EXPECT_EQ(seen.client.right / 4, seen.bar.left);
    EXPECT_EQ(seen.client.right / 2, seen.bar.right - seen.bar.left);
    EXPECT_EQ(seen.client.bottom, seen.bar.bottom);
    EXPECT_LT(seen.bar.top, seen.bar.bottom);
    EXPECT_TRUE(seen.layoutAtEnd.empty()) << "OK alone after the run stands centred" << layout::Describe(seen.layoutAtEnd);
    EXPECT_TRUE(Logged(EVENTLOG_INFORMATION_TYPE, success)) << Events();

    EXPECT_EQ(1, PersonCount("aberg"));
    EXPECT_TRUE(FileExists(environment.root + "aberg.id"));
    EXPECT_TRUE(FileExists(environment.dataDirectory + "\\mail\\aberg.vdb"));
    std::string problems;
    DWORD count = 0;
    // The callback appends each problem to the string passed as its context, so a failed check
    // shows what was found in the data directory.
    EXPECT_EQ(0, CheckDataDirectory(environment.dataDirectory.c_str(),
                                    [](const char *problem, void *all) { *static_cast<std::string *>(all) += problem; },
                                    &problems, &count));
    EXPECT_EQ(0u, count) << "nothing half made or left behind: " << problems;
    EXPECT_TRUE(NtPasswordIs(anna.account, anna.password));
    EXPECT_EQ(0, Settings().pendingLimit);
    EXPECT_EQ(0, Settings().pendingCount);
    EXPECT_FALSE(HasStateBits(PendingRegistrations | RunInProgress | StopRequested));
    // The ID path and the password of the last user have to be cleared from the working block too,
    // not just from the queue.
    EXPECT_STREQ("", Settings().user.idFilePath);
    EXPECT_STREQ("", Settings().user.userPassword) << "the run leaves no password behind";
    EXPECT_EQ(nullptr, extensionGlobals.registrationRunWindow);
}

TEST_F(RegistrationRun, ThreeUsersFillTheProgressBarTenStepsEach)
{
    for (const QueuedUser *user : {&anna, &bo, &cara})
        Queue(*user);
    /* As for members of a group: the full name goes to the person's full
     * names. The queue does not keep this flag; its current value counts. */
    Settings().user.memberRegistrationFlag = 1;
    /* Left by a Stop pressed as an earlier run was ending. */
    SetStateBits(StopRequested);
    // With the stop bit left over from before, a run that did not clear it would end early. The
    // full count of 30 steps and the empty queue show that this run went through all three users.
    RunSeen seen;
    ExpectRun(&seen);
    OpenRegistrationRunDialog();

    EXPECT_EQ("All NT users registered successfully in Corvel!", seen.status);
    const std::vector<std::string> fullNames = PersonValues("aberg", "FullName");
    // The name has to be in the list exactly once, so adding the full name must not repeat one
    // that is already there.
    EXPECT_EQ(1, std::count(fullNames.begin(), fullNames.end(), "Anna Berg"));
    EXPECT_EQ(30, seen.rangeHigh);
    EXPECT_EQ(30, seen.position);
    for (const QueuedUser *user : {&anna, &bo, &cara})
        EXPECT_EQ(1, PersonCount(user->account)) << user->account;
    EXPECT_EQ(0, Settings().pendingLimit);
    EXPECT_FALSE(HasStateBits(PendingRegistrations));
}

TEST_F(RegistrationRun, ACertifierContextIsReleasedOnceItsUsersAreDone)
{
    Queue(anna);
    CVPASSWORDKEY key;
    const std::string &certifierPassword = environment.organisation.certifierPassword;
    ASSERT_EQ(0, DerivePasswordKey(certifierPassword.c_str(), (WORD)certifierPassword.size(), &key));
    char name[256] = {};
    DWORD properties = 0;
    // A second context for the same certifier ID file. It is a handle of its own, so the queue
    // refers to two contexts and the run has to release one while the other is still needed.
    CVCERTCONTEXT later = 0;
    ASSERT_EQ(0, GetCertifierContext((environment.dataDirectory + "\\cert.id").c_str(), &key, "certlog.vdb",
                                     nullptr, name, &later, &properties));
    Queue(bo);
    // Queue gave Bo the fixture's context. It is replaced by the second one, and the entry is
    // stored again at Bo's position 1.
    Settings().user.certifierContext = later;
    ASSERT_EQ(0, StoreQueueEntry(1));
    SetStateBits(CertifierInUse);
    RunSeen seen;
    ExpectRun(&seen);
    OpenRegistrationRunDialog();

    EXPECT_EQ("All NT users registered successfully in Corvel!", seen.status);
    EXPECT_EQ(0u, Settings().verifiedCertifierContext) << "the verified context was the one released";
    // Releasing the handle again has to fail, which shows that the run really released it and did
    // not just clear the setting.
    EXPECT_NE(0, ReleaseCertifierContext(certifier)) << "released already";
    certifier = later; /* the fixture releases the one still held */
    EXPECT_FALSE(HasStateBits(CertifierInUse)) << "no queued user refers to a certifier any more";
}

TEST_F(RegistrationRun, AFailedUserIsLoggedAndTheRunGoesOn)
{
    // The copy leaves the shared constant unchanged, and the last name is the only difference from
    // a user who can be registered. It is queued first, so that the user after it shows that the
    // run goes on.
    QueuedUser nameless = bo;
    nameless.last = ""; /* a person needs a last name */
    Queue(nameless);
    Queue(anna);
    RunSeen seen;
    ExpectRun(&seen);
    OpenRegistrationRunDialog();

    EXPECT_EQ(1, PersonCount("aberg")) << "the user after the failure is registered";
    EXPECT_EQ(0, PersonCount("blind"));
    const std::string summary = "Registration finished.  1 user(s) registered successfully.  1 attempt(s) with "
                                "errors.  0 left in queue.";
    EXPECT_EQ(summary, seen.status);
    EXPECT_TRUE(Logged(EVENTLOG_ERROR_TYPE, summary)) << Events();
    // A position of 0 means that the text begins with this prefix. The rest is the client's own
    // message, which is not fixed in the test but has to appear unchanged in the event log.
    EXPECT_EQ(0u, seen.error.find("Error from Corvel: ")) << seen.error;
    const std::string failure = seen.error.substr(strlen("Error from Corvel: "));
    EXPECT_FALSE(failure.empty());
    EXPECT_TRUE(Logged(EVENTLOG_ERROR_TYPE, "Corvel registration failed for Bo Lind:  " + failure)) << Events();
    // The user has no person document, so this second event is logged as well. In the partly
    // failed registration of the next test it must be absent.
    EXPECT_TRUE(Logged(EVENTLOG_ERROR_TYPE,
                       "Corvel registration incomplete or failed for user 'blind'.  The Network account name (and "
                       "possibly other information) was not added to the Corvel person document."))
        << Events();
    EXPECT_EQ(0, Settings().pendingLimit) << "a failed user is not queued again";
    EXPECT_FALSE(HasStateBits(PendingRegistrations));
}

TEST_F(RegistrationRun, APartlyFailedRegistrationStillSetsTheNtPassword)
{
    AddNtUser(anna.account, oldNtPassword);
    Queue(anna);
    // The group does not exist, so the registration reports an error although the person document
    // is created. The user counts as a failed attempt, yet the NT password is still set.
    CopyField(Settings().user.groupNames, "Nobody"); /* no such group */
    Settings().user.ntPasswordPending = 1;
    ASSERT_EQ(0, StoreQueueEntry(0));
    RunSeen seen;
    ExpectRun(&seen);
    OpenRegistrationRunDialog();

    EXPECT_EQ(1, PersonCount("aberg"));
    EXPECT_TRUE(NtPasswordIs(anna.account, anna.password));
    EXPECT_EQ("Registration finished.  0 user(s) registered successfully.  1 attempt(s) with errors.  0 left in "
              "queue.",
              seen.status);
    EXPECT_NE(std::string::npos, seen.error.find("Nobody")) << "the client's detail is shown: " << seen.error;
    // The person document was made, so the event that says the account name was not added to it
    // must not be logged.
    for (const EventEntry &entry : RecordedEvents())
        EXPECT_EQ(std::string::npos, entry.text.find("incomplete or failed")) << entry.text;
}

TEST_F(RegistrationRun, APolicyRegistrationCompletesThePersonDocument)
{
    // The policy has to exist in the directory before the run, since the block names it only as
    // "Standard".
    ASSERT_EQ(0, CreateDefaultPolicy("Standard", "", nullptr, "StandardReg", 0));
    Queue(anna);
    PerUserBlock &block = Settings().user;
    block.policyModeSnapshot = 1; /* not restored from the queue: the current value counts */
    CopyField(block.explicitPolicy, "Standard");
    CopyField(block.policyCertifierName, "O=Acme");
    CopyField(block.internetAddress, anna.account);
    CopyField(block.internetPassword, "Web-pw-7");
    ASSERT_EQ(0, StoreQueueEntry(0));
    RunSeen seen;
    ExpectRun(&seen);
    OpenRegistrationRunDialog();

    EXPECT_EQ("NT user 'Anna Berg' registered successfully in Corvel!", seen.status) << seen.error;
    EXPECT_EQ(std::vector<std::string>{"aberg"}, PersonValues("aberg", "NetUserName"));
    const std::vector<std::string> digest = PersonValues("aberg", "HTTPPassword");
    ASSERT_EQ(1u, digest.size());
    // The document holds a digest of 34 characters and never the password itself, which the next
    // line checks by looking for the plain text.
    EXPECT_EQ(34u, digest[0].size()) << digest[0];
    EXPECT_EQ(std::string::npos, digest[0].find("Web-pw-7"));
    const std::vector<std::string> fullNames = PersonValues("aberg", "FullName");
    std::string listed;
    for (const std::string &name : fullNames)
        listed += name + ";";
    // Full name and account name each have to be in the list once. Missing and repeated names both
    // fail, and the joined list shows which it was.
    EXPECT_EQ(1, std::count(fullNames.begin(), fullNames.end(), "Anna Berg")) << listed;
    EXPECT_EQ(1, std::count(fullNames.begin(), fullNames.end(), "aberg")) << listed;
}

TEST_F(RegistrationRun, GeneratedPasswordsAreKeptInThePasswordStore)
{
    RunSeen seen;
    RunWithGeneratedPasswords(&seen);

    EXPECT_EQ("All NT users registered successfully in Corvel!", seen.status);
    CVDBHANDLE store = 0;
    // The template is in place here, so the run can create the store itself; nothing in this test
    // makes it beforehand.
    ASSERT_EQ(0, OpenDatabase("NTSync45.vdb", &store));
    DWORD documents = 0;
    EXPECT_EQ(0, CountDocuments(store, CV_NOTE_CLASS_DOCUMENT, &documents));
    CloseDatabase(store);
    // One document for each of the two users, as both carry the flag that
    // RunWithGeneratedPasswords sets.
    EXPECT_EQ(2u, documents);
}

TEST_F(RegistrationRun, NoInternetPasswordGivenMeansNoDigestInThePersonDocument)
{
    ASSERT_EQ(0, CreateDefaultPolicy("Standard", "", nullptr, "StandardReg", 0));
    struct Case {
        const QueuedUser *user;
        DWORD policyMode;
    } cases[] = {{&anna, 0}, {&bo, 1}};
    // Each case is a complete run with one user. The first run empties the queue, so the second
    // user is again at position 0.
    for (const Case &c : cases) {
        Queue(*c.user); /* registration options set: an internet password is to be set */
        PerUserBlock &block = Settings().user;
        block.policyModeSnapshot = c.policyMode;
        CopyField(block.explicitPolicy, "Standard");
        CopyField(block.policyCertifierName, "O=Acme");
        // Both ways of registering are tried without an internet password. No digest may be stored
        // then, since a digest of an empty text would look like a password.
        block.internetPassword[0] = 0;
        ASSERT_EQ(0, StoreQueueEntry(0));
        RunSeen seen;
        ExpectRun(&seen);
        OpenRegistrationRunDialog();
        EXPECT_EQ("NT user '" + std::string(c.user->fullName) + "' registered successfully in Corvel!", seen.status)
            << seen.error;
        EXPECT_EQ(std::vector<std::string>{}, PersonValues(c.user->account, "HTTPPassword")) << c.policyMode;
    }
}

TEST_F(RegistrationRun, AGeneratedPasswordStaysOnlyForAUserWhoWasRegistered)
{
    /* Bo cannot be registered (no last name), Anna's diskette is refused,
     * Cara is registered. */
    QueuedUser nameless = bo;
    nameless.last = "";
    Queue(nameless);
    Queue(anna, fileIdAndMailNow, "A:\\aberg.id");
    Queue(cara);
    for (WORD position = 0; position < 3; ++position) {
        // After the three calls of Queue the block holds only Cara. Each entry is therefore taken
        // into the block, given the flag and put back at the same position.
        ASSERT_EQ(1, TakeQueueEntry(position, FALSE));
        Settings().user.userFlags = 0x1;
        ASSERT_EQ(0, StoreQueueEntry(position));
    }
    // This answers the diskette request for Anna. It opens later than the run dialog but is
    // registered before it; each expectation is found by its caption.
    ExpectBox(registrationTitle, IDCANCEL);
    RunSeen seen;
    ExpectRun(&seen);
    OpenRegistrationRunDialog();

    EXPECT_EQ(0u, seen.status.find("Registration finished.  1 user(s) registered successfully.  2 attempt(s)"))
        << seen.status;
    // Two of the three users failed, and their passwords must not stay in the store. Only the user
    // who was really registered has an entry.
    EXPECT_EQ(std::vector<std::string>{"cdorn=Cara-pw-3"}, PasswordStoreEntries());
}

TEST_F(RegistrationRun, ARegisteredUserKeepsOnlyThePasswordItWasRegisteredWith)
{
    /* Left by a run that ended before Anna's registration: an entry for a
     * user who does not exist. Bo's entry belongs to Bo. */
    CVDBHANDLE store = 0;
    for (const QueuedUser *user : {&anna, &bo}) {
        CopyField(Settings().user.accountName, user->account);
        CopyField(Settings().user.fullName, user->fullName);
        CopyField(Settings().user.userPassword, "left-behind");
        // Both calls are given the same handle variable, which starts at 0, and the database is
        // closed once after the loop.
        ASSERT_EQ(0, StoreGeneratedPassword(&store));
    }
    CloseDatabase(store);
    Queue(anna);
    Settings().user.userFlags = 0x1;
    ASSERT_EQ(0, StoreQueueEntry(0));
    RunSeen seen;
    ExpectRun(&seen);
    OpenRegistrationRunDialog();

    EXPECT_EQ("NT user 'Anna Berg' registered successfully in Corvel!", seen.status) << seen.error;
    // Anna's old entry has been replaced by the password she was registered with and not joined by
    // a second one. Bo was not part of the run, so Bo's entry is unchanged.
    EXPECT_EQ((std::vector<std::string>{"aberg=Anna-pw-1", "blind=left-behind"}), PasswordStoreEntries());
}

TEST_F(RegistrationRun, AFailingPasswordStoreStopsTheRunWithEveryUserStillQueued)
{
    ASSERT_TRUE(DeleteFileA((environment.dataDirectory + "\\NTSync45.vdt").c_str())) << "no template: no store";
    RunSeen seen;
    RunWithGeneratedPasswords(&seen);

    const std::string storeFailed = "The database used to store new generated Corvel passwords (ntsync45.vdb) could "
                                    "not be created, opened or updated.  Registration will be stopped.";
    // The run stops at the first user, which gives one attempt with an error. That user counts as
    // still queued, so 2 are left and not 1.
    EXPECT_EQ("Registration finished.  0 user(s) registered successfully.  1 attempt(s) with errors.  2 left in "
              "queue.",
              seen.status);
    EXPECT_EQ("Error from Corvel: " + storeFailed, seen.error);
    EXPECT_TRUE(Logged(EVENTLOG_ERROR_TYPE, storeFailed)) << Events();
    EXPECT_EQ(0, PersonCount("aberg"));
    EXPECT_EQ(2, Settings().pendingLimit);
    EXPECT_TRUE(HasStateBits(PendingRegistrations));
    EXPECT_STREQ("", Settings().user.userPassword) << "the user not registered leaves no password behind";
    // Taking the entry without removing it shows that clearing the working block did not touch the
    // queued copy, which a later run needs.
    ASSERT_EQ(1, TakeQueueEntry(0, FALSE));
    EXPECT_STREQ(anna.password, Settings().user.userPassword) << "its queued copy keeps it";
}

TEST_F(RegistrationRun, ARefusedDisketteCountsAsAFailedAttempt)
{
    Queue(anna, fileIdAndMailNow, "A:\\aberg.id");
    std::string boxText;
    UINT boxIcon = 0;
    // A handler of its own is used instead of ExpectBox, because the test also looks at the text
    // and the icon of the box before refusing.
    ExpectDialog(registrationTitle, [&](DialogView &box) {
        boxText = box.BoxText();
        boxIcon = box.BoxIcon();
        box.Click(IDCANCEL);
    });
    RunSeen seen;
    ExpectRun(&seen);
    OpenRegistrationRunDialog();

    EXPECT_EQ("Insert a formatted diskette into the diskette drive for the new user ID.", boxText);
    EXPECT_EQ((UINT)MB_ICONINFORMATION, boxIcon);
    const std::string refused = "User 'aberg' could not be registered in Corvel.  A diskette was not provided.";
    // Unlike the failing password store, a refused diskette uses up the queue entry: one attempt
    // with errors and none left.
    EXPECT_EQ("Registration finished.  0 user(s) registered successfully.  1 attempt(s) with errors.  0 left in "
              "queue.",
              seen.status);
    EXPECT_EQ("Error from Corvel: " + refused, seen.error);
    EXPECT_TRUE(Logged(EVENTLOG_ERROR_TYPE, refused)) << Events();
    EXPECT_EQ(0, PersonCount("aberg"));
}

TEST_F(RegistrationRun, AStopAfterAnErrorShowsTheHaltedSummaryAsAWarning)
{
    Queue(anna, fileIdAndMailNow, "A:\\aberg.id");
    Queue(bo);
    /* Stop is pressed while the run waits for the diskette answer, so it
     * takes effect after the refused user. */
    ExpectDialog(registrationTitle, [](DialogView &box) {
        // The handler is given only the message box, so the run dialog is reached through the
        // global that holds its window.
        HWND run = extensionGlobals.registrationRunWindow;
        SendMessageA(run, WM_COMMAND, MAKEWPARAM(IDC_REGISTER_STOP, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(run, IDC_REGISTER_STOP)));
        box.Click(IDCANCEL);
    });
    RunSeen seen;
    ExpectRun(&seen);
    OpenRegistrationRunDialog();

    // Anna counts as the attempt with errors and Bo is the one left. A halted run is logged as a
    // warning, whereas a finished run with errors is logged as an error.
    const std::string halted = "Registration halted.  0 user(s) registered successfully.  1 attempt(s) with "
                               "errors.  1 left in queue.";
    EXPECT_EQ(halted, seen.status);
    EXPECT_EQ("Error from Corvel: User 'aberg' could not be registered in Corvel.  A diskette was not provided.",
              seen.error);
    EXPECT_TRUE(Logged(EVENTLOG_WARNING_TYPE, halted)) << Events();
    EXPECT_EQ(0, PersonCount("blind"));
    EXPECT_EQ(1, Settings().pendingLimit);
    EXPECT_TRUE(HasStateBits(PendingRegistrations));
}

TEST_F(RegistrationRun, StopEndsTheRunAfterTheUserInHandAndKeepsTheRestQueued)
{
    for (const QueuedUser *user : {&anna, &bo, &cara, &dag, &eva})
        Queue(*user);
    SetStateBits(CertifierInUse);
    RunSeen seen;
    // With stop set, the handler presses Stop directly after Begin, so of the five users only Anna
    // is registered.
    ExpectRun(&seen, true);
    OpenRegistrationRunDialog();

    EXPECT_EQ("You have 5 NT user(s) pending Corvel registration.  Register them in Corvel now?", seen.question);
    EXPECT_EQ(1, PersonCount("aberg"));
    EXPECT_EQ(0, PersonCount("blind"));
    EXPECT_EQ(4, Settings().pendingLimit);
    // One finished user is worth ten steps, so the bar stands at 10 although the run was stopped
    // during that user.
    EXPECT_EQ(10, seen.position) << "the stopped user's steps are made up";
    EXPECT_TRUE(seen.waitCursorAfterStop);
    EXPECT_TRUE(seen.arrowCursorAtEnd);
    EXPECT_EQ("", seen.error);
    EXPECT_EQ(std::string::npos, seen.status.find("registered successfully")) << "no user counted as processed";
    EXPECT_TRUE(HasStateBits(PendingRegistrations));
    EXPECT_TRUE(HasStateBits(CertifierInUse)) << "the users left still refer to the certifier";
    EXPECT_FALSE(HasStateBits(StopRequested | RunInProgress));

    /* The next offer asks for the users left; Cancel keeps them. */
    std::string question;
    // The second dialog opens on the same queue and has to count afresh: five users less the one
    // registered gives four.
    ExpectQuestionCancelled(&question);
    OpenRegistrationRunDialog();
    EXPECT_EQ("You have 4 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    EXPECT_EQ(4, Settings().pendingLimit);
    EXPECT_TRUE(HasStateBits(PendingRegistrations));
    EXPECT_EQ(0, PersonCount("blind"));
}

TEST_F(RegistrationRun, RefreshOffersTheQueueOnceAndRegisterNowAgain)
{
    Queue(anna);
    std::string question;
    // Only one opening is expected, so the second refresh below has to stay silent although the
    // user is still queued.
    ExpectQuestionCancelled(&question);
    UMERefresh(host.window);
    EXPECT_EQ("You have 1 NT user(s) pending Corvel registration.  Register them in Corvel now?", question);
    UMERefresh(host.window); /* a second dialog would fail the test as unexpected */

    const_cast<ExtensionGlobals &>(extensionGlobals).sessionStartCount = 1; /* no new session for the command */
    RunSeen seen;
    ExpectRun(&seen);
    // The menu command offers the queue again, even though the offer at the refresh was cancelled.
    UMEMenuAction(host.window, 7);
    EXPECT_EQ(1, PersonCount("aberg"));
    UMEMenuAction(host.window, 7); /* nothing is pending any more: no dialog */
    const_cast<ExtensionGlobals &>(extensionGlobals).sessionStartCount = 0;
}

TEST_F(RegistrationRun, UnloadingAsksTheUnloadingQuestion)
{
    Queue(anna);
    Queue(bo);
    ASSERT_EQ(0, InitializeClient()); /* the count the unload gives back */
    // The count marks a session as started, so that unloading has one to end.
    const_cast<ExtensionGlobals &>(extensionGlobals).sessionStartCount = 1;
    std::string question;
    ExpectQuestionCancelled(&question);
    Settings().user.certifierContext = 0; /* released by the fixture */
    UMEUnloadMenu();
    EXPECT_EQ("Register 2 NT user(s) in Corvel now?  Choosing 'Cancel' will disallow future registration.", question);
    // Unloading frees the session records, so from here on the test can use only the directory and
    // the globals.
    EXPECT_EQ(nullptr, extensionGlobals.sessionSettings);
    EXPECT_EQ(0, PersonCount("aberg"));
}

TEST_F(RegistrationRun, BeginAtUnloadingRegistersBeforeTheRecordsAreFreed)
{
    Queue(anna);
    ASSERT_EQ(0, InitializeClient()); /* the count the unload gives back */
    const_cast<ExtensionGlobals &>(extensionGlobals).sessionStartCount = 1;
    RunSeen seen;
    ExpectRun(&seen);
    // The whole run happens inside this call. It needs the queue and the settings, so it has to be
    // finished before the records are freed.
    UMEUnloadMenu();
    certifier = 0; /* the run left it as the current context, which the unload released */

    EXPECT_EQ("Register 1 NT user(s) in Corvel now?  Choosing 'Cancel' will disallow future registration.",
              seen.question);
    EXPECT_EQ("NT user 'Anna Berg' registered successfully in Corvel!", seen.status);
    EXPECT_EQ(1, PersonCount("aberg"));
    // The registered person above and this null pointer together show both halves: the run was
    // completed, and the records were then freed.
    EXPECT_EQ(nullptr, extensionGlobals.sessionSettings);
    EXPECT_FALSE(HasStateBits(Unloading | PendingRegistrations | RunInProgress));
}

} // namespace
