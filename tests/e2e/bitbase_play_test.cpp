// The engine with its own bitbases, as the runtime folder has them.
#include <gtest/gtest.h>

#include "driver_session.h"

using namespace e2e;

namespace {

std::string runtime_egbb() { return std::string(KORVANE_RUNTIME_DIR) + "/egbb/"; }

int value_after(const std::string& prefix, const std::vector<std::string>& lines) {
    for (auto& l : lines)
        if (l.rfind(prefix, 0) == 0) return std::stoi(l.substr(prefix.size()));
    ADD_FAILURE() << "no line " << prefix;
    return 0;
}

}  // namespace

TEST(RealBitbases, ScoreReadsWinsDrawsAndLosses) {
    TempDir dir("egbb_path " + runtime_egbb() + "\n");
    auto e = started(dir);
    struct { const char* fen; int sign; } cases[] = {
        {"8/8/8/4k3/8/8/8/4K2Q w - - 0 1", +1},   // KQK, the queen's side to move
        {"8/8/8/4k3/8/8/8/4K2Q b - - 0 1", -1},   // the same, the lone king to move
        {"8/8/8/4k3/8/8/8/4K2N w - - 0 1", 0},    // KNK
        {"8/8/8/8/8/1bK5/8/Q1k5 b - - 0 1", -1},   // black is mated already
    };
    for (auto& c : cases) {
        auto out = e->ask(std::string("setboard ") + c.fen + "\nscore");
        int v = value_after("bitbase_score = ", out);
        if (c.sign > 0) { EXPECT_GT(v, 3000) << c.fen; }
        if (c.sign < 0) { EXPECT_LT(v, -3000) << c.fen; }
        if (c.sign == 0) { EXPECT_EQ(v, 0) << c.fen; }
    }
}

TEST(RealBitbases, SearchSeesTheMateDistance) {
    TempDir dir("egbb_path " + runtime_egbb() + "\n");
    auto e = started(dir);
    // KRK with the rook's side to move: the search reports a mate score
    e->send("setboard 8/8/8/3k4/8/8/8/R3K3 w - - 0 1");
    e->send("sd 6");
    e->send("go");
    auto move = e->wait_for_prefix("move ", 30000);
    ASSERT_TRUE(move);
    bool mate_score = false;
    for (auto& l : e->seen()) {
        int depth, score;
        if (sscanf(l.c_str(), "%d %d", &depth, &score) == 2 && depth >= 1 && score > 3000) mate_score = true;
    }
    EXPECT_TRUE(mate_score);
}

TEST(RealBitbases, BothSidesPlayAWonEndingToTheShortestMate) {
    TempDir dir("egbb_path " + runtime_egbb() + "\nresign 30000\n");
    auto e = started(dir);
    // Deep enough for the reductions and the pruning to reach below the root;
    // with the winner perfect and the loser holding out longest, the game
    // lasts exactly the bitbase's distance to mate.
    struct { const char* fen; const char* result; int plies; } cases[] = {
        {"2k5/8/8/4Q3/8/8/3r1K2/8 w - - 0 1", "1-0 {White mates}", 47},   // KQKR
        {"3B4/K7/8/k3N3/8/8/8/8 b - - 0 1", "1-0 {White mates}", 54},     // KBNK, the lone king to move
        {"8/K7/8/5b2/8/4n3/7k/8 b - - 0 1", "0-1 {Black mates}", 31},     // KBNK for Black
    };
    for (auto& c : cases) {
        e->send("new");
        e->send("force");
        e->send(std::string("setboard ") + c.fen);
        e->send("sd 8");
        int plies = 0;
        std::string end;
        while (end.empty() && plies <= 120) {
            e->send("go");
            auto l = e->wait_for(
                [](const std::string& s) {
                    return s.rfind("move ", 0) == 0 || s.rfind("1-0", 0) == 0 || s.rfind("0-1", 0) == 0 ||
                           s.rfind("1/2-1/2", 0) == 0;
                },
                30000);
            ASSERT_TRUE(l) << c.fen << ": no move after " << plies << " plies";
            if (l->rfind("move ", 0) == 0)
                plies++;
            else
                end = *l;
        }
        EXPECT_EQ(end, c.result) << c.fen;
        EXPECT_EQ(plies, c.plies) << c.fen;
        e->drain(100);
    }
}
