// The quiescence search, the draw rules and the move-ordering updates of the
// node loop, on real positions.
#include "search_test_util.h"

using namespace searchtest;
using namespace rules;

namespace {

// Runs the quiescence search on the position with the node at the given ply.
int qsearch_at(SEARCHER& s, int ply, int alpha = -MATE_SCORE, int beta = MATE_SCORE, int qcheck = 0) {
    // Ply and stack pointer have to be set as a pair: the search reads its window and depth from
    // the entry, and mate scores are counted from the ply. No moves are played to reach that ply,
    // so a test can place the same board at any depth of the tree.
    s.ply = ply;
    s.pstack = s.stack + ply;
    s.pstack->alpha = alpha;
    s.pstack->beta = beta;
    s.pstack->depth = 0;
    // Depths are in quarter plies, four units to a ply, so a budget of 4 allows checks for one
    // ply.
    s.pstack->qcheck_depth = qcheck;
    // The counters start from zero here, so a node count read after the call belongs to this one
    // search.
    s.nodes = s.qnodes = 0;
    s.smp.stop_flag = 0;
    search_run.abort_search = 0;
    s.qsearch();
    // A search that made moves must have taken them back: ply and stack entry have to match the
    // values set above, or the score would be read from the wrong entry.
    EXPECT_EQ(s.ply, ply);
    EXPECT_EQ(s.pstack, s.stack + ply);
    return s.pstack->best_score;
}

}  // namespace

// Adds nothing to SearchTest, whose SetUp clears the hash tables before each test; the separate
// name groups the quiescence cases.
class QuiescenceTest : public SearchTest {};

TEST_F(QuiescenceTest, QuietPositionsStandPat) {
    SEARCHER& s = position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    // The expected score comes from eval() itself, so the test does not depend on the evaluation's
    // weights.
    const int e = s.eval();
    // White's one capture, Nxe5, gives a knight for a pawn because the c6 knight recaptures, so
    // nothing improves on the static score.
    EXPECT_EQ(qsearch_at(s, 0), e);
    // at or above beta the node ends on the static score, before any move is generated
    EXPECT_EQ(qsearch_at(s, 0, -MATE_SCORE, e), e);
    EXPECT_EQ(s.nodes, 1u);
}

