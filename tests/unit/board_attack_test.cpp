/*
 * Checks the geometry under move generation against plain arithmetic: square-difference tables,
 * squares between two squares, leaper and bit-scan tables, magic slider lookups and attacks by
 * colour. Two numberings meet here. Constants such as A1 and H8 count 16 to a rank, bitboards
 * count 8, and s64 goes from the first to the second. References are worked out on the spot from
 * ranks and files, so a wrong table cannot agree with itself. The in-between and magic tests call
 * init_tables before they look anything up.
 */
#include <gtest/gtest.h>

#include "board_helpers.h"

using namespace board_test;

namespace {

// plain ray walk on 64-square indices, the reference for the magic lookups
BITBOARD slow_slider(int sq64, BITBOARD occ, bool rook) {
    // Pairs of rank and file step: the first four are the rook's lines and the last four the
    // bishop's, which the loop bounds below rely on.
    static const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    BITBOARD a = 0;
    for (int d = rook ? 0 : 4; d < (rook ? 4 : 8); d++) {
        int r = (sq64 >> 3) + dirs[d][0], f = (sq64 & 7) + dirs[d][1];
        for (; r >= 0 && r < 8 && f >= 0 && f < 8; r += dirs[d][0], f += dirs[d][1]) {
            a |= 1ULL << (r * 8 + f);
            // The square is added before this test, so the first blocker of either colour counts
            // as attacked and those behind it do not.
            if (occ >> (r * 8 + f) & 1) break;
        }
    }
    return a;
}

int s64(int sq) { return SQ64(sq); }

}  // namespace

TEST(Geometry, DifferenceTables) {
    // The index is target minus origin with 16 squares to a rank, so it runs from -119 to 119 and
    // negative subscripts must work.
    EXPECT_EQ(_sqatt_step[0], 0);
    EXPECT_EQ(_sqatt_pieces[0], 0);
    EXPECT_EQ(_sqatt_pieces[17], 43);
    EXPECT_EQ(_sqatt_pieces[15], 43);
    EXPECT_EQ(_sqatt_pieces[-15], 75);
    EXPECT_EQ(_sqatt_pieces[-17], 75);
    EXPECT_EQ(_sqatt_pieces[1], 7);
    EXPECT_EQ(_sqatt_pieces[-16 * 7], 6);
    EXPECT_EQ(_sqatt_pieces[17 * 7], 10);
    EXPECT_EQ(_sqatt_pieces[33], 16);
    EXPECT_EQ(_sqatt_step[33], 0);
    // H8 - A1 is 119, seven steps of 17; A8 - H1 below is 105, seven steps of 15.
    EXPECT_EQ(_sqatt_step[H8 - A1], 17);
    EXPECT_EQ(_sqatt_step[A1 - H1], -1);
    EXPECT_EQ(_sqatt_step[A8 - H1], 15);
    EXPECT_EQ(_sqatt_step[2], 1);
    EXPECT_EQ(_sqatt_step[C2 - A1], 0) << "knight jump";
    EXPECT_EQ(_sqatt_step[B4 - A1], 0) << "no line";
    // every pair of playing squares: the table agrees with rank/file arithmetic
    for (int a = 0; a < 128; a++) {
        if (!on_board(a)) continue;
        for (int b = 0; b < 128; b++) {
            if (!on_board(b) || a == b) continue;
            int dr = rank_of(b) - rank_of(a), df = file_of(b) - file_of(a);
            int adr = dr < 0 ? -dr : dr, adf = df < 0 ? -df : df;
            bool line = dr == 0 || df == 0 || adr == adf;
            // From h1 to a8 dr is 7 and df is -7, giving 16 - 1 = 15. Pairs on no common line
            // expect 0.
            int step = line ? ((dr > 0) - (dr < 0)) * 16 + ((df > 0) - (df < 0)) : 0;
            // File differences stay within 7 either way, so each index stands for one rank and
            // file offset and a single entry serves all pairs that share it.
            EXPECT_EQ(_sqatt_step[b - a], step);
            bool knight_jump = (adr == 1 && adf == 2) || (adr == 2 && adf == 1);
            EXPECT_EQ((_sqatt_pieces[b - a] & 16) != 0, knight_jump);
        }
    }
}

TEST(Geometry, InBetween) {
    init_tables();
    EXPECT_EQ(in_between[s64(A1)][s64(A1)], 0u);
    EXPECT_EQ(in_between[s64(E4)][s64(E5)], 0u);
    EXPECT_EQ(in_between[s64(E4)][s64(F6)], 0u);
    EXPECT_EQ(in_between[s64(A1)][s64(C4)], 0u);
    BITBOARD diag = 0;
    // Bits 9, 18 up to 54 are b2 to g7; both end squares stay out.
    for (int i = 1; i < 7; i++) diag |= 1ULL << (i * 9);
    EXPECT_EQ(in_between[s64(A1)][s64(H8)], diag);
    EXPECT_EQ(in_between[s64(H8)][s64(A1)], diag);
    EXPECT_EQ(in_between[s64(A1)][s64(A4)], (1ULL << 8) | (1ULL << 16));
    EXPECT_EQ(in_between[s64(H1)][s64(A8)], 0x0002040810204000ULL);
}

