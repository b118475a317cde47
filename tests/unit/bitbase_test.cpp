#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "search/run.h"
#include "search/thread.h"
#include "eval/bitbase.h"

namespace {

struct Probe {
    int side, wk, bk, p1, s1, p2, s2, p3, s3;
};
std::vector<Probe> probes;
int answer = 0;

int fake_probe(int side, int wk, int bk, int p1, int s1, int p2, int s2, int p3, int s3) {
    probes.push_back({side, wk, bk, p1, s1, p2, s2, p3, s3});
    return answer;
}

// Bitbases "loaded" with a probe that records its arguments.
class BitbaseProbe : public ::testing::Test {
protected:
    void SetUp() override {
        saved_probe = probe_egbb;
        saved_type = egbb_load_type;
        saved_depth = search_run.probe_depth;
        probe_egbb = fake_probe;
        egbb_is_loaded = 1;
        probes.clear();
        answer = 0;
    }
    void TearDown() override {
        probe_egbb = saved_probe;
        egbb_is_loaded = 0;
        egbb_load_type = saved_type;
        search_run.probe_depth = saved_depth;
    }
    // the node one move below a position, placed at the given ply
    static void at_ply(SEARCHER& s, int ply) {
        s.ply = ply;
        s.pstack = s.stack + ply;
    }
    PPROBE_EGBB saved_probe;
    int saved_type, saved_depth;
};

}  // namespace

TEST(BitbaseLibraryName, SeparatorRules) {
    struct { const char* path; const char* name; } cases[] = {
        {"./egbb/", "./egbb/vantrix64.dll"},
        {"./egbb", "./egbb/vantrix64.dll"},
        {"C:\\chess\\egbb", "C:\\chess\\egbb\\vantrix64.dll"},
        {"C:\\chess\\egbb\\", "C:\\chess\\egbb\\vantrix64.dll"},
        {"mixed\\dir/", "mixed\\dir/vantrix64.dll"},
        {"", "vantrix64.dll"},
    };
    for (auto& c : cases) {
        char out[300];
        egbb_library_name(c.path, out, sizeof out);
        EXPECT_STREQ(out, c.name) << "setting '" << c.path << "'";
    }
}

TEST_F(BitbaseProbe, SlotsFollowPieceListOrderPawnsFirst) {
    auto owner = std::make_unique<POSITION>();
    POSITION& s = *owner;
    // king, rook and pawn against king: the pawn comes before the rook
    s.set_board("7k/8/8/8/8/8/P7/R3K3 b - - 0 1");
    int score = -1;
    answer = 123;
    ASSERT_TRUE(probe_bitbases(s, score));
    EXPECT_EQ(score, 123);
    ASSERT_EQ(probes.size(), 1u);
    const Probe& p = probes[0];
    EXPECT_EQ(p.side, 1);
    EXPECT_EQ(p.wk, 4);    // e1
    EXPECT_EQ(p.bk, 63);   // h8
    EXPECT_EQ(p.p1, wpawn);
    EXPECT_EQ(p.s1, 8);    // a2
    EXPECT_EQ(p.p2, wrook);
    EXPECT_EQ(p.s2, 0);    // a1
    EXPECT_EQ(p.p3, 0);
    EXPECT_EQ(p.s3, 0);
}

TEST_F(BitbaseProbe, NoAnswerMeansNoCutoff) {
    auto owner = std::make_unique<SEARCHER>();
    SEARCHER& s = *owner;
    s.set_board("7k/8/8/8/8/8/8/R3K3 w - - 0 1");
    answer = EGBB_NO_ANSWER;
    search_run.probe_depth = 0;
    at_ply(s, 0);
    int score;
    EXPECT_FALSE(probe_bitbases(s.pos, score));
    EXPECT_FALSE(s.bitbase_cutoff());
}

TEST_F(BitbaseProbe, ProbeDepthRules) {
    // A five-man and a four-man position, each reached by a quiet king move
    // and by a capture.
    struct Case {
        const char* fen;
        const char* move;   // coordinate move played to reach the node
        int load_type;
        int depth_offset;   // node ply relative to probe_depth
        bool probed;
    } cases[] = {
        // below the probe depth: only what the library holds in memory
        {"4k3/8/8/8/8/8/PP6/R3K3 w - - 0 1", "e1f1", 1, +1, false},   // five men, load type 1
        {"4k3/8/8/8/8/8/PP6/R3K3 w - - 0 1", "e1f1", 3, +1, true},    // five men, load type 3
        {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", "e1f1", 1, +1, true},     // four men
        {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", "e1f1", 0, +1, false},    // load type 0
        // at the probe depth: always
        {"4k3/8/8/8/8/8/PP6/R3K3 w - - 0 1", "e1f1", 1, 0, true},
        // above it: only after a capture or a pawn move
        {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", "e1f1", 1, -1, false},
        {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", "a2a3", 1, -1, true},
        {"4k3/8/8/8/8/1p6/P7/R3K3 w - - 0 1", "a2b3", 1, -1, true},
    };
    for (auto& c : cases) {
        auto owner = std::make_unique<SEARCHER>();
        SEARCHER& s = *owner;
        s.set_board(c.fen);
        u32 m = 0;
        char text[8];
        snprintf(text, sizeof text, "%s", c.move);
        str_mov(m, text);
        // complete the pattern against the generated moves
        s.pstack->count = 0;
        s.gen_all();
        u32 move = 0;
        for (int i = 0; i < s.pstack->count; i++) {
            u32 g = s.pstack->move_st[i];
            if (m_from(g) == m_from(m) && m_to(g) == m_to(m)) move = g;
        }
        ASSERT_NE(move, 0u) << c.move;
        s.pos.do_move(move);
        egbb_load_type = c.load_type;
        search_run.probe_depth = 3;
        at_ply(s, 3 + c.depth_offset);
        probes.clear();
        answer = 0;
        s.bitbase_cutoff();
        EXPECT_EQ(!probes.empty(), c.probed) << c.fen << " " << c.move << " type " << c.load_type
                                            << " offset " << c.depth_offset;
    }
}

TEST_F(BitbaseProbe, ScoresLoseFortyPerPly) {
    auto owner = std::make_unique<SEARCHER>();
    SEARCHER& s = *owner;
    s.set_board("4k3/8/8/8/8/8/P7/4K3 w - - 0 1");
    search_run.probe_depth = 3;
    at_ply(s, 3);
    struct { int library, stored; } cases[] = {{1000, 840}, {-1000, -840}, {0, 0}};
    for (auto& c : cases) {
        answer = c.library;
        int before = s.egbb_probes;
        ASSERT_TRUE(s.bitbase_cutoff());
        EXPECT_EQ(s.pstack->best_score, c.stored) << c.library;
        EXPECT_EQ(s.egbb_probes, before + 1);
    }
}

TEST_F(BitbaseProbe, NoProbeWhileAnEnPassantCaptureIsOnTheBoard) {
    auto owner = std::make_unique<POSITION>();
    POSITION& s = *owner;
    answer = 500;
    int score;
    // black just played d7d5 next to the white pawn on e5: e5xd6 is possible
    s.set_board("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_FALSE(probe_bitbases(s, score));
    EXPECT_TRUE(probes.empty());
    // the same double step with no pawn beside it changes nothing
    s.set_board("4k3/8/8/3p4/8/8/4P3/4K3 w - d6 0 1");
    EXPECT_TRUE(probe_bitbases(s, score));
    EXPECT_EQ(score, 500);
}
