// Whole searches on several threads in every sharing mode: the move and the
// principal variation must be legal, and the helpers must be asleep again.
#include <chrono>
#include <string>
#include <thread>

#include "search_test_util.h"

using namespace searchtest;

namespace {

class ParallelSearch : public SearchTest {
protected:
    void TearDown() override {
        testing::internal::CaptureStdout();
        init_smp(1);
        testing::internal::GetCapturedStdout();
        search_params.smp_mode = SmpMode::YBW;
        SearchTest::TearDown();
    }
    static void threads(int n) {
        testing::internal::CaptureStdout();
        init_smp(n);
        testing::internal::GetCapturedStdout();
    }
    static bool legal(SEARCHER& s, u32 move) {
        u32 list[MAX_MOVES];
        const int n = legal_moves(s, list);
        for (int i = 0; i < n; i++)
            if (list[i] == move) return true;
        return false;
    }
};

const char* const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 b - - 0 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",   // mate in one on the back rank
};

TEST_F(ParallelSearch, EveryModeAndThreadCountPlaysALegalMoveWithALegalLine) {
    for (int n : {2, 4, 8}) {
        threads(n);
        ASSERT_EQ(PROCESSOR::n_processors, n);
        for (int mode : {0, 1, 2}) {
            search_params.smp_mode = SmpMode(mode);
            for (const char* fen : positions) {
                testing::internal::CaptureStdout();
                const u32 move = search(fen, 7);
                testing::internal::GetCapturedStdout();
                const std::string where = std::string(fen) + ", threads " + std::to_string(n) + ", mode " +
                                          std::to_string(mode);
                SEARCHER& s = *main_searcher;
                const STACK& root = s.stack[0];
                EXPECT_EQ(s.ply, 0) << where;
                EXPECT_EQ(processors[0]->searcher, main_searcher) << where;
                EXPECT_EQ(root.pv[0], move) << where;
                ASSERT_GE(root.pv_length, 1) << where;
                const int score = root.best_score, length = root.pv_length;
                u32 pv[MAX_PLY];
                for (int i = 0; i < length; i++) pv[i] = root.pv[i];
                // walk the line on the game position the search started from
                SEARCHER& g = position(fen);
                int made = 0;
                for (int i = 0; i < length; i++) {
                    char text[16];
                    mov_str(pv[i], text);
                    ASSERT_TRUE(legal(g, pv[i])) << where << ": move " << i + 1 << " " << text;
                    g.PUSH_MOVE(pv[i]);
                    made++;
                }
                while (made--) g.POP_MOVE();
                if (fen == positions[4]) {
                    EXPECT_GT(score, 19000) << where << ": mate missed";
                }
                // between searches the helpers sleep and nobody holds a slot for the root
                for (int i = 1; i < n; i++) {
                    EXPECT_EQ(processors[i]->state, P_SLEEPING) << where;
                    for (const SEARCHER& h : processors[i]->searchers) EXPECT_FALSE(h.smp.used) << where;
                }
                EXPECT_EQ(main_searcher->smp.n_workers, 0) << where;
            }
        }
    }
}

TEST_F(ParallelSearch, TheHelperSearchesInEveryMode) {
    // a search that quietly runs on the main thread alone still plays
    // legal moves: only the helper's own counts show that it took part
    // On a loaded machine the helper may not get a core during a short
    // search, so deeper searches get their turn before it counts as idle.
    threads(2);
    for (int mode : {0, 1, 2}) {
        search_params.smp_mode = SmpMode(mode);
        u64 helper_nodes = 0;
        int splits = 0;
        for (int depth = 7; depth <= 12; depth++) {
            testing::internal::CaptureStdout();
            search(positions[1], depth);
            testing::internal::GetCapturedStdout();
            helper_nodes = 0;
            for (const SEARCHER& h : processors[1]->searchers) helper_nodes += h.nodes;
            splits = main_searcher->smp.splits;
            if (helper_nodes > 0 && (SmpMode(mode) != SmpMode::YBW || splits > 0)) break;
        }
        EXPECT_GT(helper_nodes, 0u) << "mode " << mode;
        if (SmpMode(mode) == SmpMode::YBW) {
            EXPECT_GT(splits, 0) << "no split point";
        }
    }
}

TEST_F(ParallelSearch, HelpersAreReusedAcrossSearchesAndThreadCounts) {
    // the same helpers serve search after search; ending them in between
    // must not leave the next search waiting for a missing thread
    for (int n : {4, 2, 3, 1, 4}) {
        threads(n);
        for (int mode : {0, 2}) {
            search_params.smp_mode = SmpMode(mode);
            testing::internal::CaptureStdout();
            const u32 move = search(positions[1], 6);
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(legal(position(positions[1]), move)) << n << " threads, mode " << mode;
        }
    }
}

TEST_F(ParallelSearch, AnIdleMainThreadStillStopsTheSearchWhenTimeIsUp) {
    // the main thread has handed out its last root move and waits; the
    // helpers' subtrees must not run on past the clock
    search_run.chess_clock.infinite = 0;
    search_run.chess_clock.maximum_time = 50;
    search_run.chess_clock.search_time = 50;
    search_run.start_time = get_time() - 1000;
    search_run.abort_search = 0;
    processors[0]->state = P_IDLE;
    std::thread helpers([] {
        for (int i = 0; i < 10000 && !search_run.abort_search; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        processors[0]->state = P_LEAVE;   // the root is handed back
    });
    const bool stays = idle_loop(*processors[0]);
    helpers.join();
    EXPECT_FALSE(stays);
    EXPECT_EQ(search_run.abort_search, 1);
    EXPECT_EQ(processors[0]->state, P_RUNNING);
    search_run.abort_search = 0;
}

}  // namespace
