/*
 * Checks that a control id and notification code packed into one WPARAM come back unchanged, and
 * that an ordinary WM_COMMAND parameter still decodes.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "corvel/core.h"

TEST(PackedCommands, IdAndNotificationRoundTrip) {
    struct Case {
        WORD id, notify;
    } cases[] = {{4097, EN_CHANGE}, {IDOK, BN_CLICKED}, {0x7FFF, 0xFFFF}, {0, 0}, {4114, CBN_SELCHANGE}};
    for (const Case &c : cases) {
        WPARAM packed = PackCommandMsg(c.id, c.notify);
        EXPECT_TRUE(packed & 0x80000000u) << c.id;
        EXPECT_EQ(c.id, LookupCommandMsgID(packed)) << c.id;
        EXPECT_EQ(c.notify, LookupCommandMsgNotify(packed)) << c.id;
    }
    // 4097 is 0x1001 and EN_CHANGE is 0x0300, so this is 0x90010300: the mark in bit 31, the id
    // below it, the notification in the low word.
    EXPECT_EQ(0x80000000u | (4097u << 16) | EN_CHANGE, PackCommandMsg(4097, EN_CHANGE));
    // A plain parameter reads as WM_COMMAND's own layout.
    EXPECT_EQ(4097, LookupCommandMsgID(MAKEWPARAM(4097, EN_CHANGE)));
    EXPECT_EQ(EN_CHANGE, LookupCommandMsgNotify(MAKEWPARAM(4097, EN_CHANGE)));
}
