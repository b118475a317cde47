// The quiescence search, the draw rules and the move-ordering updates of the
// node loop, on real positions.
#include "search_test_util.h"

using namespace searchtest;
using namespace rules;

namespace {

// Runs the quiescence search on the position with the node at the given ply.
int qsearch_at(SEARCHER& s, int ply, int alpha = -MATE_SCORE, int beta = MATE_SCORE, int qcheck = 0) {
    s.ply = ply;
    s.pstack = s.stack + ply;
    s.pstack->alpha = alpha;
    s.pstack->beta = beta;
    s.pstack->depth = 0;
    s.pstack->qcheck_depth = qcheck;
    s.nodes = s.qnodes = 0;
    s.stop_flag = 0;
    SEARCHER::abort_search = 0;
    s.qsearch();
    EXPECT_EQ(s.ply, ply);
    EXPECT_EQ(s.pstack, s.stack + ply);
    return s.pstack->best_score;
}

}  // namespace

class QuiescenceTest : public SearchTest {};

TEST_F(QuiescenceTest, QuietPositionsStandPat) {
    SEARCHER& s = position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const int e = s.eval();
    EXPECT_EQ(qsearch_at(s, 0), e);
    // at or above beta the node ends on the static score, before any move is generated
    EXPECT_EQ(qsearch_at(s, 0, -MATE_SCORE, e), e);
    EXPECT_EQ(s.nodes, 1u);
}

