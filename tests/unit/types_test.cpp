/*
 * Packs moves into 32-bit words with make_move and reads the fields back through the accessors.
 */
#include <gtest/gtest.h>

#include "search/thread.h"

TEST(MoveWord, FieldsRoundTrip) {
    u32 m = make_move(E4, D5, wpawn, bknight);
    // The high hex digit is the rank, the low one the file, both from 0.
    EXPECT_EQ(m_from(m), 0x34);
    EXPECT_EQ(m_to(m), 0x43);
    EXPECT_EQ(m_piece(m), 6);
    EXPECT_EQ(m_capture(m), 11);
    EXPECT_EQ(m_promote(m), 0);
    EXPECT_FALSE(is_ep(m));
    u32 c = make_move(E1, H1, wking, 0, 0, CASTLE_FLAG);
    EXPECT_TRUE(is_castle(c));
    EXPECT_EQ(c >> 30, 0u);
}
