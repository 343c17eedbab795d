// The policy-based registration options dialog: the certifier and policy
// lists read by the list-fetch thread, the offer of a default policy, the
// policy check shown for each choice, what OK commits and what Cancel leaves,
// and a dialog that goes away while the thread waits for an answer.
#include "options_fixture.h"

#include "combo_actions.h"

#include "options/policy_options.h"
#include "res/ids_choose_certifier.h"
#include "res/ids_choose_reg_server.h"
#include "res/ids_policy_options.h"
#include "res/resource.h"

using namespace harness;
using namespace options_tests;
using server_tests::ChooseFromList;

namespace {

// Exercises the dialog that picks a certifier and an explicit policy, over a directory whose
// policy documents the tests add and remove. The lists come from a fetch on another thread, so
// Open waits for them before it hands the dialog to a test's handler. A selection runs the policy
// check and shows its result at once. OK may check again and ask for the certifier's ID and
// password before it stores the choice, while Cancel drops it. Afterwards policyBlockMessage is 0
// when users can be registered and otherwise holds the message that says why not.
const char kCaption[] = "Policy-based Registration Options";
// Compared whole with the text of the box, so the wording has to stay the same as in the string
// table.
const char kOffer[] = "No policies with registration settings exists in the Keldan Directory. Do you want to create a "
                      "default policy to register Corvel users?";
// This result and kNoneEffective leave a message in policyBlockMessage after OK, so no user can be
// registered. kNoId and kCreatesId end with 0 there, the latter once the certifier's ID has been
// verified.
const char kNoCertifier[] = "No Certifier is selected.\nCorvel users cannot be registered.";
const char kNoneEffective[] = "No effective policy will apply, or error occurred while retrieving policy "
                              "settings.\nCorvel users cannot be registered.";
const char kNoId[] = "According to policy settings, no User ID will be created.\nCertifier id file or use of CA "
                     "process are not required.";
const char kCreatesId[] = "According to policy settings, User ID will be created.\nSelected certifier needs to be "
                          "configured for CA process, or certifier id file and password are needed.";

// What one opening shows once the lists are in.
struct Shown {
    // The -2 below is neither a list index nor CB_ERR (-1), so a Shown that Read did not fill
    // cannot pass for a real selection.
    std::vector<std::string> certifiers, policies;
    int certifier = -2, policy = -2;
    std::string orgPolicy, result;
};

// Copies everything out of the controls, so that it can be checked after the dialog and its
// windows are gone.
Shown Read(const DialogView &view) {
    Shown shown;
    shown.certifiers = view.ListItems(IDC_POLICY_CERTIFIER);
    shown.policies = view.ListItems(IDC_POLICY_EXPLICIT);
    shown.certifier = view.Selection(IDC_POLICY_CERTIFIER);
    shown.policy = view.Selection(IDC_POLICY_EXPLICIT);
    shown.orgPolicy = view.Text(IDC_POLICY_ORG_POLICY);
    shown.result = view.Text(IDC_POLICY_RESULT);
    return shown;
}

class PolicyOptions : public OptionsTest {
protected:
    // The handler has to wait because the fetch fills the lists, and a selection made earlier
    // would find no entries. A box raised by this first fetch appears during the wait, so a test
    // has to expect it before it calls Open.
    void Open(DialogHandler handler) {
        ExpectDialog(kCaption, [handler](DialogView &view) {
            // The wait gives up after 400 rounds of at most 25 ms each, about ten seconds. The
            // assertion then leaves this lambda and the test's handler does not run.
            ASSERT_TRUE(WaitForLists()) << "the lists never came";
            handler(view);
        });
        ShowPolicyOptions();
    }
    // The organisation's own organisational policy (whose settings create
    // IDs) replaced by one whose settings create an ID or not.
    void ReplaceOrgPolicy(const char *createId) {
        // The removal comes first because it goes by form and would take the new policy as well.
        // It also takes explicit policies, which is why their list then reads "None available".
        RemoveDocuments("Policy");
        AddDocument({"Form", "Policy", "FullName", "*/Acme", "PolicyType", "Organizational", "RegistrationSettings",
                     "AcmeSettings"});
        // A CrtID of "0" leads to the result kNoId, with which OK closes without asking for a
        // certifier ID.
        AddDocument({"Form", "PolicySettings", "Type", "RegSets", "FullName", "AcmeSettings", "CrtID", createId});
    }
};

// As in the registration setup: the fetch gives the focus back to OK.
TEST_F(PolicyOptions, OkHasTheFocusOnceTheListsHaveCome) {
    HWND focus = nullptr, ok = nullptr;
    Open([&](DialogView &view) {
        // GetFocus answers for the calling thread and the OK button must still exist, so both
        // handles are taken inside the handler.
        focus = GetFocus();
        ok = GetDlgItem(view.window, IDC_DIALOG_OK);
        view.Click(IDC_DIALOG_CANCEL);
    });
    EXPECT_EQ(ok, focus);
}

TEST_F(PolicyOptions, WithoutPoliciesADefaultIsOfferedAndNoLeavesNoneAvailable) {
    // With no policy left, the fetch itself asks whether to create a default one, hence the box
    // expected before Open.
    RemoveDocuments("Policy");
    std::string offer;
    UINT icon = 0;
    ExpectDialog(kExtensionTitle, [&](DialogView &box) {
        offer = box.BoxText();
        icon = box.BoxIcon();
        box.Click(IDNO);
    });
    Shown shown;
    Open([&](DialogView &view) {
        shown = Read(view);
        // Entry 1 is O=Acme and entry 0 is None. Going there and back shows the result following
        // each choice: none effective, then no certifier again.
        view.Select(IDC_POLICY_CERTIFIER, 1);
        EXPECT_EQ(kNoneEffective, view.Text(IDC_POLICY_RESULT)) << "no policy applies to the certifier";
        view.Select(IDC_POLICY_CERTIFIER, 0);
        EXPECT_EQ(kNoCertifier, view.Text(IDC_POLICY_RESULT));
        EXPECT_EQ("None", view.Text(IDC_POLICY_ORG_POLICY));
        view.Click(IDC_DIALOG_CANCEL);
    });
    EXPECT_EQ(kOffer, offer);
    EXPECT_EQ(static_cast<UINT>(MB_ICONQUESTION), icon);
    EXPECT_EQ((std::vector<std::string>{"None", "O=Acme"}), shown.certifiers);
    EXPECT_EQ((std::vector<std::string>{"None available"}), shown.policies);
    EXPECT_EQ(kNoCertifier, shown.result);
    EXPECT_EQ("None", shown.orgPolicy);
    // A check ran for each selection in the dialog, and none of those results may stay in the
    // session.
    EXPECT_EQ(0, Settings().policyMessageId) << "Cancel keeps the check as it was";
}

TEST_F(PolicyOptions, YesCreatesTheDefaultPolicyWhichCreatesIds) {
    RemoveDocuments("Policy");
    // Yes makes the fetch create the policy before it fills the list, so /NewExplicitPolicy is
    // already entry 1 in this same opening.
    ExpectBox(kExtensionTitle, IDYES);
    Shown shown;
    std::string withPolicy;
    Open([&](DialogView &view) {
        shown = Read(view);
        view.Select(IDC_POLICY_CERTIFIER, 1);
        view.Select(IDC_POLICY_EXPLICIT, 1);
        withPolicy = view.Text(IDC_POLICY_RESULT);
        view.Click(IDC_DIALOG_CANCEL);
    });
    EXPECT_EQ((std::vector<std::string>{"None", "/NewExplicitPolicy"}), shown.policies);
    EXPECT_EQ(0, shown.policy) << "no explicit policy chosen yet";
    EXPECT_EQ(kCreatesId, withPolicy);
    EXPECT_EQ(0, Settings().policyMessageId) << "Cancel commits nothing";
    EXPECT_STREQ("", Settings().defaultExplicitPolicy) << "Cancel commits nothing";
}

TEST_F(PolicyOptions, AnOrgPolicyWithoutIdsClearsTheBlockAtOkAndNoneSetsItAgain) {
    ReplaceOrgPolicy("0");
    SessionSettings &settings = Settings();
    // Seeded with a block, so that the 0 found after OK must have been written by it.
    settings.user.policyBlockMessage = IDS_POLICY_NOT_SET;
    settings.internetOptions = 0;
    Shown first, chosen, again;
    Open([&](DialogView &view) {
        first = Read(view);
        view.Select(IDC_POLICY_CERTIFIER, 1);
        chosen = Read(view);
        // Shows that the password option is committed together with the policy choice. As
        // internetOptions starts at 0, it must end as exactly UseCommonPassword.
        view.Check(IDC_SETUP_COMMON_PASSWORD, true);
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_EQ((std::vector<std::string>{"None available"}), first.policies) << "no explicit policies";
    EXPECT_EQ(kNoCertifier, first.result) << "nothing chosen yet";
    EXPECT_EQ("*/Acme", chosen.orgPolicy);
    EXPECT_EQ(kNoId, chosen.result);
    EXPECT_EQ(0, settings.user.policyBlockMessage) << "registration may go ahead";
    EXPECT_EQ(IDS_POLICY_NO_ID, settings.policyMessageId);
    EXPECT_STREQ("O=Acme", settings.defaultPolicyCertifier);
    EXPECT_STREQ("", settings.defaultExplicitPolicy);
    EXPECT_EQ(UseCommonPassword, settings.internetOptions);
    // A chooser for the certifier ID would add a dialog with another caption; a policy that
    // creates no ID must not ask for one.
    for (const ShownDialog &dialog : ShownDialogs())
        EXPECT_EQ(kCaption, dialog.caption) << "no certifier asked for, no message: " << dialog.text;

    // The second opening looks up the stored name O=Acme in its list and selects entry 1 unasked,
    // so the check result is there at once.
    Open([&](DialogView &view) {
        again = Read(view);
        EXPECT_TRUE(view.Checked(IDC_SETUP_COMMON_PASSWORD));
        // OK accepts None and closes, but it empties the stored certifier and sets again the block
        // that the first OK had cleared.
        view.Select(IDC_POLICY_CERTIFIER, 0);
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_EQ(1, again.certifier) << "the stored certifier is chosen again";
    EXPECT_EQ(kNoId, again.result);
    EXPECT_STREQ("", settings.defaultPolicyCertifier) << "None stores no certifier";
    EXPECT_EQ(IDS_POLICY_NO_CERTIFIER, settings.user.policyBlockMessage)
        << "without a certifier no user is registered, as the dialog said";
}

TEST_F(PolicyOptions, APolicyThatCreatesIdsNeedsTheCertifierBeforeOkCloses) {
    const std::string password = environment.organisation.certifierPassword;
    std::string failure, certifierShown;
    bool openAfterRefusal = false;
    Open([&](DialogView &view) {
        view.Select(IDC_POLICY_CERTIFIER, 1);
        EXPECT_EQ(kCreatesId, view.Text(IDC_POLICY_RESULT));
        // Both the chooser and the failure box are expected before the click, because OK raises
        // them from within its own handling.
        ExpectDialog("Choose Corvel Certifier ID", [&](DialogView &chooser) {
            certifierShown = chooser.Text(IDC_CERTIFIER_POLICY_NAME);
            chooser.Click(IDC_CERTIFIER_CANCEL);
        });
        ExpectShown(kRegistrationTitle, &failure);
        view.Click(IDC_DIALOG_OK);
        // The refusal must leave two things behind: the dialog still open and CertifierCheckDue
        // still set. The next OK then asks for the certifier ID again.
        openAfterRefusal = IsWindow(view.window) && (extensionGlobals.stateFlags & CertifierCheckDue);
        ExpectDialog("Choose Corvel Certifier ID", [&](DialogView &chooser) {
            chooser.Type(IDC_CERTIFIER_PASSWORD, password);
            chooser.Click(IDC_CERTIFIER_OK);
        });
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_EQ("O=Acme", certifierShown);
    EXPECT_EQ("Certification failed.  Corvel users cannot be registered or modified until a valid cert ID and "
              "password are supplied.",
              failure);
    EXPECT_TRUE(openAfterRefusal) << "without the certifier the dialog stays";
    // After the right password no check is outstanding and nothing blocks registration, although
    // policyMessageId still records that IDs will be created.
    EXPECT_EQ(0, extensionGlobals.stateFlags & CertifierCheckDue);
    EXPECT_EQ(0, Settings().user.policyBlockMessage);
    EXPECT_EQ(IDS_POLICY_CREATES_ID, Settings().policyMessageId);
    EXPECT_STREQ("O=Acme", Settings().defaultPolicyCertifier);
}

TEST_F(PolicyOptions, APolicyRemovedAfterTheListsWereReadIsReportedAndBlocksRegistration) {
    // The settings of this policy create no ID, while the organisation's own create one. A check
    // answered from old data would therefore show kNoId and not the failure expected below.
    AddDocument({"Form", "Policy", "FullName", "/Gone", "PolicyType", "Explicit", "RegistrationSettings",
                 "GoneSettings"});
    AddDocument({"Form", "PolicySettings", "Type", "RegSets", "FullName", "GoneSettings", "CrtID", "0"});
    std::string withOrgPolicy, report, reportAtOk;
    Shown shown;
    Open([&](DialogView &view) {
        view.Select(IDC_POLICY_CERTIFIER, 1);
        withOrgPolicy = view.Text(IDC_POLICY_RESULT);
        // The lists have been read by now, so /Gone stays on offer as entry 1 although its
        // document no longer exists.
        RemoveDocuments("Policy");
        // The check runs within Select, so its box has to be expected beforehand.
        ExpectShown(kExtensionTitle, &report);
        view.Select(IDC_POLICY_EXPLICIT, 1);
        shown = Read(view);
        // OK checks the new certifier once more.
        ExpectShown(kExtensionTitle, &reportAtOk);
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_EQ(kCreatesId, withOrgPolicy) << "the organisation's own policy creates IDs";
    // A position of 0 means that the report begins with this sentence; what follows it is left
    // open.
    EXPECT_EQ(0u, report.find("A registration settings document for the policy Acme could not be retrieved or does "
                              "not exist."))
        << report;
    EXPECT_EQ(report, reportAtOk);
    EXPECT_EQ(kNoneEffective, shown.result);
    // OK does not refuse here: it closes the dialog, keeps the name of the chosen policy and
    // records why registration is blocked.
    EXPECT_EQ(IDS_POLICY_NONE_EFFECTIVE, Settings().user.policyBlockMessage);
    EXPECT_STREQ("/Gone", Settings().defaultExplicitPolicy);
}

// A certifier of a department named in 25 Japanese letters (85 bytes): the
// list, the check and the committed choice hold its whole name.
TEST_F(PolicyOptions, ALongCertifierNameInAnotherScriptIsListedCheckedAndKeptWhole) {
    // The 85 bytes are 3 for OU=, 25 letters of 3 bytes each, and 7 for /O=Acme. Written as
    // escapes, they do not depend on the encoding the source is read in.
    const std::string certifier = "OU=\xE6\x9D\xB1\xE6\x97\xA5\xE6\x9C\xAC\xE7\xAC\xAC\xE4\xB8\x80"
                                  "\xE5\x96\xB6\xE6\xA5\xAD\xE6\x9C\xAC\xE9\x83\xA8\xE3\x82\xB7"
                                  "\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xA0\xE9\x96\x8B\xE7\x99\xBA"
                                  "\xE3\x82\xBB\xE3\x83\xB3\xE3\x82\xBF\xE3\x83\xBC\xE6\x8A\x80"
                                  "\xE8\xA1\x93\xE6\x8E\xA8\xE9\x80\xB2\xE5\xAE\xA4\xE8\xAA\xB2"
                                  "/O=Acme";
    // With no ID to create, OK asks for no certifier ID. The department added here has a directory
    // document and no ID file to offer.
    ReplaceOrgPolicy("0");
    AddDocument({"Form", "Certifier", "Type", "Certifier", "IssuedTo", certifier.c_str(), "CertificateType", "0"});
    Shown shown, chosen;
    Open([&](DialogView &view) {
        shown = Read(view);
        // The added certifier is entry 2, after None and O=Acme.
        view.Select(IDC_POLICY_CERTIFIER, 2);
        chosen = Read(view);
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_EQ((std::vector<std::string>{"None", "O=Acme", certifier}), shown.certifiers);
    EXPECT_EQ("*/Acme", chosen.orgPolicy) << "the organisation's policy applies to its department";
    EXPECT_EQ(kNoId, chosen.result);
    // The name is stored twice, as the default for the next opening and as the one the user's
    // policy is looked up by. A cut below 85 bytes on the way to either would show here.
    EXPECT_EQ(certifier, Settings().defaultPolicyCertifier);
    EXPECT_EQ(certifier, Settings().user.policyCertifierName);
}

// The certifier stays as confirmed, with its ID verified; only the explicit
// policy changes, to one whose settings cannot be had.
TEST_F(PolicyOptions, AnotherExplicitPolicyIsCheckedAtOkAsACertifierIs) {
    const std::string password = environment.organisation.certifierPassword;
    Open([&](DialogView &view) {
        view.Select(IDC_POLICY_CERTIFIER, 1);
        ExpectDialog("Choose Corvel Certifier ID", [&](DialogView &chooser) {
            chooser.Type(IDC_CERTIFIER_PASSWORD, password);
            chooser.Click(IDC_CERTIFIER_OK);
        });
        view.Click(IDC_DIALOG_OK);
    });
    // Asserted because the rest depends on this starting point: the certifier is verified, no
    // check is due and nothing blocks registration.
    ASSERT_EQ(0, Settings().user.policyBlockMessage);
    ASSERT_EQ(0, extensionGlobals.stateFlags & CertifierCheckDue);

    // Added after the first opening has closed, so the next opening must read the lists anew to
    // offer it.
    AddDocument({"Form", "Policy", "FullName", "/Gone", "PolicyType", "Explicit", "RegistrationSettings",
                 "GoneSettings"});
    AddDocument({"Form", "PolicySettings", "Type", "RegSets", "FullName", "GoneSettings", "CrtID", "0"});
    std::string report, reportAtOk, shown;
    Open([&](DialogView &view) {
        // Open has waited for the lists by now, so /Gone can still be selected but its document
        // can no longer be read.
        RemoveDocuments("Policy");
        ExpectShown(kExtensionTitle, &report);
        view.Select(IDC_POLICY_EXPLICIT, 1);
        shown = view.Text(IDC_POLICY_RESULT);
        // The certifier is unchanged and verified, so this second box shows that a new explicit
        // policy alone is enough to make OK check again.
        ExpectShown(kExtensionTitle, &reportAtOk);
        view.Click(IDC_DIALOG_OK);
    });
    EXPECT_EQ(kNoneEffective, shown);
    EXPECT_EQ(report, reportAtOk);
    EXPECT_EQ(IDS_POLICY_NONE_EFFECTIVE, Settings().user.policyBlockMessage)
        << "the policy chosen cannot register users, as the dialog said";
    EXPECT_STREQ("/Gone", Settings().defaultExplicitPolicy);
}

// The certifier confirmed on the local server; then another server chosen
// (here it reads the same directory, whose policies are gone meanwhile), a
// choice made there, and Cancel: the next registration finds the policy as
// before, and the choices remembered are those confirmed.
TEST_F(PolicyOptions, CancelAfterAnotherServerLeavesTheSessionAsItWas) {
    // A policy without IDs lets the first OK close with no certifier chooser in between.
    ReplaceOrgPolicy("0");
    Open([](DialogView &view) {
        view.Select(IDC_POLICY_CERTIFIER, 1);
        view.Click(IDC_DIALOG_OK);
    });
    SessionSettings &settings = Settings();
    ASSERT_STREQ("O=Acme", settings.defaultPolicyCertifier);
    // Reads the session's current lists at each call, so it serves both before and after the
    // change of server. A missing list gives "none" without calling GetEffectivePolicyName, and
    // the limit of 255 leaves room for the terminator in the 256 bytes.
    auto orgPolicy = [&settings]() {
        char name[256] = {};
        if (!settings.orgPolicyList ||
            !GetEffectivePolicyName(settings.user.policyCertifierName, settings.orgPolicyList, name, 255))
            return std::string("none");
        return std::string(name);
    };
    ASSERT_EQ("*/Acme", orgPolicy());
    // Taken after the confirmed OK, these copies hold the state that Cancel must bring back.
    const SessionSettings before = settings;
    const DialogListCache cacheBefore = Cache();

    std::vector<std::string> otherPolicies;
    Open([&](DialogView &view) {
        // The other server reads the same directory, so removing the policies is what makes its
        // lists differ and shows that they were fetched.
        RemoveDocuments("Policy");
        ExpectBox(kExtensionTitle, IDNO); // no default policy there
        // The chooser opens during the click on the server button, so it is expected first, as is
        // the offer that the second fetch makes when it finds no policies.
        ExpectDialog("Choose Registration Server", [](DialogView &chooser) {
            ChooseFromList(chooser, IDC_REG_SERVER_COMBO, 1);
            chooser.Click(IDC_REG_SERVER_OK);
        });
        view.Click(IDC_SETUP_SERVER_BUTTON);
        // Open waited for the first fetch. Choosing a server starts another, and the policy list
        // may be read once that one has ended.
        ASSERT_TRUE(WaitForLists());
        otherPolicies = view.ListItems(IDC_POLICY_EXPLICIT);
        // Differs from the confirmed O=Acme, so that Cancel has a choice to drop.
        view.Select(IDC_POLICY_CERTIFIER, 0);
        view.Click(IDC_DIALOG_CANCEL);
    });
    ASSERT_EQ((std::vector<std::string>{"None available"}), otherPolicies) << "the other server's lists were read";
    // The policy documents are gone from the directory, so this name has to come from the lists
    // held since before the change of server.
    EXPECT_EQ("*/Acme", orgPolicy()) << "the lists of the server dropped are not used";
    EXPECT_EQ(before.policyCertifierList, settings.policyCertifierList);
    EXPECT_EQ(before.explicitPolicyList, settings.explicitPolicyList);
    EXPECT_STREQ("", settings.registrationServer);
    EXPECT_STREQ(before.user.registrationServerPath, settings.user.registrationServerPath);
    EXPECT_STREQ("O=Acme", settings.user.policyCertifierName);
    EXPECT_STREQ("O=Acme", settings.defaultPolicyCertifier);
    EXPECT_EQ(before.policyMessageId, settings.policyMessageId);
    EXPECT_EQ(0, settings.user.policyBlockMessage);
    // The cached positions must go back together with the stored names, or the two would disagree
    // about what was chosen.
    EXPECT_EQ(cacheBefore.policyCertifierIndex, Cache().policyCertifierIndex) << "the choice dropped is forgotten";
    EXPECT_EQ(cacheBefore.explicitPolicyIndex, Cache().explicitPolicyIndex);
}

TEST_F(PolicyOptions, ADialogThatGoesAwayWhileTheThreadWaitsLeavesNoFetchBehind) {
    RemoveDocuments("Policy");
    HWND dialog = nullptr;
    // Open is not used here: this handler must return with the dialog still up and without
    // waiting, so that the fetch's question comes while the dialog exists.
    ExpectDialog(kCaption, [&](DialogView &view) { dialog = view.window; });
    ExpectDialog(kExtensionTitle, [&](DialogView &box) {
        // Ends the dialog before the question is answered, so the thread receives its No for a
        // dialog that is already closing.
        EndDialog(dialog, IDCANCEL);
        box.Click(IDNO);
    });
    ShowPolicyOptions();
    // The fetch may outlast ShowPolicyOptions. This handles messages until ListFetchRunning is
    // cleared, and a fetch stuck on the closed dialog would make it return false.
    EXPECT_TRUE(WaitForLists()) << "the thread has ended its fetch";
    // A handle left here would refer to a window that has been destroyed.
    EXPECT_EQ(nullptr, extensionGlobals.listFetchDialog);
    // The next opening reads the lists again and closes as usual.
    ExpectBox(kExtensionTitle, IDNO);
    // The No created no policy, so the offer is expected once more. A complete certifier list then
    // shows that the fetch cut short does not keep a new one from running.
    Shown shown;
    Open([&](DialogView &view) {
        shown = Read(view);
        view.Click(IDC_DIALOG_CANCEL);
    });
    EXPECT_EQ((std::vector<std::string>{"None", "O=Acme"}), shown.certifiers);
}

} // namespace
