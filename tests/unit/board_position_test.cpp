#include <gtest/gtest.h>

#include "board_helpers.h"

using namespace board_test;

namespace {

// Walks from the head and keeps the order, because the order is what the list test checks. A piece
// with no men has a null head and gives an empty vector.
std::vector<int> list_squares(const POSITION& s, int code) {
    std::vector<int> v;
    for (const LIST* n = s.plist[code]; n; n = n->next) v.push_back(n->sq);
    return v;
}

}  // namespace

TEST(Fen, RoundTripOverSuites) {
    auto s = make_searcher();
    int checked = 0;
    for (const auto& c : read_perft("perft.epd")) {
        s->set_board(c.fen.c_str());
        // the impossible q right of this line is dropped on purpose
        if (c.fen == "r2r3k/p7/3p4/8/8/P6P/8/R3K2R b KQq - 0 1") {
            // Black's king stands on h8 in this position, so q cannot belong to it; K and Q stay
            // because White's king and rooks are at home.
            EXPECT_EQ(fen_of(*s), "r2r3k/p7/3p4/8/8/P6P/8/R3K2R b KQ - 0 1");
            continue;
        }
        // Works only for six-field FENs in the form get_fen writes, which is what both readers
        // supply.
        EXPECT_EQ(fen_of(*s), c.fen);
        checked++;
    }
    for (const auto& f : read_epd_fens("quiet-positions.epd")) {
        s->set_board(f.c_str());
        EXPECT_EQ(fen_of(*s), f);
        checked++;
    }
    // Without a lower limit, readers that returned few or no lines would let the loops pass having
    // compared almost nothing.
    EXPECT_GT(checked, 600);
}

TEST(Fen, StartPosition) {
    auto s = make_searcher();
    // The key is rebuilt by hand: one term for the set of rights, 15 meaning all four, and one per
    // man. There is no term for the side to move, and none for en passant as the square is unset.
    u64 key = cast_hkey[15];
    for (int sq = 0; sq < 128; sq++)
        if (on_board(sq) && s->pos.board[sq]) key ^= piece_hkey[s->pos.board[sq]][SQ64(sq)];
    EXPECT_EQ(s->pos.hash_key, key);
    u64 pawn_key = 0;
    // Squares count from a1 = 0 here, so 8 + f runs along rank 2 and 48 + f along rank 7. The pawn
    // key holds pawns alone, without rights.
    for (int f = 0; f < 8; f++) pawn_key ^= piece_hkey[wpawn][8 + f] ^ piece_hkey[bpawn][48 + f];
    EXPECT_EQ(s->pos.pawn_hash_key, pawn_key);
    EXPECT_EQ(s->pos.castle, 15);
    EXPECT_EQ(s->pos.hply, 0);
    EXPECT_EQ(s->pos.fifty, 0);
    EXPECT_EQ(s->pos.epsquare, 0);
    EXPECT_EQ(s->pos.all_man_c, 32);
    // piece_c is no head count: a side has eight men besides its pawns, yet the value is 31.
    // pawn_c next to it does equal the number of pawns.
    EXPECT_EQ(s->pos.piece_c[white], 31);
    EXPECT_EQ(s->pos.piece_c[black], 31);
    EXPECT_EQ(s->pos.pawn_c[white], 8);
    EXPECT_EQ(s->pos.pawn_c[black], 8);
    EXPECT_EQ(s->pos.all_bb, 0xFFFF00000000FFFFULL);
    EXPECT_EQ(s->pos.pawns_bb[white], 0x000000000000FF00ULL);
    // pieces_bb leaves pawns out but includes the king, so Black's is the whole of rank 8 and
    // nothing from rank 7.
    EXPECT_EQ(s->pos.pieces_bb[black], 0xFF00000000000000ULL);
    EXPECT_EQ(s->pos.man_c[wknight], 2);
    EXPECT_EQ(s->pos.man_c[bqueen], 1);
    // set_board on a searcher also puts the ply stack back to its first entry.
    EXPECT_EQ(s->pstack, s->stack);
    EXPECT_EQ(s->ply, 0);
}

TEST(Fen, EnPassantSquareEntersKey) {
    auto s = make_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(s->epsquare, E3);
    EXPECT_EQ(s->player, black);
    EXPECT_EQ(s->opponent, white);
    // Move 1 with Black to move is one half-move into the game.
    EXPECT_EQ(s->hply, 1);
    auto t = make_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(s->hash_key, t->hash_key ^ ep_hkey[4]);
    // The en passant term goes into the main key only; the pawn key is the same with or without
    // the square.
    EXPECT_EQ(s->pawn_hash_key, t->pawn_hash_key);
}

