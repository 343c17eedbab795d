#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "corvel/core.h"

TEST(HierarchicalNames, CanonicalNamesAreAbbreviated) {
    struct Case {
        const char *name, *expected;
    } cases[] = {
        {"CN=Anna Berg/OU=Sales/O=Acme", "Anna Berg/Sales/Acme"},
        {"CN=Anna Berg/OU=East/OU=Sales/O=Acme/C=DE", "Anna Berg/East/Sales/Acme/DE"},
        {"cn=anna/o=acme", "anna/acme"},
        {"CN = Anna Berg / O = Acme", "Anna Berg/Acme"},
        {"O=Acme", "Acme"},
        {"OU=Sales/O=Acme", "Sales/Acme"},
        {"CN=Anna/G=Anna/S=Berg/O=Acme", "Anna/G=Anna/S=Berg/Acme"},  // other labels stay
        {"CN=A=B/O=Acme", "A=B/Acme"},
        {"Anna Berg/Sales/Acme", "Anna Berg/Sales/Acme"},              // already abbreviated
        {"Anna Berg", "Anna Berg"},                                    // flat
        {"CN=Anna/Sales/O=Acme", "CN=Anna/Sales/O=Acme"},              // not canonical: unchanged
        {"", ""},
    };
    for (const Case &c : cases) {
        char out[257];
        WORD length = 99;
        EXPECT_EQ(CVERR_NOERROR, AbbreviateName(0, "", c.name, out, sizeof out, &length)) << c.name;
        EXPECT_STREQ(c.expected, out) << c.name;
        EXPECT_EQ(strlen(c.expected), length) << c.name;
    }
}

TEST(HierarchicalNames, ResultIsBoundedAndMayReplaceItsInput) {
    char out[8];
    memset(out, 'x', sizeof out);
    WORD length = 0;
    EXPECT_EQ(CVERR_BUFFER_TOO_SMALL, AbbreviateName(0, "", "CN=Anna Berg/O=Acme", out, 6, &length));
    EXPECT_STREQ("Anna ", out);
    EXPECT_EQ(5, length);
    EXPECT_EQ('x', out[6]);
    // A multi-byte character is not split at the capacity.
    EXPECT_EQ(CVERR_BUFFER_TOO_SMALL, AbbreviateName(0, "", "CN=Zo\xC3\xAB/O=Acme", out, 4, nullptr));
    EXPECT_STREQ("Zo", out);

    char inPlace[64] = "CN=Anna Berg/OU=Sales/O=Acme";
    EXPECT_EQ(CVERR_NOERROR, AbbreviateName(0, "", inPlace, inPlace, sizeof inPlace, nullptr));
    EXPECT_STREQ("Anna Berg/Sales/Acme", inPlace);

    std::string longName = "CN=" + std::string(600, 'a') + "/O=Acme";
    char big[700];
    EXPECT_EQ(CVERR_NOERROR, AbbreviateName(0, "", longName.c_str(), big, sizeof big, nullptr));
    EXPECT_EQ(std::string(600, 'a') + "/Acme", big);
    EXPECT_EQ(CVERR_INVALID_ARGUMENT, AbbreviateName(0, "", nullptr, out, sizeof out, nullptr));
    EXPECT_STREQ("", out);
}
