#include <gtest/gtest.h>

#include "board_helpers.h"

using namespace board_test;

namespace {

// the position's derived data as init_data computes it afresh
BOARD_STATE fresh(const POSITION& s) {
    // make_position leaves the start position in t, so the loop has to copy empty squares as well
    // as men. Off-board entries keep what set_board put there.
    auto t = make_position();
    for (int sq = 0; sq < 128; sq++)
        if (on_board(sq)) t->board[sq] = s.board[sq];
    // Castling rights and the en passant square are hashed, so they must be in place before
    // init_data runs or the keys could not agree. fifty and hply are not copied, which is why
    // callers compare with derived_diff and not with diff.
    t->player = s.player;
    t->opponent = s.opponent;
    t->castle = s.castle;
    t->epsquare = s.epsquare;
    t->init_data();
    // The snapshot copies the piece lists into its own vectors, so it stays valid after t is
    // destroyed on return.
    return BOARD_STATE(*t);
}

// The move is spelled out in full, with captured man, promotion and flag, because nothing here
// generates it or looks it up on the board.
struct MAKE_CASE {
    const char* fen;
    u32 move;
    const char* after;  // FEN after the move
};

}  // namespace

TEST(MakeMove, SpecialMovesRoundTrip) {
    NOISY_PCSQ noise;
    const MAKE_CASE cases[] = {
        {start_fen, make_move(E2, E4, wpawn), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {start_fen, make_move(G1, F3, wknight), "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"},
        // rook from h1 loses K; king from e8 loses k and q
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10", make_move(H1, H5, wrook), "r3k2r/8/8/7R/8/8/8/R3K3 b Qkq - 4 10"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 10", make_move(E8, D8, bking), "r2k3r/8/8/8/8/8/8/R3K2R w KQ - 4 11"},
        // a capture on a8 loses q and resets the counter
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10", make_move(A1, A8, wrook, brook), "R3k2r/8/8/8/8/8/8/4K2R b Kk - 0 10"},
        // castling both ways, both colours
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", make_move(E1, H1, wking, 0, 0, CASTLE_FLAG), "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", make_move(E1, A1, wking, 0, 0, CASTLE_FLAG), "r3k2r/8/8/8/8/8/8/2KR3R b kq - 1 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", make_move(E8, H8, bking, 0, 0, CASTLE_FLAG), "r4rk1/8/8/8/8/8/8/R3K2R w KQ - 1 2"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", make_move(E8, A8, bking, 0, 0, CASTLE_FLAG), "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 1 2"},
        // Chess960: the king stays (g1), the rook lands on the king's square
        // (f1-h1 long: b1 rook to d1, king f1 to c1), king and rook swap
        // (b1-a1 long), the king passes the rook's square (b1-c1 short)
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", make_move(G1, H1, wking, 0, 0, CASTLE_FLAG), "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        {"4k3/8/8/8/8/8/8/1R1K4 w B - 0 1", make_move(D1, B1, wking, 0, 0, CASTLE_FLAG), "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", make_move(B1, A1, wking, 0, 0, CASTLE_FLAG), "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
        {"4k3/8/8/8/8/8/8/1KR5 w C - 0 1", make_move(B1, C1, wking, 0, 0, CASTLE_FLAG), "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        {"rk5r/8/8/8/8/8/8/4K3 b ha - 0 1", make_move(B8, H8, bking, 0, 0, CASTLE_FLAG), "r4rk1/8/8/8/8/8/8/4K3 w - - 1 2"},
        // a rook move keeps the other rook's right; its own file letter goes
        {"4k3/8/8/8/8/8/8/1RK2R2 w FB - 0 1", make_move(F1, F5, wrook), "4k3/8/8/5R2/8/8/8/1RK5 b B - 1 1"},
        // en passant both colours
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", make_move(E5, D6, wpawn, bpawn, 0, EP_FLAG), "4k3/8/3P4/8/8/8/8/4K3 b - - 0 1"},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", make_move(E4, D3, bpawn, wpawn, 0, EP_FLAG), "4k3/8/8/8/8/3p4/8/4K3 w - - 0 2"},
        // promotions, with and without capture
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", make_move(A7, A8, wpawn, 0, wqueen), "Qr2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", make_move(A7, B8, wpawn, brook, wknight), "1N2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        {"4k3/8/8/8/8/8/1p6/R3K3 b Q - 0 1", make_move(B2, A1, bpawn, wrook, bqueen), "4k3/8/8/8/8/8/8/q3K3 w - - 0 2"},
    };
    auto s = make_position();
    for (const auto& c : cases) {
        s->set_board(c.fen);
        BOARD_STATE before(*s);
        s->do_move(c.move);
        EXPECT_EQ(fen_of(*s), c.after) << c.fen;
        EXPECT_EQ(BOARD_STATE(*s).derived_diff(fresh(*s)), "") << c.fen;
        s->undo_move();
        EXPECT_EQ(BOARD_STATE(*s).diff(before), "") << c.fen;
    }
}