// hply is 2 * (move number - 1), plus 1 if Black is to move: move 12 gives 22 for White and 23 for
// Black. The clamped 99999 ends at 1022 or 1023, the same as move 512. Missing counters read as 0
// and move 1.
TEST(Fen, CountersAndSideToMove) {
    struct {
        const char* fen;
        int fifty, hply;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 b - -", 0, 1},
        {"4k3/8/8/8/8/8/8/4K3 w - - 7 12", 7, 22},
        {"4k3/8/8/8/8/8/8/4K3 b - - 7 12", 7, 23},
        {"4k3/8/8/8/8/8/8/4K3 b - - 7 0", 7, 1},         // move 0 reads as 1
        {"4k3/8/8/8/8/8/8/4K3 w - - 5000 99999", 1024, 1022},  // both clamped
        {"4k3/8/8/8/8/8/8/4K3 b - - 5000 99999", 1024, 1023},
        {"4k3/8/8/8/8/8/8/4K3 w - - 3", 3, 0},           // lone fifty counter
    };
    auto s = make_position();
    for (const auto& c : cases) {
        s->set_board(c.fen);
        EXPECT_EQ(s->fifty, c.fifty) << c.fen;
        EXPECT_EQ(s->hply, c.hply) << c.fen;
        // hply is an index into the history, so it has to stay strictly below the limit however
        // large the number in the text.
        EXPECT_LT(s->hply, int(MAX_GAME_PLY)) << c.fen;
    }
    // the side to move is not part of the key
    auto w = make_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    auto b = make_position("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    // Code that looks positions up by key has to allow for this: the same board with the other
    // side to move has the same key.
    EXPECT_EQ(w->hash_key, b->hash_key);
    EXPECT_EQ(w->pawn_hash_key, b->pawn_hash_key);
}

// Rights are hashed, so keeping one that can never be used would give the same position two keys.
// A king on f1 costs White both rights, while a rook on b8 instead of a8 costs Black only q.
TEST(Fen, InconsistentRightsAndEnPassantAreDropped) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        // king or rook away from home: that right cannot be used
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R4K1R w kq - 0 1"},
        {"1r2k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1"},
        // no pawn that has just passed the square
        {"4k3/8/8/8/8/8/8/4K3 w - e6 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        // wrong rank for the side to move
        {"4k3/8/8/4p3/8/8/8/4K3 b - e6 0 1", "4k3/8/8/4p3/8/8/8/4K3 b - - 0 1"},
        // kept: the pawn is there even if nothing can take it
        {"4k3/8/8/4p3/8/8/8/4K3 w - e6 0 1", "4k3/8/8/4p3/8/8/8/4K3 w - e6 0 1"},
    };
    auto s = make_position();
    for (const auto& c : cases) {
        s->set_board(c.in);
        EXPECT_EQ(fen_of(*s), c.out) << c.in;
    }
}

