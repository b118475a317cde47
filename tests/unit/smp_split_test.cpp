// Split points step by step, without threads: processors that exist only as
// records stand for idle helpers, and the test plays each helper's part.
#include <set>
#include <vector>

#include "search_test_util.h"
#include "smp/split.h"

using namespace searchtest;

namespace {

// Drives check_split, get_smp_move, update_master and stop_split from a single thread, so the
// order of calls fixes every interleaving. make() prepares a node in m and adds idle records;
// check_split copies the node to a searcher on each processor, and helper(id) fetches that copy.
// The tests then write results into a copy's stack entry, as a search would, and watch them travel
// to m and from there to other copies. All this happens in the global processors table and
// main_searcher, so TearDown has to put both back between cases.
const char* const kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

class Split : public SearchTest {
protected:
    SEARCHER* m = nullptr;   // the node's owner, on processor 0
    u32 first = 0;           // the move it searched before splitting
    u32 all[MAX_MOVES];      // the node's legal moves
    int n_all = 0;

    // `idle` record-only processors in the idle state, and the master at
    // ply 1 after its first move, with a score of 10 inside (-50, 50)
    void make(int idle, int depth = 24) {
        for (int i = 1; i <= idle; i++) {
            set_processor(i, new PROCESSOR);
            ASSERT_TRUE(processors[i]->reset_hash_tab(0));
            ASSERT_TRUE(processors[i]->reset_eval_hash_tab(0));
            ASSERT_TRUE(processors[i]->reset_pawn_hash_tab(0));
            processors[i]->state = P_IDLE;
        }
        PROCESSOR::n_processors = idle + 1;
        // The counter and the P_IDLE states are set separately and have to agree for a split;
        // NodesThatMustNotSplitStayAlone spoils one at a time.
        PROCESSOR::n_idle_processors = idle;
        m = &position(kiwipete);
        m->stop_ply = 0;
        u32 moves[MAX_MOVES];
        legal_moves(*m, moves);
        m->PUSH_MOVE(moves[0]);
        n_all = legal_moves(*m, all);
        STACK* s = m->pstack;
        s->gen_status = GenStage::START;
        s->hash_move = 0;
        s->killer[0] = s->killer[1] = 0;
        // Depth counts four units to a ply: the default 24 is six plies, 20 is five and still
        // splits, 16 is four and is refused.
        s->depth = depth;
        s->alpha = -50;
        s->beta = 50;
        s->node_type = NodeType::PV;
        s->search_state = SearchState::MOVES;
        s->pv_length = m->ply;
        s->legal_moves = 0;
        // The first move is drawn from the node's own generator, so that the helpers go on after
        // it. It counts as legal move 1, which is why the shared count later ends at n_all.
        first = m->get_move();
        s->legal_moves = 1;
        s->best_score = 10;
        s->best_move = first;
        s->alpha = 10;
        s->flag = EXACT;
    }
    void TearDown() override {
        for (int i = 1; i < 32; i++) {
            if (!processors[i]) continue;
            // The tables are released through the record, so this has to come before the delete.
            processors[i]->delete_hash_tables();
            delete processors[i];
            set_processor(i, nullptr);
        }
        PROCESSOR::n_processors = 1;
        PROCESSOR::n_idle_processors = 0;
        // A split leaves processor 0 on a copy in another slot, so main_searcher goes back in
        // before slots 1 to 31 are marked free.
        processors[0]->searcher = main_searcher;
        processors[0]->state = P_RUNNING;
        for (int i = 1; i < 32; i++) processors[0]->searchers[i].smp.used = false;
        main_searcher->smp.master = nullptr;
        main_searcher->smp.processor_id = 0;
        main_searcher->smp.stop_flag = 0;
        main_searcher->smp.n_workers = 0;
        // These pointers may still lead into the records deleted above.
        for (SEARCHER*& w : main_searcher->smp.workers) w = nullptr;
        main_searcher->smp.splits = main_searcher->smp.bad_splits = 0;
        SearchTest::TearDown();
    }
    // The answer changes with time: after a split it is the copy, for id 0 too, and after
    // update_master it is null or the master. Tests that need the copies later fetch them right
    // after the split.
    SEARCHER* helper(int id) { return processors[id]->searcher; }
};

TEST_F(Split, NodesThatMustNotSplitStayAlone) {
    // Needed only as a non-null master for the split-ply case.
    SEARCHER parked;
    struct Case {
        const char* why;
        void (*spoil)(SEARCHER*, SEARCHER*);
    } cases[] = {
        {"no thread idle", [](SEARCHER*, SEARCHER*) { PROCESSOR::n_idle_processors = 0; }},
        {"idle count is stale",
         [](SEARCHER*, SEARCHER*) {
             // The counter still says 2, but no processor is in the idle state any more.
             for (int i = 1; i < PROCESSOR::n_processors; i++) processors[i]->state = P_RUNNING;
         }},
        {"node stopped", [](SEARCHER* m, SEARCHER*) { m->smp.stop_flag = 1; }},
        {"losing captures", [](SEARCHER* m, SEARCHER*) { m->pstack->gen_status = GenStage::END; }},
        {"evasions", [](SEARCHER* m, SEARCHER*) { m->pstack->gen_status = GenStage::EVASIONS; }},
        {"four plies deep", [](SEARCHER* m, SEARCHER*) { m->pstack->depth = 16; }},
        {"helper at its split ply",
         [](SEARCHER* m, SEARCHER* p) {
             m->smp.master = p;
             m->stop_ply = m->ply;
         }},
        {"no free slot of its own",
         [](SEARCHER*, SEARCHER*) {
             // Two helpers are idle here, yet the owner has no slot on processor 0 for the copy it
             // would continue in.
             for (SEARCHER& s : processors[0]->searchers) s.smp.used = true;
         }},
    };
    for (const Case& c : cases) {
        make(2);
        c.spoil(m, &parked);
        // Read after spoil(), since the stale-count case changes the states itself. A refusal that
        // kept a helper reserved would show up as a difference.
        const int s1 = processors[1]->state, s2 = processors[2]->state;
        EXPECT_FALSE(check_split(*m)) << c.why;
        EXPECT_EQ(processors[1]->state, s1) << c.why;
        EXPECT_EQ(processors[2]->state, s2) << c.why;
        EXPECT_EQ(m->smp.n_workers, 0) << c.why;
        EXPECT_EQ(m->smp.splits, 0) << c.why;
        EXPECT_EQ(processors[0]->searcher, main_searcher) << c.why;
        // The framework runs these two only around the whole test, so each case calls them itself
        // to start from a fresh node.
        TearDown();
        SearchTest::SetUp();
    }
}

TEST_F(Split, IdleThreadsAndTheOwnerReceiveCopiesOfTheNode) {
    make(3, 20);   // five plies: deep enough
    ASSERT_TRUE(check_split(*m));
    EXPECT_EQ(m->smp.splits, 1);
    // Three helpers plus the owner's own copy.
    EXPECT_EQ(m->smp.n_workers, 4);
    SEARCHER* own = processors[0]->searcher;
    EXPECT_NE(own, m) << "the owner continues in a copy";
    for (int i = 0; i <= 3; i++) {
        SEARCHER* h = processors[i]->searcher;
        ASSERT_NE(h, nullptr) << i;
        EXPECT_EQ(m->smp.workers[i], h) << i;
        EXPECT_EQ(h->smp.master, m) << i;
        EXPECT_TRUE(h->smp.used) << i;
        EXPECT_EQ(h->smp.processor_id, i) << i;
        EXPECT_EQ(h->stop_ply, m->ply) << i;
        EXPECT_EQ(h->ply, m->ply) << i;
        EXPECT_EQ(h->pos.hash_key, m->pos.hash_key) << i;
        // The pointer must lead into the copy's own stack; one taken over unchanged from m would
        // make the helper write into the master's node.
        EXPECT_EQ(h->pstack, h->stack + h->ply) << i;
        EXPECT_EQ(h->pstack->best_score, 10) << i;
        EXPECT_EQ(h->pstack->alpha, 10) << i;
        // Score and alpha are inherited but the move is not: a copy has no best move until it
        // finds an improvement itself.
        EXPECT_EQ(h->pstack->best_move, 0u) << i;
        EXPECT_EQ(h->pstack->pv_length, h->ply) << i;
        // Copies count from zero because update_master adds their nodes to the master's; starting
        // from m's count would add that part again.
        EXPECT_EQ(h->nodes, 0u) << i;
        EXPECT_EQ(processors[i]->state, P_RUNNING) << i;
    }
}

TEST_F(Split, AtMostEightOtherThreadsJoinOneNode) {
    make(10);
    ASSERT_TRUE(check_split(*m));
    // Eight helpers and the owner's copy make nine; two of the ten idle processors stay idle.
    EXPECT_EQ(m->smp.n_workers, 9);
    int running = 0;
    for (int i = 1; i <= 10; i++) running += processors[i]->state == P_RUNNING;
    EXPECT_EQ(running, 8);
}

TEST_F(Split, HelpersShareTheMovesAndTheBestBoundOfTheNode) {
    make(2);
    const int n = n_all;
    ASSERT_TRUE(check_split(*m));
    SEARCHER* h[3] = {helper(0), helper(1), helper(2)};

    // helper 1 has found 30 with its first move; the node learns it, and the
    // next helper to ask for a move is brought up to it
    const u32 m1 = get_smp_move(*h[1]);
    ASSERT_NE(m1, 0u);
    STACK* p1 = h[1]->pstack;
    p1->best_score = 30;
    p1->best_move = m1;
    p1->alpha = 30;
    p1->flag = EXACT;
    std::set<u32> handed{first, m1};
    // Asking for the next move is also what delivers the result of the last one, so m is checked
    // only after this second call.
    const u32 m1b = get_smp_move(*h[1]);
    EXPECT_EQ(m->pstack->best_score, 30);
    EXPECT_EQ(m->pstack->best_move, m1);
    EXPECT_EQ(m->pstack->alpha, 30);
    handed.insert(m1b);
    const u32 m2 = get_smp_move(*h[2]);
    EXPECT_EQ(h[2]->pstack->best_score, 30);
    EXPECT_EQ(h[2]->pstack->alpha, 30);
    EXPECT_EQ(h[2]->pstack->best_move, 0u);
    handed.insert(m2);
    // Already given out: first, m1, m1b and m2.
    int got = 4;
    // The helpers take turns until a whole round yields no move, so each of them also sees the
    // empty answer.
    for (bool more = true; more;) {
        more = false;
        for (SEARCHER* s : h) {
            const u32 mv = get_smp_move(*s);
            if (!mv) continue;
            more = true;
            got++;
            EXPECT_TRUE(handed.insert(mv).second) << "handed out twice";
            EXPECT_EQ(s->pstack->current_move, mv);
            EXPECT_EQ(s->pstack->move_st[s->pstack->current_index - 1], mv);
            // The copy's count follows the node's, covering moves searched by the others too, not
            // just its own.
            EXPECT_EQ(s->pstack->legal_moves, m->pstack->legal_moves);
        }
    }
    EXPECT_EQ(got, n);
    EXPECT_EQ(int(handed.size()), n);
    EXPECT_EQ(m->pstack->legal_moves, n);
    for (int i = 0; i < n; i++) EXPECT_TRUE(handed.count(all[i]));
}

TEST_F(Split, FinishedHelpersReportAndTheLastCarriesTheNodeOn) {
    struct Case {
        // The owner's processor 0 finishes last, first and in the middle, since any processor may
        // have to take the master over.
        int order[3];          // processor of each helper, in the order they finish
        bool own_split_cut;    // a helper failed high here
        bool stopped_above;    // the master's own master was stopped
    } cases[] = {
        {{1, 2, 0}, false, false},
        {{0, 2, 1}, true, false},
        {{2, 0, 1}, true, true},
    };
    for (const Case& c : cases) {
        make(2);
        SEARCHER grand;
        grand.smp.stop_flag = c.stopped_above;
        m->smp.master = &grand;
        ASSERT_TRUE(check_split(*m));
        const u64 before = m->nodes;
        SEARCHER* h[3] = {helper(0), helper(1), helper(2)};
        // 100, 200 and 400 add up to 700; with these values a count that is lost or added twice
        // changes the sum.
        for (int i = 0; i < 3; i++) h[i]->nodes = 100u << i;
        // helper 1 improved the node with a line of two moves and a killer
        u32 x = get_smp_move(*h[1]), y = make_move(E8, H8, bking, 0, 0, CASTLE_FLAG);
        STACK* p = h[1]->pstack;
        p->best_score = 40;
        p->best_move = x;
        p->flag = EXACT;
        p->pv[h[1]->ply] = x;
        p->pv[h[1]->ply + 1] = y;
        // The line is indexed by ply from the root and pv_length is its end, so two moves starting
        // at ply 1 give 3.
        p->pv_length = h[1]->ply + 2;
        h[1]->stack[5].killer[0] = 777;
        const u32 z = get_smp_move(*h[2]);
        // In the first case 40 is merged before this 20 and must survive it; in the other two 20
        // arrives first and must be replaced.
        h[2]->pstack->best_score = 20;   // better than the node was, worse than helper 1
        h[2]->pstack->best_move = z;
        if (c.own_split_cut) m->smp.stop_flag = 1;

        for (int k = 0; k < 3; k++) {
            const int id = c.order[k];
            SCOPED_TRACE(testing::Message() << "case " << &c - cases << ", helper " << id);
            SEARCHER* r = update_master(*h[id], id);
            if (k < 2) {
                EXPECT_EQ(r, nullptr);
                EXPECT_FALSE(h[id]->smp.used);
                EXPECT_EQ(processors[id]->searcher, nullptr);
                EXPECT_EQ(processors[id]->state, P_IDLE);
                // From three workers, the first to finish leaves 2 and the second leaves 1.
                EXPECT_EQ(m->smp.n_workers, 2 - k);
            } else {
                EXPECT_EQ(r, m) << "the last one takes the master over";
                EXPECT_FALSE(h[id]->smp.used);
                // The master still lies in processor 0's record, but it now runs on whichever
                // processor finished last.
                EXPECT_EQ(processors[id]->searcher, m);
                EXPECT_EQ(m->smp.processor_id, id);
                EXPECT_EQ(m->smp.n_workers, 0);
                // The node's own cut ends with the split, so case two gives 0; a stop from further
                // up still holds, so case three gives 1.
                EXPECT_EQ(m->smp.stop_flag, c.stopped_above ? 1 : 0);
            }
        }
        EXPECT_EQ(m->nodes, before + 700);
        STACK* q = m->pstack;
        EXPECT_EQ(q->best_score, 40);
        EXPECT_EQ(q->best_move, x);
        EXPECT_EQ(q->flag, EXACT);
        EXPECT_EQ(q->pv_length, m->ply + 2);
        EXPECT_EQ(q->pv[m->ply], x);
        EXPECT_EQ(q->pv[m->ply + 1], y);
        EXPECT_EQ(m->stack[5].killer[0], 777u);
        for (SEARCHER* w : m->smp.workers) EXPECT_EQ(w, nullptr);
        // grand goes out of scope with this round, so the master must not keep its address.
        m->smp.master = nullptr;
        TearDown();
        SearchTest::SetUp();
    }
}

TEST_F(Split, AFailHighStopsEveryHelperBelowAndCountsOnce) {
    make(3);
    ASSERT_TRUE(check_split(*m));
    SEARCHER* h[3] = {helper(0), helper(1), helper(2)};
    // helper 2 has become a split point of its own with a worker on processor 3
    SEARCHER* w = &processors[3]->searchers[4];
    // The link is made by hand, with the worker stored under its processor's number as check_split
    // does.
    h[2]->smp.workers[3] = w;
    h[2]->smp.n_workers = 1;
    processors[3]->state = P_RUNNING;
    stop_split(*h[1]);
    // Both helpers fail high at the same node; the second call finds it stopped already and must
    // not raise bad_splits again.
    stop_split(*h[2]);
    EXPECT_EQ(m->smp.bad_splits, 1);
    EXPECT_EQ(m->smp.stop_flag, 1);
    for (SEARCHER* s : h) EXPECT_EQ(s->smp.stop_flag, 1);
    // The stop has to pass through h[2] to reach this worker, two levels below m.
    EXPECT_EQ(w->smp.stop_flag, 1);
    h[2]->smp.workers[3] = nullptr;
    h[2]->smp.n_workers = 0;
}

}  // namespace
