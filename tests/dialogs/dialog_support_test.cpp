// The dialog helpers against real controls: text transfer with its cuts,
// list search, command decoding, font description and placement.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/resource.h"

namespace {

const int kEdit = 100, kList = 101, kCombo = 102;

// A plain window holding one control of each kind the helpers serve.
class DialogSupportTest : public ::testing::Test {
protected:
    HWND window = NULL;

    // The parent is created without WS_VISIBLE, so nothing appears on the screen. The controls
    // still keep texts, entries and selections, which is all the helpers need.
    void SetUp() override {
        window = CreateWindowExA(0, "STATIC", "controls", WS_POPUP, 0, 0, 400, 300, NULL, NULL,
                                 GetModuleHandleA(NULL), NULL);
        ASSERT_NE(window, (HWND)NULL);
        Child("EDIT", ES_AUTOHSCROLL, kEdit);
        Child("LISTBOX", LBS_HASSTRINGS, kList);
        Child("COMBOBOX", CBS_DROPDOWNLIST | CBS_HASSTRINGS, kCombo);
        SetAllocationFailure(0);
    }
    void TearDown() override {
        // Cleared here as well, so that a test that stops early does not pass its allocation
        // failure on to the next.
        SetAllocationFailure(0);
        DestroyWindow(window);
    }
    // For a child window the menu parameter carries the control's ID, by which the helpers find
    // it.
    void Child(const char *cls, DWORD style, int id) {
        CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 300, 200, window,
                        (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
    }
    // Reads with the plain wide call and not with a helper, so that an error in the helpers cannot
    // hide itself. 1024 characters are more than any text set here.
    std::wstring ControlText(int id) {
        WCHAR text[1024];
        GetDlgItemTextW(window, id, text, 1024);
        return text;
    }
    // Adds entries past the helpers under test. With a count of 0 entries may be null, as in the
    // empty list case.
    void Fill(int id, bool combo, const std::wstring *entries, size_t count) {
        for (size_t i = 0; i < count; ++i)
            SendDlgItemMessageW(window, id, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                                (LPARAM)entries[i].c_str());
    }
};

// "é" is one byte in the Windows code page and two in the client set.
const char kEAcute[] = "\xC3\xA9";

// Tests that need "é" in the process's code page skip themselves when this is false.
bool WesternCodePage() {
    return GetACP() == 1252;
}

// Up to 127 characters go through a fixed buffer and longer ones through an allocated block. When
// the block fails, the text falls back to a buffer that holds 383 characters: 128 still fit whole,
// 400 are cut.
TEST_F(DialogSupportTest, SetTextShowsLongTextsWholeAndCutsOnlyWithoutMemory) {
    struct Case {
        const char *name;
        size_t characters;
        DWORD failAllocation;
        size_t shown;
    } cases[] = {
        {"127 characters, fixed buffer", 127, 0, 127},
        {"128 characters, a block", 128, 0, 128},
        {"128 characters even when no block can be had", 128, 1, 128},
        {"400 characters, a block", 400, 0, 400},
        {"400 characters without a block: cut to the fixed buffer", 400, 1, 383},
    };
    for (const Case &c : cases) {
        std::string text(c.characters, 'x');
        // The failure is limited to the one call under test; the reading and comparing that follow
        // run without it.
        SetAllocationFailure(c.failAllocation);
        SetDialogItemText(window, kEdit, text.c_str());
        SetAllocationFailure(0);
        EXPECT_EQ(ControlText(kEdit), std::wstring(c.shown, L'x')) << c.name;
    }
}

// The capacity counts bytes without a terminator. With 3, "ab" leaves one byte, "é" needs two, so
// the length is 2 and the third byte becomes zero. With 2, the text fills the field and no
// terminator follows.
TEST_F(DialogSupportTest, GetTextCutsAtCapacityOnWholeCharacters) {
    if (!WesternCodePage())
        GTEST_SKIP() << "needs code page 1252, have " << GetACP();
    SetDlgItemTextW(window, kEdit, L"ab\u00e9");
    struct Case {
        WORD capacity;
        const char *expected;
    } cases[] = {
        {2, "ab"},
        {3, "ab"}, // "é" needs two bytes and only one is left
        {4, "ab\xC3\xA9"},
        {9, "ab\xC3\xA9"},
    };
    for (const Case &c : cases) {
        char field[16];
        // The filling shows which bytes the call wrote: those up to the capacity must be text or
        // zero, and the one behind it must still be 'X'.
        memset(field, 'X', sizeof field);
        WORD length = GetDialogItemText(window, kEdit, field, c.capacity);
        EXPECT_EQ(length, strlen(c.expected)) << "capacity " << c.capacity;
        // Compared by length because a field that is filled completely has no terminator.
        EXPECT_EQ(std::string(field, length), c.expected) << "capacity " << c.capacity;
        for (WORD i = length; i < c.capacity; ++i)
            EXPECT_EQ(field[i], '\0') << "capacity " << c.capacity << ", byte " << i;
        EXPECT_EQ(field[c.capacity], 'X') << "written beyond capacity " << c.capacity;
    }
}

TEST_F(DialogSupportTest, GetTextIntoFieldReadWithOneLessThanItsSizeStaysTerminated) {
    SetDlgItemTextW(window, kEdit, std::wstring(300, L'n').c_str());
    char field[257] = {};
    // All 256 bytes offered are filled with text. The last byte of the array is never offered, and
    // its zero from the initialisation ends the string.
    EXPECT_EQ(GetDialogItemText(window, kEdit, field, sizeof field - 1), 256);
    EXPECT_EQ(strlen(field), 256u);
}

TEST_F(DialogSupportTest, ListTextRoundTripsThroughTheCodePage) {
    if (!WesternCodePage())
        GTEST_SKIP() << "needs code page 1252, have " << GetACP();
    // "é" takes two bytes here, so the name has 9 characters and 10 bytes; the lengths below count
    // bytes.
    std::string name = std::string("Ren") + kEAcute + " Roux";
    for (BOOL combo : {FALSE, TRUE}) {
        int id = combo ? kCombo : kList;
        int index = -2;
        AddListText(window, id, "first", &index, combo);
        EXPECT_EQ(index, 0);
        // Inserted at 0, the name pushes "first" down to 1, so entry 0 is the one to read back.
        InsertListText(window, id, name.c_str(), 0, combo);
        char entry[64];
        WORD length = 0;
        // One byte less than the array is passed because the terminator goes behind the capacity.
        GetListText(window, id, 0, entry, sizeof entry - 1, &length, combo);
        EXPECT_EQ(std::string(entry), name) << (combo ? "combo" : "list");
        EXPECT_EQ(length, name.size());
        // GetListText cuts at capacity and terminates behind it.
        GetListText(window, id, 0, entry, 4, &length, combo);
        EXPECT_STREQ(entry, "Ren");
        EXPECT_EQ(length, 3) << "the two-byte character does not fit a fourth byte";
        // GetComboItemText serves combo boxes only and must agree with GetListText on the same
        // entry.
        if (combo) {
            char field[64];
            EXPECT_EQ(GetComboItemText(window, id, 0, field, sizeof field - 1), name.size());
            EXPECT_EQ(std::string(field), name);
        }
    }
}

// A text that does not fit or is malformed gives FALSE and an empty result, never a shortened one.
// The terminator counts: "René" is 5 bytes, so a capacity of 6 is enough and 5 is not. The three
// Arabic letters need 6 bytes and one more.
TEST(WideText, ConvertsExactlyOrNotAtAll) {
    // Whatever the Windows code page: no letter is replaced, none is lost.
    struct Case {
        const char *name;
        const wchar_t *wide;
        size_t capacity; // of the client text, bytes with terminator
        BOOL converted;
        const char *client;
    } toClient[] = {
        {"Polish", L"\u0143owak", 16, TRUE, "\xC5\x83owak"},
        {"Polish, two-byte letters", L"\u0141ukasz \u017B\u00F3\u0142\u0107", 32, TRUE,
         "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87"},
        {"Japanese", L"\u5C71\u7530 \u592A\u90CE", 16, TRUE, "\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E"},
        {"Arabic", L"\u0639\u0644\u064A", 7, TRUE, "\xD8\xB9\xD9\x84\xD9\x8A"},
        {"outside the basic plane", L"\U0001F600", 5, TRUE, "\xF0\x9F\x98\x80"},
        {"exactly the capacity", L"Ren\u00e9", 6, TRUE, "Ren\xC3\xA9"},
        {"one byte short", L"Ren\u00e9", 5, FALSE, ""},
        {"a lone surrogate is no character", L"a\xD800" L"b", 16, FALSE, ""},
        {"empty", L"", 4, TRUE, ""},
    };
    for (const Case &c : toClient) {
        char client[40];
        // With the array filled beforehand, an empty result proves that the call wrote a
        // terminator even when it failed.
        memset(client, 'X', sizeof client);
        EXPECT_EQ(WideToClientText(c.wide, client, c.capacity), c.converted) << c.name;
        EXPECT_STREQ(client, c.client) << c.name;
    }
    // The capacity in this direction counts UTF-16 units with the terminator, so 14 characters of
    // the basic plane are the most that fit.
    WCHAR wide[15];
    EXPECT_TRUE(ClientToWideText("\xC5\x83owak", wide, 15));
    EXPECT_STREQ(wide, L"\u0143owak");
    EXPECT_TRUE(ClientToWideText("\xF0\x9F\x98\x80", wide, 3)) << "a pair and the terminator";
    EXPECT_STREQ(wide, L"\U0001F600");
    EXPECT_FALSE(ClientToWideText("Fifteen-chars-1", wide, 15)) << "15 characters do not fit 15 units";
    EXPECT_STREQ(wide, L"");
    EXPECT_FALSE(ClientToWideText("Ren\xC3", wide, 15)) << "half a character";
    EXPECT_STREQ(wide, L"");
}

// Counting goes by characters and copying by bytes, but a copy ends only between characters. Six
// bytes hold "ab", one letter of three bytes and the terminator. With a capacity of 5 only two
// bytes remain after "ab" and the terminator's place, so the letter is left out whole.
TEST(ClientText, CountsCharactersAndCopiesWholeOnes) {
    EXPECT_EQ(ClientTextCharacters("\xC5\x83owak"), 5u);
    EXPECT_EQ(ClientTextCharacters("\xE5\xB1\xB1\xE7\x94\xB0"), 2u);
    EXPECT_EQ(ClientTextCharacters("\xF0\x9F\x98\x80"), 1u);
    // Null counts as an empty text.
    EXPECT_EQ(ClientTextCharacters(NULL), 0u);
    char field[6];
    EXPECT_EQ(CopyWholeClientText(field, sizeof field, "ab\xE5\xB1\xB1\xE7\x94\xB0"), 5);
    EXPECT_STREQ(field, "ab\xE5\xB1\xB1");
    EXPECT_EQ(CopyWholeClientText(field, 5, "ab\xE5\xB1\xB1"), 2) << "the third letter needs three bytes";
    EXPECT_STREQ(field, "ab");
}

TEST_F(DialogSupportTest, FindListTextFindsTheEntryTheClientComparisonAccepts) {
    // Entry and wanted text are the same 130 letters here, and still they must not match. The
    // search has to end with -1 when such an entry is the last one.
    const std::wstring tooLong(130, L'q'); // more than the 127 characters compared: never equal
    const std::wstring people[] = {L"Bob", L"Anna Berg", L"Carl"};
    // 100 characters of 300 bytes: within the characters compared.
    std::wstring longJapanese;
    std::string longJapaneseText;
    // The limit of the comparison counts characters: these 100 are within 127 although they take
    // 300 bytes in the client's text.
    for (int i = 0; i < 100; ++i) {
        longJapanese += L"\u5C71";
        longJapaneseText += "\xE5\xB1\xB1";
    }
    const std::wstring servers[] = {L"Hub", longJapanese};
    const std::wstring lastTooLong[] = {L"Bob", tooLong};
    // The expected value is both the return value and what is written to the index. The selection
    // moves only when select is TRUE and an entry was found.
    struct Case {
        const char *name;
        const std::wstring *entries;
        size_t count;
        std::string wanted;
        BOOL select;
        int expected;
        int selectionAfter; // selection was 0 before (when there are entries)
    } cases[] = {
        {"empty list", NULL, 0, "Anna Berg", TRUE, -1, -1},
        {"no entry matches", people, 3, "Dora", TRUE, -1, 0},
        {"case does not matter", people, 3, "anna berg", TRUE, 1, 1},
        {"found without selecting", people, 3, "Carl", FALSE, 2, 0},
        {"only candidate is the last entry and fails", lastTooLong, 2, std::string(130, 'q'), TRUE,
         -1, 0},
        {"a long name in another script", servers, 2, longJapaneseText, TRUE, 1, 1},
    };
    for (BOOL combo : {FALSE, TRUE}) {
        int id = combo ? kCombo : kList;
        for (const Case &c : cases) {
            // The controls live through all cases, so each starts by emptying the one it uses.
            SendDlgItemMessageA(window, id, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
            Fill(id, combo, c.entries, c.count);
            // Entry 0 is selected first, so that a search without success or without selecting can
            // be seen to leave it alone.
            if (c.count)
                SendDlgItemMessageA(window, id, combo ? CB_SETCURSEL : LB_SETCURSEL, 0, 0);
            // Starts at a value the search never gives, so that a missing write differs from the
            // -1 for not found.
            int index = -2;
            int result = FindListText(window, id, c.wanted.c_str(), &index, c.select, combo);
            const char *kind = combo ? "combo: " : "list: ";
            EXPECT_EQ(result, c.expected) << kind << c.name;
            EXPECT_EQ(index, c.expected) << kind << c.name;
            LRESULT selection = SendDlgItemMessageA(window, id, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
            EXPECT_EQ(selection, c.selectionAfter) << kind << c.name;
        }
    }
}

// A command may carry its notification code in the usual high word, in the form PackCommandMsg
// makes, or, in the old form with bit 30 set, carry none. The last two cases give the bare control
// ID, with 0x2000 removed where it was set, and count as a click for lack of a code.
TEST(DecodeCommand, PlainPackedAndOldPackedCommands) {
    struct Case {
        const char *name;
        WPARAM parameter;
        WORD controlId;
        BOOL hasNotification;
        WORD notifyCode;
        BOOL click;
    } cases[] = {
        {"plain click", MAKEWPARAM(4117, BN_CLICKED), 4117, TRUE, BN_CLICKED, TRUE},
        {"plain edit change", MAKEWPARAM(4200, EN_CHANGE), 4200, TRUE, EN_CHANGE, FALSE},
        {"packed click", PackCommandMsg(4252, BN_CLICKED), 4252, TRUE, BN_CLICKED, TRUE},
        {"packed selection change", PackCommandMsg(4255, CBN_SELCHANGE), 4255, TRUE, CBN_SELCHANGE,
         FALSE},
        {"bit 30 on an edit: no code", 0x40000000u | 0x2000u | 4200u, 4200, FALSE, 0, TRUE},
        {"bit 30 on OK runs", 0x40000000u | 4117u, 4117, FALSE, 0, TRUE},
    };
    for (const Case &c : cases) {
        DialogCommand command = DecodeCommand(c.parameter);
        EXPECT_EQ(command.controlId, c.controlId) << c.name;
        EXPECT_EQ(command.hasNotification, c.hasNotification) << c.name;
        // Without a notification the code has no meaning, so it is not compared.
        if (c.hasNotification) {
            EXPECT_EQ(command.notifyCode, c.notifyCode) << c.name;
        }
        EXPECT_EQ(IsButtonClick(command), c.click) << c.name;
    }
}

// The capacity includes the terminator, and a doubled ampersand is written as a pair or not at
// all. "ab&c" with 4 leaves one byte after "ab" and the terminator's place, so the text ends
// there. The letter of two bytes needs a capacity of 5 for the same reason.
TEST(DoubleAmpersands, EachAmpersandTwiceAndNoCharacterCut) {
    struct Case {
        const char *name;
        const char *text;
        WORD capacity;
        const char *expected;
    } const cases[] = {
        {"plain", "anna", 16, "anna"},
        {"ampersands", "a&b&&c", 16, "a&&b&&&&c"},
        {"cut before a doubled ampersand", "ab&c", 4, "ab"},
        {"cut before a character of two bytes", "ab\xC5\x81", 4, "ab"},
        {"a character of two bytes that fits", "ab\xC5\x81", 5, "ab\xC5\x81"},
        {"nothing", "", 4, ""},
    };
    for (const Case &c : cases) {
        char dest[16];
        // Any terminator found afterwards was written by the call.
        memset(dest, 'x', sizeof dest);
        WORD length = DoubleAmpersands(c.text, dest, c.capacity);
        EXPECT_STREQ(c.expected, dest) << c.name;
        EXPECT_EQ(strlen(c.expected), length) << c.name;
    }
}

// The parts are divided by bars and the blanks around them are dropped. Parts that are missing
// leave the caller's values as they were, and a face that is too long is cut: a capacity of 4
// leaves "Ver" of "Verdana", while the numbers behind it are still read.
TEST(ParseFontSpec, SplitsFaceCharacterSetAndSize) {
    struct Case {
        const char *fontText;
        WORD capacity;
        const char *face;
        int charSet;   // -1: left as it was
        int pointSize; // -1: left as it was
    } cases[] = {
        {"MS Sans Serif | 0 | 8", 100, "MS Sans Serif", 0, 8},
        {"Arial|  2  |  10 ", 100, "Arial", 2, 10},
        {"Tahoma | 1", 100, "Tahoma", 1, -1},
        {"Courier New", 100, "Courier New", -1, -1},
        {"Verdana   | 0 | 9", 4, "Ver", 0, 9},
    };
    for (const Case &c : cases) {
        // The text is copied into an array of its own so that the parser gets a writable buffer
        // and the table stays as it is.
        char fontText[64];
        strcpy(fontText, c.fontText);
        char face[100];
        // Goes in as the capacity of face and comes back as the length of the name.
        WORD length = c.capacity;
        // 77 and 777 appear in no case, so they show whether the parser left the values alone.
        BYTE charSet = 77;
        WORD pointSize = 777;
        ParseFontSpec(fontText, face, &length, &charSet, &pointSize);
        EXPECT_STREQ(face, c.face) << c.fontText;
        EXPECT_EQ(length, strlen(c.face)) << c.fontText;
        EXPECT_EQ(charSet, c.charSet < 0 ? 77 : c.charSet) << c.fontText;
        EXPECT_EQ(pointSize, c.pointSize < 0 ? 777 : c.pointSize) << c.fontText;
    }
}

TEST(CreateDialogFont, MakesTheShippedFontOnce) {
    // The font description is looked up in the test program's own resources.
    extensionGlobals.resourceModule = GetModuleHandleA(NULL);
    // Starts without a font, so the one examined below must come from this call.
    extensionGlobals.dialogFont = NULL;
    ASSERT_TRUE(CreateDialogFont(NULL));
    LOGFONTA font;
    ASSERT_EQ(GetObjectA(extensionGlobals.dialogFont, sizeof font, &font), (int)sizeof font);
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(font.lfCharSet, 0);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    HDC screen = GetDC(NULL);
    // A negative height asks for the size of the characters without the cell's extra space. At 96
    // dots per inch 8 points give -11, since 8 * 96 / 72 is 10.67 and MulDiv rounds.
    EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72));
    ReleaseDC(NULL, screen);
    DeleteObject(extensionGlobals.dialogFont);
    // Cleared after the deletion so that later code does not find a handle to a font that is gone.
    extensionGlobals.dialogFont = NULL;
}

// All positions count from the work area's corner, so a taskbar at the left or top does not change
// the cases. In the first one the owner is 401 by 301 and the dialog 201 by 101; half the
// difference is 100 each way, which gives 200, 200 from an owner at 100, 100. Past an edge the
// dialog is moved back just far enough, and one that is too wide starts at the left edge.
TEST(CentreDialog, CentresOverTheOwnerInsideTheWorkArea) {
    RECT area;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    struct Case {
        const char *name;
        RECT owner;  // relative to the work area's top left
        SIZE dialog;
        POINT expected; // relative to the work area's top left
    } cases[] = {
        {"centred", {100, 100, 501, 401}, {201, 101}, {200, 200}},
        {"past the right edge", {areaWidth - 100, 50, areaWidth, 250}, {300, 100}, {areaWidth - 300, 100}},
        {"past the bottom edge", {50, areaHeight - 40, 250, areaHeight}, {100, 200}, {100, areaHeight - 200}},
        {"past the left and top edges", {-300, -300, -100, -100}, {100, 100}, {0, 0}},
        {"wider than the work area", {0, 0, 100, 100}, {areaWidth + 60, 50}, {0, 25}},
    };
    for (const Case &c : cases) {
        HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, area.left + c.owner.left,
                                     area.top + c.owner.top, c.owner.right - c.owner.left,
                                     c.owner.bottom - c.owner.top, NULL, NULL, NULL, NULL);
        // The window is given its owner here as well, as a real dialog would have it.
        HWND dialog = CreateWindowExA(0, "STATIC", "dialog", WS_POPUP, 0, 0, c.dialog.cx, c.dialog.cy,
                                      owner, NULL, NULL, NULL);
        CentreDialog(dialog, owner);
        RECT placed;
        GetWindowRect(dialog, &placed);
        EXPECT_EQ(placed.left - area.left, c.expected.x) << c.name;
        EXPECT_EQ(placed.top - area.top, c.expected.y) << c.name;
        EXPECT_EQ(placed.right - placed.left, c.dialog.cx) << c.name << ": size kept";
        // The dialog goes first because destroying an owner also destroys the windows it owns.
        DestroyWindow(dialog);
        DestroyWindow(owner);
    }
}

} // namespace
