// The shared-table modes' register of nodes in progress: which nodes probe
// exclusively, which are deferred, and the second pass that searches them.
#include "search/hash.h"
#include "search_test_util.h"

using namespace searchtest;

namespace {

// Both sides have plenty of moves here, so the tests can take index 3 of a reply list or draw four
// moves without checking the count.
const char* const kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Builds a node two plies deep by hand and calls the searcher's entry and move-loop steps on it
// directly, so no real search runs and the second thread gets no work.
class Abdada : public SearchTest {
protected:
    SEARCHER* s = nullptr;
    // a sleeping second thread: exclusive probes need someone to defer to
    void SetUp() override {
        SearchTest::SetUp();
        init_smp(2);
    }
    // The mode and the thread count are globals that the base fixture does not save, so they are
    // put back here, before its own restore.
    void TearDown() override {
        search_params.smp_mode = SmpMode::YBW;
        init_smp(1);
        SearchTest::TearDown();
    }
    // the searcher two plies into kiwipete, the parent's fields as given
    void at_child(int parent_depth, SearchState parent_state, int parent_moves, bool second_pass) {
        // The first move leads to the parent at ply 1, the second to the child at ply 2. p is
        // taken between the two pushes because pstack moves on with each of them.
        s = &position(kiwipete);
        u32 moves[MAX_MOVES];
        legal_moves(*s, moves);
        s->PUSH_MOVE(moves[0]);
        STACK* p = s->pstack;
        legal_moves(*s, moves);
        s->PUSH_MOVE(moves[3]);
        p->depth = parent_depth;
        p->search_state = parent_state;
        p->legal_moves = parent_moves;
        p->second_pass = second_pass;
        STACK* c = s->pstack;
        // One ply is 4 depth units: a parent at 24 gives a child at 20.
        c->depth = parent_depth - 4;
        c->alpha = -50;
        c->beta = 50;
        c->node_type = NodeType::CUT;
        c->search_state = SearchState::NULL_MOVE;
        s->time_check = ~u64(0);   // no input poll from inside the test
    }
    // Looks the current node up with the window at_child sets. Only the return code matters; the
    // score, move and other outputs are dropped.
    int probe_now(int depth) {
        int sc, mt = 0, sg, hd;
        u32 mv;
        return s->probe_hash(s->pos.player, s->pos.hash_key, depth, s->ply, sc, mv, -50, 50, mt, sg, hd, false);
    }
};

TEST_F(Abdada, OnlyLaterSiblingsOfDeepNodesProbeExclusively) {
    enum { NONE, BUSY, SHALLOW };
    // The first row meets every condition for deferring, and the next five each break exactly one
    // of them. The remaining rows start without a busy entry and show when entering a node leaves
    // a mark.
    struct Case {
        const char* what;
        int mode, parent_depth;
        SearchState parent_state;
        int parent_moves;
        bool second_pass;
        int before;
        bool deferred;
        int after;   // probe result once the node has been entered
    } cases[] = {
        {"busy sibling", 1, 24, SearchState::MOVES, 2, false, BUSY, true, HASH_BUSY},
        {"first move", 1, 24, SearchState::MOVES, 1, false, BUSY, false, HASH_BUSY},
        {"parent four plies deep", 1, 16, SearchState::MOVES, 2, false, BUSY, false, HASH_BUSY},
        {"reply to a null move", 1, 24, SearchState::NULL_MOVE, 2, false, BUSY, false, HASH_BUSY},
        {"second pass", 1, 24, SearchState::MOVES, 2, true, BUSY, false, HASH_BUSY},
        {"shared table only", 2, 24, SearchState::MOVES, 2, false, BUSY, false, HASH_BUSY},
        {"new node marks itself", 1, 24, SearchState::MOVES, 3, false, NONE, false, HASH_BUSY},
        {"shallow entry marked by the probe", 1, 24, SearchState::MOVES, 2, false, SHALLOW, false, HASH_BUSY},
        {"first move marks nothing", 1, 24, SearchState::MOVES, 1, false, NONE, false, HASH_MISS},
        {"shared table marks nothing", 2, 24, SearchState::MOVES, 2, false, NONE, false, HASH_MISS},
        {"no marks on one thread's single pass either", 0, 24, SearchState::MOVES, 2, false, NONE, false, HASH_MISS},
    };
    for (const Case& c : cases) {
        search_params.smp_mode = SmpMode(c.mode);
        at_child(c.parent_depth, c.parent_state, c.parent_moves, c.second_pass);
        // Every row reaches the same position and hash key, so a mark left by the previous row
        // would decide this one.
        PROCESSOR::clear_hash_tables();
        if (c.before == BUSY) s->record_hash(s->pos.player, s->pos.hash_key, 255, 0, HASH_BUSY, 0, 0, 0, 0);
        // An upper bound of -300 lies below alpha, but at depth 0 it is too shallow to settle a
        // child at depth 20.
        if (c.before == SHALLOW) s->record_hash(s->pos.player, s->pos.hash_key, 0, s->ply, UPPER, -300, 0, 0, 0);
        // Zeroed so that a 10000 found afterwards, the sign of a deferred node, can only come from
        // on_node_entry.
        s->pstack->best_score = 0;
        s->on_node_entry();
        EXPECT_EQ(s->pstack->best_score == 10000, c.deferred) << c.what;
        EXPECT_EQ(probe_now(s->pstack->depth), c.after) << c.what;
    }
}

TEST_F(Abdada, ALoneThreadNeitherDefersNorMarks) {
    init_smp(1);
    search_params.smp_mode = SmpMode::ABDADA;
    at_child(24, SearchState::MOVES, 2, false);
    PROCESSOR::clear_hash_tables();
    // an entry its own deeper search left busy: a transposition, not a sibling
    s->record_hash(s->pos.player, s->pos.hash_key, 255, 0, HASH_BUSY, 0, 0, 0, 0);
    s->pstack->best_score = 0;
    s->on_node_entry();
    EXPECT_NE(s->pstack->best_score, 10000);
    // The busy entry has to go first, or the last probe would find it whether or not the node
    // marked itself.
    PROCESSOR::clear_hash_tables();
    s->pstack->best_score = 0;
    s->on_node_entry();
    EXPECT_EQ(probe_now(s->pstack->depth), HASH_MISS);
}

TEST_F(Abdada, DeferredMovesAreSearchedInASecondPass) {
    struct Case {
        const char* what;
        int depth;
        bool fail_high;
        bool second;
    } cases[] = {
        {"deep node", 40, false, true},
        {"node of four plies", 16, false, false},
        {"node that failed high", 40, true, false},
    };
    for (const Case& c : cases) {
        search_params.smp_mode = SmpMode::ABDADA;
        s = &position(kiwipete);
        s->time_check = ~u64(0);
        u32 moves[MAX_MOVES];
        legal_moves(*s, moves);
        s->PUSH_MOVE(moves[0]);
        STACK* p = s->pstack;
        p->gen_status = GenStage::START;
        p->hash_move = 0;
        p->killer[0] = p->killer[1] = 0;
        p->depth = c.depth;
        p->alpha = -50;
        p->beta = 50;
        p->best_score = -20000;
        p->best_move = 0;
        p->flag = UPPER;
        p->legal_moves = 0;
        p->all_done = true;
        p->second_pass = false;
        p->node_type = NodeType::CUT;
        p->search_state = SearchState::MOVES;
        p->pv_length = s->ply;
        (p + 1)->pv_length = s->ply + 1;
        // moves 1 and 3 come back deferred, moves 2 and 4 with scores, the
        // last one failing high when asked to
        u32 handed[4];
        // With the window -50 to 50, -20 becomes the best score and -30 leaves it there, while 60
        // passes beta. A deferred child's 10000 reaches the parent negated, as -10000.
        const int scores[4] = {-10000, -20, -10000, c.fail_high ? 60 : -30};
        for (int i = 0; i < 4; i++) {
            handed[i] = s->get_move();
            p->legal_moves++;
            p->start_nodes = s->nodes;
            s->result(scores[i]);
        }
        EXPECT_FALSE(p->all_done) << c.what;
        EXPECT_EQ(p->best_score, c.fail_high ? 60 : -20) << c.what << ": deferred moves set no score";
        // Drains the generator, since end_of_moves belongs after the last move. These moves are
        // counted but get no result, so they are not deferred.
        u32 rest;
        while ((rest = s->get_move())) p->legal_moves++;
        // Set by hand because this loop runs on after the score of 60.
        if (c.fail_high) p->flag = LOWER;
        s->end_of_moves();
        EXPECT_EQ(p->second_pass, c.second) << c.what;
        if (!c.second) continue;
        EXPECT_EQ(p->gen_status, GenStage::REPLAY) << c.what << ": the list is replayed";
        // the replay descends into the deferred moves only, in list order
        for (int k : {0, 2}) {
            // move_loop makes the move itself, unlike the first pass above, so it must be taken
            // back before result is applied to the parent. The ply check guards that POP_MOVE.
            s->move_loop();
            ASSERT_EQ(s->ply, 2) << c.what;
            EXPECT_EQ(s->pos.hstack[s->pos.hply - 1].move, handed[k]) << c.what;
            s->POP_MOVE();
            s->result(5 + k);
        }
        // The replayed scores are 5 and 7, so the best rises from -20 to 5 and then to 7.
        EXPECT_EQ(p->best_score, 7) << c.what;
    }
}

}  // namespace
