/* Choosing and verifying the certifier in its real dialogs, the policy's
 * certifier check, the default expiration date and the ID file browser. */
#include <extension_module.h>
#include <string.h>

#include <string>

#include "core/records.h"
#include "res/ids_choose_certifier.h"
#include "session/admin_identity.h"
#include "session/certifier.h"
#include "session/password_scramble.h"
#include "session/session_records.h"

using namespace harness;

namespace {

const char kCaption[] = "Choose Corvel Certifier ID";
const char kExtensionTitle[] = "Corvel User Manager Extension";
const char kRegistrationTitle[] = "Corvel User Registration Error";
const char kCertificationFailed[] = "Certification failed.  Corvel users cannot be registered or modified until a "
                                    "valid cert ID and password are supplied.";
const char kNoCertifierFile[] = "You specified no certifier ID file or one which does not exist.";

std::string ClientText(WORD status)
{
    char text[256] = {};
    LoadMessageText(nullptr, status, text, sizeof text);
    return text;
}

class Certifier : public testing::Test {
protected:
    TestEnvironment environment;
    HMODULE program = GetModuleHandleW(nullptr);
    std::string certifierPath;

    void SetUp() override
    {
        environment.Create();
        environment.BuildOrganisation();
        ForgetActiveIdentity();
        ResetImportHooks();
        InstallImportHooks(program);
        InstallDialogDriver();
        ASSERT_EQ(0, InitializeClient());
        memset(const_cast<ExtensionGlobals *>(&extensionGlobals), 0, sizeof extensionGlobals);
        extensionGlobals.resourceModule = program;
        extensionGlobals.clientCharSet = GetClientCharSet();
        extensionGlobals.eventSource = RegisterEventSourceW(nullptr, L"DRAVUEvent");
        ASSERT_EQ(0, AllocateSessionRecords());
        char path[256] = {};
        ReadIniText("CertifierIDFile", path, sizeof path);
        certifierPath = path;
        /* As the session start leaves them. */
        CopyField(Settings().certifierIdFile, path);
        SetStateBits(CertifierCheckDue);
    }
    void TearDown() override
    {
        if (Settings().verifiedCertifierContext)
            ReleaseCertifierContext(Settings().verifiedCertifierContext);
        FreeSessionRecords();
        DeregisterEventSource(extensionGlobals.eventSource);
        if (extensionGlobals.dialogFont)
            DeleteObject(extensionGlobals.dialogFont);
        TerminateClient();
        UninstallDialogDriver();
        ResetImportHooks();
        environment.Remove();
    }
    SessionSettings &Settings() { return *extensionGlobals.sessionSettings; }
    std::string CertifierName()
    {
        char name[257] = {};
        EXPECT_TRUE(ReadOwnerOfIdFile(certifierPath.c_str(), 2, name, sizeof name));
        return name;
    }
    void ExpectBoxText(const std::string &caption, std::string *text)
    {
        ExpectDialog(caption, [text](DialogView &box) {
            *text = box.BoxText();
            box.Click(IDOK);
        });
    }
};

TEST_F(Certifier, RightPasswordVerifiesAndTheContextIsHandedToRegistrations)
{
    WriteIniText("CertifierIDFile", "");
    Settings().certifierIdFile[0] = 0;
    std::string shownPath, shownPassword, browsedTitle;
    DWORD browseFlags = 0;
    AnswerOpenFileName([&](OPENFILENAMEA *dialog) {
        browsedTitle = dialog->lpstrTitle;
        browseFlags = dialog->Flags;
        lstrcpynA(dialog->lpstrFile, certifierPath.c_str(), dialog->nMaxFile);
        return TRUE;
    });
    ExpectDialog(kCaption, [&](DialogView &dialog) {
        shownPath = dialog.Text(IDC_CERTIFIER_ID);
        shownPassword = dialog.Text(IDC_CERTIFIER_PASSWORD);
        dialog.Click(IDC_CERTIFIER_BROWSE);
        EXPECT_EQ(certifierPath, dialog.Text(IDC_CERTIFIER_ID));
        dialog.Type(IDC_CERTIFIER_PASSWORD, environment.organisation.certifierPassword);
        dialog.Click(IDC_CERTIFIER_OK);
    });
    EXPECT_EQ(0, ChooseCertifier(nullptr));
    EXPECT_EQ("", shownPath) << "no certifier known yet";
    EXPECT_EQ("", shownPassword);
    EXPECT_EQ("Choose Corvel Certifier ID", browsedTitle);
    EXPECT_EQ(DWORD(OFN_READONLY | OFN_FILEMUSTEXIST), browseFlags & (OFN_READONLY | OFN_FILEMUSTEXIST));
    EXPECT_FALSE(HasStateBits(CertifierCheckDue));
    EXPECT_NE(0u, Settings().verifiedCertifierContext);
    EXPECT_EQ(Settings().verifiedCertifierContext, Settings().user.certifierContext);
    EXPECT_EQ(certifierPath, Settings().certifierIdFile);
    EXPECT_STRNE(environment.organisation.certifierPassword.c_str(), Settings().certifierPassword)
        << "kept scrambled";
    char remembered[256] = {};
    ReadIniText("CertifierIDFile", remembered, sizeof remembered);
    EXPECT_EQ(certifierPath, remembered) << "an empty CertifierIDFile takes the verified path";
    EXPECT_NE(0, Settings().certExpirationText[0]) << "the default expiration date was filled";
}

TEST_F(Certifier, WrongPasswordEmptiesTheFieldAndARetryVerifies)
{
    std::string refusal, afterRefusal;
    ExpectBoxText(kExtensionTitle, &refusal);
    ExpectDialog(kCaption, [&](DialogView &dialog) {
        EXPECT_EQ(certifierPath, dialog.Text(IDC_CERTIFIER_ID));
        dialog.Type(IDC_CERTIFIER_PASSWORD, "not-the-password");
        dialog.Click(IDC_CERTIFIER_OK);
        afterRefusal = dialog.Text(IDC_CERTIFIER_PASSWORD);
        EXPECT_EQ(0, Settings().certifierPassword[0]) << "a refused password is not kept";
        EXPECT_EQ(0u, Settings().verifiedCertifierContext);
        dialog.Type(IDC_CERTIFIER_PASSWORD, environment.organisation.certifierPassword);
        dialog.Click(IDC_CERTIFIER_OK);
    });
    EXPECT_EQ(0, ChooseCertifier(nullptr));
    EXPECT_EQ(ClientText(CVERR_WRONG_PASSWORD), refusal);
    EXPECT_EQ("", afterRefusal);
    EXPECT_FALSE(HasStateBits(CertifierCheckDue));
    EXPECT_NE(0u, Settings().user.certifierContext);
}

TEST_F(Certifier, NoOrAMissingIdFileKeepsTheDialogAndCancelLeavesItUnverified)
{
    std::string empty, missing, failed;
    ExpectBoxText(kExtensionTitle, &empty);
    ExpectBoxText(kExtensionTitle, &missing);
    ExpectBoxText(kRegistrationTitle, &failed);
    ExpectDialog(kCaption, [&](DialogView &dialog) {
        dialog.Type(IDC_CERTIFIER_ID, "");
        dialog.Click(IDC_CERTIFIER_OK);
        dialog.Type(IDC_CERTIFIER_ID, environment.root + "nowhere.id");
        dialog.Type(IDC_CERTIFIER_PASSWORD, environment.organisation.certifierPassword);
        dialog.Click(IDC_CERTIFIER_OK);
        EXPECT_TRUE(IsWindow(dialog.window)) << "the dialog stays";
        dialog.Click(IDC_CERTIFIER_CANCEL);
    });
    EXPECT_EQ(13101, ChooseCertifier(nullptr));
    EXPECT_EQ(kNoCertifierFile, empty);
    EXPECT_EQ(kNoCertifierFile, missing);
    EXPECT_EQ(kCertificationFailed, failed);
    EXPECT_TRUE(HasStateBits(CertifierCheckDue));
    EXPECT_EQ(0u, Settings().user.certifierContext);
    EXPECT_EQ(certifierPath, Settings().certifierIdFile) << "a missing file is never taken";
}

TEST_F(Certifier, PolicyCertifierMustMatchAndAFailureIsLogged)
{
    const std::string name = CertifierName();
    StorePassword(Settings().certifierPassword, environment.organisation.certifierPassword.c_str());
    CopyField(Settings().user.policyCertifierName, "O=Elsewhere");
    std::string text;
    ExpectBoxText(kExtensionTitle, &text);
    EXPECT_EQ(13201, VerifyCertifier(nullptr, certifierPath.c_str(), TRUE));
    const std::string expected = "Wrong certifier id selected: " + name + " does not match O=Elsewhere.";
    EXPECT_EQ(expected, text);
    ASSERT_FALSE(RecordedEvents().empty());
    EXPECT_EQ(expected, RecordedEvents().back().text);
    EXPECT_EQ(EVENTLOG_ERROR_TYPE, RecordedEvents().back().type);
    EXPECT_EQ(0u, Settings().verifiedCertifierContext);
    EXPECT_TRUE(HasStateBits(CertifierCheckDue));

    CopyField(Settings().user.policyCertifierName, name.c_str());
    EXPECT_EQ(0, VerifyCertifier(nullptr, certifierPath.c_str(), TRUE));
    EXPECT_FALSE(HasStateBits(CertifierCheckDue));
    EXPECT_NE(0u, Settings().user.certifierContext);
}

TEST_F(Certifier, ContextOfQueuedUsersSurvivesTheNextVerification)
{
    StorePassword(Settings().certifierPassword, environment.organisation.certifierPassword.c_str());
    ASSERT_EQ(0, VerifyCertifier(nullptr, certifierPath.c_str(), FALSE));
    const CVCERTCONTEXT first = Settings().verifiedCertifierContext;
    SetStateBits(CertifierInUse);
    ASSERT_EQ(0, VerifyCertifier(nullptr, certifierPath.c_str(), FALSE));
    char name[256] = {};
    EXPECT_EQ(0, GetCertifierName(first, name, sizeof name)) << "queued users still certify with it";
    EXPECT_NE(first, Settings().verifiedCertifierContext);
    EXPECT_FALSE(HasStateBits(CertifierInUse));
    ReleaseCertifierContext(first);

    const CVCERTCONTEXT second = Settings().verifiedCertifierContext;
    ASSERT_EQ(0, VerifyCertifier(nullptr, certifierPath.c_str(), FALSE));
    EXPECT_NE(0, GetCertifierName(second, name, sizeof name)) << "not in use: released";
}

TEST_F(Certifier, CaProcessNeedsTheServersCertifier)
{
    CopyField(Settings().user.policyCertifierName, "O=Elsewhere");
    std::string refusal;
    ExpectBoxText(kExtensionTitle, &refusal);
    bool fileControlsDisabled = false;
    std::string shownName;
    ExpectDialog(kCaption, [&](DialogView &dialog) {
        shownName = dialog.Text(IDC_CERTIFIER_POLICY_NAME);
        EXPECT_FALSE(dialog.Checked(IDC_CERTIFIER_USE_CA));
        dialog.Check(IDC_CERTIFIER_USE_CA, true);
        fileControlsDisabled = !dialog.Enabled(IDC_CERTIFIER_ID) && !dialog.Enabled(IDC_CERTIFIER_PASSWORD) &&
                               !dialog.Enabled(IDC_CERTIFIER_BROWSE) && !dialog.Enabled(IDC_CERTIFIER_ID_LABEL) &&
                               !dialog.Enabled(IDC_CERTIFIER_PASSWORD_LABEL);
        dialog.Click(IDC_CERTIFIER_OK);
        dialog.Check(IDC_CERTIFIER_USE_CA, false);
        EXPECT_TRUE(dialog.Enabled(IDC_CERTIFIER_ID));
        dialog.Click(IDC_CERTIFIER_CANCEL);
    });
    ExpectDialog(kRegistrationTitle, [](DialogView &box) { box.Click(IDOK); });
    EXPECT_EQ(13101, ChooseCertifierForPolicy(nullptr));
    EXPECT_EQ("O=Elsewhere", shownName);
    EXPECT_TRUE(fileControlsDisabled);
    EXPECT_FALSE(refusal.empty());
    EXPECT_TRUE(HasStateBits(CertifierCheckDue));
}

TEST_F(Certifier, ExpirationDateTextAndValue)
{
    CVTIMEDATE now = {}, inTwoYears = {};
    CurrentTimeDate(&now);
    inTwoYears = now;
    AdjustTimeDate(&inTwoYears, 0, 0, 0, 0, 0, 0, 2);
    char expectedDefault[81] = {};
    TimeDateToText(&inTwoYears, expectedDefault, sizeof expectedDefault, nullptr);
    CVTIMEDATE stored = {};
    TextToTimeDate("2030-05-06", CV_TEXT_TERMINATED, &stored);

    struct Case {
        const char *row;
        const char *text;
        CVTIMEDATE date;
        int result;
        const char *textAfter; // null: the default date
    } cases[] = {
        {"nothing yet", "", {}, 1, nullptr},
        {"empty text, stored date", "", stored, 1, nullptr},
        {"text without a date", "2031-01-01", {}, 1, nullptr},
        {"text and date", "2031-01-01 10:30", stored, 1, "2031-01-01 10:30"},
    };
    for (const Case &c : cases) {
        char text[81] = {};
        CopyField(text, c.text);
        CVTIMEDATE date = c.date;
        EXPECT_EQ(c.result, ParseExpirationDate(nullptr, text, &date)) << c.row;
        char dateText[81] = {};
        TimeDateToText(&date, dateText, sizeof dateText, nullptr);
        if (c.textAfter) {
            EXPECT_STREQ(c.textAfter, text) << c.row;
            EXPECT_STREQ("2031-01-01 10:30:00", dateText) << c.row;
        } else {
            // The clock may tick between the two readings: compare to the minute.
            EXPECT_EQ(std::string(expectedDefault, 16), std::string(text, 16)) << c.row;
            EXPECT_STREQ(text, dateText) << c.row << ": text and date agree";
        }
    }

    std::string shown;
    ExpectBoxText(kRegistrationTitle, &shown);
    char text[81] = "the fifth of never";
    CVTIMEDATE date = stored;
    EXPECT_EQ(0, ParseExpirationDate(nullptr, text, &date));
    EXPECT_EQ("Unable to interpret time or date text.  Corvel returned this error:  " +
                  ClientText(CVERR_BAD_TIME_TEXT) + ".  See Corvel documentation on time/date formats.",
              shown);
    EXPECT_STREQ("the fifth of never", text) << "the text stays for correcting";
}

TEST_F(Certifier, UserIdFolderMustExistAndEndsWithABackslash)
{
    const std::string missing = environment.root + "gone\\jdoe.id";
    const std::string existing = environment.root + "jdoe.id";
    int round = 0;
    std::string startFolder, title;
    DWORD flags = 0;
    AnswerSaveFileName([&](OPENFILENAMEA *dialog) {
        const std::string &answer = round++ == 0 ? missing : existing;
        if (round == 1)
            startFolder = dialog->lpstrInitialDir ? dialog->lpstrInitialDir : "";
        title = dialog->lpstrTitle;
        flags = dialog->Flags;
        lstrcpynA(dialog->lpstrFile, answer.c_str(), dialog->nMaxFile);
        dialog->nFileOffset = WORD(answer.rfind('\\') + 1);
        return TRUE;
    });
    std::string warning;
    ExpectBoxText(kRegistrationTitle, &warning);
    char path[ID_PATH_CAPACITY] = "a:\\";
    EXPECT_EQ(1, BrowseIdFile(nullptr, path, BrowseUserIdFolder));
    EXPECT_EQ(2, round) << "the file dialog is shown again after a missing folder";
    EXPECT_EQ("The directory you specified for the Corvel ID file does not exist.", warning);
    EXPECT_EQ(existing, path);
    EXPECT_EQ(environment.root, extensionGlobals.userIdFolder);
    EXPECT_EQ("Set Corvel User ID Path", title);
    EXPECT_TRUE(flags & OFN_HIDEREADONLY);
    char data[MAX_PATH] = {};
    GetDataDirectory(data, sizeof data);
    EXPECT_EQ(data, startFolder) << "the diskette root starts in the data directory";

    AnswerOpenFileName([](OPENFILENAMEA *) { return FALSE; });
    char kept[ID_PATH_CAPACITY] = "C:\\ids\\cert.id";
    EXPECT_EQ(0, BrowseIdFile(nullptr, kept, BrowseAdminId));
    EXPECT_STREQ("C:\\ids\\cert.id", kept);
}

} // namespace
