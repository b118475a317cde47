// Thread-count changes: which threads start and end, in what order, what
// they own, and that helpers wait where they should.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/output.h"
#include "search/hash.h"
#include "smp/thread.h"
#include "search/processor.h"

namespace {

// Runs init_smp with real threads and compares the printed lines, the filled entries of the
// processor table and the idle count with what each change should give. mt() captures the output
// of one change, while started() and ended() build the expected text, counting up for starts and
// down for ends. Record 0 belongs to the main thread, so n processors mean n - 1 helpers. SetUp
// insists on a single processor, and TearDown returns to one, ending the helpers a test left
// behind.
class Threads : public ::testing::Test {
protected:
    void SetUp() override {
        init_processors();
        ASSERT_EQ(PROCESSOR::n_processors, 1);
    }
    void TearDown() override {
        testing::internal::CaptureStdout();
        init_smp(1);
        testing::internal::GetCapturedStdout();
    }
    static std::string mt(int n) {
        testing::internal::CaptureStdout();
        init_smp(n);
        return testing::internal::GetCapturedStdout();
    }
    static std::string started(int from, int to) {
        std::string s;
        for (int i = from; i <= to; i++) s += "+ Thread " + std::to_string(i) + " started.\n";
        return s;
    }
    static std::string ended(int from, int to) {
        std::string s;
        for (int i = from; i >= to; i--) s += "- Thread " + std::to_string(i) + " terminated.\n";
        return s;
    }
    // helpers reach their idle loop on their own time
    static bool idle_count_reaches(int n) {
        // Up to 5000 waits of a millisecond, so a failure takes at least five seconds to report.
        for (int i = 0; i < 5000; i++) {
            if (PROCESSOR::n_idle_processors == n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(Threads, CountChangesStartAndEndThreadsInOrder) {
    // Each step starts from the count the one before it left: going from 2 to 40 is capped at 32
    // and starts threads 2 to 31. Zero and negative counts become 1.
    struct Step {
        int n;
        std::string out;
    } steps[] = {
        {4, started(1, 3) + "processors [4]\n"},
        {4, "processors [4]\n"},
        {2, ended(3, 2) + "processors [2]\n"},
        {40, started(2, 31) + "processors [32]\n"},
        {0, ended(31, 1) + "processors [1]\n"},
        {-5, "processors [1]\n"},
        {1, "processors [1]\n"},
    };
    for (const Step& st : steps) {
        EXPECT_EQ(mt(st.n), st.out) << "mt " << st.n;
        const int want = PROCESSOR::n_processors;
        for (int i = 0; i < 32; i++) EXPECT_EQ(processors[i] != nullptr, i < want) << "processor " << i;
    }
}

TEST_F(Threads, HelpersOwnTablesOfTheCurrentSizeAndSleepUntilWoken) {
    testing::internal::CaptureStdout();
    cmd_ht(1);
    // Started between the two resizes, the helpers must pick up the earlier size on creation and
    // the later one while they exist.
    init_smp(3);
    cmd_eht(1);
    testing::internal::GetCapturedStdout();
    for (int i = 1; i < 3; i++) {
        PROCESSOR* p = processors[i];
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p->hash_tab[0], nullptr);
        EXPECT_NE(p->hash_tab[1], nullptr);
        EXPECT_NE(p->pawn_hash_tab, nullptr);
        EXPECT_NE(p->eval_hash_tab, processors[0]->eval_hash_tab);
        EXPECT_EQ(p->searcher, nullptr);
        EXPECT_EQ(p->state, P_SLEEPING);
        for (const SEARCHER& s : p->searchers) EXPECT_FALSE(s.smp.used);
        // a resized table is in use: its last entry is writable
        p->eval_hash_tab[PROCESSOR::eval_hash_tab_mask].check = 1;
    }
    EXPECT_TRUE(idle_count_reaches(2));
    // waking them into spinning keeps them counted as idle
    for (int i = 1; i < 3; i++) processors[i]->state = P_IDLE;
    // Gives the helpers time to react; an immediate check could pass before they had noticed the
    // new state.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(PROCESSOR::n_idle_processors, 2);
    // a spinning helper ends as readily as a sleeping one
    EXPECT_EQ(mt(1), ended(2, 1) + "processors [1]\n");
    // No polling here: the count must already be down when init_smp returns.
    EXPECT_EQ(PROCESSOR::n_idle_processors, 0);
    testing::internal::CaptureStdout();
    cmd_ht(0);
    cmd_eht(0);
    testing::internal::GetCapturedStdout();
    // The sizes chosen above outlast this test, so processor 0 gets small tables again.
    ASSERT_TRUE(processors[0]->reset_hash_tab(256));
    ASSERT_TRUE(processors[0]->reset_eval_hash_tab(256));
}

TEST_F(Threads, RepeatedGrowAndShrinkLeavesOnlyTheMainProcessor) {
    // Thread numbers and table entries are used again in every round, so anything left over from
    // one would disturb the next.
    for (int round = 0; round < 5; round++) {
        EXPECT_EQ(mt(8), started(1, 7) + "processors [8]\n");
        EXPECT_EQ(mt(1), ended(7, 1) + "processors [1]\n");
    }
    for (int i = 1; i < 32; i++) EXPECT_EQ(processors[i], nullptr);
    EXPECT_TRUE(idle_count_reaches(0));
}

}  // namespace
