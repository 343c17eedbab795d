// Checks the compiled resources of the extension through the probe DLL that
// carries them: menu, message table, string table, bitmaps and version.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "resource.h"

namespace {

class Resources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module = LoadLibraryA("resources_probe.dll");
        ASSERT_NE(nullptr, module) << "error " << GetLastError();
    }
    static void TearDownTestSuite() {
        if (module) FreeLibrary(module);
        module = nullptr;
    }
    static HMODULE module;
};
HMODULE Resources::module = nullptr;

std::string LoadText(HMODULE module, UINT id) {
    char buffer[1024] = {};
    int length = LoadStringA(module, id, buffer, sizeof buffer);
    return std::string(buffer, length > 0 ? length : 0);
}

TEST_F(Resources, MenuHasTheCommandsInOrderWithSeparatorsAndNothingGrayed) {
    struct Item { UINT id; const char *text; } const expected[] = {
        {IDM_SYNCH_OPTIONS, "Corvel &Synchronization Options..."},
        {IDM_ADD_SELECTED, "&Add Selected NT Users/Group to Corvel"},
        {IDM_SYNCH_USERS, "Synch Selected NT &Users with Corvel"},
        {0, nullptr},
        {IDM_REGISTRATION_SETUP, "&Registration Setup..."},
        {IDM_MAIL_ID_OPTIONS, "&Mail/ID Registration Options..."},
        {IDM_POLICY_OPTIONS, "&Policy-based Registration Options..."},
        {0, nullptr},
        {IDM_DELETE_SYNCH_OPTIONS, "&Delete/User Synch Options..."},
        {IDM_REGISTER_NOW, "Register Corvel Users &Now"},
        {0, nullptr},
        {IDM_COMPARE_ACCOUNTS, "&Compare NT and Corvel..."},
    };
    HMENU menu = LoadMenuA(module, MAKEINTRESOURCEA(IDR_CORVEL_MENU));
    ASSERT_NE(nullptr, menu);
    const int count = static_cast<int>(sizeof expected / sizeof expected[0]);
    ASSERT_EQ(count, GetMenuItemCount(menu));
    for (int i = 0; i < count; ++i) {
        char text[128] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = sizeof text;
        ASSERT_TRUE(GetMenuItemInfoA(menu, i, TRUE, &info)) << "position " << i;
        SCOPED_TRACE("position " + std::to_string(i));
        EXPECT_EQ(nullptr, info.hSubMenu);
        if (!expected[i].text) {
            EXPECT_TRUE(info.fType & MFT_SEPARATOR);
            continue;
        }
        EXPECT_FALSE(info.fType & MFT_SEPARATOR);
        EXPECT_EQ(0u, info.fState & (MFS_GRAYED | MFS_DISABLED | MFS_CHECKED));
        EXPECT_EQ(expected[i].id, info.wID);
        EXPECT_STREQ(expected[i].text, text);
    }
    DestroyMenu(menu);
}

TEST_F(Resources, EachEventIsTheInsertionAndALineBreak) {
    const DWORD events[] = {MSG_EVENT_INFORMATION, MSG_EVENT_WARNING, MSG_EVENT_ERROR};
    // Insertions are not formatted again, and long texts are not wrapped.
    const std::string insertions[] = {"Corvel started", "100% done, %s and %1 stay",
                                      std::string(1500, 'x')};
    for (DWORD event : events) {
        for (const std::string &insertion : insertions) {
            DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(insertion.c_str())};
            char *formatted = nullptr;
            DWORD length = FormatMessageA(
                FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                    FORMAT_MESSAGE_ALLOCATE_BUFFER,
                module, event, 0, reinterpret_cast<char *>(&formatted), 0,
                reinterpret_cast<va_list *>(arguments));
            ASSERT_NE(0u, length) << std::hex << event << " error " << GetLastError();
            EXPECT_EQ(insertion + "\r\n", std::string(formatted, length)) << std::hex << event;
            LocalFree(formatted);
        }
    }
}

TEST_F(Resources, StringsKeepTheirExactTexts) {
    struct Case { UINT id; const char *text; } const cases[] = {
        {IDS_MENU_NAME, "&Corvel"},
        {IDS_HELP_FILE, "dravu.hlp"},
        {IDS_INIT_FAILED, "Corvel initialization from User Manager failed.  "
                          "Corvel users cannot be added or deleted from User Manager."},
        {IDS_LANGUAGE_NOT_FOUND,
         "User interface language not found; proceeding with the default language."},
        {IDS_LOCAL, "Local"},
        {IDS_TITLE_EXTENSION, "Corvel User Manager Extension"},
        {IDS_TITLE_REGISTRATION, "Corvel User Registration Error"},
        {IDS_TITLE_DELETION, "Corvel User Deletion Error"},
        {IDS_TITLE_SYNCH, "Corvel User Synch Error"},
        {IDS_DIALOG_FONT, "MS Sans Serif | 0 | 8"},
        {IDS_DEFAULT_MAIL_DIRECTORY, "mail\\"},
        {IDS_ID_SUBDIRECTORY, "\\ids\\people"},
        {IDS_RUN_STARTING, "Registration starting . . . "},
        {IDS_ADDRESS_SEPARATORS, "None|Underscore|Dot|Equal|Percent|_|.|=|%"},
        {IDS_GROUP_PROGRESS, "Processing group member %s of %s in group '%s'"},
        {IDS_NO_ADMIN_PASSWORD,
         "A password has not been set for the current Corvel admin ID;  Corvel/NT "
         "synchronization operations using remote Corvel servers will fail.  Set the "
         "password in the Corvel Registration Setup dialog."},
        {IDS_POLICY_CREATES_ID,
         "According to policy settings, User ID will be created.\nSelected certifier needs "
         "to be configured for CA process, or certifier id file and password are needed."},
        {IDS_POLICY_NOT_SET,
         "Policy-based registration settings not initialized. Please select 'Policy-based "
         "Registration Options...' option from the 'Corvel' menu."},
    };
    for (const Case &c : cases) EXPECT_EQ(c.text, LoadText(module, c.id)) << "string " << c.id;
}