TEST(Geometry, LeapersAndBitScans) {
    EXPECT_EQ(knight_magics[0], 0x20400u);
    EXPECT_EQ(king_magics[0], 0x302u);
    EXPECT_EQ(popcnt(knight_magics[s64(D4)]), 8);
    EXPECT_EQ(popcnt(king_magics[s64(H8)]), 3);
    // An empty byte yields 8, one past the last valid bit number.
    EXPECT_EQ(first_bit[0], 8);
    EXPECT_EQ(last_bit[0], 8);
    EXPECT_EQ(first_bit[0x90], 4);
    EXPECT_EQ(last_bit[0x90], 7);
    EXPECT_EQ(first_bit[1], 0);
    EXPECT_EQ(last_bit[1], 0);
    const int first_entries[6] = {A1, B1, C1, H1, D1, H7};
    for (int i = 0; i < 6; i++) EXPECT_EQ(table[i], first_entries[i]);
    for (int b = 0; b < 64; b++) {
        BITBOARD bit = 1ULL << b;
        // Multiplying by a single bit shifts the constant left by b, and the top six bits pick the
        // entry. Bit 7 gives index 3, which holds H1 as listed above.
        EXPECT_EQ(table[(bit * 0x021C9A5EDD467E2BULL) >> 58], SQ8864(b));
    }
}

TEST(Geometry, MagicLookupsMatchRayWalkOnEveryOccupancy) {
    init_tables();
    EXPECT_EQ(magicmoves_r_mask[0], 0x000101010101017EULL);
    EXPECT_EQ(magicmoves_b_mask[0], 0x0040201008040200ULL);
    EXPECT_EQ(magicmoves_r_magics[0], 0x0080001020400080ULL);
    EXPECT_EQ(magicmoves_b_magics[0], 0x0002020202020200ULL);
    for (int rook = 0; rook < 2; rook++) {
        for (int sq = 0; sq < 64; sq++) {
            BITBOARD mask = rook ? magicmoves_r_mask[sq] : magicmoves_b_mask[sq];
            // every subset of the mask (carry-rippler enumeration)
            BITBOARD occ = 0;
            // The body runs before the test, so the empty set is covered too. For a mask of binary
            // 101 the sets are 0, 1, 4, 5, and then 0 again ends the loop.
            do {
                BITBOARD got = rook ? rook_attacks(sq, occ) : bishop_attacks(sq, occ);
                ASSERT_EQ(got, slow_slider(sq, occ, rook)) << (rook ? "rook " : "bishop ") << sq;
                occ = (occ - mask) & mask;
            } while (occ);
        }
    }
    EXPECT_EQ(rook_attacks(0, 0), 0x01010101010101FEULL);
    BITBOARD a4 = 1ULL << 24;
    EXPECT_EQ(rook_attacks(0, a4), 0x00000000010101FEULL);
    EXPECT_EQ(popcnt(bishop_attacks(s64(D4), 0)), 13);
    // blockers on the edge lie outside the mask and change nothing
    BITBOARD edge = 0xFF818181818181FFULL;
    for (int sq = 0; sq < 64; sq++) {
        // This holds for bishops only, whose rays end on reaching the border; a rook on a1 is
        // blocked by a man on b1.
        EXPECT_EQ(bishop_attacks(sq, edge & ~(1ULL << sq)), bishop_attacks(sq, 0)) << sq;
        EXPECT_EQ(queen_attacks(sq, 0), rook_attacks(sq, 0) | bishop_attacks(sq, 0));
    }
}

TEST(Geometry, AttacksByColour) {
    struct {
        const char* fen;
        int col, sq;
        bool expected;
    } cases[] = {
        {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", white, D6, true},
        {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", white, F6, true},
        {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", white, E6, false},
        {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", black, D4, true},
        {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", black, F4, true},
        {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", black, D6, false},
        {"k7/8/8/8/4K3/8/8/4R3 w - - 0 1", white, E8, false},  // own king blocks the rook
        {"k7/8/8/8/4K3/8/8/4R3 w - - 0 1", white, E3, true},
        {"k7/8/8/8/4K3/8/8/4R3 w - - 0 1", white, E4, true},   // the man on the square plays no part
        {"k7/8/8/8/4K3/8/8/4R3 w - - 0 1", white, H1, true},
        {"k7/8/8/8/8/8/2N5/4K3 b - - 0 1", white, A1, true},
        {"k7/8/8/8/8/8/2N5/4K3 b - - 0 1", white, C3, false},
        {"k7/8/8/8/8/5b2/8/4K3 b - - 0 1", black, D1, true},
        {"k7/8/8/8/8/5b2/4P3/4K3 b - - 0 1", black, D1, false},  // e2 blocks
        {"k7/8/8/8/8/5b2/4P3/4K3 b - - 0 1", black, H1, true},
        {"k7/8/8/8/8/8/3P4/2qK4 w - - 0 1", black, E3, false},  // queen blocked by d2
        {"k7/8/8/8/8/8/3P4/2qK4 w - - 0 1", black, B2, true},
        {"k7/8/8/8/8/8/8/2qK4 w - - 0 1", black, H6, true},
        {"k7/8/8/8/8/8/8/4K3 w - - 0 1", black, B7, true},      // the king
        {"k7/8/8/8/8/8/8/4K3 w - - 0 1", black, C7, false},
        {"k7/8/8/8/8/8/8/4K3 w - - 0 1", neutral, B7, false},
        {"k7/8/8/8/8/8/8/4K3 w - - 0 1", -1, B7, false},
    };
    auto s = make_position();
    for (const auto& c : cases) {
        s->set_board(c.fen);
        // The answer is tested against zero because only attacked or not matters here. The last
        // two rows expect no attack for a colour that is neither white nor black.
        EXPECT_EQ(s->attacks(c.col, c.sq) != 0, c.expected) << c.fen << " col " << c.col << " sq " << c.sq;
    }
}