TEST_F(QuiescenceTest, MateAndStalemate) {
    // black is mated: no evasion, score by distance
    SEARCHER& s = position("6k1/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    // The ply passed in shows up in the score: -20000 + 40 * (3 + 1) = -19840. A mate further from
    // the root is less negative, so the losing side prefers the longer defence.
    EXPECT_EQ(qsearch_at(s, 3), mated_score(3));
    EXPECT_EQ(mated_score(3), -19840);
    // stalemate is not looked for: the stand-pat score comes back
    SEARCHER& t = position("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    // position() returns main_searcher each time, so t and s are the same object. Whatever is
    // needed from the first position must be read before the second is set up.
    const int e = t.eval();
    EXPECT_EQ(qsearch_at(t, 3), e);
}

TEST_F(QuiescenceTest, LosingCapturesAreNotSearched) {
    // the queen could take a pawn defended by a pawn: not searched
    SEARCHER& s = position("4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1");
    // After Qxd5 the c6 pawn retakes, a queen for a pawn. The node count of 1 below shows that the
    // capture was rejected without visiting a child.
    const int e = s.eval();
    EXPECT_EQ(qsearch_at(s, 0), e);
    EXPECT_EQ(s.nodes, 1u);
    // a pawn taking a queen is searched and wins it
    SEARCHER& t = position("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    const int stand = t.eval();
    // exd5 wins the queen for nothing. The bound asks for a clear material gain and not for an
    // exact score, since the positional terms change with the capture too.
    EXPECT_GT(qsearch_at(t, 0), stand + 500);
    EXPECT_GT(t.nodes, 1u);
}

TEST_F(QuiescenceTest, QuietChecksOnlyWithBudget) {
    // a quiet queen check mates; quiescence sees it only with a check budget
    SEARCHER& s = position("6k1/5ppp/8/8/8/8/8/3Q2K1 w - - 0 1");
    // Qd8 is mate, because the black king is shut in by its own pawns. Without a budget the score
    // stays in the range of ordinary evaluations.
    EXPECT_LT(qsearch_at(s, 1, -MATE_SCORE, MATE_SCORE, 0), 3000);
    // The check is given at ply 1 and the mated node is at ply 2, so the score is 20000 - 40 * 3 =
    // 19880.
    EXPECT_EQ(qsearch_at(s, 1, -MATE_SCORE, MATE_SCORE, 4), -mated_score(2));
}

TEST_F(QuiescenceTest, RepetitionIsADrawFromPlyTwo) {
    // The FEN grants no castling rights. With them, the first rook or king move would lose a
    // right, and the final position would not equal the first.
    SEARCHER& s = position("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1");
    const u32 moves[] = {make_move(A1, A2, wrook), make_move(E8, D8, bking), make_move(A2, A1, wrook),
                         make_move(D8, E8, bking)};
    // The moves go straight to the board and leave the search ply alone; qsearch_at then sets the
    // ply, so one game history can be tested at two different plies.
    for (u32 m : moves) s.pos.do_move(m);
    const int e = s.eval();
    EXPECT_EQ(qsearch_at(s, 2), 0);
    EXPECT_EQ(qsearch_at(s, 1), e) << "no draw test at the first ply";
}

TEST_F(QuiescenceTest, StaysInsideThePlyStack) {
    // checks and evasions from the last usable plies: the walk ends on the static score
    SEARCHER& s = position("k7/8/8/8/8/8/1Q6/K7 w - - 0 1");
    // The budget of 16 is four plies of checks, more than the stack has room for from this ply.
    // The helper's checks on ply and stack entry also confirm that the walk unwinds.
    qsearch_at(s, MAX_PLY - 3, -MATE_SCORE, MATE_SCORE, 16);
    EXPECT_LT(s.nodes, 1000u);
}

class DrawRuleTest : public SearchTest {};

TEST_F(DrawRuleTest, FiftyMovesAndRepetitions) {
    // Each row is a position, one move made from it, and the verdict expected after that move.
    struct Case { const char* fen; u32 move; bool draw; const char* why; };
    // The move adds one to the FEN's counter: 99 becomes 100, where being in check still withholds
    // the draw, and 100 becomes 101, where it no longer does.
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
        s.pos.do_move(c.move);
        EXPECT_EQ(s.draw_by_rule(), c.draw) << c.why;
    }

    // Knights out and back take four half-moves and restore the starting position with the same
    // side to move. After two half-moves the position is still new.
    SEARCHER& s = position(start_fen);
    s.pos.do_move(make_move(G1, F3, wknight));
    s.pos.do_move(make_move(G8, F6, bknight));
    EXPECT_FALSE(s.draw_by_rule());
    s.pos.do_move(make_move(F3, G1, wknight));
    s.pos.do_move(make_move(F6, G8, bknight));
    EXPECT_TRUE(s.draw_by_rule()) << "one earlier occurrence is enough";
    // a pawn move starts the count again
    s.pos.do_move(make_move(E2, E4, wpawn));
    // No position from before a pawn move can occur again, so the earlier repetition no longer
    // counts.
    EXPECT_FALSE(s.draw_by_rule());
}

class OrderingTest : public SearchTest {};

TEST_F(OrderingTest, FailHighUpdatesHistoryKillersAndRefutation) {
    SEARCHER& s = position(start_fen);
    // The ordering tables are shared and outlive a test, so the exact values expected below need a
    // reset first.
    history_tables.reset_ordering();
    const u32 e4 = make_move(E2, E4, wpawn);
    // The move is made on the board without a new stack entry: n stays the current node, and e4 is
    // the preceding move that the refutation table is indexed by.
    s.pos.do_move(e4);
    STACK* n = s.pstack;
    n->depth = 40;
    n->killer[0] = n->killer[1] = 0;

    const u32 nf6 = make_move(G8, F6, bknight);
    n->current_move = nf6;
    s.handle_fail_high();
    EXPECT_EQ(n->flag, LOWER);
    // The bonus is the square of the depth in quarter plies: 40 * 40 = 1600.
    EXPECT_EQ(history_tables.history[bknight][SQ64(F6)].load(), 1600);
    EXPECT_EQ(n->killer[0], nf6);
    // The reply is filed under the piece and target square of the move it answers, here the white
    // pawn on e4.
    EXPECT_EQ(history_tables.refutation[wpawn][SQ64(E4)].load(), nf6);

    const u32 e5 = make_move(E7, E5, bpawn);
    n->current_move = e5;
    s.handle_fail_high();
    // A new killer takes the first slot and pushes the old one into the second.
    EXPECT_EQ(n->killer[0], e5);
    EXPECT_EQ(n->killer[1], nf6);
    // the first killer failing high again leaves both in place
    s.handle_fail_high();
    EXPECT_EQ(n->killer[0], e5);
    EXPECT_EQ(n->killer[1], nf6);
    // e5 has failed high twice at depth 40, so its entry holds 2 * 1600.
    EXPECT_EQ(history_tables.history[bpawn][SQ64(E5)], 3200);

    // captures and promotions touch neither history nor killers
    const u32 capture = make_move(D8, D2, bqueen, wpawn);
    n->current_move = capture;
    s.handle_fail_high();
    EXPECT_EQ(history_tables.history[bqueen][SQ64(D2)], 0);
    EXPECT_EQ(n->killer[0], e5);

    // shallow nodes leave the refutation table alone
    n->depth = 4;
    const u32 d5 = make_move(D7, D5, bpawn);
    n->current_move = d5;
    s.handle_fail_high();
    // The entry still holds e5 from the calls at depth 40. The capture in between, also at depth
    // 40, did not replace it either.
    EXPECT_EQ(history_tables.refutation[wpawn][SQ64(E4)], e5);
}

TEST_F(OrderingTest, HistoryIsHalvedWhenAnEntryOverflows) {
    SEARCHER& s = position(start_fen);
    history_tables.reset_ordering();
    // An unrelated entry, there to show that the halving covers more than the entry that
    // overflowed.
    history_tables.history[wknight][SQ64(C3)] = 1000;
    history_tables.history[wpawn][SQ64(E4)] = 0x7FFFFF - 100;
    s.pstack->depth = 40;
    s.update_history(make_move(E2, E4, wpawn));
    // 8388507 + 1600 = 8390107 exceeds the limit of 8388607, so the sum is halved to 4195053, the
    // bonus being added first.
    EXPECT_EQ(history_tables.history[wpawn][SQ64(E4)], (0x7FFFFF - 100 + 1600) >> 1);
    // Halving the other entries as well keeps their proportions, and so the order of moves.
    EXPECT_EQ(history_tables.history[wknight][SQ64(C3)], 500);
}

// Drives single steps of the node loop on stack entries filled in by hand, so each transition can
// be checked without running a whole search.
class NodeStepTest : public SearchTest {
protected:
    // a node at ply 1 in its move loop, with one move made into ply 2
    SEARCHER& parent_with_child(NodeType node_type, int alpha, int beta) {
        SEARCHER& s = position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        s.PUSH_MOVE(make_move(A2, A3, wpawn));
        s.stop_ply = -1;
        s.nodes = 0;
        search_run.abort_search = 0;
        STACK* p = s.pstack;
        p->search_state = SearchState::MOVES;
        p->node_type = node_type;
        p->alpha = alpha;
        p->beta = beta;
        // The lowest score and an UPPER flag are the state of a node where no move has raised
        // alpha yet.
        p->best_score = -MATE_SCORE;
        p->best_move = 0;
        p->flag = UPPER;
        p->depth = 40;
        p->legal_moves = 2;
        // The list holds one move and the index is already past it, so the move under test is the
        // last one handed out.
        p->count = 1;
        p->current_index = 1;
        p->move_st[0] = p->current_move = make_move(G8, F6, bknight);
        p->start_nodes = 0;
        p->pv_length = 0;
        // From here s.pstack is the child at ply 2, while p still points to the parent. Callers
        // fill in the child's depth, reduction and score.
        s.PUSH_MOVE(p->current_move);
        return s;
    }
};

TEST_F(NodeStepTest, ReducedMovesAreVerifiedBeforeTheFullWindow) {
    SEARCHER& s = parent_with_child(NodeType::PV, 0, 100);
    STACK* c = s.pstack;
    // The unreduced child depth is 40 - 4 = 36, and a reduction of 8 brings it to 28.
    c->reduction = 8;
    c->depth = 28;
    c->node_type = NodeType::CUT;
    struct Step { int reduction, depth, alpha, beta; NodeType type; };
    // Depth and reduction add up to 36 in every step. The full window is -100 to 0, the parent's 0
    // to 100 negated and swapped.
    const Step steps[] = {
        {4, 32, -1, 0, NodeType::CUT},   // one ply of reduction less, null window
        {0, 36, -1, 0, NodeType::CUT},   // then none
        {0, 36, -100, 0, NodeType::PV},  // then the full window as a PV node
    };
    for (const Step& st : steps) {
        // Scores change sign between plies: -50 for the child is 50 for the parent, above alpha 0
        // and below beta 100. It is set again each round because the child starts afresh.
        c->best_score = -50;   // the move keeps beating alpha
        s.on_return();
        ASSERT_EQ(s.ply, 2) << "the child is searched again";
        EXPECT_EQ(c->reduction, st.reduction);
        EXPECT_EQ(c->depth, st.depth);
        EXPECT_EQ(c->alpha, st.alpha);
        EXPECT_EQ(c->beta, st.beta);
        EXPECT_EQ(c->node_type, st.type);
        // The repeated search enters the child at its null-move stage, not in the middle of its
        // move list.
        EXPECT_EQ(c->search_state, SearchState::NULL_MOVE);
    }
    // With the full depth and window already used, the fourth return has nothing left to verify:
    // the move is taken back and 50 becomes an exact score.
    c->best_score = -50;
    s.on_return();
    EXPECT_EQ(s.ply, 1);
    EXPECT_EQ(s.pstack->alpha, 50);
    EXPECT_EQ(s.pstack->flag, EXACT);
    EXPECT_EQ(s.pstack->pv[1], make_move(G8, F6, bknight));

    // a reduced move that fails low is not searched again
    SEARCHER& t = parent_with_child(NodeType::CUT, 0, 1);
    t.pstack->reduction = 8;
    t.pstack->best_score = 10;
    t.on_return();
    EXPECT_EQ(t.ply, 1);
    // The best score rises to -10 although alpha stays at 0, so the node keeps a tighter upper
    // bound than alpha.
    EXPECT_EQ(t.pstack->best_score, -10);
    EXPECT_EQ(t.pstack->flag, UPPER);
}

TEST_F(NodeStepTest, NullMoveAndInternalDeepeningDepths) {
    SEARCHER& s = position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const int e = s.eval();
    STACK* n = s.pstack;
    n->depth = 40;
    n->node_type = NodeType::CUT;
    n->next_node_type = NodeType::ALL;
    n->hash_flags = HASH_MISS;
    // Beta is 70 below the static score. That margin deepens the reduction by 2 * (70 div 32) = 4,
    // on top of the fixed 12 and a quarter of the depth, 10, leaving 14.
    n->beta = e - 70;
    n->search_state = SearchState::NULL_MOVE;
    s.null_stage();
    ASSERT_EQ(s.ply, 1) << "the null move is made";
    EXPECT_EQ(s.pstack->depth, 40 - 12 - 10 - 4);
    EXPECT_EQ(s.pstack->search_state, SearchState::MOVES) << "its reply goes straight to its moves";
    // The reply gets a window one point wide, just enough to tell whether passing still reaches
    // beta.
    EXPECT_EQ(s.pstack->alpha, -n->beta);
    EXPECT_EQ(s.pstack->beta, 1 - n->beta);
    EXPECT_EQ(s.pstack->node_type, NodeType::ALL);
    s.undo_null();

    // no null move when the table says it cannot fail high, or at PV nodes; IID follows
    struct Case { NodeType type; int flags, depth; u32 hash_move; SearchState state; int iid_depth; };
    // Internal deepening lowers the node's own depth: from 24 to 16 at a PV node, to 8 at a CUT
    // node. ALL nodes, nodes with a hash move and depths below 24 keep their depth and go to their
    // moves.
    const Case cases[] = {
        {NodeType::CUT, HASH_NO_NULL, 24, 0, SearchState::IID | SearchState::MOVES, 8},
        {NodeType::PV, HASH_MISS, 24, 0, SearchState::IID | SearchState::MOVES, 16},
        {NodeType::ALL, HASH_NO_NULL, 24, 0, SearchState::MOVES, 24},
        {NodeType::CUT, HASH_NO_NULL, 24, make_move(G1, F3, wknight), SearchState::MOVES, 24},
        {NodeType::CUT, HASH_NO_NULL, 20, 0, SearchState::MOVES, 20},
    };
    for (const Case& c : cases) {
        SEARCHER& t = position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        STACK* m = t.pstack;
        m->depth = c.depth;
        m->node_type = c.type;
        m->hash_flags = c.flags;
        m->hash_move = c.hash_move;
        // With beta this low the static score is above it, so a score short of beta is not what
        // withholds the null move.
        m->beta = -MATE_SCORE + 1;
        m->alpha = -MATE_SCORE;
        m->singular = 0;
        m->search_state = SearchState::NULL_MOVE;
        t.null_stage();
        // Still at ply 0: no null move was made.
        EXPECT_EQ(t.ply, 0);
        EXPECT_EQ(m->search_state, c.state) << int(c.type) << " " << c.depth;
        EXPECT_EQ(m->depth, c.iid_depth) << int(c.type) << " " << c.depth;
    }
}

TEST_F(NodeStepTest, MoveSelectivity) {
    // black has just played a7-a6; white's node at ply 1 tries one move
    const u32 quiet = make_move(A1, B1, wrook);
    const u32 check = make_move(A1, A8, wrook);
    // The b7 pawn retakes on a6, so the rook is lost for a pawn.
    const u32 losing = make_move(A1, A6, wrook, bpawn);
    // n is the number of legal moves so far, the tried one included. The last three fields are the
    // child's state afterwards and are checked for kept moves alone.
    struct Case {
        const char* what;
        NodeType type;
        int depth, n;
        GenStage gen_status;
        u32 move;
        int alpha;
        bool pruned;
        int child_depth, reduction, extension;
    };
    // In the kept rows the child depth is the node's depth - 4 - reduction, for example 40 - 4 - 8
    // = 28. The PV check gets 4 back and stays at 40. An alpha of -MATE_SCORE rules out futility,
    // so those rows test the move count by itself.
    const Case cases[] = {
        {"late-move pruning from the eighth quiet move", NodeType::CUT, 8, 8, GenStage::LOSING, quiet, -MATE_SCORE, true, 0, 0, 0},
        {"the seventh is kept", NodeType::CUT, 8, 7, GenStage::LOSING, quiet, -MATE_SCORE, false, 4, 0, 0},
        {"futility: far below alpha", NodeType::CUT, 12, 5, GenStage::LOSING, quiet, 2000, true, 0, 0, 0},
        {"no pruning at PV nodes", NodeType::PV, 8, 9, GenStage::LOSING, quiet, 2000, false, 4, 0, 0},
        {"reduction 4", NodeType::CUT, 40, 2, GenStage::LOSING, quiet, -MATE_SCORE, false, 32, 4, 0},
        {"reduction 8", NodeType::CUT, 40, 4, GenStage::LOSING, quiet, -MATE_SCORE, false, 28, 8, 0},
        {"reduction 12", NodeType::CUT, 40, 16, GenStage::LOSING, quiet, -MATE_SCORE, false, 24, 12, 0},
        {"reduction 20", NodeType::CUT, 40, 24, GenStage::LOSING, quiet, -MATE_SCORE, false, 16, 20, 0},
        {"reduction 28", NodeType::CUT, 40, 32, GenStage::LOSING, quiet, -MATE_SCORE, false, 8, 28, 0},
        {"PV nodes: 4 until the eighth move", NodeType::PV, 40, 7, GenStage::LOSING, quiet, -MATE_SCORE, false, 32, 4, 0},
        {"a check is exempt, not extended", NodeType::CUT, 40, 10, GenStage::LOSING, check, -MATE_SCORE, false, 36, 0, 1},
        {"a check at a PV node is extended", NodeType::PV, 40, 10, GenStage::LOSING, check, -MATE_SCORE, false, 40, 0, 1},
        {"a losing capture: one ply less", NodeType::CUT, 40, 5, GenStage::END, losing, -MATE_SCORE, false, 32, 4, 0},
        {"unless it is the first move", NodeType::CUT, 40, 1, GenStage::END, losing, -MATE_SCORE, false, 36, 0, 0},
        {"evasion stage: never pruned or reduced", NodeType::CUT, 8, 9, GenStage::EVASIONS, quiet, 2000, false, 4, 0, 0},
        {"replayed list, past the quiet start", NodeType::CUT, 8, 8, GenStage::REPLAY_END, quiet, -MATE_SCORE, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SEARCHER& s = position("4k3/pp6/8/8/8/8/3PP3/R3K3 b - - 0 1");
        // This move puts the node at ply 1; at ply 0 the gentler root rules would apply.
        s.PUSH_MOVE(make_move(A7, A6, bpawn));
        STACK* p = s.pstack;
        p->node_type = c.type;
        p->depth = c.depth;
        p->legal_moves = c.n;
        p->gen_status = c.gen_status;
        p->count = 40;
        p->noncap_start = 2;
        // Index 3 lies past noncap_start 2, which is how the replayed list counts as having
        // reached its quiet moves.
        p->current_index = 3;
        p->mate_threat = 0;
        p->singular = 0;
        p->alpha = c.alpha;
        p->best_score = -MATE_SCORE;
        p->best_move = 0;
        p->current_move = c.move;
        // be_selective judges a move already made, and adjusts the depth in the child's entry, so
        // the child must exist first.
        s.PUSH_MOVE(c.move);
        STACK* ch = s.pstack;
        ch->extension = 0;
        ch->reduction = 0;
        ch->depth = c.depth - 4;
        EXPECT_EQ(s.be_selective(), c.pruned) << c.what;
        if (c.pruned) {
            // A positive alpha marks the futility row among the pruned ones. There the child's
            // static score, negated, stands in for a search result; moves pruned by count leave no
            // such score to test.
            if (c.alpha > 0) {
                EXPECT_EQ(p->best_move, c.move) << c.what << ": the pruned move's static score is kept";
                EXPECT_EQ(p->best_score, -ch->eval_score) << c.what;
            }
            continue;
        }
        EXPECT_EQ(ch->depth, c.child_depth) << c.what;
        EXPECT_EQ(ch->reduction, c.reduction) << c.what;
        EXPECT_EQ(ch->extension, c.extension) << c.what;
    }
}

TEST_F(NodeStepTest, RootMovesAreOnlyReduced) {
    const u32 quiet = make_move(A1, B1, wrook);
    const u32 check = make_move(A1, A8, wrook);
    struct Case { int n; u32 move; int depth, reduction; };
    // The reduction starts at the fourth move and is still 4 at the thirtieth, unlike at inner
    // nodes. A check is neither reduced nor given the extra ply it gets at an inner PV node.
    const Case cases[] = {{3, quiet, 36, 0}, {4, quiet, 32, 4}, {30, quiet, 32, 4}, {5, check, 36, 0}};
    for (const Case& c : cases) {
        SEARCHER& s = position("4k3/pp6/8/8/8/8/3PP3/R3K3 w - - 0 1");
        STACK* p = s.pstack;
        p->node_type = NodeType::PV;
        p->depth = 40;
        p->legal_moves = c.n;
        p->current_move = c.move;
        s.PUSH_MOVE(c.move);
        s.pstack->extension = s.pstack->reduction = 0;
        s.pstack->depth = 36;
        // No root move may be dropped, however late it comes.
        EXPECT_FALSE(s.be_selective());
        EXPECT_EQ(s.pstack->depth, c.depth) << c.n;
        EXPECT_EQ(s.pstack->reduction, c.reduction) << c.n;
    }
}
