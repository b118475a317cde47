// Copying a searcher: the position with its own list nodes, the history
// with its guard record, and the search line up to the current ply.
#include <gtest/gtest.h>

#include <vector>

#include "smp/processor.h"

namespace {

// Walks a piece list as squares, checking the back links on the way.
std::vector<int> squares(const SEARCHER& s, int pc) {
    std::vector<int> out;
    const LIST* prev = nullptr;
    for (const LIST* n = s.plist[pc]; n; n = n->next) {
        EXPECT_EQ(n, s.list[n->sq]) << "node not the searcher's own";
        EXPECT_EQ(n->prev, prev);
        out.push_back(n->sq);
        prev = n;
    }
    return out;
}

void link(SEARCHER& s, int pc, std::vector<int> sqs) {
    LIST* prev = nullptr;
    s.plist[pc] = nullptr;
    for (int sq : sqs) {
        LIST* n = s.list[sq];
        n->prev = prev;
        n->next = nullptr;
        (prev ? prev->next : s.plist[pc]) = n;
        prev = n;
        s.board[sq] = pc;
    }
}

TEST(SearcherCopy, GivesAnIndependentPositionAndSearchLine) {
    init_processors();
    SEARCHER& from = processors[0]->searchers[3];
    SEARCHER& to = processors[0]->searchers[4];
    for (int sq = 0; sq < 128; sq++)
        if (on_board(sq)) from.board[sq] = to.board[sq] = blank;
    for (int pc = 0; pc < 15; pc++) from.plist[pc] = to.plist[pc] = nullptr;
    link(from, wking, {G1});
    link(from, bking, {E8});
    link(from, wpawn, {H2, A2, E4});   // out of square order on purpose
    link(to, wqueen, {D1});            // left over from an earlier position
    from.player = black;
    from.opponent = white;
    from.castle = BSLC_FLAG;
    from.epsquare = E3;
    from.fifty = 3;
    from.hply = 5;
    from.ply = 2;
    from.pawn_c[white] = 3;
    from.man_c[wpawn] = 3;
    from.all_man_c = 5;
    from.all_bb = 0x1234;
    from.pawns_bb[white] = 0x55;
    from.hash_key = 0xfeedull;
    from.pawn_hash_key = 0xbeefull;
    from.pcsq_score[white] = SCORE(11, 22);
    for (int i = -1; i <= from.hply; i++) {
        from.hstack[i] = HIST_STACK{};
        from.hstack[i].move = u32(100 + i);
        from.hstack[i].hash_key = u64(1000 + i);
        from.hstack[i].checks = i == -1;
        from.hstack[i].capt_prev = i == 2 ? from.list[A2] : nullptr;
        from.hstack[i].prom_prev = i == 4 ? from.list[H2] : nullptr;
    }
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
        f.depth = 8 * (4 - i);
        f.o_depth = 9;
        f.node_type = CUT_NODE;
        f.flag = UPPER;
        f.search_state = STATE_MOVES;
        f.eval_score = 123;
        f.hash_move = 77;
    }

    to.COPY(&from);

    EXPECT_EQ(squares(to, wpawn), (std::vector<int>{H2, A2, E4}));
    EXPECT_EQ(squares(to, wking), (std::vector<int>{G1}));
    EXPECT_EQ(squares(to, bking), (std::vector<int>{E8}));
    EXPECT_EQ(to.plist[wqueen], nullptr);
    for (int sq = -36; sq < 156; sq++) EXPECT_EQ(to.board[sq], from.board[sq]) << sq;
    EXPECT_EQ(to.player, black);
    EXPECT_EQ(to.opponent, white);
    EXPECT_EQ(to.castle, BSLC_FLAG);
    EXPECT_EQ(to.epsquare, E3);
    EXPECT_EQ(to.fifty, 3);
    EXPECT_EQ(to.hply, 5);
    EXPECT_EQ(to.ply, 2);
    EXPECT_EQ(to.pawn_c[white], 3);
    EXPECT_EQ(to.man_c[wpawn], 3);
    EXPECT_EQ(to.all_man_c, 5);
    EXPECT_EQ(to.all_bb, 0x1234u);
    EXPECT_EQ(to.pawns_bb[white], 0x55u);
    EXPECT_EQ(to.hash_key, 0xfeedull);
    EXPECT_EQ(to.pawn_hash_key, 0xbeefull);
    EXPECT_EQ(to.pcsq_score[white], SCORE(11, 22));
    EXPECT_EQ(to.pstack, to.stack + 2);
    for (int i = -1; i <= 5; i++) {
        EXPECT_EQ(to.hstack[i].move, u32(100 + i)) << i;
        EXPECT_EQ(to.hstack[i].hash_key, u64(1000 + i)) << i;
    }
    EXPECT_EQ(to.hstack[-1].checks, 1);
    EXPECT_EQ(to.hstack[2].capt_prev, to.list[A2]);
    EXPECT_EQ(to.hstack[4].prom_prev, to.list[H2]);
    EXPECT_EQ(to.hstack[3].capt_prev, nullptr);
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
        EXPECT_EQ(to.stack[i].node_type, CUT_NODE);
        EXPECT_EQ(to.stack[i].flag, UPPER);
        EXPECT_EQ(to.stack[i].search_state, STATE_MOVES);
        EXPECT_EQ(to.stack[i].eval_score, 123);
        EXPECT_EQ(to.stack[i].hash_move, 77u);
    }
    EXPECT_EQ(to.stack[3].depth, -7) << "entries past the current ply are not copied";

    // the copy shares nothing: changing the original's lists leaves it alone
    link(from, wpawn, {B2});
    EXPECT_EQ(squares(to, wpawn), (std::vector<int>{H2, A2, E4}));
}

}  // namespace
