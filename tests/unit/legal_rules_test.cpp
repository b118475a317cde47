// Pins, the move-leaves-king-attacked test, stored-move validation and the
// completion of typed moves.
#include <unordered_set>

#include "legal_helpers.h"

using namespace legal_test;
using board_test::make_position;
using board_test::read_perft;

TEST(Pins, ReportTheStepFromTheKing) {
    struct CASE {
        const char* fen;
        int sq, col, step;
    } cases[] = {
        {"4k3/8/8/8/1b6/8/3B4/4K3 w - - 0 1", D2, white, 15},     // bishop pinned on the diagonal
        {"4k3/8/8/8/1b6/2P5/3B4/4K3 w - - 0 1", D2, white, 0},    // a second man breaks the pin
        {"4k3/8/8/8/1q6/8/3B4/4K3 w - - 0 1", D2, white, 15},     // a queen pins as well
        {"4k3/8/8/8/1r6/8/3B4/4K3 w - - 0 1", D2, white, 0},      // a rook does not pin diagonally
        {"k3r3/8/8/8/8/8/4N3/4K3 w - - 0 1", E2, white, 16},       // file pin
        {"4k3/4n3/8/8/8/8/8/4R2K w - - 0 1", E7, black, -16},     // the black king's side
        {"4k3/4N3/8/8/8/8/8/4R2K w - - 0 1", E7, black, -16},     // own man shields the enemy king
        {"4k3/8/8/8/8/8/4N3/4K3 w - - 0 1", E2, white, 0},        // nothing behind
    };
    for (const auto& c : cases) {
        auto s = make_position(c.fen);
        EXPECT_EQ(s->pinned_on_king(c.sq, c.col), c.step) << c.fen;
    }
}

TEST(InCheck, MovesThatUncoverTheKing) {
    struct CASE {
        const char* fen;
        const char* move;
        bool exposed;
    } cases[] = {
        {"4k3/8/8/8/1b6/8/3B4/4K3 w - - 0 1", "d2c3", false},     // along the pin line
        {"4k3/8/8/8/1b6/8/3B4/4K3 w - - 0 1", "d2b4", false},     // taking the pinner
        {"4k3/8/8/8/1b6/8/3B4/4K3 w - - 0 1", "d2e3", true},      // off the line
        {"k3r3/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", true},        // a knight always leaves it
        {"4k3/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", false},      // nothing behind it
        {"8/8/8/K2pP2r/8/8/8/4k3 w - d6 0 1", "e5d6", true},      // rank opened through both pawns
        {"8/8/8/r2pP2K/8/8/8/4k3 w - d6 0 1", "e5d6", true},      // the same from the other side
        {"8/8/8/K2pP3/8/8/8/4k3 w - d6 0 1", "e5d6", false},      // nothing on the rank
        {"8/8/8/K1NpP2r/8/8/8/4k3 w - d6 0 1", "e5d6", false},   // a third man keeps the rank shut
        {"8/5b2/8/3pP3/8/1K6/8/7k w - d6 0 1", "e5d6", true},     // captured pawn shielded a diagonal
        {"8/8/8/3pP3/8/1K6/8/7k w - d6 0 1", "e5d6", false},
        {"4k3/8/8/8/8/4p3/8/3K4 w - - 0 1", "d1d2", true},        // king onto a pawn's target
        {"4k3/8/8/8/8/4p3/8/3K4 w - - 0 1", "d1e2", false},
        {"4k3/4r3/8/8/8/8/8/3K4 w - - 0 1", "d1e1", true},        // king into a rook's file
    };
    for (const auto& c : cases) {
        auto s = make_position(c.fen);
        u32 m = find_move(*s, c.move);
        ASSERT_NE(m, 0u) << c.fen << " " << c.move;
        EXPECT_EQ(bool(s->in_check(m)), c.exposed) << c.fen << " " << c.move;
        EXPECT_EQ(leaves_king_attacked(*s, m), c.exposed) << "case itself wrong: " << c.fen;
    }
}

