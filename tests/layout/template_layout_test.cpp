// Every dialog template of the extension, created hidden with the shared
// dialog font as the extension creates them, passes the layout rules.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "layout_check.h"

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/ids_ambig_names.h"
#include "res/ids_choose_certifier.h"
#include "res/ids_group_members.h"
#include "res/ids_group_progress.h"
#include "res/ids_mail_file_name.h"
#include "res/ids_mail_id_options.h"
#include "res/ids_new_user_info.h"
#include "res/ids_policy_options.h"
#include "res/ids_register.h"
#include "res/ids_registration_setup.h"

namespace {

INT_PTR CALLBACK BareProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        BeginDialogFrame(dialog);
        return TRUE;
    }
    return FALSE;
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    if (!IS_INTRESOURCE(name)) reinterpret_cast<std::vector<std::wstring> *>(names)->push_back(name);
    return TRUE;
}

std::string Narrow(const std::wstring &text) { return std::string(text.begin(), text.end()); }

// The run dialog and the group progress window keep their foot for a
// progress bar. Controls that share a place in a template, of which the
// procedure shows one: the run dialog's two button pairs, and the new user
// dialog's policy fields in place of the alternate name, its two internet
// notices and its forwarding address in place of the internet address.
layout::LayoutRules RulesFor(const std::wstring &name) {
    layout::LayoutRules rules;
    if (name == L"DLGREGISTER") {
        rules.footReserved = true; // the run's progress bar
        rules.alternates = {{IDC_REGISTER_BEGIN, IDC_REGISTER_STOP}, {IDC_REGISTER_CANCEL, IDC_REGISTER_OK},
                            {IDC_REGISTER_BEGIN, IDC_REGISTER_OK}, {IDC_REGISTER_CANCEL, IDC_REGISTER_STOP}};
    }
    if (name == L"DLGGROUPPROGRESS")
        rules.footReserved = true; // the bar under the text
    if (name == L"DLGNEWUSERINFO") {
        for (int policy : {IDC_NEWUSER_CERTIFIER_NAME_LABEL, IDC_NEWUSER_CERTIFIER_NAME,
                           IDC_NEWUSER_EXPLICIT_POLICY_LABEL, IDC_NEWUSER_EXPLICIT_POLICY})
            for (int alternate : {IDC_NEWUSER_ALTERNATE_NAME_LABEL, IDC_NEWUSER_ALTERNATE_NAME,
                                  IDC_NEWUSER_ALTERNATE_ORG_UNIT_LABEL, IDC_NEWUSER_ALTERNATE_ORG_UNIT})
                rules.alternates.push_back({policy, alternate});
        rules.alternates.push_back({IDC_NEWUSER_INTERNET_MAIL_NOTE, IDC_NEWUSER_INTERNET_PASSWORD_NOTE});
        for (int forwarding : {IDC_NEWUSER_FORWARDING_LABEL, IDC_NEWUSER_FORWARDING})
            for (int address : {IDC_NEWUSER_ADDRESS_LABEL, IDC_NEWUSER_ADDRESS})
                rules.alternates.push_back({forwarding, address});
        // Its procedure closes up the rows a user does not need, and no user
        // needs them all (internet-only users have no internet password
        // part): only the filled dialogs must fit the small screen.
        rules.maxHeight = 0x7FFF;
    }
    return rules;
}

class Templates : public testing::Test {
protected:
    HMODULE program = GetModuleHandleW(nullptr);
    void SetUp() override {
        extensionGlobals = ExtensionGlobals();
        extensionGlobals.resourceModule = program;
        ASSERT_TRUE(CreateDialogFont(GetDesktopWindow()));
    }
    void TearDown() override {
        DeleteObject(extensionGlobals.dialogFont);
        extensionGlobals = ExtensionGlobals();
    }
    std::vector<std::wstring> Names() {
        std::vector<std::wstring> names;
        EnumResourceNamesW(program, MAKEINTRESOURCEW(5), CollectName, reinterpret_cast<LONG_PTR>(&names));
        return names;
    }
};

TEST_F(Templates, EveryTemplatePassesTheLayoutRules) {
    std::vector<std::wstring> names = Names();
    ASSERT_GE(names.size(), 20u);
    for (const std::wstring &name : names) {
        HWND dialog = CreateDialogParamW(program, name.c_str(), nullptr, BareProc, 0);
        ASSERT_NE(nullptr, dialog) << Narrow(name);
        std::vector<std::string> faults = layout::CheckLayout(dialog, RulesFor(name));
        EXPECT_TRUE(faults.empty()) << Narrow(name) << layout::Describe(faults);
        DestroyWindow(dialog);
    }
}

// A label that shows a name, a path or a message at run time draws an '&'
// in it as it is, instead of eating it and underlining the next letter.
TEST_F(Templates, LabelsOfRunTimeTextsShowAmpersands) {
    struct Case { const wchar_t *dialog; int id; } const cases[] = {
        {L"DLGREGOPTIONS", IDC_SETUP_SERVER},           {L"DLGREGOPTIONS", IDC_SETUP_CERTIFIER_OWNER},
        {L"DLGREGOPTIONS", IDC_SETUP_ADMIN_OWNER},      {L"DLGREGOPTIONS", IDC_SETUP_SAMPLE_ADDRESS},
        {L"DLGPOLICYREGOPTIONS", IDC_SETUP_SERVER},     {L"DLGPOLICYREGOPTIONS", IDC_SETUP_ADMIN_OWNER},
        {L"DLGPOLICYREGOPTIONS", IDC_POLICY_ORG_POLICY}, {L"DLGPOLICYREGOPTIONS", IDC_POLICY_RESULT},
        {L"DLGMAILOPTIONS", IDC_MAIL_SERVER},           {L"DLGMAILOPTIONS", IDC_MAIL_ID_PATH},
        {L"DLGREGISTER", IDC_REGISTER_STATUS},          {L"DLGREGISTER", IDC_REGISTER_ERROR},
        {L"DLGMAILFILENAME", IDC_MAILNAME_PROMPT},      {L"DLGGROUPMEMBERS", IDC_MEMBERS_GROUP_NAME},
        {L"DLGGROUPMEMBERS", IDC_MEMBERS_DESCRIPTION},  {L"DLGGROUPPROGRESS", IDC_GROUP_PROGRESS_TEXT},
        {L"DLGNEWUSERINFO", IDC_NEWUSER_CERTIFIER_NAME}, {L"DLGNEWUSERINFO", IDC_NEWUSER_EXPLICIT_POLICY},
        {L"DLGCHOOSECERTIFIERFORPOLICYREG", IDC_CERTIFIER_POLICY_NAME}, {L"DLGAMBIGNAMES", IDC_AMBIG_ACCOUNT},
    };
    for (const Case &c : cases) {
        HWND dialog = CreateDialogParamW(program, c.dialog, nullptr, BareProc, 0);
        ASSERT_NE(nullptr, dialog) << Narrow(c.dialog);
        HWND label = GetDlgItem(dialog, c.id);
        ASSERT_NE(nullptr, label) << Narrow(c.dialog) << " " << c.id;
        EXPECT_TRUE(GetWindowLongW(label, GWL_STYLE) & SS_NOPREFIX) << Narrow(c.dialog) << " " << c.id;
        DestroyWindow(dialog);
    }
}

} // namespace
