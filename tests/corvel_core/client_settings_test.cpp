#include "client_folder.h"

#include <climits>

using ClientSettings = ClientFolder;

namespace {
std::string ReadValue(const char *name, WORD capacity = 256) {
    char out[256];
    memset(out, 'x', sizeof out);
    WORD length = ReadIniText(name, out, capacity);
    EXPECT_EQ(strlen(out), length) << name;
    return out;
}
}  // namespace

TEST_F(ClientSettings, ReadsTheCorvelSectionOnly) {
    WriteText("corvel.ini",
              "\xEF\xBB\xBF; comment\r\n[Other]\r\nKitType=9\r\nOnlyOther=1\r\n[ corvel ]\r\n  KitType = 2  \r\n"
              "Name=first\r\nname=second\r\nQuoted=\"  spaced  \"\r\nEmpty=\r\nNumber=-42\r\nNotNumber=12abc\r\n"
              "Big=99999999999999\r\nUnicode=\xC3\x86r\xC3\xB8\r\n;Hidden=1\r\n[Corvel]\nLater=yes");
    struct Case {
        const char *name, *text;
        long number;
    } cases[] = {
        {"KitType", "2", 2},     {"kittype", "2", 2},        {"Name", "first", 0},       {"Quoted", "  spaced  ", 0},
        {"Empty", "", 0},        {"Number", "-42", -42},     {"NotNumber", "12abc", 0},  {"Big", "99999999999999", 0},
        {"Later", "yes", 0},     {"OnlyOther", "", 0},       {"Hidden", "", 0},          {"Missing", "", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.text, ReadValue(c.name)) << c.name;
        EXPECT_EQ(c.number, ReadIniNumber(c.name)) << c.name;
    }
    // The capacity holds the terminator and never splits a character.
    EXPECT_EQ("\xC3\x86", ReadValue("Unicode", 3));
    EXPECT_EQ("\xC3\x86r", ReadValue("Unicode", 4));
}

TEST_F(ClientSettings, ChangesToTheFileAreSeenAtOnce) {
    WriteText("corvel.ini", "[Corvel]\r\nDirectory=data\r\nKitType=1\r\n");
    EXPECT_EQ(1, ReadIniNumber("KitType"));
    WriteText("corvel.ini", "[Corvel]\r\nDirectory=data\r\nKitType=2\r\n");
    EXPECT_EQ(2, ReadIniNumber("KitType"));
    ASSERT_EQ(CVERR_NOERROR, WriteIniText("KitType", "3"));
    EXPECT_EQ(3, ReadIniNumber("KitType"));
}

TEST_F(ClientSettings, WritingKeepsEveryOtherLine) {
    struct Case {
        const char *name, *before, *key, *value, *after;
    } cases[] = {
        {"replace in place", "; c\r\n[Corvel]\r\nDirectory=data\r\nkittype = 1\r\n[Other]\r\nKitType=5\r\n", "KitType", "2",
         "; c\r\n[Corvel]\r\nDirectory=data\r\nkittype=2\r\n[Other]\r\nKitType=5\r\n"},
        {"add behind the section's last line", "[Corvel]\r\nDirectory=data\r\n\r\n[Other]\r\nX=1\r\n", "KeyFileName",
         "ids\\admin.id", "[Corvel]\r\nDirectory=data\r\nKeyFileName=ids\\admin.id\r\n\r\n[Other]\r\nX=1\r\n"},
        {"remove every entry", "[Corvel]\r\nA=1\r\nB=2\r\na=3\r\n", "A", "", "[Corvel]\r\nB=2\r\n"},
        {"later duplicates dropped", "[Corvel]\r\nA=1\r\n[Corvel]\r\nA=2\r\n", "A", "3", "[Corvel]\r\nA=3\r\n[Corvel]\r\n"},
        {"section added", "[Other]\r\nX=1", "A", "1", "[Other]\r\nX=1\r\n[Corvel]\r\nA=1\r\n"},
        {"line feeds kept", "[Corvel]\nDirectory=data\n", "A", "1", "[Corvel]\nDirectory=data\nA=1\n"},
        {"last line without ending", "[Corvel]\r\nDirectory=data", "A", "1", "[Corvel]\r\nDirectory=data\r\nA=1\r\n"},
        {"blanks kept by quotes", "[Corvel]\r\n", "A", " x ", "[Corvel]\r\nA=\" x \"\r\n"},
        {"byte order mark kept", "\xEF\xBB\xBF[Corvel]\r\nA=1\r\n", "A", "2", "\xEF\xBB\xBF[Corvel]\r\nA=2\r\n"},
        {"removing what is not there", "[Corvel]\r\nB=2\r\n", "A", "", "[Corvel]\r\nB=2\r\n"},
    };
    for (const Case &c : cases) {
        WriteText("corvel.ini", c.before);
        ASSERT_EQ(CVERR_NOERROR, WriteIniText(c.key, c.value)) << c.name;
        EXPECT_EQ(c.after, ReadText("corvel.ini")) << c.name;
        EXPECT_EQ(c.value, ReadValue(c.key)) << c.name;
    }
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(Path("cvi*").c_str(), &entry);
    EXPECT_EQ(INVALID_HANDLE_VALUE, find) << "temporary file left behind: " << entry.cFileName;
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

TEST_F(ClientSettings, WritingCreatesAMissingFile) {
    DeleteFileA(Path("corvel.ini").c_str());
    EXPECT_EQ(CVERR_NOERROR, WriteIniText("Absent", ""));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Path("corvel.ini").c_str())) << "removal creates nothing";
    ASSERT_EQ(CVERR_NOERROR, WriteIniText("Directory", "data"));
    EXPECT_EQ("[Corvel]\r\nDirectory=data\r\n", ReadText("corvel.ini"));
}

TEST_F(ClientSettings, BadWritesChangeNothing) {
    const std::string before = "[Corvel]\r\nDirectory=data\r\n";
    WriteText("corvel.ini", before);
    struct Case {
        const char *name, *key, *value;
        CVSTATUS status;
    } cases[] = {
        {"empty name", "", "1", CVERR_INVALID_ARGUMENT},
        {"null name", nullptr, "1", CVERR_INVALID_ARGUMENT},
        {"name with =", "A=B", "1", CVERR_INVALID_ARGUMENT},
        {"name that is a section", "[Other]", "1", CVERR_INVALID_ARGUMENT},
        {"value with a line break", "A", "1\r\n[Other]", CVERR_INVALID_ARGUMENT},
        {"value with a line feed", "A", "1\nB=2", CVERR_INVALID_ARGUMENT},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.status, WriteIniText(c.key, c.value)) << c.name;
        EXPECT_EQ(before, ReadText("corvel.ini")) << c.name;
    }
    // A file that cannot be read is never replaced by a shorter one.
    HANDLE held = CreateFileA(Path("corvel.ini").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(CVERR_INI_WRITE, WriteIniText("A", "1"));
    CloseHandle(held);
    EXPECT_EQ(before, ReadText("corvel.ini"));
}
