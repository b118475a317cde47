// The size commands: entry counts, their printed lines, refusals, and what a
// resized table holds.
#include <gtest/gtest.h>

#include <string>

#include "search/hash.h"

namespace {

class HashSize : public ::testing::Test {
protected:
    void SetUp() override { init_processors(); }
    // The masks are static and the processor is shared, so a size set by one test would otherwise
    // carry over into the next.
    void TearDown() override {
        ASSERT_TRUE(processors[0]->reset_hash_tab(256));
        ASSERT_TRUE(processors[0]->reset_pawn_hash_tab(256));
        ASSERT_TRUE(processors[0]->reset_eval_hash_tab(256));
    }
    static std::string run(void (*cmd)(int), int mb) {
        testing::internal::CaptureStdout();
        cmd(mb);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(HashSize, CommandsPrintTheirTablesAndResizeThem) {
    struct Case {
        void (*cmd)(int);
        int mb;
        const char* line;
        u32* mask;
        // Entries of a single table. The ht line counts the tables of both colours: 3 MB / 16 is
        // 196608 slots, 98304 per colour, which rounds down to the power of two 65536 and prints
        // as 131072.
        u32 entries;
    } cases[] = {
        {cmd_ht, 64, "ht 4194304 X 16 = 64.0 MB\n", &PROCESSOR::hash_tab_mask, 2097152},
        {cmd_ht, 1, "ht 65536 X 16 = 1.0 MB\n", &PROCESSOR::hash_tab_mask, 32768},
        {cmd_ht, 3, "ht 131072 X 16 = 2.0 MB\n", &PROCESSOR::hash_tab_mask, 65536},   // rounds down
        {cmd_ht, 0, "ht 2 X 16 = 0.0 MB\n", &PROCESSOR::hash_tab_mask, 1},
        {cmd_pht, 1, "pht 32768 X 24 = 0.8 MB\n", &PROCESSOR::pawn_hash_tab_mask, 32768},
        {cmd_pht, 10, "pht 262144 X 24 = 6.0 MB\n", &PROCESSOR::pawn_hash_tab_mask, 262144},
        {cmd_eht, 1, "eht 131072 X 8 = 1.0 MB\n", &PROCESSOR::eval_hash_tab_mask, 131072},
        {cmd_eht, 0, "eht 1 X 8 = 0.0 MB\n", &PROCESSOR::eval_hash_tab_mask, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.cmd, c.mb), c.line);
        EXPECT_EQ(*c.mask + 1, c.entries) << c.line;
    }
}

TEST_F(HashSize, SizesOutsideTheRangeAreRefusedAndChangeNothing) {
    ASSERT_TRUE(processors[0]->reset_hash_tab(1024));
    // Kept to show that a refused size leaves the old array in place, not just its mask.
    const TT_ENTRY* before = processors[0]->hash_tab[0];
    for (int mb : {-1, -2048, HASH_MB_MAX + 1, 2147483647}) {
        const std::string out = run(cmd_ht, mb);
        // A backward search from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(out.rfind("Error (", 0), 0u) << out;
        EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
        EXPECT_EQ(PROCESSOR::hash_tab_mask, 1023u);
        EXPECT_EQ(processors[0]->hash_tab[0], before);
        EXPECT_EQ(run(cmd_pht, mb).rfind("Error (", 0), 0u);
        EXPECT_EQ(run(cmd_eht, mb).rfind("Error (", 0), 0u);
        EXPECT_EQ(PROCESSOR::pawn_hash_tab_mask, 255u);
        EXPECT_EQ(PROCESSOR::eval_hash_tab_mask, 255u);
    }
    // The largest accepted size still gives a count that fits in 32 bits: 2^30 entries of 8 bytes
    // are 8192 MB.
    EXPECT_EQ(hash_entries(HASH_MB_MAX, 8), u32(1) << 30);
}

TEST_F(HashSize, ResizedTablesHoldNothingAndEvenTheSmallestStillWorks) {
    SEARCHER* s = &processors[0]->searchers[1];
    const u64 key = 0x123456789abcdef1ull;
    int sc, mt = 0, sg, hd;
    u32 mv;
    // The table shrinks to the smallest size, grows and shrinks again. Each round first stores the
    // key and sees it hit, so the miss after the command can only come from the resize.
    for (int mb : {0, 1, 0}) {
        s->record_hash(black, key, 8, 0, EXACT, 5, 77, 0, 0);
        ASSERT_EQ(s->probe_hash(black, key, 8, 0, sc, mv, 0, 10, mt, sg, hd, false), EXACT);
        run(cmd_ht, mb);
        EXPECT_EQ(s->probe_hash(black, key, 8, 0, sc, mv, 0, 10, mt, sg, hd, false), HASH_MISS) << mb;
    }
    // a one-entry table still has a full group: four positions fit
    for (u64 k = 1; k <= 4; k++) s->record_hash(white, k << 12, 8, 0, EXACT, int(k), 1, 0, 0);
    // Probing waits until all four are stored, so a store that pushed out an earlier position
    // would show.
    for (u64 k = 1; k <= 4; k++) {
        ASSERT_EQ(s->probe_hash(white, k << 12, 8, 0, sc, mv, 0, 10, mt, sg, hd, false), EXACT);
        EXPECT_EQ(sc, int(k));
    }
}

TEST_F(HashSize, ClearingEmptiesEveryTable) {
    PROCESSOR* p = processors[0];
    SEARCHER* s = &p->searchers[1];
    s->record_hash(white, 0xabcdefull, 8, 0, LOWER, 5, 77, 0, 0);
    // Any nonzero value written straight into a slot will do here, since the test reads these two
    // tables back directly and not through a probe.
    p->pawn_hash_tab[3].checksum = 42;
    p->eval_hash_tab[5].check = 42;
    PROCESSOR::clear_hash_tables();
    int sc, mt = 0, sg, hd;
    u32 mv;
    EXPECT_EQ(s->probe_hash(white, 0xabcdefull, 8, 0, sc, mv, 0, 10, mt, sg, hd, false), HASH_MISS);
    EXPECT_EQ(p->pawn_hash_tab[3].checksum, 0u);
    EXPECT_EQ(p->eval_hash_tab[5].check, 0u);
}

}  // namespace