// Order needs a test of its own because derived_diff sorts the lists before comparing; only diff
// sees a node that was put back in the wrong place.
TEST(MakeMove, PieceListOrderSurvivesCapturesAndPromotions) {
    // three white rooks and three black knights: taking the middle one and
    // promoting the middle pawn must put every node back in place
    auto s = make_position("4k3/1P1P1P2/8/n2n2n1/8/8/8/R2RK2R w - - 0 1");
    BOARD_STATE before(*s);
    // The line is not legal chess: the pawn on d7 already attacks the king on e8 with White to
    // move. That does not matter, since do_move plays what it is given and only the bookkeeping is
    // under test.
    const u32 line[] = {
        make_move(D1, D5, wrook, bknight),
        make_move(A5, B3, bknight),
        make_move(D7, D8, wpawn, 0, wqueen),
        make_move(B3, D2, bknight),
        make_move(E1, D2, wking, bknight),
    };
    for (u32 m : line) s->do_move(m);
    EXPECT_EQ(fen_of(*s), "3Qk3/1P3P2/8/3R2n1/8/8/3K4/R6R b - - 0 3");
    // Five undos match the five moves, so lists that lost or gained nodes unwind through each
    // intermediate state.
    for (int i = 0; i < 5; i++) s->undo_move();
    EXPECT_EQ(BOARD_STATE(*s).diff(before), "");
}

