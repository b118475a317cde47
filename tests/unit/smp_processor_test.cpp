// The processor records after start-up and their free slots.
#include <gtest/gtest.h>


#include "search/processor.h"

namespace {

// Looks at the processor table once init_processors() has run: entry 0 holds the main thread's
// record, running with main_searcher, and the other 31 entries are null. The second test occupies
// and frees searcher slots through smp.used, the flag has_block() answers to, and clears the flags
// at the end because both tests work on the same global record.
TEST(Processor, StartUpLeavesOnlyTheMainProcessor) {
    init_processors();
    init_processors();   // a second call changes nothing
    PROCESSOR* p = processors[0];
    ASSERT_NE(p, nullptr);
    for (int i = 1; i < 32; i++) EXPECT_EQ(processors[i], nullptr) << i;
    EXPECT_EQ(PROCESSOR::n_processors, 1);
    EXPECT_EQ(main_searcher, &p->searchers[0]);
    EXPECT_EQ(p->searcher, main_searcher);
    EXPECT_TRUE(main_searcher->smp.used);
    EXPECT_EQ(main_searcher->smp.processor_id, 0);
    EXPECT_EQ(p->state, P_RUNNING);
    EXPECT_NE(p->hash_tab[0], nullptr);
    EXPECT_NE(p->hash_tab[1], nullptr);
    EXPECT_NE(p->pawn_hash_tab, nullptr);
    EXPECT_NE(p->eval_hash_tab, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p->hash_tab[0]) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p->hash_tab[1]) % 64, 0u);
    for (int i = 1; i < 32; i++) {
        const SEARCHER& s = p->searchers[i];
        EXPECT_FALSE(s.smp.used);
        EXPECT_EQ(s.smp.master, nullptr);
        EXPECT_EQ(s.smp.n_workers, 0);
        EXPECT_EQ(s.smp.lock.v.load(), 0);
    }
}

TEST(Processor, HasBlockWhileAnySlotIsFree) {
    init_processors();
    PROCESSOR* p = processors[0];
    EXPECT_TRUE(p->has_block());
    // Slot 0 is skipped because main_searcher holds it from start-up. Freeing slot 17 alone must
    // then be enough.
    for (int i = 1; i < 32; i++) p->searchers[i].smp.used = true;
    EXPECT_FALSE(p->has_block());
    p->searchers[17].smp.used = false;
    EXPECT_TRUE(p->has_block());
    for (int i = 1; i < 32; i++) p->searchers[i].smp.used = false;
}

}  // namespace
