// Internet address composition, language names and the diskette check: pure
// functions of the registration family, tested without an organisation.
#include <gtest/gtest.h>
#include "corvel.h"
#include "corvel/registration.h"
#include <string>

namespace {

struct Name {
    const char *first, *middle, *last, *domain;
};

// Composes one address and returns it, or "status N" on failure, so that an unexpected error shows
// up as a plain string mismatch in the caller's EXPECT_EQ. Callers that test the error itself pass
// status. capacity must not exceed the 256 bytes of out.
std::string Format(const Name &n, WORD format, const char *separator, CVSTATUS *status = nullptr,
                   WORD capacity = 256) {
    CVADDRESSPART parts[CV_ADDRESS_SLOTS] = {};
    parts[CV_ADDRESS_FIRST] = {n.first, CV_TEXT_TERMINATED};
    parts[CV_ADDRESS_MIDDLE] = {n.middle, CV_TEXT_TERMINATED};
    parts[CV_ADDRESS_LAST] = {n.last, CV_TEXT_TERMINATED};
    parts[CV_ADDRESS_DOMAIN] = {n.domain, CV_TEXT_TERMINATED};
    CVADDRESSFORMAT options = {format, separator, CV_TEXT_TERMINATED};
    char out[256] = "unchanged";
    // length goes in as the buffer's capacity and comes back as the address length without its
    // terminator, which is why it can be compared with strlen below.
    WORD length = capacity;
    CVSTATUS s = FormatInternetAddress(parts, &options, 0, out, &length);
    if (status) *status = s;
    if (s == 0) {
        EXPECT_EQ(length, strlen(out));
    }
    return s == 0 ? std::string(out) : std::string("status ") + std::to_string(s);
}

struct AddressCase {
    Name name;
    WORD format;
    const char *separator;
    const char *expected;
};

// Taking the array by reference lets N be deduced, so a table can grow without a count to keep in
// step.
template <size_t N> void ExpectAddresses(const AddressCase (&cases)[N]) {
    for (const AddressCase &c : cases)
        EXPECT_EQ(Format(c.name, c.format, c.separator), c.expected)
            << c.name.first << " " << c.name.last << " format " << c.format;
}

TEST(FormatInternetAddress, NineFormatsWithEachSeparator) {
    // The middle name is supplied for every format, but only 1, 3, 5 and 7 use it, and then just
    // as the initial Q. Formats 2, 3, 6 and 7 shorten the first name, and 8 the last name.
    const Name john = {"John", "Quincy", "User", "acme.com"};
    const struct {
        WORD format;
        const char *separator;
        const char *expected;
    } cases[] = {
        {0, "", "JohnUser@acme.com"},       {0, ".", "John.User@acme.com"},
        {1, "_", "John_Q_User@acme.com"},   {2, ".", "J.User@acme.com"},
        {3, "=", "J=Q=User@acme.com"},      {4, "%", "User%John@acme.com"},
        {5, ".", "User.John.Q@acme.com"},   {6, "_", "User_J@acme.com"},
        {7, "", "UserJQ@acme.com"},         {8, ".", "John.U@acme.com"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Format(john, c.format, c.separator), c.expected) << "format " << c.format << " separator '"
                                                                   << c.separator << "'";
}

TEST(FormatInternetAddress, DropsWhatAnAddressCannotHold) {
    // Unusable characters are removed rather than refused, in names, domain and separator alike:
    // "ac me.com" becomes acme.com, and the separator "<" leaves AnnLee. With no name left the
    // result is an empty string with status 0, not a bare "@acme.com".
    const AddressCase cases[] = {
        {{"Anna Maria", "", "von Berg", "acme.com"}, 0, ".", "AnnaMaria.vonBerg@acme.com"},
        {{"Ann", "", "O'Neil", "@acme.com"}, 0, ".", "Ann.O'Neil@acme.com"},
        {{"Ann", "", "Lee", ""}, 0, ".", "Ann.Lee"},                // no domain, no "@"
        {{"", "", "Lee", "acme.com"}, 1, ".", "Lee@acme.com"},      // empty parts take no separator
        {{".Ann.", "", "..Lee", "acme..com."}, 0, ".", "Ann.Lee@acme.com"}, // no stray points
        {{"Ann", "", "Lee", "ac me.com"}, 0, "<", "AnnLee@acme.com"}, // a bad separator is dropped
        {{"", "", "", "acme.com"}, 0, ".", ""},                      // nothing to address
    };
    ExpectAddresses(cases);
}

// Letters with diacritics give their base letters rather than vanishing;
// scripts with no Latin form are left out, and the components that remain
// make the address.
TEST(FormatInternetAddress, SpellsLatinLettersInAscii) {
    const AddressCase cases[] = {
        {{"Łukasz", "", "Żółć", "acme.com"}, 0, ".", "Lukasz.Zolc@acme.com"},
        {{"Jan", "", "Ńowak", "acme.com"}, 0, "", "JanNowak@acme.com"},
        {{"Jörg", "Ümit", "Müller", "acme.com"}, 1, "_", "Jorg_U_Muller@acme.com"},
        {{"Åsa", "", "Lódz", "acme.com"}, 2, ".", "A.Lodz@acme.com"},
        {{"Øystein", "Ærø", "Straße", "acme.com"}, 3, ".", "O.A.Strasse@acme.com"},
        {{"Þóra", "", "Œuvre", "acme.com"}, 4, ".", "OEuvre.THora@acme.com"},
        {{"Đorđe", "Ħal", "Işık", "acme.com"}, 5, "-", "Isik-Dorde-H@acme.com"},
        {{"Émile", "", "Zola", "x.org"}, 6, ".", "Zola.E@x.org"},
        {{"Łucja", "Ewa", "Ślęzak", "x.org"}, 7, "", "SlezakLE@x.org"},
        {{"Émile", "", "Ørsted", "x.org"}, 8, ".", "Emile.O@x.org"},
        {{"Ｔａｒｏ", "", "Ｙａｍａｄａ", "x.jp"}, 0, ".", "Taro.Yamada@x.jp"}, // full-width input
        {{"太郎", "", "山田", "acme.com"}, 0, ".", ""},
        {{"太郎", "", "山田", "acme.com"}, 2, ".", ""},
        {{"علي", "", "حسن", "acme.com"}, 0, ".", ""},
        {{"Иван", "", "Петров", "acme.com"}, 8, ".", ""},
        {{"Anna", "", "山田", "acme.com"}, 0, ".", "Anna@acme.com"},
        {{"Anna", "", "山田", "acme.com"}, 8, ".", "Anna@acme.com"},  // no initial either
        {{"山田", "", "Anna", "acme.com"}, 2, ".", "Anna@acme.com"},
    };
    ExpectAddresses(cases);
}

TEST(FormatInternetAddress, RefusesBadArgumentsAndShortBuffers) {
    const Name n = {"John", "", "User", "acme.com"};
    CVSTATUS s = 0;
    Format(n, 9, ".", &s);
    EXPECT_EQ(s, CVERR_INVALID_ARGUMENT);
    Format(n, 0, ".", &s, 10);
    EXPECT_EQ(s, CVERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(Format(n, 0, ".", &s, 19), "John.User@acme.com"); // exactly fits with its terminator
}

TEST(ConvertLanguageName, NamesAndTagsToTheClientForm) {
    const struct {
        const char *text, *expected;
        CVSTATUS status;
    } cases[] = {
        {"German", "de", 0},
        {"  french ", "fr", 0},
        {"German (Switzerland)", "de-CH", 0},
        {"English (United States)", "en-US", 0},
        {"de_ch", "de-CH", 0},
        {"PT-br", "pt-BR", 0},
        {"Klingon", "", CVERR_UNKNOWN_LANGUAGE},
        {"German (Atlantis)", "", CVERR_UNKNOWN_LANGUAGE},
        {"", "", CVERR_UNKNOWN_LANGUAGE},
    };
    for (const auto &c : cases) {
        // The starting "x" shows that a failed conversion empties the buffer: the unknown names
        // expect "" and would otherwise still read "x".
        char out[32] = "x";
        EXPECT_EQ(ConvertLanguageName(c.text, out, sizeof out), c.status) << c.text;
        EXPECT_STREQ(out, c.expected) << c.text;
    }
    // The tag "de" needs 3 bytes with its terminator, one more than there is here.
    char small[2];
    EXPECT_EQ(ConvertLanguageName("German", small, sizeof small), CVERR_BUFFER_TOO_SMALL);
}

TEST(CheckIdDiskette, OnlyDisketteDrivesWithoutADisketteAsk) {
    // The test prefix has no A: or B: drive with a diskette.
    EXPECT_NE(CheckIdDiskette("A:\\jdoe.id"), 0);
    // The drive letter counts in either case, and no backslash is needed after the colon.
    EXPECT_NE(CheckIdDiskette("b:jdoe.id"), 0);
    EXPECT_EQ(CheckIdDiskette("C:\\ids\\jdoe.id"), 0);
    EXPECT_EQ(CheckIdDiskette("ids\\people\\jdoe.id"), 0);
    // Without a colon, A is an ordinary relative file name and not a drive, so there is nothing to
    // ask for. A null path gives 0 as well.
    EXPECT_EQ(CheckIdDiskette("A"), 0);
    EXPECT_EQ(CheckIdDiskette(nullptr), 0);
}

} // namespace
