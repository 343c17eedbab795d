#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "corvel/core.h"

namespace {
std::string LibraryText(WORD number, WORD capacity = 256) {
    char buffer[256];
    memset(buffer, 'x', sizeof buffer);
    WORD length = LoadMessageText(NULL, number, buffer, capacity);
    EXPECT_EQ(strlen(buffer), length) << number;
    return buffer;
}
}  // namespace

TEST(MessageTexts, EveryStatusHasATextWhateverItsFlagBits) {
    const WORD statuses[] = {
        CVERR_FILE_NOT_FOUND, CVERR_NO_MEMORY, CVERR_INVALID_ARGUMENT, CVERR_BUFFER_TOO_SMALL, CVERR_NOT_INITIALIZED,
        CVERR_NO_SETTINGS, CVERR_INI_WRITE, CVERR_THREAD, CVERR_NO_POLICY_SETTINGS, CVERR_NO_ACCESS,
        CVERR_NO_WRITE_ACCESS, CVERR_NO_DELETE_ACCESS, CVERR_WRONG_PASSWORD, CVERR_SERVER_NOT_RESPONDING, CVERR_NETWORK,
        CVERR_NOT_A_DATABASE, CVERR_PARTIAL_REGISTRATION, CVERR_NT_PASSWORD_TOO_SHORT, CVERR_NT_ACCESS_DENIED,
        CVERR_NT_NO_PDC, CVERR_NT_NO_SUCH_USER, CVERR_NT_OTHER,
    };
    for (WORD status : statuses) {
        std::string text = LibraryText(status);
        EXPECT_FALSE(text.empty()) << status;
        for (WORD flags : {0x4000, 0x8000, 0xC000}) EXPECT_EQ(text, LibraryText((WORD)(status | flags))) << status;
    }
    EXPECT_FALSE(LibraryText(CVTEXT_ADMIN_REQUEST_COMMENT, 255).empty());
    EXPECT_EQ("", LibraryText(0x0203)) << "no text: the caller shows the number";
    EXPECT_EQ("", LibraryText(0));
    EXPECT_EQ("File", LibraryText(CVERR_FILE_NOT_FOUND, 5)) << "cut to the capacity, terminated";
}

TEST(MessageTexts, ModuleStringsComeInTheClientCharacterSet) {
    HMODULE self = GetModuleHandleA(NULL);
    struct Case {
        WORD number, capacity;
        std::string expected;
    } cases[] = {
        {100, 256, "Plain text"},
        {101, 256, "Caf\xC3\xA9 \xE2\x82\xAC"},  // Café €
        {101, 7, "Caf\xC3\xA9 "},
        {101, 5, "Caf"},  // é is not split
        {0x4256, 256, "Low bits of 0x4256"},
        {999, 256, ""},
    };
    for (const Case &c : cases) {
        char buffer[256];
        memset(buffer, 'x', sizeof buffer);
        WORD length = LoadMessageText(self, c.number, buffer, c.capacity);
        EXPECT_EQ(c.expected, buffer) << c.number << " capacity " << c.capacity;
        EXPECT_EQ(c.expected.size(), length) << c.number;
    }
}

TEST(MessageTexts, SegmentsAreNumberedFromOne) {
    HMODULE self = GetModuleHandleA(NULL);
    struct Case {
        WORD number, segment, capacity;
        const char *expected;
    } cases[] = {
        {102, 1, 64, "John"}, {102, 2, 64, "Q"},  {102, 3, 64, "User"}, {102, 4, 64, ""},
        {102, 0, 64, ""},     {102, 3, 3, "Us"},  {103, 1, 64, ""},     {103, 2, 64, "middle"},
        {103, 3, 64, ""},     {100, 1, 64, "Plain text"}, {999, 1, 64, ""},
    };
    for (const Case &c : cases) {
        char out[64];
        WORD length = LoadStringSegment(self, c.number, c.segment, 0, out, c.capacity);
        EXPECT_STREQ(c.expected, out) << c.number << " segment " << c.segment;
        EXPECT_EQ(strlen(c.expected), length) << c.number << " segment " << c.segment;
    }
}