TEST(IsLegalFast, RejectsStoredMovesTheBoardNoLongerAllows) {
    struct CASE {
        const char* from_fen;   // where the move was generated
        const char* move;
        const char* fen;        // where it is offered again
        bool ok;
    } cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", "4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", "4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", "4k3/8/8/8/8/8/4P3/3K4 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", "4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", false},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", "4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", true},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", "4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", false},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", "4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", true},   // b1 attacked is fine
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", "4k3/8/8/8/8/8/3r4/R3K2R w KQ - 0 1", false},  // d1 attacked
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", false},  // in check
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", "4k3/8/8/3b4/4P3/8/8/4K3 w - - 0 1", false},  // another man there
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", "4k3/8/8/3n4/4P3/8/8/3K4 w - - 0 1", true},
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", "4k3/8/8/3n4/4P3/8/8/4K3 b - - 0 1", false},  // wrong side
        {"4k3/8/8/8/R6r/8/8/4K3 w - - 0 1", "a4h4", "4k3/8/8/8/R3p2r/8/8/4K3 w - - 0 1", false},    // path blocked
        {"4k3/8/8/8/R6r/8/8/4K3 w - - 0 1", "a4e4", "4k3/8/8/8/R6r/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", false},   // e.p. gone
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "4k3/8/8/3pP3/8/8/8/3K4 w - d6 0 1", true},
    };
    for (const auto& c : cases) {
        auto a = make_position(c.from_fen);
        u32 m = find_move(*a, c.move);
        ASSERT_NE(m, 0u) << c.from_fen << " " << c.move;
        auto b = make_position(c.fen);
        EXPECT_EQ(bool(b->is_legal_fast(m)), c.ok) << c.fen << " " << c.move;
    }
    auto s = make_position();
    for (u32 junk : {0u, 0xFFFFFFFFu, u32(make_move(E2, E2, wpawn)), u32(make_move(0x08, E4, wpawn)),
                     u32(make_move(E2, E4, 14)), u32(make_move(E2, E4, wpawn, 0, 13))})
        EXPECT_FALSE(s->is_legal_fast(junk)) << std::hex << junk;
}

// A move counts as playable exactly when the generators produce it here.
TEST(IsLegalFast, AgreesWithTheGeneratorsAcrossTheSuites) {
    std::vector<std::string> fens;
    for (const char* name : {"perft.epd", "perft-random.epd", "chess960-perft.epd"})
        for (const auto& c : read_perft(name)) fens.push_back(c.fen);

    auto s = make_position();
    std::unordered_set<u32> pool_set;
    std::vector<u32> pool;
    for (const auto& f : fens) {
        s->set_board(f.c_str());
        for (u32 m : pseudo_moves(*s))
            if (pool_set.insert(m).second) pool.push_back(m);
    }
    long accepted = 0, mismatches = 0;
    for (size_t i = 0; i < fens.size(); i++) {
        s->set_board(fens[i].c_str());
        const std::vector<u32> own = sorted(pseudo_moves(*s));
        for (u32 m : pool) {
            const bool gen = std::binary_search(own.begin(), own.end(), m);
            const bool fast = s->is_legal_fast(m);
            accepted += fast;
            if (gen != fast && ++mismatches <= 10)
                ADD_FAILURE() << text(m) << " " << std::hex << m << std::dec << " generated " << gen << " in " << fens[i];
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(accepted, long(fens.size()) * 10);
}

TEST(IsLegal, CompletesTypedMoves) {
    struct CASE {
        const char* fen;
        int from, to, promote;
        bool ok;
        u32 expect;   // the completed move when ok
    } cases[] = {
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", A7, A8, 0, false, 0},                            // promotion piece missing
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", A7, A8, wknight, true, make_move(A7, A8, wpawn, 0, wknight)},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", E1, G1, 0, true, make_move(E1, H1, wking, 0, 0, CASTLE_FLAG)},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", E1, H1, 0, true, make_move(E1, H1, wking, 0, 0, CASTLE_FLAG)},  // king takes rook
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", E1, G1, 0, false, 0},                            // no right
        // Chess960: the king's step to g1 is the plain move; castling is f1h1
        {"4k3/8/8/8/8/8/8/5K1R w H - 0 1", F1, G1, 0, true, make_move(F1, G1, wking)},
        {"4k3/8/8/8/8/8/8/5K1R w H - 0 1", F1, H1, 0, true, make_move(F1, H1, wking, 0, 0, CASTLE_FLAG)},
        // the king stays on g1: named by its own square or by taking the rook
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", G1, G1, 0, true, make_move(G1, H1, wking, 0, 0, CASTLE_FLAG)},
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", B1, A1, 0, true, make_move(B1, A1, wking, 0, 0, CASTLE_FLAG)},
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", E4, D5, 0, true, make_move(E4, D5, wpawn, bknight)},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", E5, D6, 0, true, make_move(E5, D6, wpawn, bpawn, 0, EP_FLAG)},
        {"k3r3/8/8/8/8/8/4N3/4K3 w - - 0 1", E2, C3, 0, false, 0},                           // pinned knight
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", E1, E3, 0, false, 0},                             // no such move
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", E1, D2, 0, false, 0},                           // into the rook's rank
    };
    for (const auto& c : cases) {
        auto s = make_position(c.fen);
        u32 m = make_move(c.from, c.to, 0, 0, c.promote);
        EXPECT_EQ(bool(s->is_legal(m)), c.ok) << c.fen;
        if (c.ok) {
            EXPECT_EQ(m, c.expect) << c.fen;
        }
        EXPECT_EQ(board_test::fen_of(*s), c.fen);
    }
}