TEST(MakeMove, EnPassantKeyAndNullMove) {
    auto s = make_searcher();
    const u64 start_key = s->pos.hash_key;
    // Played on pos and not through the searcher, so ply is still 0 when do_null is called below.
    s->pos.do_move(make_move(E2, E4, wpawn));
    auto plain = make_searcher("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(s->pos.epsquare, E3);
    // The key term is chosen by file, and e is file 4 counted from a = 0. It enters after every
    // double step here, so two boards that differ only in the en passant field have different
    // keys.
    EXPECT_EQ(s->pos.hash_key, plain->pos.hash_key ^ ep_hkey[4]) << "no black pawn can take, the term is there anyway";
    const u64 e4_key = s->pos.hash_key;
    BOARD_STATE after_e4(*s);

    s->do_null();
    // Passing clears the en passant square and takes its term out. Nothing else changes the key,
    // since the side to move is not hashed, so it equals that of the same board without the
    // square.
    EXPECT_EQ(s->pos.hash_key, plain->pos.hash_key);
    EXPECT_EQ(s->pos.epsquare, 0);
    EXPECT_EQ(s->pos.player, white);
    EXPECT_EQ(s->ply, 1);
    EXPECT_EQ(s->pstack, s->stack + 1);
    // A null move leaves a history record as a real move does, with zero as its move and no check.
    EXPECT_EQ(s->pos.hstack[s->pos.hply - 1].checks, 0);
    EXPECT_EQ(s->pos.hstack[s->pos.hply - 1].move, 0u);
    s->undo_null();
    EXPECT_EQ(s->pos.hash_key, e4_key);
    EXPECT_EQ(s->ply, 0);
    EXPECT_EQ(BOARD_STATE(*s).diff(after_e4), "");

    s->pos.do_move(make_move(G8, F6, bknight));
    EXPECT_EQ(s->pos.epsquare, 0);
    // The counters in this FEN do not enter the key; a missing removal of the e3 term would make
    // the two differ.
    EXPECT_EQ(s->pos.hash_key, make_searcher("rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2")->pos.hash_key);
    s->pos.undo_move();
    s->pos.undo_move();
    EXPECT_EQ(s->pos.hash_key, start_key);

    // PUSH_MOVE advances ply and pstack together with the position, and POP_MOVE takes both back.
    s->PUSH_MOVE(make_move(D2, D4, wpawn));
    EXPECT_EQ(s->ply, 1);
    EXPECT_EQ(s->pstack, s->stack + 1);
    s->POP_MOVE();
    EXPECT_EQ(s->ply, 0);
    EXPECT_EQ(s->pstack, s->stack);
}

TEST(MakeMove, CheckStatusOfMoves) {
    struct {
        const char* fen;
        u32 move;
        int checks, rev_check;
    } cases[] = {
        {start_fen, make_move(E2, E4, wpawn), 0, 0},
        // direct checks
        {"4k3/8/5P2/8/8/8/8/4K3 w - - 0 1", make_move(F6, F7, wpawn), 1, 0},
        {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", make_move(E4, D6, wknight), 1, 0},
        {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", make_move(E4, C5, wknight), 0, 0},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", make_move(H1, H8, wrook), 1, 0},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", make_move(H1, H7, wrook), 0, 0},
        {"4k3/4p3/8/8/8/8/R7/4K3 w - - 0 1", make_move(A2, E2, wrook), 0, 0},  // e7 blocks
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", make_move(F1, B5, wbishop), 1, 0},
        {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", make_move(A2, A1, bpawn, 0, bqueen), 1, 0},
        // the promoting pawn leaves the very file its queen checks along
        {"8/P7/8/8/8/8/8/k6K w - - 0 1", make_move(A7, A8, wpawn, 0, wqueen), 1, 0},
        {"8/P7/8/8/8/8/8/k6K w - - 0 1", make_move(A7, A8, wpawn, 0, wbishop), 0, 0},
        {"7k/8/8/8/8/8/p1K5/8 b - - 0 1", make_move(A2, A1, bpawn, 0, bknight), 1, 0},
        // discovered checks
        {"4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1", make_move(E4, C5, wknight), 2, E1},
        {"4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1", make_move(E4, F6, wknight), 3, E1},
        {"4k3/8/8/8/4B3/8/8/4RK2 w - - 0 1", make_move(E4, F5, wbishop), 2, E1},
        {"4k3/8/8/8/4R3/8/8/4RK2 w - - 0 1", make_move(E4, E5, wrook), 1, 0},  // along its own line
        {"4k3/8/8/8/8/8/4P3/4RK2 w - - 0 1", make_move(E2, E3, wpawn), 0, 0},  // stays in the line
        {"k7/8/8/8/8/8/6K1/7B w - - 0 1", make_move(G2, H2, wking), 2, H1},
        {"k7/8/8/8/8/8/6K1/7B w - - 0 1", make_move(G2, F3, wking), 0, 0},
        // en passant through the captured pawn's square, diagonally
        {"6k1/8/8/3pP3/8/1B6/8/4K3 w - d6 0 1", make_move(E5, D6, wpawn, bpawn, 0, EP_FLAG), 2, B3},
        // along the pawns' rank, from either side, and blocked
        {"8/8/8/k2pP2R/8/8/8/7K w - d6 0 1", make_move(E5, D6, wpawn, bpawn, 0, EP_FLAG), 2, H5},
        {"8/8/8/R2pP2k/8/8/8/7K w - d6 0 1", make_move(E5, D6, wpawn, bpawn, 0, EP_FLAG), 2, A5},
        {"8/8/8/R2pP1pk/8/8/8/7K w - d6 0 1", make_move(E5, D6, wpawn, bpawn, 0, EP_FLAG), 0, 0},
        {"8/8/8/7K/3pP2R/8/8/k7 b - e3 0 1", make_move(D4, E3, bpawn, wpawn, 0, EP_FLAG), 0, 0},
        // two lines at once: the capturing pawn's origin and the captured pawn's square
        {"B3R3/8/8/3pP3/4k3/8/8/7K w - d6 0 1", make_move(E5, D6, wpawn, bpawn, 0, EP_FLAG), 4, A8},
        // castling: the rook checks, along a file or along the rank the king left
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", make_move(E1, H1, wking, 0, 0, CASTLE_FLAG), 2, F1},
        {"5k2/5p2/8/8/8/8/8/4K2R w K - 0 1", make_move(E1, H1, wking, 0, 0, CASTLE_FLAG), 0, 0},
        {"8/8/8/8/8/8/8/1k2K2R w K - 0 1", make_move(E1, H1, wking, 0, 0, CASTLE_FLAG), 2, F1},
        {"8/8/8/8/8/8/8/R3K2k w Q - 0 1", make_move(E1, A1, wking, 0, 0, CASTLE_FLAG), 2, D1},
        {"r3k3/8/8/8/8/8/8/3K4 b q - 0 1", make_move(E8, A8, bking, 0, 0, CASTLE_FLAG), 2, D8},
        {"r3k3/8/8/8/8/8/8/2K5 b q - 0 1", make_move(E8, A8, bking, 0, 0, CASTLE_FLAG), 0, 0},
    };
    auto s = make_position();
    for (const auto& c : cases) {
        s->set_board(c.fen);
        ASSERT_EQ(s->board[m_from(c.move)], m_piece(c.move)) << c.fen;
        int rev = -1;
        EXPECT_EQ(s->checks(c.move, rev), c.checks) << c.fen;
        EXPECT_EQ(rev, c.rev_check) << c.fen;
        s->do_move(c.move);
        EXPECT_EQ(s->hstack[s->hply - 1].checks, c.checks) << c.fen;
        EXPECT_EQ(s->hstack[s->hply - 1].rev_check, c.rev_check) << c.fen;
        EXPECT_EQ(s->hply_in_check(), c.checks != 0) << c.fen;
        s->undo_move();
    }
}
