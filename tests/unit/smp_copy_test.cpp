// Copying a searcher: the position with its own list nodes, the history
// with its guard record, and the search line up to the current ply.
#include <gtest/gtest.h>

#include <vector>

#include "engine_setup.h"
#include "search/processor.h"

namespace {

// Walks a piece list as squares, checking the back links on the way.
std::vector<int> squares(const SEARCHER& s, int pc) {
    // Follows the next pointers from the head, so the result keeps list order rather than square
    // order. A node belonging to another searcher fails the pointer comparison with s.pos.list
    // even when its square is right, which is how a shallow copy of the lists would show up.
    std::vector<int> out;
    const LIST* prev = nullptr;
    for (const LIST* n = s.pos.plist[pc]; n; n = n->next) {
        EXPECT_EQ(n, s.pos.list[n->sq]) << "node not the searcher's own";
        EXPECT_EQ(n->prev, prev);
        out.push_back(n->sq);
        prev = n;
    }
    return out;
}

// Rebuilds one piece's list from this searcher's own nodes, appending at the tail so that the list
// order is the order of sqs. Squares of the previous list are not blanked on the board, so a
// second call for the same piece leaves its old squares occupied.
void link(SEARCHER& s, int pc, std::vector<int> sqs) {
    LIST* prev = nullptr;
    s.pos.plist[pc] = nullptr;
    for (int sq : sqs) {
        LIST* n = s.pos.list[sq];
        n->prev = prev;
        // The next link is cleared before the node is attached, so the last square given ends the
        // list whatever the node held before.
        n->next = nullptr;
        (prev ? prev->next : s.pos.plist[pc]) = n;
        prev = n;
        s.pos.board[sq] = pc;
    }
}

TEST(SearcherCopy, GivesAnIndependentPositionAndSearchLine) {
    init_processors();
    SEARCHER& from = processors[0]->searchers[3];
    SEARCHER& to = processors[0]->searchers[4];
    for (int sq = 0; sq < 128; sq++)
        if (on_board(sq)) from.pos.board[sq] = to.pos.board[sq] = blank;
    // The processor records are shared between tests, so both searchers start with empty lists.
    // Otherwise nodes left by an earlier test could satisfy or break the checks below.
    for (int pc = 0; pc < 15; pc++) from.pos.plist[pc] = to.pos.plist[pc] = nullptr;
    link(from, wking, {G1});
    link(from, bking, {E8});
    link(from, wpawn, {H2, A2, E4});   // out of square order on purpose
    // The source has no white queen. The copy therefore has to empty this list head and also
    // overwrite D1 on the board, not just write the pieces the source has.
    link(to, wqueen, {D1});            // left over from an earlier position
    from.pos.player = black;
    from.pos.opponent = white;
    from.pos.castle = BSLC_FLAG;
    from.pos.epsquare = E3;
    from.pos.fifty = 3;
    // With hply 5 and ply 2 the two records have different lengths: the history is filled from -1
    // to 5, the search stack from 0 to 2.
    from.pos.hply = 5;
    from.ply = 2;
    from.pos.pawn_c[white] = 3;
    from.pos.man_c[wpawn] = 3;
    from.pos.all_man_c = 5;
    from.pos.all_bb = 0x1234;
    from.pos.pawns_bb[white] = 0x55;
    from.pos.hash_key = 0xfeedull;
    from.pos.pawn_hash_key = 0xbeefull;
    from.pos.pcsq_score[white] = SCORE(11, 22);
    // list links mean something only in a capture's or a promotion's
    // record; elsewhere they are left-over bits that must not be followed
    LIST* const junk = reinterpret_cast<LIST*>(uintptr_t(0xbebebebebebebebeull));
    // Index -1 is the guard record in front of the history, so the loop starts there. Records
    // other than 2 and 4 get a distinct value by adding i + 1 to a knight move, for example + 4 at
    // index 3, so a shifted copy is noticed.
    for (int i = -1; i <= from.pos.hply; i++) {
        from.pos.hstack[i] = HIST_STACK{};
        from.pos.hstack[i].move = i == 2 ? make_move(D4, E5, wpawn, bpawn)
                            : i == 4 ? make_move(B7, B8, wpawn, 0, wqueen)
                                     : make_move(B1, C3, wknight) + u32(i + 1);
        from.pos.hstack[i].hash_key = u64(1000 + i);
        // Set in the guard record alone, which lets a later check prove that index -1 was really
        // copied.
        from.pos.hstack[i].checks = i == -1;
        from.pos.hstack[i].capt_prev = i == 2 ? from.pos.list[A2] : junk;
        from.pos.hstack[i].prom_prev = i == 4 ? from.pos.list[H2] : junk;
    }
    // Killers are filled for the whole stack because they are expected to be copied beyond the
    // current ply. The depth of -7 in the target marks entries that must stay untouched.
    for (int i = 0; i < MAX_PLY; i++) {
        from.stack[i].killer[0] = u32(i + 1);
        from.stack[i].killer[1] = u32(i + 2);
        to.stack[i].depth = -7;
    }
    for (int i = 0; i <= from.ply; i++) {
        STACK& f = from.stack[i];
        f.current_move = u32(10 + i);
        f.count = 20 + i;
        f.best_score = -30 - i;
        f.alpha = -40;
        f.beta = 40 + i;
        // Gives depths 32, 24 and 16 for plies 0, 1 and 2, so each entry differs from its
        // neighbours and from the -7 marker.
        f.depth = 8 * (4 - i);
        f.o_depth = 9;
        f.node_type = NodeType::CUT;
        f.flag = UPPER;
        f.search_state = SearchState::MOVES;
        f.eval_score = 123;
        f.hash_move = 77;
    }

    to.COPY(&from);

    EXPECT_EQ(squares(to, wpawn), (std::vector<int>{H2, A2, E4}));
    EXPECT_EQ(squares(to, wking), (std::vector<int>{G1}));
    EXPECT_EQ(squares(to, bking), (std::vector<int>{E8}));
    EXPECT_EQ(to.pos.plist[wqueen], nullptr);
    // The range extends below 0 and above 127, so the border cells around the 128-square board are
    // compared as well. It also covers D1, where the target's old queen stood.
    for (int sq = -36; sq < 156; sq++) EXPECT_EQ(to.pos.board[sq], from.pos.board[sq]) << sq;
    EXPECT_EQ(to.pos.player, black);
    EXPECT_EQ(to.pos.opponent, white);
    EXPECT_EQ(to.pos.castle, BSLC_FLAG);
    EXPECT_EQ(to.pos.epsquare, E3);
    EXPECT_EQ(to.pos.fifty, 3);
    EXPECT_EQ(to.pos.hply, 5);
    EXPECT_EQ(to.ply, 2);
    EXPECT_EQ(to.pos.pawn_c[white], 3);
    EXPECT_EQ(to.pos.man_c[wpawn], 3);
    EXPECT_EQ(to.pos.all_man_c, 5);
    EXPECT_EQ(to.pos.all_bb, 0x1234u);
    EXPECT_EQ(to.pos.pawns_bb[white], 0x55u);
    EXPECT_EQ(to.pos.hash_key, 0xfeedull);
    EXPECT_EQ(to.pos.pawn_hash_key, 0xbeefull);
    EXPECT_EQ(to.pos.pcsq_score[white], SCORE(11, 22));
    // The current-entry pointer must lead into the target's own stack. Copying its value would
    // leave the target writing to the source's entries.
    EXPECT_EQ(to.pstack, to.stack + 2);
    for (int i = -1; i <= 5; i++) {
        EXPECT_EQ(to.pos.hstack[i].move, from.pos.hstack[i].move) << i;
        EXPECT_EQ(to.pos.hstack[i].hash_key, u64(1000 + i)) << i;
    }
    EXPECT_EQ(to.pos.hstack[-1].checks, 1);
    // List links in the history have to be translated to the node of the same square in the
    // target, since undoing the capture relinks through them.
    EXPECT_EQ(to.pos.hstack[2].capt_prev, to.pos.list[A2]);
    EXPECT_EQ(to.pos.hstack[4].prom_prev, to.pos.list[H2]);
    // Records without a capture come out as null, not as the junk pattern stored in the source.
    EXPECT_EQ(to.pos.hstack[3].capt_prev, nullptr);
    EXPECT_EQ(to.pos.hstack[5].capt_prev, nullptr);
    for (int i = 0; i < MAX_PLY; i++) {
        EXPECT_EQ(to.stack[i].killer[0], u32(i + 1));
        EXPECT_EQ(to.stack[i].killer[1], u32(i + 2));
    }
    for (int i = 0; i <= 2; i++) {
        EXPECT_EQ(to.stack[i].current_move, u32(10 + i));
        EXPECT_EQ(to.stack[i].count, 20 + i);
        EXPECT_EQ(to.stack[i].best_score, -30 - i);
        EXPECT_EQ(to.stack[i].beta, 40 + i);
        EXPECT_EQ(to.stack[i].depth, 8 * (4 - i));
        EXPECT_EQ(to.stack[i].o_depth, 9);
        EXPECT_EQ(to.stack[i].node_type, NodeType::CUT);
        EXPECT_EQ(to.stack[i].flag, UPPER);
        EXPECT_EQ(to.stack[i].search_state, SearchState::MOVES);
        EXPECT_EQ(to.stack[i].eval_score, 123);
        EXPECT_EQ(to.stack[i].hash_move, 77u);
    }
    EXPECT_EQ(to.stack[3].depth, -7) << "entries past the current ply are not copied";

    // the copy shares nothing: changing the original's lists leaves it alone
    link(from, wpawn, {B2});
    EXPECT_EQ(squares(to, wpawn), (std::vector<int>{H2, A2, E4}));
}

TEST(SearcherCopy, ACopyPlaysOnAndTakesBackLikeItsSource) {
    testsetup::init_tables();
    init_processors();
    SEARCHER& from = processors[0]->searchers[5];
    SEARCHER& to = processors[0]->searchers[6];
    // an en-passant capture, a promotion and a capture on the way
    const char* fen = "r3k2r/1P3ppp/8/3pP3/8/8/5PPP/R3K2R w KQkq d6 0 1";
    from.set_board(fen);
    // The en-passant move ends on D6 but removes the pawn on D5, and the last move takes the rook
    // on A1. Undoing the line therefore needs removed pieces, the promoted pawn and the moved rook
    // put back through the history.
    const u32 line[] = {make_move(E5, D6, wpawn, bpawn, 0, EP_FLAG), make_move(A8, A2, brook),
                        make_move(B7, B8, wpawn, 0, wqueen), make_move(A2, A1, brook, wrook)};
    for (int i = 0; i < 4; i++) from.pos.do_move(line[i]);
    char before[128], after[128];
    from.pos.get_fen(before);

    to.COPY(&from);
    char copied[128];
    to.pos.get_fen(copied);
    EXPECT_STREQ(copied, before);
    EXPECT_EQ(to.pos.hash_key, from.pos.hash_key);
    // the copy takes back the game moves on its own nodes
    for (int i = 0; i < 4; i++) to.pos.undo_move();
    to.pos.get_fen(copied);
    // A searcher set up directly from the same position is the reference for what four undone
    // moves must restore.
    SEARCHER& fresh = processors[0]->searchers[7];
    fresh.set_board(fen);
    char start[128];
    fresh.pos.get_fen(start);
    EXPECT_STREQ(copied, start);
    EXPECT_EQ(to.pos.hash_key, fresh.pos.hash_key);
    // The FEN text does not show list order. This comparison does, so a piece put back in the
    // wrong place of its list fails here even if the board is right.
    for (int pc = 0; pc < 15; pc++) EXPECT_EQ(squares(to, pc), squares(fresh, pc)) << "piece " << pc;
    // and the source never noticed
    from.pos.get_fen(after);
    EXPECT_STREQ(after, before);
    // Taking back the source's moves after the copy has undone its own shows that the source's
    // history and nodes were still intact.
    for (int i = 3; i >= 0; i--) from.pos.undo_move();
    from.pos.get_fen(after);
    EXPECT_STREQ(after, start);
}

}  // namespace
