/*
 * Checks how packed moves and squares become text and how text is read back, against tables of
 * hand-written cases. Moves are written through two small wrappers that turn the writers' char
 * buffers into std::string, and the algebraic reader's results are compared through the coordinate
 * writer as well. Castling text depends on the global castle_text, which these tests share: the
 * one that changes it must put CASTLE_KING_STEP back, because the others expect castling as a king
 * step. The readers are also held to what they do to their input and to the output move on
 * failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "board_helpers.h"

using namespace board_test;

namespace {

// The returned std::string copies the characters before buf goes out of scope. The longest long
// form expected here, such as "e7-e8=Q", takes 7 characters and a terminator, well within 16.
std::string long_text(u32 m) {
    char buf[16];
    mov_str(m, buf);
    return buf;
}

std::string coord_text(u32 m) {
    char buf[16];
    mov_strx(m, buf);
    return buf;
}

}  // namespace

TEST(MoveText, LongAndCoordinateForms) {
    // A castling move is stored as king square to rook square, so E1 to H1 must print as g1. The
    // promotion letter is upper case for Black too: bqueen gives "=Q". The "x" needs a captured
    // piece in the move, and en passant carries the pawn it takes.
    struct {
        u32 move;
        const char *long_form, *coord;
    } cases[] = {
        {make_move(E4, D5, wpawn, bknight), "e4xd5", "e4d5"},
        {make_move(E5, D6, wpawn, bpawn, 0, EP_FLAG), "e5xd6", "e5d6"},
        {make_move(E1, H1, wking, 0, 0, CASTLE_FLAG), "Ke1-g1", "e1g1"},
        {make_move(G1, F3, wknight), "Ng1-f3", "g1f3"},
        {make_move(E2, E4, wpawn), "e2-e4", "e2e4"},
        {make_move(E7, E8, wpawn, 0, wqueen), "e7-e8=Q", "e7e8Q"},
        {make_move(B2, A1, bpawn, wrook, bqueen), "b2xa1=Q", "b2a1Q"},
        {make_move(B2, A1, bpawn, wrook, bknight), "b2xa1=N", "b2a1N"},
        {make_move(H8, A1, bqueen, wrook), "Qh8xa1", "h8a1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(long_text(c.move), c.long_form);
        EXPECT_EQ(coord_text(c.move), c.coord);
    }
}

// Castling in the three notations, standard and Chess960 castlings.
TEST(MoveText, CastlingInEachNotation) {
    // The step form exists only when the king's target on the g or c file is two files away. From
    // e1 with the rook on d1 the target c1 qualifies, giving "e1c1"; from f1 with the rook on b1
    // it is three files away, so the coordinate form names the rook's square and the long form
    // becomes "O-O-O".
    struct {
        u32 move;
        const char *step, *step_long, *takes_rook, *o_o;
    } cases[] = {
        {make_move(E1, H1, wking, 0, 0, CASTLE_FLAG), "e1g1", "Ke1-g1", "e1h1", "O-O"},
        {make_move(E1, A1, wking, 0, 0, CASTLE_FLAG), "e1c1", "Ke1-c1", "e1a1", "O-O-O"},
        {make_move(E8, H8, bking, 0, 0, CASTLE_FLAG), "e8g8", "Ke8-g8", "e8h8", "O-O"},
        // no two-square step: the king takes its rook, or O-O
        {make_move(G1, H1, wking, 0, 0, CASTLE_FLAG), "g1h1", "O-O", "g1h1", "O-O"},
        {make_move(B1, A1, wking, 0, 0, CASTLE_FLAG), "b1a1", "O-O-O", "b1a1", "O-O-O"},
        {make_move(F1, B1, wking, 0, 0, CASTLE_FLAG), "f1b1", "O-O-O", "f1b1", "O-O-O"},
        {make_move(B8, H8, bking, 0, 0, CASTLE_FLAG), "b8h8", "O-O", "b8h8", "O-O"},
        // a two-square step in Chess960 too
        {make_move(E1, D1, wking, 0, 0, CASTLE_FLAG), "e1c1", "Ke1-c1", "e1d1", "O-O-O"},
    };
    for (const auto& c : cases) {
        // Both writers look at castle_text when called, so it is set before each pair of checks.
        castle_text = CASTLE_KING_STEP;
        EXPECT_EQ(coord_text(c.move), c.step);
        EXPECT_EQ(long_text(c.move), c.step_long);
        castle_text = CASTLE_KING_TAKES_ROOK;
        EXPECT_EQ(coord_text(c.move), c.takes_rook);
        EXPECT_EQ(long_text(c.move), c.o_o);
        castle_text = CASTLE_O_O;
        EXPECT_EQ(coord_text(c.move), c.o_o);
        EXPECT_EQ(long_text(c.move), c.o_o);
    }
    // The EXPECT checks above never leave the test early, so this reset is reached even after a
    // mismatch.
    castle_text = CASTLE_KING_STEP;
}

TEST(MoveText, Squares) {
    // Not every number in 0..127 is a square, hence the on_board filter. Starting back at -1 makes
    // a reader that writes nothing fail for every square.
    for (int sq = 0; sq < 128; sq++) {
        if (!on_board(sq)) continue;
        char buf[8];
        sq_str(sq, buf);
        int back = -1;
        str_sq(buf, back);
        EXPECT_EQ(back, sq) << buf;
    }
    // Upper-case "A1" is refused here, while the move reader below accepts "E2E4" by lowering it
    // first.
    for (const char* bad : {"", "a", "i1", "a9", "A1", "11"}) {
        int sq = 0;
        str_sq(bad, sq);
        EXPECT_FALSE(on_board(sq)) << bad;
    }
}

TEST(MoveText, CoordinateReader) {
    // The text alone gives only from, to and promotion piece, so the moving piece stays 0. The
    // promotion colour follows the target rank: "a2a1n" gives bknight, "b7b8R" wrook. An unknown
    // fifth letter is ignored. Lowering touches indexes 0, 2 and 4 only, and happens even when the
    // read fails: "FOOBAR" becomes "fOoBaR".
    struct {
        const char* in;
        const char* lowered;
        u32 pattern;
    } cases[] = {
        {"E7E8Q", "e7e8q", make_move(E7, E8, 0, 0, wqueen)},
        {"e7e8", "e7e8", make_move(E7, E8, 0)},
        {"e7e8x", "e7e8x", make_move(E7, E8, 0)},
        {"a2a1n", "a2a1n", make_move(A2, A1, 0, 0, bknight)},
        {"b7b8R", "b7b8r", make_move(B7, B8, 0, 0, wrook)},
        {"E2E4", "e2e4", make_move(E2, E4, 0)},
        {"e2e9", "e2e9", 0},
        {"FOOBAR", "fOoBaR", 0},
        {"e2", "e2", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        // str_mov changes its text in place, so it gets a writable copy of the literal.
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.in);
        u32 m = 123;
        str_mov(m, text);
        EXPECT_STREQ(text, c.lowered) << c.in;
        EXPECT_EQ(m, c.pattern) << c.in;
    }
}

TEST(MoveText, AlgebraicReader) {
    // The position decides what a word means: with knights on b1 and b5, "N1c3" picks b1 by its
    // rank digit. Castling is expected in king-step form, falling back to the rook's square as in
    // "f1g1".
    struct {
        const char* fen;
        const char* word;
        const char* expected;  // coordinate form, or "" for no move
    } cases[] = {
        {"rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R b KQkq - 0 1", "Nbd7", "b8d7"},
        {"rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R b KQkq - 0 1", "Nfd7", "f6d7"},
        {"rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R b KQkq - 0 1", "nfd7", "f6d7"},
        {"4k3/8/8/1N6/8/8/8/1N2K3 w - - 0 1", "N1c3", "b1c3"},
        {"4k3/8/8/1N6/8/8/8/1N2K3 w - - 0 1", "N5c3", "b5c3"},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "exd5", "e4d5"},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "cxd5", "c4d5"},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "e5", "e4e5"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8=Q", "e7e8Q"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8=N+", "e7e8N"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8", "e7e8Q"},  // no piece named: the first promotion
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8=X", ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "o-o+", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "0-0-0", "e8c8"},
        {"r3k2r/8/8/8/4R3/8/8/4K3 b kq - 0 1", "O-O", ""},  // in check
        {"4k3/8/8/8/8/8/8/5K2 w - - 0 1", "O-O", ""},       // a king step to g1 is no castling
        // Chess960: written as the king taking its rook where no two-square step
        {"4k3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", "O-O", "f1g1"},
        {"4k3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", "O-O-O", "f1b1"},
        {"4k3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", "Kg1", ""},   // onto its own rook
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "O-O", "g1h1"},
        {"rk6/8/8/8/8/8/8/4K3 b a - 0 1", "O-O-O", "b8a8"},
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3 0 2", "Qh4#", "d8h4"},
        {"4r1k1/8/8/8/8/8/8/4R1K1 b - - 0 1", "Rxe1+", "e8e1"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "Rb1", "a1b1"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "Ra1b1", ""},   // the a left over is no piece letter
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "Nc3", ""},  // pinned
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "Kd1", "e1d1"},
        {start_fen, "", ""},
        {start_fen, "x", ""},
        {start_fen, "Nf9", ""},
        {start_fen, "Nf3xxxxxxxxxxxxxxxxxxxxxxx", ""},
        {start_fen, "Nf3!", ""},  // annotation marks are the caller's to strip
    };
    auto s = make_position();
    for (const auto& c : cases) {
        s->set_board(c.fen);
        // The FEN from before the call is compared again afterwards, so reading a word must leave
        // the position unchanged, whether or not a move is found.
        const std::string before = fen_of(*s);
        char word[64];
        std::snprintf(word, sizeof word, "%s", c.word);
        u32 m = 123;
        const int found = s->san_mov(m, word);
        EXPECT_EQ(found != 0, c.expected[0] != 0) << c.fen << " " << c.word;
        EXPECT_EQ(found ? coord_text(m) : std::string(), c.expected) << c.fen << " " << c.word;
        // A failed read must clear the move to 0; the starting value 123 exposes one that leaves
        // it alone.
        if (!found) {
            EXPECT_EQ(m, 0u) << c.word;
        }
        EXPECT_STREQ(word, c.word) << "the caller's text stays as it was";
        EXPECT_EQ(fen_of(*s), before);
    }
}

TEST(MoveText, LegalMovesListing) {
    // The rook on e2 is undefended and covers d2 and f2, which leaves three legal king moves. The
    // comparison fixes their order too, with the capture first.
    auto s = make_position("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    testing::internal::CaptureStdout();
    s->print_allmoves();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ke1xe2\nKe1-f1\nKe1-d1\n");
    s->new_board();
    testing::internal::CaptureStdout();
    s->print_allmoves();
    const std::string out = testing::internal::GetCapturedStdout();
    // The starting position has 16 pawn moves and 4 knight moves, one to a line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 20);
    EXPECT_EQ(out.substr(0, 7), "Ng1-h3\n");
}
