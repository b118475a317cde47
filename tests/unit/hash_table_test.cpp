// Transposition table: probe results, the store rules, mate scores,
// placement over processors, and slots shared by racing threads.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "search/hash.h"

namespace {

// Each colour's table has 256 entries, so with one processor the low byte of a key is its index.
constexpr u32 MASK = 255;

// The result code and the outputs of one probe_hash call, gathered so that tests can compare them
// by name.
struct Probe {
    int code, score, mate_threat, singular, h_depth;
    u32 move;
};

// Each test starts with one processor, empty tables of a known size and age 0, so it can work out
// by hand which slot a key lands in.
class HashTable : public ::testing::Test {
protected:
    SEARCHER* s = nullptr;
    void SetUp() override {
        init_processors();
        // With more processors the key is divided by their count before it is masked, and the
        // indices used in the tests would no longer hold.
        ASSERT_EQ(PROCESSOR::n_processors, 1);
        ASSERT_TRUE(processors[0]->reset_hash_tab(MASK + 1));
        PROCESSOR::age = 0;
        s = &processors[0]->searchers[1];
    }
    Probe probe(u64 key, int depth, int alpha = -100, int beta = 100, bool exclusive = false, int ply = 0,
                int col = white) {
        // The odd starting values show whether a probe wrote an output at all. mate_threat has to
        // start at 0 because the probe ORs into it.
        Probe p{-1, -1, 0, -1, -1, 0xdeadbeef};
        p.code = s->probe_hash(col, key, depth, ply, p.score, p.move, alpha, beta, p.mate_threat, p.singular,
                               p.h_depth, exclusive);
        return p;
    }
    void store(u64 key, int depth, int flags, int score, u32 move, int ply = 0, int mate_threat = 0,
               int singular = 0, int col = white) {
        s->record_hash(col, key, depth, ply, flags, score, move, mate_threat, singular);
    }
    // The group of a key with index i is made of the slots i ^ 0 to i ^ 3, tried in that order.
    static TT_ENTRY& slot(u32 index, int col = white) { return processors[0]->hash_tab[col][index]; }
    static u64 data(u32 index, int col = white) { return slot(index, col).data; }
    // a key whose group starts at `index`; `n` tells positions apart
    static u64 key_at(u32 index, u64 n) { return ((n * 0x9E3779B97F4A7C15ull) << 8) | index; }
};

const u32 M1 = make_move(E2, E4, wpawn), M2 = make_move(G1, F3, wknight);

TEST_F(HashTable, EmptyTablesMissAndFirstStoreTakesTheGroupsFirstSlot) {
    const u64 key = key_at(0x46, 1);
    Probe p = probe(key, 4);
    EXPECT_EQ(p.code, HASH_MISS);
    EXPECT_EQ(p.score, -1);   // nothing written on a miss
    EXPECT_EQ(p.move, 0xdeadbeefu);
    EXPECT_EQ(p.h_depth, -1);

    store(key, 8, EXACT, 25, M1);
    // A slot keeps the key XORed with its data in check, so a check and data from two different
    // stores do not give back the key.
    EXPECT_EQ(slot(0x46).check ^ slot(0x46).data, key);
    for (u32 j = 1; j < 4; j++) EXPECT_EQ(slot(0x46 ^ j).check, 0u);
    // the other side to move has its own table
    EXPECT_EQ(probe(key, 4, -100, 100, false, 0, black).code, HASH_MISS);
}

TEST_F(HashTable, ProbeResultFollowsBoundDepthAndWindow) {
    struct Case {
        // Depths count four to a ply. An entry up to 16 short can still give a near cut; at 20
        // short it gives no more than its move.
        int flags, stored_depth, score, depth, alpha, beta, want;
    } cases[] = {
        {EXACT, 20, 50, 20, 0, 100, EXACT},
        {EXACT, 20, 50, 24, 0, 100, HASH_NEAR_CUT},   // shallow by one ply, above alpha
        {EXACT, 20, 50, 36, 0, 100, HASH_NEAR_CUT},   // exactly four plies short
        {EXACT, 20, -50, 24, 0, 100, HASH_FOUND},     // not above alpha
        {EXACT, 20, 50, 40, 0, 100, HASH_FOUND},      // too shallow for hints
        {LOWER, 20, 120, 20, 0, 100, LOWER},
        {LOWER, 20, 100, 20, 0, 100, LOWER},          // at beta
        {LOWER, 20, 120, 24, 0, 100, HASH_NEAR_CUT},
        {LOWER, 20, 50, 20, 0, 100, HASH_FOUND},
        {UPPER, 20, -10, 20, 0, 100, UPPER},
        {UPPER, 20, 0, 20, 0, 100, UPPER},            // at alpha
        {UPPER, 20, 50, 20, 0, 100, HASH_NO_NULL},    // inside the window
        {UPPER, 20, -10, 32, 0, 100, HASH_NO_NULL},   // too shallow to cut, null move still pointless
        {UPPER, 20, 120, 20, 0, 100, HASH_FOUND},
        {UPPER, 20, 50, 40, 0, 100, HASH_FOUND},
        {HASH_BUSY, 255, 0, 8, 0, 100, HASH_BUSY},
        {HASH_FOUND, 0, 0, 40, 0, 100, HASH_BUSY},    // a move hint reads as in progress at any depth
        {HASH_FOUND, 0, 0, 0, 0, 100, HASH_BUSY},
    };
    u64 n = 1;
    for (const Case& c : cases) {
        const u64 key = key_at(0x10, n++);
        store(key, c.stored_depth, c.flags, c.score, M1, 0, 0, 1);
        Probe p = probe(key, c.depth, c.alpha, c.beta);
        EXPECT_EQ(p.code, c.want) << "flags " << c.flags << " stored depth " << c.stored_depth << " score "
                                  << c.score << " probed at " << c.depth;
        EXPECT_EQ(p.move, M1);
        // The stored depth, move and singular flag come back with each of these codes, even where
        // the score is of no use.
        EXPECT_EQ(p.h_depth, c.stored_depth);
        EXPECT_EQ(p.singular, 1);
        // An argument of 0 empties the table but keeps its size. Without it the earlier cases
        // would fill the group that all these keys share.
        ASSERT_TRUE(processors[0]->reset_hash_tab(0));
    }
}

TEST_F(HashTable, MateThreatIsOredInAndNeverCleared) {
    // Indices 3 and 7 lie in different groups, so the two stores do not meet.
    const u64 a = key_at(3, 1), b = key_at(7, 2);
    store(a, 8, EXACT, 0, M1, 0, 1, 0);
    store(b, 8, EXACT, 0, M1, 0, 0, 0);
    int mt = 0, sc, sg, hd;
    u32 mv;
    s->probe_hash(white, a, 8, 0, sc, mv, -1, 1, mt, sg, hd, false);
    EXPECT_EQ(mt, 1);
    // b was stored without a threat, yet the flag found at a has to survive this probe.
    s->probe_hash(white, b, 8, 0, sc, mv, -1, 1, mt, sg, hd, false);
    EXPECT_EQ(mt, 1);
}

TEST_F(HashTable, MateScoresAreStoredRelativeToTheNode) {
    struct Case {
        // Beyond 3000 either way, a store moves the score away from zero by 40 * (ply + 1) and a
        // probe takes off the same for its own ply: 19800 at ply 3 is stored as 19960, and at ply
        // 5 reads 19960 - 240 = 19720.
        int score, store_ply, stored, probe_ply, read;
    } cases[] = {
        {19800, 3, 19960, 5, 19720},
        {-19800, 3, -19960, 5, -19720},
        {3000, 3, 3000, 5, 3000},     // not yet a mate score
        {-3000, 3, -3000, 5, -3000},
        {3001, 0, 3041, 0, 3001},
    };
    u64 n = 1;
    for (const Case& c : cases) {
        const u64 key = key_at(0x20, n++);
        store(key, 8, EXACT, c.score, M1, c.store_ply);
        // Reads the first slot of the group, which holds this case's entry because the table was
        // emptied after the last one.
        EXPECT_EQ(tt_score(data(0x20)), c.stored) << c.score;
        EXPECT_EQ(probe(key, 8, -30000, 30000, false, c.probe_ply).score, c.read) << c.score;
        ASSERT_TRUE(processors[0]->reset_hash_tab(0));
    }
}

TEST_F(HashTable, ExclusiveProbeMarksTheNodeUntilItsOwnStore) {
    const u64 key = key_at(0x31, 1);
    store(key, 8, LOWER, 10, M1, 0, 1, 1);
    const u64 before = data(0x31);

    // The stored depth 8 is 32 short of 40, so the entry gives no more than a hint and this caller
    // claims the node.
    Probe p = probe(key, 40, 0, 100, true);
    EXPECT_EQ(p.code, HASH_FOUND);
    EXPECT_EQ(p.h_depth, 8);   // what the slot held, not the marker
    const u64 marked = data(0x31);
    EXPECT_EQ(tt_depth(marked), TT_BUSY_DEPTH);
    EXPECT_EQ(tt_bound(marked), TT_NO_BOUND);
    // The mask takes out the ten bits that hold depth and bound, the two fields that the marker
    // changes.
    EXPECT_EQ(marked & ~(u64(0x3ff) << 48), before & ~(u64(0x3ff) << 48)) << "other fields kept";
    EXPECT_EQ(slot(0x31).check ^ marked, key);

    EXPECT_EQ(probe(key, 4).code, HASH_BUSY);
    // A second exclusive probe finds the node taken and does not claim it again.
    EXPECT_EQ(probe(key, 4, -100, 100, true).code, HASH_BUSY);

    // the node's final store replaces its marker though the marker is deeper
    store(key, 40, EXACT, 33, 0);
    p = probe(key, 40);
    EXPECT_EQ(p.code, EXACT);
    EXPECT_EQ(p.score, 33);
    // The final store brought neither a move nor a mate threat, so both have passed from the first
    // store through the marker.
    EXPECT_EQ(p.move, M1);
    EXPECT_EQ(p.mate_threat, 1);
}

TEST_F(HashTable, ExclusiveProbeMarksNothingUnlessItFindsOnlyAHint) {
    const u64 key = key_at(0x32, 1);
    store(key, 20, EXACT, 50, M1);
    const u64 before = data(0x32);
    EXPECT_EQ(probe(key, 20, 0, 100, true).code, EXACT);
    EXPECT_EQ(probe(key, 24, 0, 100, true).code, HASH_NEAR_CUT);
    EXPECT_EQ(data(0x32), before);
    EXPECT_EQ(probe(key_at(0x32, 2), 20, 0, 100, true).code, HASH_MISS);
    // The missed key would have gone into the second slot of the group, so this shows that a miss
    // leaves no marker behind.
    EXPECT_EQ(slot(0x33).check, 0u);
}

TEST_F(HashTable, StoresOverTheSamePositionKeepWhatIsWorthKeeping) {
    const u64 key = key_at(0x50, 1);
    // The steps run in order on one slot, so each expected state builds on what the steps before
    // it left there.
    struct Step {
        int depth, flags, score;
        u32 move;
        int want_depth, want_bound, want_score;
        u32 want_move;
    } steps[] = {
        {12, EXACT, 40, M1, 12, TT_EXACT, 40, M1},
        {8, LOWER, 90, M2, 12, TT_EXACT, 40, M1},         // shallower real entry: nothing stored
        {0, HASH_FOUND, 0, M2, 12, TT_EXACT, 40, M1},     // hint never over a deeper real entry
        {12, LOWER, 90, 0, 12, TT_LOWER, 90, M1},         // same depth replaces; move 0 keeps the move
        {16, UPPER, -5, M2, 16, TT_UPPER, -5, M2},
        {4, HASH_BUSY, 0, 0, 4, TT_NO_BOUND, 0, M2},      // a marker goes in regardless of depth
        {0, HASH_FOUND, 0, M1, 0, TT_NO_BOUND, 0, M1},    // over a marker a hint is stored
        {0, HASH_FOUND, 7, M1, 0, TT_NO_BOUND, 0, M1},    // same move: nothing changes
    };
    for (const Step& st : steps) {
        store(key, st.depth, st.flags, st.score, st.move);
        const u64 d = data(0x50);
        EXPECT_EQ(slot(0x50).check ^ d, key);
        EXPECT_EQ(tt_depth(d), st.want_depth) << "after flags " << st.flags << " depth " << st.depth;
        EXPECT_EQ(tt_bound(d), st.want_bound) << "after flags " << st.flags << " depth " << st.depth;
        EXPECT_EQ(tt_score(d), st.want_score) << "after flags " << st.flags << " depth " << st.depth;
        EXPECT_EQ(tt_move(d), st.want_move) << "after flags " << st.flags << " depth " << st.depth;
        // A store for a position already in the group must reuse its slot and not open a second
        // one.
        for (u32 j = 1; j < 4; j++) EXPECT_EQ(slot(0x50 ^ j).check, 0u);
    }
}

TEST_F(HashTable, StoreFlagsAndAgeAreKeptExactly) {
    const u64 key = key_at(0x60, 1);
    PROCESSOR::age = 13;
    store(key, 20, LOWER, -250, M2, 0, 1, 1);
    const u64 d = data(0x60);
    // Comparing the whole word checks each packed field at once, the age included.
    EXPECT_EQ(d, tt_pack(M2, -250, 20, TT_LOWER, 1, 1, 13));
    // mate threat survives a later store without it, singular does not
    store(key, 24, EXACT, 0, M2, 0, 0, 0);
    EXPECT_EQ(tt_mate_threat(data(0x60)), 1);
    EXPECT_EQ(tt_singular(data(0x60)), 0);
    // depth of a 64-ply root keeps its low 8 bits, a negative one is none
    store(key_at(0x61, 2), 256, EXACT, 0, M1);
    // 64 plies are 256 quarter plies, and 256 & 255 is 0.
    EXPECT_EQ(tt_depth(data(0x61)), 0);
    store(key_at(0x62, 3), -4, EXACT, 0, M1);
    // The low byte of -4 would be 252, a very deep entry, so negative depths are stored as 0.
    EXPECT_EQ(tt_depth(data(0x62)), 0);
}

TEST_F(HashTable, FullGroupReplacesTheSlotLeastWorthKeeping) {
    // keep value = 16 age + 8 singular + depth/4 + 32 for an exact bound
    struct Occupant {
        int age, singular, depth, flags;
    };
    struct Case {
        Occupant o[4];
        u32 victim;   // position in the group, before XOR with the index
    } cases[] = {
        {{{0, 0, 40, LOWER}, {0, 0, 8, LOWER}, {0, 0, 12, LOWER}, {0, 0, 20, LOWER}}, 1},   // shallowest
        {{{1, 0, 4, LOWER}, {0, 0, 60, LOWER}, {0, 0, 64, LOWER}, {1, 0, 0, UPPER}}, 1},    // 17, 15, 16, 16
        {{{0, 0, 8, EXACT}, {0, 0, 8, LOWER}, {0, 1, 4, LOWER}, {0, 0, 60, UPPER}}, 1},     // 34, 2, 9, 15
        {{{0, 0, 8, UPPER}, {0, 0, 8, LOWER}, {0, 0, 8, UPPER}, {0, 0, 8, LOWER}}, 0},      // tie: earliest
        {{{2, 0, 8, UPPER}, {2, 0, 8, LOWER}, {1, 0, 8, UPPER}, {1, 0, 8, LOWER}}, 2},      // tie: earliest in scan order
    };
    const u32 index = 0x72;   // slots examined 0x72, 0x73, 0x70, 0x71
    for (const Case& c : cases) {
        ASSERT_TRUE(processors[0]->reset_hash_tab(0));
        for (u32 j = 0; j < 4; j++) {
            // A store stamps the current age into its entry, so this gives each occupant its own.
            PROCESSOR::age = c.o[j].age;
            store(key_at(index, 10 + j), c.o[j].depth, c.o[j].flags, 0, M1, 0, 0, c.o[j].singular);
            // Makes sure occupant j sits in the j-th slot examined, since victim is counted in
            // that order.
            ASSERT_EQ(slot(index ^ j).check ^ data(index ^ j), key_at(index, 10 + j));
        }
        PROCESSOR::age = 0;
        const u64 fresh = key_at(index, 99);
        store(fresh, 4, UPPER, 7, M2);   // shallower than every occupant
        for (u32 j = 0; j < 4; j++) {
            // Exactly one slot may change; the other three must still hold their old keys.
            const u64 want = j == c.victim ? fresh : key_at(index, 10 + j);
            EXPECT_EQ(slot(index ^ j).check ^ data(index ^ j), want) << "victim " << c.victim << " slot " << j;
        }
        // Score 7 as an upper bound lies below alpha 10 at equal depth, so the probe cuts.
        Probe p = probe(fresh, 4, 10, 100);
        EXPECT_EQ(p.code, UPPER);
        EXPECT_EQ(p.move, M2);
    }
}

TEST_F(HashTable, PositionsLiveOnTheProcessorOfTheirKeyModuloTheCount) {
    PROCESSOR* extra[3];
    for (int i = 1; i <= 3; i++) {
        set_processor(i, extra[i - 1] = new PROCESSOR);
        // The new processors take the table size already in force, so MASK holds for them too.
        ASSERT_TRUE(processors[i]->reset_hash_tab(0));
        ASSERT_TRUE(processors[i]->reset_eval_hash_tab(0));
        ASSERT_TRUE(processors[i]->reset_pawn_hash_tab(0));
    }
    // Raised only once the new processors have tables, because from here on keys are sent to them.
    PROCESSOR::n_processors = 4;
    std::mt19937_64 rng(7);
    for (int t = 0; t < 64; t++) {
        const u64 key = rng();
        const int owner = int(key % 4);
        // The owner uses up the remainder and the index comes from the quotient: key 1027 goes to
        // processor 3, and 1027 / 4 = 256 masks to index 0.
        const u32 index = u32((key / 4) & MASK);
        store(key, 8, EXACT, t, M1, 0, 0, 0, t & 1);
        bool found = false;
        // Other random keys may already sit in the group, so the entry can be in any of its four
        // slots.
        for (u32 j = 0; j < 4; j++) {
            const TT_ENTRY& e = processors[owner]->hash_tab[t & 1][index ^ j];
            found |= (e.check ^ e.data) == key;
        }
        EXPECT_TRUE(found) << std::hex << key;
        EXPECT_EQ(probe(key, 8, -100, 100, false, 0, t & 1).score, t);
    }
    // clearing reaches every processor
    PROCESSOR::clear_hash_tables();
    for (PROCESSOR* p : extra)
        for (u32 i = 0; i <= MASK; i++) EXPECT_EQ(p->hash_tab[0][i].check | p->hash_tab[1][i].check, 0u);
    // The count drops back before the processors are deleted, so no key can lead to one that is
    // gone.
    PROCESSOR::n_processors = 1;
    for (int i = 1; i <= 3; i++) {
        processors[i]->delete_hash_tables();
        delete processors[i];
        set_processor(i, nullptr);
    }
}

TEST_F(HashTable, RacingThreadsNeverReadAnotherPositionsData) {
    // Eight positions fight over one group from two threads; every hit must
    // carry the move and score that belong to the probed key.
    constexpr int N = 8;
    u64 keys[N];
    std::mt19937_64 rng(11);
    // All keys end in 0x44 and so compete for the same four slots, which forces constant
    // replacement.
    for (u64& k : keys) k = (rng() & ~u64(MASK)) | 0x44;
    // The move is worked out from the key, so a reader can tell whose data it got. The low bit
    // keeps it nonzero, because storing move 0 would keep the old move.
    auto move_of = [](u64 k) { return u32(k >> 17) | 1; };
    // Runs from -1000 to 999, well inside the range that is stored without a mate adjustment.
    auto score_of = [](u64 k) { return int((k >> 40) % 2000) - 1000; };
    std::atomic<int> wrong{0}, hits{0};
    auto hammer = [&](int id) {
        // Each thread has its own searcher; what they share is the tables.
        SEARCHER* me = &processors[0]->searchers[2 + id];
        std::mt19937 r(id);
        for (int it = 0; it < 200000; it++) {
            const u64 k = keys[r() % N];
            if (r() & 1) {
                me->record_hash(white, k, int(r() % 64), 0, EXACT + int(r() % 3), score_of(k), move_of(k), 0, 0);
            } else {
                int sc = 0, mt = 0, sg = 0, hd = 0;
                u32 mv = 0;
                // Every eighth probe is exclusive, so markers join the race too. They keep the
                // move and score of the entry, so a busy result is checked like any other hit.
                if (me->probe_hash(white, k, 0, 0, sc, mv, -2000, 2000, mt, sg, hd, (it & 7) == 0) != HASH_MISS) {
                    hits++;
                    if (mv != move_of(k) || sc != score_of(k)) wrong++;
                }
            }
        }
    };
    std::thread a(hammer, 0), b(hammer, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    // Without hits the check for wrong data would pass having compared nothing.
    EXPECT_GT(hits.load(), 0);
}

}  // namespace
