// Full names split under the sixteen formats, and the adjustment dialog
// from its real template, driven as the administrator works it.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <corvel.h>

#include "dialog_driver.h"
#include "test_host.h"

#include "core/records.h"
#include "register/name_parsing.h"
#include "res/ids_name_components.h"
#include "res/resource.h"
#include "session/session_records.h"

namespace {

// Checks name splitting at two levels. A table drives SplitFullName directly, while the fixture's
// tests run ParseFullName on the session's own user fields, where the adjustment dialog with this
// caption may open. A test that expects the dialog first hands ExpectDialog a script, then calls
// Parse, and afterwards compares what the script copied out with what the fields hold. Globals,
// session records and the dialog driver are set up anew for each test, so state carries over only
// between Parse calls within one test.
const char kCaption[] = "Adjust Windows NT User Name Components";

// The parts in the order in which the expectations are written. SplitFullName takes its buffers in
// another order: last, first, middle, title.
struct Split {
    std::string title, first, middle, last;
};

// Needed by EXPECT_EQ, as the struct has no comparison of its own.
bool operator==(const Split &a, const Split &b) {
    return a.title == b.title && a.first == b.first && a.middle == b.middle && a.last == b.last;
}

// Lets a failed comparison print the four parts in words instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Split &s) {
    return out << "title \"" << s.title << "\" first \"" << s.first << "\" middle \"" << s.middle << "\" last \""
               << s.last << "\"";
}

// Turns the outcome into words so that a failure message can be read; a value outside the
// enumeration gives "?".
const char *OutcomeName(NameSplitOutcome outcome) {
    switch (outcome) {
    case NameNotSplit: return "not split";
    case NameFits: return "fits";
    case NotEnoughNameComponents: return "not enough";
    case TooManyNameComponents: return "too many";
    }
    return "?";
}

