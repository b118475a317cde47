// Static exchange values of hand-checked capture sequences.
#include "legal_helpers.h"

using namespace legal_test;
using board_test::make_searcher;

// Values are from the side making the capture, with a pawn at 100, a knight at 300 and a rook at
// 500. The cases that exit early are not played out to the end: rook takes pawn, knight retakes,
// gives 100 - 500 + 300 = -100, so the knight is credited although no white man can take it back.
TEST(See, ExchangeValues) {
    struct CASE {
        const char* fen;
        // Built by hand instead of looked up among the generated moves, so a white capture can
        // also be valued while Black is to move.
        u32 move;
        int value;
        const char* why;
    } cases[] = {
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", make_move(E4, D5, wpawn, bknight), 300, "undefended knight"},
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", make_move(D1, D5, wqueen, bpawn), -700, "pawn recapture exits early"},
        {"4k3/8/8/3p4/8/2N2b2/8/4K3 w - - 0 1", make_move(C3, D5, wknight, bpawn), -200, "bishop recaptures"},
        {"4k3/8/2n5/8/3p4/8/8/3RK3 w - - 0 1", make_move(D1, D4, wrook, bpawn), -100, "knight recapture exits early"},
        {"3qk3/8/8/3r4/8/8/8/3RK3 w - - 0 1", make_move(D1, D5, wrook, brook), 0, "queen may recapture"},
        {"3qk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", make_move(D2, D5, wrook, brook), 500, "own battery behind the mover"},
        {"3qk3/8/8/3r4/8/8/3R4/3RK3 b - - 0 1", make_move(D2, D5, wrook, brook), 0, "battery ignored off turn"},
        {"3rk3/3q4/8/3p4/8/8/3R4/3RK3 w - - 0 1", make_move(D2, D5, wrook, bpawn), 0, "x-ray behind a used queen"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", make_move(A7, A8, wpawn, 0, wqueen), -100, "promotion valued as a pawn"},
        {"4k3/8/8/8/8/2p5/3p4/4K3 w - - 0 1", make_move(E1, D2, wking, bpawn), 100, "king takes a defended man"},
        {"4k3/8/2p5/3b4/8/4N3/8/4K3 w - - 0 1", make_move(E3, D5, wknight, bbishop), 0, "even trade"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", make_move(E5, D6, wpawn, bpawn, 0, EP_FLAG), 100, "en passant"},
        {"4k3/8/4p3/3n4/8/4N3/8/4K3 b - - 0 1", make_move(D5, E3, bknight, wknight), 300, "black capture, no defender"},
        {"4k3/8/8/8/8/4N3/3P4/1n2K3 b - - 0 1", make_move(B1, D2, bknight, wpawn), -200, "defended pawn, black to move"},
    };
    for (const auto& c : cases) {
        auto s = make_searcher(c.fen);
        EXPECT_EQ(s->pos.see(c.move), c.value) << c.why << ": " << c.fen;
    }
}

// Every capture of the suites: see never exceeds the man taken, a capture of
// an undefended man wins it, and the board is untouched.
TEST(See, BoundsOverTheSuite) {
    auto s = make_searcher();
    int captures = 0;
    for (const auto& c : board_test::read_perft("perft.epd")) {
        s->set_board(c.fen.c_str());
        const std::string before = board_test::fen_of(*s);
        const u64 key = s->pos.hash_key;
        for (u32 m : pseudo_moves(s->pos)) {
            // Plain promotions have no man taken, so the bounds below would not apply to them.
            if (!m_capture(m)) continue;
            captures++;
            const int v = s->pos.see(m);
            EXPECT_LE(v, piece_see_v[m_capture(m)]) << text(m) << " " << c.fen;
            // At worst the mover is lost for the man it took: for knight takes pawn the value lies
            // between 100 - 300 = -200 and 100.
            EXPECT_GE(v, piece_see_v[m_capture(m)] - piece_see_v[m_piece(m)]) << text(m) << " " << c.fen;
        }
        EXPECT_EQ(board_test::fen_of(*s), before);
        // A FEN does not show the hash key, so a key left changed would slip past the string
        // comparison.
        EXPECT_EQ(s->pos.hash_key, key);
    }
    // Keeps the test from passing on a suite that yields hardly any captures.
    EXPECT_GT(captures, 200);
}
