/*
 * Pins the core text routines: conversion between UTF-8 client text and the Windows ANSI code
 * page, stepping over characters, comparison, and random numbers. The table-driven tests put the
 * case's name or inputs in the failure message and carry on, so one failing row does not hide the
 * next. Lengths and capacities count bytes, not characters. Non-ASCII input is spelled as byte
 * escapes, so the bytes under test do not depend on the source encoding.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "corvel/core.h"

namespace {
const char kEAcute[] = "\xC3\xA9";    // é, 2 bytes in UTF-8, 0xE9 in code page 1252
const char kEuro[] = "\xE2\x82\xAC";  // €, 3 bytes, 0x80 in 1252
const char kGrin[] = "\xF0\x9F\x98\x80";  // U+1F600, 4 bytes, not in 1252
}  // namespace

TEST(TextConversion, ClientSetToNativeAndBack) {
    // The expected native bytes, such as 0xE9 for é, hold only where the ANSI code page is 1252.
    if (GetACP() != 1252) GTEST_SKIP() << "expectations are for code page 1252, this is " << GetACP();
    struct Case {
        const char *name;
        bool toNative;
        std::string source;
        // sourceLength is a byte count or CV_TEXT_TERMINATED, and a NUL inside the count still
        // ends the text. capacity includes the terminator: ab plus é is 3 native bytes, so 4 holds
        // it and 3 gives ab. Going back, two é with capacity 4 give one, since the 3 usable bytes
        // cannot hold the second whole.
        WORD sourceLength, capacity;
        std::string expected;
    } cases[] = {
        {"accent", true, std::string("ab") + kEAcute, CV_TEXT_TERMINATED, 10, "ab\xE9"},
        {"exact fit", true, std::string("ab") + kEAcute, CV_TEXT_TERMINATED, 4, "ab\xE9"},
        {"one short", true, std::string("ab") + kEAcute, CV_TEXT_TERMINATED, 3, "ab"},
        {"unmappable", true, "a\xD0\x96" "b", CV_TEXT_TERMINATED, 10, "a?b"},  // Ж
        {"length ends inside a character", true, std::string("a") + kEuro, 2, 10, "a?"},
        {"length beyond a terminator", true, std::string("ab\0cd", 5), 5, 10, "ab"},
        {"explicit length", true, "abcdef", 3, 10, "abc"},
        {"capacity 1", true, "abc", CV_TEXT_TERMINATED, 1, ""},
        {"native accent", false, "ab\xE9", CV_TEXT_TERMINATED, 10, std::string("ab") + kEAcute},
        {"native euro exact fit", false, "\x80", CV_TEXT_TERMINATED, 4, kEuro},
        {"native euro does not fit", false, "a\x80", CV_TEXT_TERMINATED, 4, "a"},
        {"native accent never split", false, "\xE9\xE9", CV_TEXT_TERMINATED, 4, kEAcute},
        {"native explicit length", false, "\xE9\xE9", 1, 10, kEAcute},
    };
    for (const Case &c : cases) {
        char out[16];
        // The fill makes a write at out[capacity] visible below. Capacities in the table go up to
        // 10, so that index stays inside the 16 bytes.
        memset(out, 'x', sizeof out);
        WORD length = c.toNative ? ConvertToNativeText(c.source.c_str(), c.sourceLength, out, c.capacity)
                                 : ConvertFromNativeText(c.source.c_str(), c.sourceLength, out, c.capacity);
        EXPECT_EQ(c.expected, out) << c.name;
        EXPECT_EQ(c.expected.size(), length) << c.name;
        EXPECT_EQ('x', out[c.capacity]) << c.name << ": wrote past the capacity";
    }
    // With capacity 0 there is no room even for a terminator, so the buffer must stay as it was.
    char untouched[2] = {'x', 'x'};
    EXPECT_EQ(0, ConvertToNativeText("abc", CV_TEXT_TERMINATED, untouched, 0));
    EXPECT_EQ('x', untouched[0]);
}

TEST(TextConversion, NextCharacterStepsOverOneCharacter) {
    struct Case {
        const char *name;
        // Literals are split after a hex escape, as in "\x80" "a", because the a would otherwise
        // be read as another hex digit.
        std::string text;
        // A sequence that is malformed or cut off by remaining counts as one byte, so the bytes
        // after it are still looked at: C3 followed by a gives 1, not 2. The result is 0 only when
        // nothing remains.
        WORD remaining, expected;
    } cases[] = {
        {"ascii", "ab", 2, 1},
        {"two bytes", kEAcute, 2, 2},
        {"three bytes", kEuro, 3, 3},
        {"four bytes", kGrin, 4, 4},
        {"cut by remaining", kEuro, 2, 1},
        {"nothing remaining", "a", 0, 0},
        {"lone continuation byte", "\x80" "a", 2, 1},
        {"lead without continuation", "\xC3" "a", 2, 1},
        {"overlong", "\xC0\x80", 2, 1},
        {"surrogate", "\xED\xA0\x80", 3, 1},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 4, 1},
        {"invalid lead", "\xFF", 1, 1},
        {"terminator", std::string(1, '\0'), 1, 1},
    };
    CVCHARSET charSet = GetClientCharSet();
    ASSERT_NE(nullptr, charSet);
    for (const Case &c : cases) EXPECT_EQ(c.expected, NextCharacter(charSet, c.text.c_str(), c.remaining)) << c.name;
}

TEST(TextComparison, NamesCompareOverUnicode) {
    struct Case {
        const char *a, *b;
        // Ignoring case compares upper-case forms, which changes order as well as equality: _
        // (0x5F) comes after A (0x41) but before a (0x61).
        BOOL ignoreCase;
        int sign;
    } cases[] = {
        {"Anna Berg", "anna berg", TRUE, 0},
        {"Anna Berg", "anna berg", FALSE, -1},
        {"\xC3\x84rger", "\xC3\xA4RGER", TRUE, 0},                    // Ärger / äRGER
        {"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", "\xCE\xA9\xCE\x9C\xCE\x88\xCE\x93\xCE\x91", TRUE, 0},  // Greek
        {"\xD0\x96", "\xD0\xB6", TRUE, 0},                            // Ж / ж
        {"\xCE\xA0\xCE\x91\xCE\xA0\xCE\x86\xCE\xA3", "\xCE\xA0\xCE\xB1\xCF\x80\xCE\xAC\xCF\x82", TRUE, 0},  // ΠΑΠΆΣ / Παπάς
        {"\xCF\x83", "\xCF\x82", TRUE, 0},                            // the two small sigmas
        {"\xCF\x83", "\xCF\x82", FALSE, 1},
        {"Anna", "Anne", TRUE, -1},
        {"Anna", "Ann", TRUE, 1},
        {"", "", FALSE, 0},
        {"Emile", "\xC3\x89mile", TRUE, -1},                          // accents count here
        {"Zeta", "alpha", TRUE, 1},                                   // letters by letter, not by byte
        {"_x", "ax", TRUE, 1},                                        // as their upper-case forms
        {"_x", "ax", FALSE, -1},
    };
    for (const Case &c : cases) {
        int result = CompareNames(c.a, c.b, c.ignoreCase);
        // Reduces the result to -1, 0 or 1, since only its sign is compared with the table.
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.a << " / " << c.b << " ignoreCase " << c.ignoreCase;
    }
    EXPECT_EQ(0, CompareNames(nullptr, "", TRUE));
}

TEST(TextComparison, TextsCompareWithOptionsAndLengths) {
    const char *emile = "\xC3\x89mile";  // Émile
    struct Case {
        const char *a;
        WORD aLength;
        const char *b;
        WORD bLength;
        // The value 3 is expected to ignore case and accents together: Émile then equals emile,
        // while either option alone leaves them different.
        WORD options;
        int sign;
    } cases[] = {
        {emile, CV_TEXT_TERMINATED, "emile", CV_TEXT_TERMINATED, 0, 1},
        {emile, CV_TEXT_TERMINATED, "emile", CV_TEXT_TERMINATED, CV_COMPARE_IGNORE_CASE, 1},
        {emile, CV_TEXT_TERMINATED, "emile", CV_TEXT_TERMINATED, CV_COMPARE_IGNORE_ACCENT, -1},
        {emile, CV_TEXT_TERMINATED, "Emile", CV_TEXT_TERMINATED, CV_COMPARE_IGNORE_ACCENT, 0},
        {emile, CV_TEXT_TERMINATED, "emile", CV_TEXT_TERMINATED, 3, 0},
        {"Zo\xC3\xAB", CV_TEXT_TERMINATED, "ZOE", CV_TEXT_TERMINATED, 3, 0},
        {"abcdef", 3, "ABCxyz", 3, CV_COMPARE_IGNORE_CASE, 0},
        {"abc", 3, "abcd", 4, 3, -1},
        {"ab\0zz", 5, "ab", CV_TEXT_TERMINATED, 0, 0},
        {"a", CV_TEXT_TERMINATED, "b", CV_TEXT_TERMINATED, 3, -1},
        {"abc", 3, "ABC", 3, CV_COMPARE_IGNORE_ACCENT, 1},
    };
    for (const Case &c : cases) {
        int result = CompareText(c.a, c.aLength, c.b, c.bLength, c.options);
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.a << " / " << c.b << " options " << c.options;
    }
}

TEST(TextComparison, RandomNumbersVary) {
    // A repeated value can be chance, so up to 16 further draws are tried, and the test fails only
    // if all of them equal the first.
    DWORD first = RandomNumber();
    bool varied = false;
    for (int i = 0; i < 16 && !varied; ++i) varied = RandomNumber() != first;
    EXPECT_TRUE(varied);
}
