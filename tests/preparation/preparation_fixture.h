/* The real dravu.dll in the test host against a real organisation and the
 * NT accounts stand-in: the fixture of the tests that drive administrator
 * workflows of registration through the extension's entry points and real
 * dialogs, and what they look at afterwards. */
#ifndef PREPARATION_PREPARATION_FIXTURE_H
#define PREPARATION_PREPARATION_FIXTURE_H

#include <extension_module.h>
#include <registration_checks.h>
#include <utf8_text.h>

#include <corvel.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "res/ids_choose_certifier.h"
#include "res/ids_new_user_info.h"
#include "res/ids_register.h"
#include "res/ids_selected_users.h"

using namespace harness;

namespace {

const char certifierCaption[] = "Choose Corvel Certifier ID";
const char newUserCaption[] = "Enter Corvel User Information";
const char modeCaption[] = "Choose Registration Options for NT Users";
const char runCaption[] = "Corvel User Registration";
const char registrationTitle[] = "Corvel User Registration Error";
const char extensionTitle[] = "Corvel User Manager Extension";
const char oldNtPassword[] = "Old-pass1";
const DWORD addSelectedCommand = 2;

enum : DWORD { AllOperations = 0x01 };
enum Prompting : DWORD { PromptAll = 0, PromptNever = 2 };

struct NtUser {
    const wchar_t *account;
    const wchar_t *fullName;
    const char *shortName;
};

const NtUser anna{L"aberg", L"Anna Berg", "aberg"};
const NtUser bo{L"blind", L"Bo Lind", "blind"};
const NtUser cara{L"cdorn", L"Cara Dorn", "cdorn"};

inline void AddNtUser(const NtUser &user, const wchar_t *computer = nullptr)
{
    harness::AddNtUser(user.shortName, oldNtPassword, computer);
}

inline bool NtPasswordIs(const NtUser &user, const std::string &password, const wchar_t *computer = nullptr)
{
    return harness::NtPasswordIs(user.shortName, password.c_str(), computer);
}

inline HostAccount Selected(const NtUser &user)
{
    HostAccount account;
    account.name = user.account;
    account.fullName = user.fullName;
    return account;
}

/* What the new user information dialog showed when it opened. */
struct NewUserSeen {
    std::string first, last, passwordLabel;
    bool common = false;
};

inline BOOL CollectNoteId(CVNOTEID id, WORD, void *argument)
{
    static_cast<std::vector<CVNOTEID> *>(argument)->push_back(id);
    return TRUE;
}

/* The texts of items of each document of the database at path, joined by
 * separator, in the database's order. */
inline std::vector<std::string> DocumentTexts(const std::string &path, std::initializer_list<const char *> items,
                                              const std::string &separator)
{
    std::vector<std::string> documents;
    CVDBHANDLE db = 0;
    EXPECT_EQ(0, OpenDatabase(path.c_str(), &db)) << path;
    if (!db)
        return documents;
    std::vector<CVNOTEID> ids;
    EXPECT_EQ(0, ForEachDocument(db, CV_NOTE_CLASS_DOCUMENT, CollectNoteId, &ids));
    for (CVNOTEID id : ids) {
        CVNOTEHANDLE note = 0;
        if (OpenDocument(db, id, 0, &note) != 0)
            continue;
        std::string line;
        for (const char *item : items) {
            char text[512] = {};
            GetTextItem(note, item, text, sizeof text);
            line += (item == *items.begin() ? "" : separator) + text;
        }
        documents.push_back(line);
        CloseDocument(note);
    }
    CloseDatabase(db);
    return documents;
}

class Preparation : public ExtensionTest {
protected:
    Organisation organisationOptions; /* what SetUp builds */
    void SetUp() override
    {
        ExtensionTest::SetUp();
        environment.BuildOrganisation(organisationOptions);
        ForgetActiveIdentity();
        ASSERT_EQ(0, InitializeClient());
    }
    void TearDown() override
    {
        if (extension.module) {
            /* Users left queued are offered once more at unload. */
            if (Pending())
                ExpectDialog(runCaption, [](DialogView &dialog) { dialog.Click(IDC_REGISTER_CANCEL); });
            extension.UMEUnloadMenu();
        }
        ExtensionTest::TearDown();
        TerminateClient();
    }
    bool pending = false;
    bool Pending() const { return pending; }