// Castling letters: KQkq are the corner rooks with the king on the e-file
// in standard chess, the outermost rooks in Chess960 (X-FEN); rook files
// (Shredder-FEN) read the same in both. The written form reads back as the
// same rights: KQkq where that letter means the same rook, the file otherwise.
TEST(Fen, CastlingLettersInBothVariants) {
    struct {
        bool c960;
        const char* in;
        const char* out;
        int rooks[4];   // square per right, -1 = no right
    } cases[] = {
        {false, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {H1, A1, H8, A8}},
        {false, "r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {H1, A1, H8, A8}},
        {true, "r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {H1, A1, H8, A8}},
        // a 960 start: X-FEN only in Chess960, files in both
        {true, "bqnrkbnr/pppppppp/8/8/8/8/PPPPPPPP/BQNRKBNR w KQkq - 0 1",
         "bqnrkbnr/pppppppp/8/8/8/8/PPPPPPPP/BQNRKBNR w KQkq - 0 1", {H1, D1, H8, D8}},
        {false, "bqnrkbnr/pppppppp/8/8/8/8/PPPPPPPP/BQNRKBNR w KQkq - 0 1",
         "bqnrkbnr/pppppppp/8/8/8/8/PPPPPPPP/BQNRKBNR w Kk - 0 1", {H1, -1, H8, -1}},
        {false, "bqnrkbnr/pppppppp/8/8/8/8/PPPPPPPP/BQNRKBNR w HDhd - 0 1",
         "bqnrkbnr/pppppppp/8/8/8/8/PPPPPPPP/BQNRKBNR w KDkd - 0 1", {H1, D1, H8, D8}},
        // two rooks on one side: the inner one needs its file, the outer one
        // is K; the king between its rooks decides the side of a file
        {true, "4k3/8/8/8/8/8/8/1RK2RR1 w FB - 0 1", "4k3/8/8/8/8/8/8/1RK2RR1 w FQ - 0 1", {F1, B1, -1, -1}},
        {true, "4k3/8/8/8/8/8/8/1RK2RR1 w KQ - 0 1", "4k3/8/8/8/8/8/8/1RK2RR1 w KQ - 0 1", {G1, B1, -1, -1}},
        {true, "1r4kr/8/8/8/8/8/8/4K3 b hb - 0 1", "1r4kr/8/8/8/8/8/8/4K3 b kq - 0 1", {-1, -1, H8, B8}},
        // a file without a rook, or the king's own file, names nothing
        {true, "4k3/8/8/8/8/8/8/1RK5 w AC - 0 1", "4k3/8/8/8/8/8/8/1RK5 w - - 0 1", {-1, -1, -1, -1}},
        // no king on the back rank: no right
        {true, "4k3/8/8/8/8/8/2K5/1R5R w HB - 0 1", "4k3/8/8/8/8/8/2K5/1R5R w - - 0 1", {-1, -1, -1, -1}},
    };
    auto s = make_position();
    for (const auto& c : cases) {
        chess960 = c.c960;
        s->set_board(c.in);
        EXPECT_EQ(fen_of(*s), c.out) << c.in;
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(bool(s->castle & (1 << i)), c.rooks[i] >= 0) << c.in << " right " << i;
            if (c.rooks[i] >= 0) {
                EXPECT_EQ(s->cst.rook[i], c.rooks[i]) << c.in << " right " << i;
            }
        }
        // what get_fen wrote reads back as the same rights
        auto again = make_position(fen_of(*s).c_str());
        EXPECT_EQ(again->castle, s->castle) << c.in;
        for (int i = 0; i < 4; i++) {
            if (s->castle & (1 << i)) {
                EXPECT_EQ(again->cst.rook[i], s->cst.rook[i]) << c.in;
            }
        }
    }
    chess960 = false;
    EXPECT_TRUE(POSITION::fen_ok("bqnrkbnr/pppppppp/8/8/8/8/PPPPPPPP/BQNRKBNR w HDhd - 0 1"));
    EXPECT_FALSE(POSITION::fen_ok("bqnrkbnr/pppppppp/8/8/8/8/PPPPPPPP/BQNRKBNR w HHhd - 0 1"));
    EXPECT_FALSE(POSITION::fen_ok("bqnrkbnr/pppppppp/8/8/8/8/PPPPPPPP/BQNRKBNR w HIhd - 0 1"));
}

TEST(Fen, GarbageNeverEscapesTheBoard) {
    // set_board trusts its input, but must stay inside its arrays on any text
    const char* inputs[] = {
        "",
        " ",
        "9999999999999999/ppppppppppppppppppppppppppppp w KQkq a9 1 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRRRRRRRRRR w KQkq - 0 1",
        "ZZZZZZZZ/________/8/8/8/8/8/8 w - -",
        "k/K/",
        "8/8/8/8/8/8/8/8 x KQkqKQkqKQkq i1 -5 -7",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 2147483647 2147483647",
    };
    auto s = make_position();
    for (const char* in : inputs) {
        // The same position takes each text in turn, so men left over from one input would show up
        // in the checks of the next.
        s->set_board(in);
        for (int sq = 0; sq < 128; sq++) {
            if (on_board(sq)) {
                EXPECT_TRUE(s->board[sq] >= 0 && s->board[sq] <= bpawn) << in;
            } else {
                // Entries outside the 64 squares hold 13, one value for the whole border and not a
                // piece code. Text with too many men or ranks must not overwrite it.
                EXPECT_EQ(s->board[sq], 13) << in;
            }
        }
        EXPECT_GE(s->hply, 0);
        EXPECT_LT(s->hply, int(MAX_GAME_PLY));
        // 0 means no en passant square. It can double as that because a1 is never one.
        EXPECT_TRUE(s->epsquare == 0 || on_board(s->epsquare));
        // Rights live in the low four bits and index the key table, so repeated letters must not
        // set anything above them.
        EXPECT_EQ(s->castle & ~15, 0);
    }
}

TEST(Fen, HistoryBelowTheRootIsCleared) {
    auto s = make_position();
    // Index -1 is a valid record: at move 1 with White to move hply is 0, and the record before
    // the root is then hstack[-1]. Every entry gets a different nonzero mark, up to and including
    // index 39, the root of the FEN below.
    for (int i = -1; i < 40; i++) s->hstack[i].hash_key = 0x1234 + i;
    s->set_board("4k3/8/8/8/8/8/8/4K3 b - - 0 20");
    // Move 20 with Black to move gives 2 * 19 + 1 = 39. It is an ASSERT because the index ranges
    // below depend on it.
    ASSERT_EQ(s->hply, 39);
    for (int i = -1; i < s->hply; i++) EXPECT_EQ(s->hstack[i].hash_key, 0u) << i;
    EXPECT_EQ(s->hstack[39].hash_key, 0x1234u + 39) << "records from the root up are left alone";
}

// Squares are numbered rank by rank, with a as the lowest file, so the highest square is the
// h-file end of the highest rank. For the start position that puts h2 before a2 and g8 before b8.
TEST(Fen, PieceListsRunFromHighestSquare) {
    auto s = make_position();
    EXPECT_EQ(list_squares(*s, wpawn), (std::vector<int>{H2, G2, F2, E2, D2, C2, B2, A2}));
    EXPECT_EQ(list_squares(*s, bknight), (std::vector<int>{G8, B8}));
    const auto fens = read_epd_fens("quiet-positions.epd");
    // Stops here if the data did not load, as the loop would otherwise pass without checking a
    // position.
    ASSERT_GE(fens.size(), 500u);
    for (const auto& f : fens) {
        s->set_board(f.c_str());
        for (int code = wking; code <= bpawn; code++) {
            auto v = list_squares(*s, code);
            EXPECT_EQ(int(v.size()), s->man_c[code]);
            // Strictly falling, so this also rules out a square listed twice.
            for (size_t i = 1; i < v.size(); i++) EXPECT_GT(v[i - 1], v[i]) << f;
            for (size_t i = 0; i < v.size(); i++) {
                EXPECT_EQ(s->board[v[i]], code);
                // list[] is the way back from a square to its node; a node and its entry must name
                // the same square.
                EXPECT_EQ(s->list[v[i]]->sq, v[i]);
            }
        }
    }
}

TEST(Fen, MirrorTwiceIsIdentityAndFlipsColours) {
    auto s = make_position();
    const auto fens = read_epd_fens("quiet-positions.epd");
    ASSERT_GE(fens.size(), 500u);
    for (const auto& f : fens) {
        s->set_board(f.c_str());
        const u64 key = s->hash_key, pkey = s->pawn_hash_key;
        const int player = s->player, castle = s->castle, ep = s->epsquare;
        std::string before = fen_of(*s);
        s->mirror();
        EXPECT_EQ(s->player, 1 - player);
        // 0x70 covers the rank bits, so the XOR swaps ranks and keeps the file: e3, 0x24, becomes
        // e6, 0x54. No square must stay 0, because 0 ^ 0x70 would name a8.
        EXPECT_EQ(s->epsquare, ep ? (ep ^ 0x70) : 0);
        s->mirror();
        EXPECT_EQ(fen_of(*s), before);
        EXPECT_EQ(s->player, player);
        EXPECT_EQ(s->castle, castle);
        EXPECT_EQ(s->epsquare, ep);
        EXPECT_EQ(s->hash_key, key);
        EXPECT_EQ(s->pawn_hash_key, pkey);
    }
    // The round trip cannot show that one mirror swaps the rights, since castle is compared only
    // after two. Here K and q become k and Q, each staying on its own wing, and d6 becomes d3 with
    // Black to move.
    s->set_board("r3k3/8/8/3pP3/8/8/8/4K2R w Kq d6 0 1");
    s->mirror();
    EXPECT_EQ(fen_of(*s), "4k2r/8/8/8/3Pp3/8/8/R3K3 b Qk d3 0 1");
}

TEST(Fen, ValidatorRejectsMalformedText) {
    const char* bad[] = {
        nullptr,
        "",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",                 // 7 ranks
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",      // 9 ranks
        "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",         // 7 squares
        "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",       // 9 squares
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",        // digit 9
        "rnbqkbnr/pppppppp/44/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1x",      // trailing text
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNZ w KQkq - 0 1",        // unknown letter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQQBNR w KQkq - 0 1",        // no white king
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w KQkq - 0 1",        // two white kings
        "rnbqqbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",        // no black king
        "Pnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",        // pawn on rank 8
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNp w KQkq - 0 1",        // pawn on rank 1
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",        // side
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq - 0 1",        // side, upper case
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR wb KQkq - 0 1",       // side, two letters
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxq - 0 1",        // castling letter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KK - 0 1",          // castling repeated
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e4 0 1",       // ep rank
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1",       // ep rank for white
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq e6 0 1",       // ep rank for black
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i6 0 1",       // ep file
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1",        // counter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -1 1",       // negative counter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 5",      // third counter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1234567",  // counter too long
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq  - 0 1",       // double blank
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",                   // fields missing
        "4k2R/8/8/8/8/8/8/4K3 w - - 0 1",                                  // side not to move in check
        "4k3/4K3/8/8/8/8/8/8 b - - 0 1",                                   // kings touching
        "4k3/8/3N1N2/8/8/8/8/4K3 b - - 0 1",                               // two knights check
        "4k3/8/3N4/1B6/8/8/4R3/4K3 b - - 0 1",                             // three checkers
    };
    for (const char* f : bad) EXPECT_FALSE(POSITION::fen_ok(f)) << (f ? f : "null");
    const char* good[] = {
        start_fen,
        "4k3/8/8/8/8/8/8/4K2R b - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - -",
        "4k3/8/8/8/8/8/8/4K3 w - - 12",
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1 ",        // a trailing blank
        "4k3/8/8/8/8/8/8/4K3 w - - ",
        "r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1",  // rights are dropped by set_board, not refused
        "4k3/8/8/8/8/8/8/4K3 w - e6 0 1",        // likewise a square without its pawn
        "4k3/8/3N4/8/8/8/4R3/4K3 b - - 0 1",     // double check by knight and rook
    };
    for (const char* f : good) EXPECT_TRUE(POSITION::fen_ok(f)) << f;
    for (const char* file : {"perft.epd", "perft-random.epd", "chess960-perft.epd"})
        for (const auto& c : read_perft(file)) EXPECT_TRUE(POSITION::fen_ok(c.fen.c_str())) << c.fen;
    for (const auto& f : read_epd_fens("quiet-positions.epd")) EXPECT_TRUE(POSITION::fen_ok(f.c_str())) << f;
}

// A position read from text has no last move, so set_board fills in the record before the root as
// if one had given the check. One checker is stored as a direct check, 1, with its square as the
// target. Two give 3, the second going to rev_check; a knight takes the first place because
// rev_check names a line piece.
TEST(Fen, RootRecordNamesTheCheckers) {
    struct {
        const char* fen;
        int checks;
        int to, rev_check;  // to: the move's to square (a leaper first)
    } cases[] = {
        {start_fen, 0, 0, 0},
        {"4k3/8/8/8/8/8/8/R3K2r w - - 0 1", 1, H1, 0},
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 1, D2, 0},
        {"4K3/3p4/8/8/8/8/8/4k3 b - - 0 1", 0, 0, 0},       // a white king cannot be checked by d7
        {"4k3/8/3N4/8/8/8/4R3/4K3 b - - 0 1", 3, D6, E2},   // knight first, rook as second line
        {"4k3/8/8/8/1b6/8/8/r3K3 w - - 0 1", 3, A1, B4},   // two sliders
        {"8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3 0 1", 1, F1, 0},
    };
    auto s = make_position();
    for (const auto& c : cases) {
        s->set_board(c.fen);
        // For the start position hply is 0, so this reads hstack[-1]. The reference is used up
        // before the next set_board rewrites the history.
        const HIST_STACK& h = s->hstack[s->hply - 1];
        EXPECT_EQ(h.checks, c.checks) << c.fen;
        EXPECT_EQ(s->hply_in_check(), c.checks != 0) << c.fen;
        if (!c.checks) {
            EXPECT_EQ(h.move, 0u) << c.fen;
            // Without a check there is no checker to name, so the remaining fields are not
            // compared.
            continue;
        }
        EXPECT_EQ(m_to(h.move), c.to) << c.fen;
        // The move's piece must be the man that really stands on the target square, not just a
        // nonzero code.
        EXPECT_EQ(m_piece(h.move), s->board[c.to]) << c.fen;
        EXPECT_EQ(h.rev_check, c.rev_check) << c.fen;
    }
}

TEST(Fen, PrintBoardShowsRanksAndFen) {
    auto s = make_position();
    // Capturing starts after the position is built, so only the output of print_board ends up in
    // the string. The capture has to be closed by GetCapturedStdout before comparing.
    testing::internal::CaptureStdout();
    s->print_board();
    std::string out = testing::internal::GetCapturedStdout();
    // The layout is exact: an empty line first, each rank from 8 down to 1 behind a tab, an
    // underscore per empty square, then the FEN on its own line.
    EXPECT_EQ(out, std::string("\n\trnbqkbnr\n\tpppppppp\n\t________\n\t________\n\t________\n\t________\n"
                               "\tPPPPPPPP\n\tRNBQKBNR\n") +
                       start_fen + "\n");
}