// The name formats and mail types are filled into lists by id arithmetic.
TEST_F(Resources, ListTextsFollowEachOtherByNumber) {
    EXPECT_EQ("Firstname Lastname", LoadText(module, IDS_NAME_FORMAT_0));
    EXPECT_EQ("Lastname1 Lastname2, Title Firstname", LoadText(module, IDS_NAME_FORMAT_0 + 15));
    EXPECT_EQ("Corvel", LoadText(module, IDS_MAIL_TYPE_CORVEL));
    EXPECT_EQ("None", LoadText(module, IDS_MAIL_TYPE_CORVEL + 5));
}

const BITMAPINFOHEADER *FindBitmap(HMODULE module, UINT id) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_BITMAP));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    return loaded ? static_cast<const BITMAPINFOHEADER *>(LockResource(loaded)) : nullptr;
}

bool MaskIsTransparentAt(const BITMAPINFOHEADER *mask, int x, int y) {
    const BYTE *bits = reinterpret_cast<const BYTE *>(mask + 1) + 2 * sizeof(RGBQUAD);
    return (bits[y * 4 + x / 8] >> (7 - x % 8)) & 1;
}

TEST_F(Resources, BitmapsArePalettePicturesWithMonochromeMasks) {
    struct Pair { UINT picture, mask; } const pairs[] = {{IDB_USER, IDB_USER_MASK},
                                                        {IDB_GROUP, IDB_GROUP_MASK}};
    for (const Pair &pair : pairs) {
        SCOPED_TRACE("bitmap " + std::to_string(pair.picture));
        const BITMAPINFOHEADER *picture = FindBitmap(module, pair.picture);
        const BITMAPINFOHEADER *mask = FindBitmap(module, pair.mask);
        ASSERT_NE(nullptr, picture);
        ASSERT_NE(nullptr, mask);
        for (const BITMAPINFOHEADER *header : {picture, mask}) {
            EXPECT_EQ(16, header->biWidth);
            EXPECT_EQ(16, header->biHeight);
            EXPECT_EQ(static_cast<DWORD>(BI_RGB), header->biCompression);
        }
        EXPECT_EQ(8, picture->biBitCount);
        EXPECT_EQ(256u, picture->biClrUsed);
        ASSERT_EQ(1, mask->biBitCount);

        // Mask black = picture shows; where the mask is white the picture must
        // be black (palette entry 0 is black), or SRCPAINT would tint the
        // background.
        const RGBQUAD *palette = reinterpret_cast<const RGBQUAD *>(picture + 1);
        const RGBQUAD *maskColours = reinterpret_cast<const RGBQUAD *>(mask + 1);
        EXPECT_EQ(0, maskColours[0].rgbRed | maskColours[0].rgbGreen | maskColours[0].rgbBlue);
        EXPECT_EQ(255, maskColours[1].rgbRed & maskColours[1].rgbGreen & maskColours[1].rgbBlue);
        const BYTE *pixels = reinterpret_cast<const BYTE *>(palette + 256);
        int opaque = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const RGBQUAD &colour = palette[pixels[y * 16 + x]];
                const bool black = !(colour.rgbRed | colour.rgbGreen | colour.rgbBlue);
                if (MaskIsTransparentAt(mask, x, y))
                    EXPECT_TRUE(black) << "x " << x << " y " << y;
                else
                    ++opaque;
            }
        }
        EXPECT_GT(opaque, 32) << "the picture shows something";
        HBITMAP loaded = LoadBitmapA(module, MAKEINTRESOURCEA(pair.picture));
        EXPECT_NE(nullptr, loaded);
        if (loaded) DeleteObject(loaded);
    }
}

TEST_F(Resources, VersionNamesTheProduct) {
    char path[MAX_PATH] = {};
    ASSERT_NE(0u, GetModuleFileNameA(module, path, MAX_PATH));
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    ASSERT_NE(0u, size);
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, &data[0]));
    char *description = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904E4\\FileDescription",
                               reinterpret_cast<void **>(&description), &length));
    EXPECT_STREQ("Corvel User Manager Extension", description);
}

}  // namespace