    void Load(DWORD prompting = PromptNever)
    {
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Enabled Features", AllOperations);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, settingsKeyMachine, L"Prompting", prompting);
        ASSERT_EQ(0, LoadExtensionMenu());
    }
    /* The session start's administrator password and the certifier check
     * of the first registration. */
    void ExpectSessionAndCertifier()
    {
        ExpectSessionPassword();
        ExpectDialog(certifierCaption, [this](DialogView &dialog) {
            dialog.Type(IDC_CERTIFIER_ID, environment.dataDirectory + "\\cert.id");
            dialog.Type(IDC_CERTIFIER_PASSWORD, environment.organisation.certifierPassword);
            dialog.Click(IDC_CERTIFIER_OK);
        });
    }
    /* Answers the new user information dialog with password typed twice. */
    void ExpectNewUser(const std::string &password, NewUserSeen *seen = nullptr)
    {
        ExpectDialog(newUserCaption, [password, seen](DialogView &dialog) {
            if (seen) {
                seen->first = dialog.Text(IDC_NEWUSER_FIRST_NAME);
                seen->last = dialog.Text(IDC_NEWUSER_LAST_NAME);
                seen->passwordLabel = dialog.Text(IDC_NEWUSER_PASSWORD_LABEL);
                seen->common = dialog.Checked(IDC_NEWUSER_COMMON_PASSWORD);
            }
            dialog.Type(IDC_NEWUSER_PASSWORD, password);
            dialog.Type(IDC_NEWUSER_CONFIRMATION, password);
            dialog.Click(IDC_NEWUSER_OK);
        });
    }
    void ExpectNewUserCancelled()
    {
        ExpectDialog(newUserCaption, [](DialogView &dialog) { dialog.Click(IDC_NEWUSER_CANCEL); });
    }
    /* Expects the run dialog, runs it to its end and closes it; question
     * and result receive its texts. */
    void ExpectRun(std::string *question, std::string *result)
    {
        ExpectDialog(runCaption, [question, result](DialogView &dialog) {
            *question = dialog.Text(IDC_REGISTER_STATUS);
            dialog.Click(IDC_REGISTER_BEGIN);
            PumpUntil([&dialog] { return dialog.Visible(IDC_REGISTER_OK); });
            *result = dialog.Text(IDC_REGISTER_STATUS) + dialog.Text(IDC_REGISTER_ERROR);
            dialog.Click(IDC_REGISTER_OK);
        });
    }
    /* Expects the run dialog and cancels it at its question. */
    void ExpectRunCancelled(std::string *question)
    {
        ExpectDialog(runCaption, [question](DialogView &dialog) {
            *question = dialog.Text(IDC_REGISTER_STATUS);
            dialog.Click(IDC_REGISTER_CANCEL);
        });
    }
    void Create(const NtUser &user)
    {
        std::wstring name = user.account, full = user.fullName;
        UmeAccountRecord record = {};
        record.name = &name[0];
        record.fullName = &full[0];
        record.type = UME_ACCOUNT_USER;
        extension.UMECreateW(host.window, &record);
    }
    /* path in UTF-8. */
    bool FileExists(const std::string &path) const
    {
        return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    /* Captions (and texts of boxes) of everything shown, one per line. */
    std::string Shown() const
    {
        std::string lines;
        for (const ShownDialog &shown : ShownDialogs())
            lines += shown.caption + (shown.text.empty() ? "" : ": " + shown.text) + "\n";
        return lines;
    }
};

} // namespace

#endif