TEST_F(QuiescenceTest, MateAndStalemate) {
    // black is mated: no evasion, score by distance
    SEARCHER& s = position("6k1/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(qsearch_at(s, 3), mated_score(3));
    EXPECT_EQ(mated_score(3), -19840);
    // stalemate is not looked for: the stand-pat score comes back
    SEARCHER& t = position("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    const int e = t.eval();
    EXPECT_EQ(qsearch_at(t, 3), e);
}

TEST_F(QuiescenceTest, LosingCapturesAreNotSearched) {
    // the queen could take a pawn defended by a pawn: not searched
    SEARCHER& s = position("4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1");
    const int e = s.eval();
    EXPECT_EQ(qsearch_at(s, 0), e);
    EXPECT_EQ(s.nodes, 1u);
    // a pawn taking a queen is searched and wins it
    SEARCHER& t = position("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    const int stand = t.eval();
    EXPECT_GT(qsearch_at(t, 0), stand + 500);
    EXPECT_GT(t.nodes, 1u);
}

TEST_F(QuiescenceTest, QuietChecksOnlyWithBudget) {
    // a quiet queen check mates; quiescence sees it only with a check budget
    SEARCHER& s = position("6k1/5ppp/8/8/8/8/8/3Q2K1 w - - 0 1");
    EXPECT_LT(qsearch_at(s, 1, -MATE_SCORE, MATE_SCORE, 0), 3000);
    EXPECT_EQ(qsearch_at(s, 1, -MATE_SCORE, MATE_SCORE, 4), -mated_score(2));
}

TEST_F(QuiescenceTest, RepetitionIsADrawFromPlyTwo) {
    SEARCHER& s = position("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1");
    const u32 moves[] = {make_move(A1, A2, wrook), make_move(E8, D8, bking), make_move(A2, A1, wrook),
                         make_move(D8, E8, bking)};
    for (u32 m : moves) s.do_move(m);
    const int e = s.eval();
    EXPECT_EQ(qsearch_at(s, 2), 0);
    EXPECT_EQ(qsearch_at(s, 1), e) << "no draw test at the first ply";
}

TEST_F(QuiescenceTest, StaysInsideThePlyStack) {
    // checks and evasions from the last usable plies: the walk ends on the static score
    SEARCHER& s = position("k7/8/8/8/8/8/1Q6/K7 w - - 0 1");
    qsearch_at(s, MAX_PLY - 3, -MATE_SCORE, MATE_SCORE, 16);
    EXPECT_LT(s.nodes, 1000u);
}

class DrawRuleTest : public SearchTest {};

TEST_F(DrawRuleTest, FiftyMovesAndRepetitions) {
    struct Case { const char* fen; u32 move; bool draw; const char* why; };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 99 60", make_move(A1, B1, wrook), true, "the hundredth half-move"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 99 60", make_move(A1, A8, wrook), false, "in check at 100: mate is still possible"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 100 60", make_move(A1, A8, wrook), true, "beyond 100 even in check"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 50 60", make_move(A1, B1, wrook), false, "no earlier position"},
        // a FEN's counter larger than the history must not reach before it
        {"4k3/8/8/8/8/8/8/R3K3 w - - 90 1", make_move(A1, B1, wrook), false, "counter beyond the record"},
    };
    for (const Case& c : cases) {
        SEARCHER& s = position(c.fen);
        s.do_move(c.move);
        EXPECT_EQ(s.draw_by_rule(), c.draw) << c.why;
    }

    SEARCHER& s = position(start_fen);
    s.do_move(make_move(G1, F3, wknight));
    s.do_move(make_move(G8, F6, bknight));
    EXPECT_FALSE(s.draw_by_rule());
    s.do_move(make_move(F3, G1, wknight));
    s.do_move(make_move(F6, G8, bknight));
    EXPECT_TRUE(s.draw_by_rule()) << "one earlier occurrence is enough";
    // a pawn move starts the count again
    s.do_move(make_move(E2, E4, wpawn));
    EXPECT_FALSE(s.draw_by_rule());
}

class OrderingTest : public SearchTest {};

TEST_F(OrderingTest, FailHighUpdatesHistoryKillersAndRefutation) {
    SEARCHER& s = position(start_fen);
    SEARCHER::clear_history();
    const u32 e4 = make_move(E2, E4, wpawn);
    s.do_move(e4);
    STACK* n = s.pstack;
    n->depth = 40;
    n->killer[0] = n->killer[1] = 0;

    const u32 nf6 = make_move(G8, F6, bknight);
    n->current_move = nf6;
    s.handle_fail_high();
    EXPECT_EQ(n->flag, LOWER);
    EXPECT_EQ(SEARCHER::history[bknight][SQ64(F6)], 1600);
    EXPECT_EQ(n->killer[0], nf6);
    EXPECT_EQ(SEARCHER::refutation[wpawn][SQ64(E4)], nf6);

    const u32 e5 = make_move(E7, E5, bpawn);
    n->current_move = e5;
    s.handle_fail_high();
    EXPECT_EQ(n->killer[0], e5);
    EXPECT_EQ(n->killer[1], nf6);
    // the first killer failing high again leaves both in place
    s.handle_fail_high();
    EXPECT_EQ(n->killer[0], e5);
    EXPECT_EQ(n->killer[1], nf6);
    EXPECT_EQ(SEARCHER::history[bpawn][SQ64(E5)], 3200);

    // captures and promotions touch neither history nor killers
    const u32 capture = make_move(D8, D2, bqueen, wpawn);
    n->current_move = capture;
    s.handle_fail_high();
    EXPECT_EQ(SEARCHER::history[bqueen][SQ64(D2)], 0);
    EXPECT_EQ(n->killer[0], e5);

    // shallow nodes leave the refutation table alone
    n->depth = 4;
    const u32 d5 = make_move(D7, D5, bpawn);
    n->current_move = d5;
    s.handle_fail_high();
    EXPECT_EQ(SEARCHER::refutation[wpawn][SQ64(E4)], e5);
}

TEST_F(OrderingTest, HistoryIsHalvedWhenAnEntryOverflows) {
    SEARCHER& s = position(start_fen);
    SEARCHER::clear_history();
    SEARCHER::history[wknight][SQ64(C3)] = 1000;
    SEARCHER::history[wpawn][SQ64(E4)] = 0x7FFFFF - 100;
    s.pstack->depth = 40;
    s.update_history(make_move(E2, E4, wpawn));
    EXPECT_EQ(SEARCHER::history[wpawn][SQ64(E4)], (0x7FFFFF - 100 + 1600) >> 1);
    EXPECT_EQ(SEARCHER::history[wknight][SQ64(C3)], 500);
}