// Counts pieces, not bytes: 96 times a two-byte character makes 192 bytes.
std::string Repeat(const std::string &piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// "é" and "ß" in the client character set.
const std::string kE = "\xC3\xA9";
const std::string kSharpS = "\xC3\x9F";

// The rows also fix where words go when the count is wrong. Surplus words stay in the last
// position the format fills: "Anna Lee Berg" under 0 gives the last name "Lee Berg", and "Berg,
// Anna, Maria" under 10 gives the first name "Anna, Maria". With too few words the positions are
// filled in the format's order and the rest stay empty, so "Berg" alone is a first name under 0, a
// title under 1 and a last name under 7.
TEST(SplitFullName, FullNamesUnderEveryFormat) {
    const NameSplitOutcome fits = NameFits, few = NotEnoughNameComponents, many = TooManyNameComponents;
    struct Case {
        std::string fullName;
        // Formats run from 0 to 15; 16 is the first number without one.
        WORD format;
        Split expected;
        NameSplitOutcome outcome;
    } cases[] = {
        {"Anna Berg", 0, {"", "Anna", "", "Berg"}, fits},
        {"Anna Lee Berg", 0, {"", "Anna", "", "Lee Berg"}, many},
        {"Berg", 0, {"", "Berg", "", ""}, few},
        {"Berg", 1, {"Berg", "", "", ""}, few},
        {"Berg", 7, {"", "", "", "Berg"}, few},
        {"Berg, Anna", 0, {"", "Berg,", "", "Anna"}, fits},
        {"Dr. Anna Berg", 1, {"Dr.", "Anna", "", "Berg"}, fits},
        {"Anna Maria Berg", 2, {"", "Anna", "Maria", "Berg"}, fits},
        {"Anna Maria Lee Berg", 2, {"", "Anna", "Maria", "Lee Berg"}, many},
        {"Dr. Anna Maria Berg", 3, {"Dr.", "Anna", "Maria", "Berg"}, fits},
        {"Anna Vidal Soto", 4, {"", "Anna", "", "Vidal Soto"}, fits},
        {"Anna Vidal", 4, {"", "Anna", "", "Vidal"}, few},
        {"Dra. Rosa Vidal Soto", 5, {"Dra.", "Rosa", "", "Vidal Soto"}, fits},
        {"Dr. Berg", 6, {"Dr.", "", "", "Berg"}, fits},
        {"Berg Anna", 7, {"", "Anna", "", "Berg"}, fits},
        {"Dr. Berg Anna", 8, {"Dr.", "Anna", "", "Berg"}, fits},
        {"Berg Dr. Anna", 9, {"Dr.", "Anna", "", "Berg"}, fits},
        {"Berg, Anna", 10, {"", "Anna", "", "Berg"}, fits},
        {"Berg Anna", 10, {"", "Anna", "", "Berg"}, fits},
        {"Berg,Anna", 10, {"", "Anna", "", "Berg"}, fits},
        {"Berg ,  Anna", 10, {"", "Anna", "", "Berg"}, fits},
        {"Berg, Anna, Maria", 10, {"", "Anna, Maria", "", "Berg"}, many},
        {"Berg, Dr. Anna", 11, {"Dr.", "Anna", "", "Berg"}, fits},
        {"Berg, Anna Maria", 12, {"", "Anna", "Maria", "Berg"}, fits},
        {"Berg, Dr. Anna Maria", 13, {"Dr.", "Anna", "Maria", "Berg"}, fits},
        {"Vidal Soto, Rosa", 14, {"", "Rosa", "", "Vidal Soto"}, fits},
        {"Vidal Soto, Dra. Rosa", 15, {"Dra.", "Rosa", "", "Vidal Soto"}, fits},
        // Blanks: inside they are skipped, leading ones leave the first
        // position empty, a trailing one makes the final word empty.
        {"Anna   Berg", 0, {"", "Anna", "", "Berg"}, fits},
        {" Anna Berg", 0, {"", "", "", "Anna Berg"}, few},
        {"Anna Berg ", 0, {"", "Anna", "", "Berg"}, many},
        // Nothing to split, or no such format: nothing written.
        {"Anna Berg", 16, {"", "", "", ""}, NameNotSplit},
        {"", 0, {"", "", "", ""}, NameNotSplit},
        // Multi-byte characters are whole characters of the words.
        {"Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m", 0, {"", "Zo\xC3\xAB", "", "\xC3\x85ngstr\xC3\xB6m"}, fits},
        // A title longer than its field keeps what fits, never half a
        // character: "Professo" + "ß" would need ten bytes.
        {"Professorin Anna Berg", 1, {"Professor", "Anna", "", "Berg"}, fits},
        {"Professo" + kSharpS + "in Anna Berg", 1, {"Professo", "Anna", "", "Berg"}, fits},
        // 100 characters: the last name takes its 95.
        {"Anna " + std::string(95, 'x'), 0, {"", "Anna", "", std::string(95, 'x')}, fits},
        // Limits count characters: 96 two-byte, 95 three-byte and 94
        // four-byte characters are kept whole.
        {"Ana " + Repeat(kE, 96), 0, {"", "Ana", "", Repeat(kE, 96)}, fits},
        {"Ana B" + Repeat(kE, 95), 0, {"", "Ana", "", "B" + Repeat(kE, 95)}, fits},
        {"Ana " + Repeat("\xE5\xB1\xB1", 96), 0, {"", "Ana", "", Repeat("\xE5\xB1\xB1", 96)}, fits},
        {"Ana " + Repeat("\xF0\x9F\x98\x80", 96), 0, {"", "Ana", "", Repeat("\xF0\x9F\x98\x80", 96)}, fits},
    };
    for (const Case &c : cases) {
        // Zeroed for every row, so that a call which writes nothing compares equal to four empty
        // parts.
        char last[NAME_FIELD_SIZE] = {}, first[NAME_FIELD_SIZE] = {}, middle[NAME_FIELD_SIZE] = {};
        char title[TITLE_FIELD_SIZE] = {};
        // All four buffers are plain character pointers, so a swapped pair would still compile.
        // The title has its own, shorter size.
        NameSplitOutcome outcome = SplitFullName(c.fullName.c_str(), c.format, last, first, middle, title);
        Split actual = {title, first, middle, last};
        // The name and format identify the row, since all rows share this assertion, and a failure
        // does not stop the rows after it.
        EXPECT_EQ(actual, c.expected) << "\"" << c.fullName << "\" format " << c.format;
        EXPECT_STREQ(OutcomeName(outcome), OutcomeName(c.outcome)) << "\"" << c.fullName << "\" format " << c.format;
    }
}

// The control's text, wrapped as a static control wraps it in its font,
// needs no more height than the control has.
bool TextFitsControl(HWND control) {
    char text[512] = "";
    GetWindowTextA(control, text, sizeof text);
    RECT client, needed;
    GetClientRect(control, &client);
    // The copy gives DrawTextA the control's width to wrap at; client stays unchanged for the
    // comparison.
    needed = client;
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    // DT_NOPREFIX gives an '&' in the message its full width, as a character that is drawn.
    DrawTextA(dc, text, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    // The width is tested as well because a single word longer than the line widens the rectangle
    // instead of wrapping.
    return needed.bottom - needed.top <= client.bottom - client.top && needed.right <= client.right;
}

// The name fields of the session and the host's window as the owner.
class ParseFullNameTest : public ::testing::Test {
protected:
    harness::TestHost host;
    // Borrowed from the session records and valid only until TearDown frees them.
    SessionSettings *settings = nullptr;

    // The host comes first because its window goes into the globals, and the globals are reset
    // before the records are allocated, because the pointer to the settings is read back from
    // them.
    void SetUp() override {
        host.Create();
        extensionGlobals = ExtensionGlobals();
        // The test program carries the dialog templates and strings itself, so its own module
        // serves as the resource module.
        extensionGlobals.resourceModule = GetModuleHandleA(NULL);
        extensionGlobals.hostWindow = host.window;
        extensionGlobals.ownerWindow = host.window;
        ASSERT_EQ(AllocateSessionRecords(), 0);
        settings = extensionGlobals.sessionSettings;
        harness::InstallDialogDriver();
    }
    // The records and the font are released before the globals are reset, since the globals hold
    // the way to reach them.
    void TearDown() override {
        harness::UninstallDialogDriver();
        FreeSessionRecords();
        // A test in which no dialog opened may have no font to delete.
        if (extensionGlobals.dialogFont)
            DeleteObject(extensionGlobals.dialogFont);
        extensionGlobals = ExtensionGlobals();
        host.Destroy();
    }

    // Runs ParseFullName on the real session fields instead of local buffers, so a test can also
    // check pointers the parser keeps to them. Only the four parts and the full name are set here;
    // other settings, such as the format caption, carry over from an earlier call.
    void Parse(const char *fullName, WORD format, BOOL allowDialog) {
        PerUserBlock &user = settings->user;
        // Writing the terminator first is enough to empty each field, so a part left over from the
        // previous call cannot pass for a new result.
        user.lastName[0] = user.firstName[0] = user.middleName[0] = user.title[0] = '\0';
        CopyField(user.fullName, fullName);
        ParseFullName(user.fullName, user.lastName, user.firstName, user.middleName, user.title, format,
                      allowDialog);
    }
    // Copies the fields into strings, so the result does not follow later changes to the session.
    Split Fields() const {
        const PerUserBlock &user = settings->user;
        return {user.title, user.firstName, user.middleName, user.lastName};
    }
    // Reads the edits as they stand at the moment, so it has to be called from within a dialog
    // script.
    static Split Edits(const harness::DialogView &view) {
        return {view.Text(IDC_NAME_COMPONENTS_TITLE), view.Text(IDC_NAME_COMPONENTS_FIRST),
                view.Text(IDC_NAME_COMPONENTS_MIDDLE), view.Text(IDC_NAME_COMPONENTS_LAST)};
    }
    // Builds the expected message from the same string resource the program holds, so the test
    // does not depend on its wording.
    static std::string Message(WORD number, const char *caption) {
        char pattern[256] = {};
        LoadStringA(GetModuleHandleA(NULL), number, pattern, sizeof pattern);
        std::string text = pattern;
        // A pattern without "%s", or a string that was not found, makes find return npos and
        // replace throw, which fails the test.
        text.replace(text.find("%s"), 2, caption);
        return text;
    }
};

// "Anna Lee Berg" has one word more than format 0 takes, so the dialog opens on "Anna" and "Lee
// Berg" for the administrator to divide properly.
TEST_F(ParseFullNameTest, TooManyWordsShowTheSplitAndOkTakesTheCorrection) {
    Split shown;
    std::string message;
    bool okHasFocus = false, okIsDefault = false;
    harness::ExpectDialog(kCaption, [&](harness::DialogView &view) {
        // The script copies everything before it types, because typing overwrites the edits. The
        // locals are captured by reference and checked after Parse.
        shown = Edits(view);
        message = view.Text(IDC_NAME_COMPONENTS_MESSAGE);
        // The focus is asked for here, while the dialog is still open and nothing has been typed
        // or clicked.
        okHasFocus = GetFocus() == GetDlgItem(view.window, IDC_DIALOG_OK);
        okIsDefault = (GetWindowLongA(GetDlgItem(view.window, IDC_DIALOG_OK), GWL_STYLE) & BS_TYPEMASK) ==
                      BS_DEFPUSHBUTTON;
        view.Type(IDC_NAME_COMPONENTS_FIRST, "Anna Lee");
        view.Type(IDC_NAME_COMPONENTS_LAST, "Berg");
        view.Click(IDC_DIALOG_OK);
    });
    Parse("Anna Lee Berg", 0, TRUE);

    EXPECT_EQ(shown, (Split{"", "Anna", "", "Lee Berg"}));
    EXPECT_EQ(message, Message(IDS_TOO_MANY_NAME_PARTS, "Firstname Lastname"));
    EXPECT_TRUE(okHasFocus);
    EXPECT_TRUE(okIsDefault);
    EXPECT_EQ(Fields(), (Split{"", "Anna Lee", "", "Berg"}));
    // The flag tells how the parse went, and stays set although the administrator has corrected
    // the name.
    EXPECT_EQ(settings->tooManyNameComponents, 1u);
    // On character pointers EXPECT_EQ compares addresses, so these two lines require pointers to
    // the session's own fields, not to copies with equal text.
    EXPECT_EQ(settings->nameFieldLast, settings->user.lastName);
    EXPECT_EQ(settings->nameFieldTitle, settings->user.title);
    // The caption of the format in effect is kept for later dialogs.
    EXPECT_STREQ(settings->nameFormatCaption, "Firstname Lastname");
}

// Format 1 wants three words, so "Berg" alone lands in the title and the dialog asks for the rest.
TEST_F(ParseFullNameTest, TooFewWordsNameTheChosenFormatAndCancelKeepsTheParse) {
    CopyField(settings->nameFormatCaption, "Title Firstname Lastname");
    // Two control ids and a window message share this array; the branch in the script tells them
    // apart, which works because neither id equals WM_CLOSE.
    const int endings[] = {IDC_DIALOG_CANCEL, IDCANCEL, WM_CLOSE};
    for (int ending : endings) {
        std::string message;
        // Registered again in every pass, as each Parse opens a dialog of its own.
        harness::ExpectDialog(kCaption, [&](harness::DialogView &view) {
            message = view.Text(IDC_NAME_COMPONENTS_MESSAGE);
            // Without a changed edit, a cancel that stored the edits would go unnoticed.
            view.Type(IDC_NAME_COMPONENTS_LAST, "Typed");
            if (ending == WM_CLOSE)
                SendMessageA(view.window, WM_CLOSE, 0, 0);
            else
                view.Click(ending);
        });
        Parse("Berg", 1, TRUE);
        EXPECT_EQ(message, Message(IDS_TOO_FEW_NAME_PARTS, "Title Firstname Lastname")) << ending;
        EXPECT_EQ(Fields(), (Split{"Berg", "", "", ""})) << ending;
        EXPECT_EQ(settings->tooManyNameComponents, 0u) << ending;
    }
}

// SplitFullName puts a single word into the first name under format 0, as the table above shows;
// ParseFullName has to end with it as the last name. The dialog is allowed here, so its absence
// comes from this rule and not from the argument.
TEST_F(ParseFullNameTest, OneWordBecomesTheLastNameWithoutDialog) {
    for (WORD format : {0, 2, 4}) {
        Parse("Berg", format, TRUE);
        EXPECT_EQ(Fields(), (Split{"", "", "", "Berg"})) << format;
    }
    EXPECT_TRUE(harness::ShownDialogs().empty());
}

TEST_F(ParseFullNameTest, NoDialogUnlessAllowedOrNeeded) {
    // Without permission to ask, the rough split is still stored and the flag for too many words
    // still set.
    Parse("Anna Lee Berg", 0, FALSE);
    EXPECT_EQ(Fields(), (Split{"", "Anna", "", "Lee Berg"}));
    EXPECT_EQ(settings->tooManyNameComponents, 1u);
    // Three words fit format 14, so no dialog opens although it is allowed, and the flag left at 1
    // by the call before must return to 0.
    Parse("Vidal Soto, Rosa", 14, TRUE);
    EXPECT_EQ(Fields(), (Split{"", "Rosa", "", "Vidal Soto"}));
    EXPECT_EQ(settings->tooManyNameComponents, 0u);
    // A format that does not exist writes nothing: the caller finds no last name.
    Parse("Anna Berg", 16, TRUE);
    EXPECT_EQ(Fields(), (Split{"", "", "", ""}));
    EXPECT_TRUE(harness::ShownDialogs().empty());
}

TEST_F(ParseFullNameTest, OkStoresWhatFitsIncludingAnEmptyLastName) {
    // 60 + 1 + 60 = 121 characters, more than the first name can hold.
    const std::string longText = std::string(60, 'a') + " " + std::string(60, 'b');
    harness::ExpectDialog(kCaption, [&](harness::DialogView &view) {
        view.Type(IDC_NAME_COMPONENTS_TITLE, "Professorin");
        view.Type(IDC_NAME_COMPONENTS_FIRST, longText);
        view.Type(IDC_NAME_COMPONENTS_MIDDLE, "Zo\xC3\xAB");
        view.Type(IDC_NAME_COMPONENTS_LAST, "");
        view.Click(IDC_DIALOG_OK);
    });
    // One word under format 7 is too few, which opens the dialog with "Berg" as the last name; the
    // script then clears it.
    Parse("Berg", 7, TRUE);
    EXPECT_STREQ(settings->user.title, "Professor");
    // The first 79 characters are the 60 letters a, the blank and 18 letters b.
    EXPECT_EQ(std::string(settings->user.firstName), longText.substr(0, 79));
    EXPECT_STREQ(settings->user.middleName, "Zo\xC3\xAB");
    // The caller refuses the user; the dialog does not.
    EXPECT_STREQ(settings->user.lastName, "");
}

// Each label comes right before its edit, so that its mnemonic reaches it;
// the message is the formatted one, the edits show the parse.
TEST_F(ParseFullNameTest, TemplateControlsInTabOrder) {
    std::vector<std::string> children;
    bool messageFits = false;
    harness::ExpectDialog(kCaption, [&](harness::DialogView &view) {
        // Siblings come in z-order, which is the tab order, so the list below fixes the sequence
        // as well as the contents.
        for (HWND child = GetWindow(view.window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            char className[32] = "", text[512] = "";
            GetClassNameA(child, className, sizeof className);
            GetWindowTextA(child, text, sizeof text);
            LONG style = GetWindowLongA(child, GWL_STYLE);
            bool isDefault = lstrcmpiA(className, "Button") == 0 && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
            // The cast brings a label's id back to -1 where it is reported as the unsigned 65535.
            children.push_back(std::to_string(static_cast<short>(GetDlgCtrlID(child))) + " " + className +
                               (isDefault ? " default" : "") + " \"" + text + "\"");
        }
        // Measured inside the script, because the control and its font are needed for it.
        messageFits = TextFitsControl(GetDlgItem(view.window, IDC_NAME_COMPONENTS_MESSAGE));
        view.Click(IDC_DIALOG_CANCEL);
    });
    // Format 7 takes the last name first, so "Berg" is split off and "Anna Maria" stays together
    // as the first name, one word too many.
    Parse("Berg Anna Maria", 7, TRUE);
    EXPECT_TRUE(messageFits) << "the message is cut off in its control";
    const std::string message = Message(IDS_TOO_MANY_NAME_PARTS, "Lastname Firstname");
    // The ids are written as numbers, so a renumbered control shows up here as well as a moved or
    // renamed one.
    const std::vector<std::string> expected = {
        "4319 Static \"" + message + "\"",
        "-1 Static \"&Title:\"",
        "4320 Edit \"\"",
        "-1 Static \"&First name:\"",
        "4321 Edit \"Anna Maria\"",
        "-1 Static \"&Middle name:\"",
        "4322 Edit \"\"",
        "-1 Static \"&Last name:\"",
        "4323 Edit \"Berg\"",
        "4117 Button default \"OK\"",
        "4118 Button \"Cancel\"",
    };
    EXPECT_EQ(children, expected);
    // The shared font was created for the dialog.
    EXPECT_NE(extensionGlobals.dialogFont, (HFONT)NULL);
}

} // namespace
