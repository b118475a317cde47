// MultiPV in xboard analysis: "option multipv=N" shows the N best moves each
// iteration, one thinking line each; a game is still played on one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "driver_session.h"

using namespace e2e;

namespace {

// thinking lines by depth: the first move and the score of each, in order
struct Iteration {
    std::vector<std::string> first;
    std::vector<int> scores;
};

std::map<int, Iteration> iterations(const std::vector<std::string>& lines) {
    std::map<int, Iteration> by_depth;
    for (auto& l : lines) {
        std::istringstream in(l);
        int depth, score, t;
        long long nodes;
        std::string move;
        if (l.empty() || !isdigit((unsigned char)l[0]) || !(in >> depth >> score >> t >> nodes >> move)) continue;
        by_depth[depth].first.push_back(move);
        by_depth[depth].scores.push_back(score);
    }
    return by_depth;
}

// the queen, the rook and the knight hang, each to another man
const char* const three_captures = "6k1/5ppp/q7/8/8/1r5n/P5P1/4KB2 w - - 0 1";

}  // namespace

TEST(AnalysisMultiPv, ThreeLinesEachIteration) {
    TempDir dir("book off\n");
    auto e = started(dir);
    e->send("xboard");
    e->send("option multipv=3");
    e->send(std::string("setboard ") + three_captures);
    e->send("sd 5");
    e->send("post");
    e->send("analyze");
    // the analysis ends by itself at the depth limit
    ASSERT_TRUE(e->wait_for_prefix("nodes = ", 30000));
    auto it = iterations(e->seen());
    ASSERT_TRUE(it.count(5)) << "no depth 5";
    const Iteration& last = it[5];
    ASSERT_EQ(last.first.size(), 3u);
    EXPECT_EQ(last.first[0], "Bf1xa6");
    EXPECT_EQ(last.first[1], "a2xb3");
    EXPECT_EQ(last.first[2], "g2xh3");
    EXPECT_GE(last.scores[0], last.scores[1]);
    EXPECT_GE(last.scores[1], last.scores[2]);
}

TEST(AnalysisMultiPv, GamesStayOnOneLine) {
    // the same search, line for line, with and without the setting
    std::vector<std::string> runs[2];
    for (int k = 0; k < 2; k++) {
        TempDir dir("book off\n");
        auto e = started(dir);
        e->send("xboard");
        if (k == 1) e->send("option multipv=3");
        e->send(std::string("setboard ") + three_captures);
        e->send("sd 6");
        e->send("go");
        auto m = e->wait_for_prefix("move ", 30000);
        ASSERT_TRUE(m);
        for (auto& l : e->seen()) {
            std::istringstream in(l);
            int depth, score, t;
            long long nodes;
            if (!l.empty() && isdigit((unsigned char)l[0]) && in >> depth >> score >> t >> nodes) {
                std::string rest;
                std::getline(in, rest);
                runs[k].push_back(std::to_string(depth) + " " + std::to_string(score) + " " +
                                  std::to_string(nodes) + rest);
            }
        }
        runs[k].push_back(*m);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(AnalysisMultiPv, ExcludedMovesLeaveTheAnalysis) {
    struct Case {
        std::vector<std::string> commands;   // after setboard, before analyze
        std::vector<std::string> first;      // the first lines of the last iteration, best first
        size_t lines;                        // how many lines it has
    } cases[] = {
        {{}, {"Bf1xa6", "a2xb3", "g2xh3"}, 3},
        {{"exclude f1a6"}, {"a2xb3", "g2xh3"}, 3},
        {{"exclude f1a6", "exclude a2b3", "include f1a6"}, {"Bf1xa6", "g2xh3"}, 3},
        {{"exclude all", "include g2h3"}, {"g2xh3"}, 1},
        {{"exclude all", "include g2h3", "include a2b3"}, {"a2xb3", "g2xh3"}, 2},
        // refused: not a move here
        {{"exclude e2e4"}, {"Bf1xa6", "a2xb3", "g2xh3"}, 3},
    };
    for (const Case& c : cases) {
        TempDir dir("book off\n");
        auto e = started(dir);
        e->send("xboard");
        e->send("option multipv=3");
        e->send(std::string("setboard ") + three_captures);
        for (auto& l : c.commands) e->send(l);
        e->send("sd 5");
        e->send("post");
        e->send("analyze");
        ASSERT_TRUE(e->wait_for_prefix("nodes = ", 30000));
        auto it = iterations(e->seen());
        ASSERT_TRUE(it.count(5));
        const auto& got = it[5].first;
        EXPECT_EQ(got.size(), c.lines) << (c.commands.empty() ? "" : c.commands[0]);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + long(std::min(got.size(), c.first.size()))),
                  c.first)
            << (c.commands.empty() ? "" : c.commands[0]);
    }
}

// A thinking line ("ply score time nodes pv") whose line holds `move`.
static bool thinking_with(Engine& e, const std::string& move) {
    return bool(e.wait_for([&](const std::string& l) {
        return !l.empty() && std::isdigit((unsigned char)l[0]) && l.find(' ' + move) != std::string::npos;
    }, 30000));
}

TEST(AnalysisMultiPv, ExcludeDuringAnAnalysisRestartsIt) {
    TempDir dir("book off\n");
    auto e = started(dir);
    e->send("xboard");
    e->send(std::string("setboard ") + three_captures);
    e->send("post");
    e->send("analyze");
    ASSERT_TRUE(thinking_with(*e, "Bf1xa6"));
    e->send("exclude f1a6");
    // the analysis goes on without it: its best line is now the rook
    ASSERT_TRUE(thinking_with(*e, "a2xb3"));
    e->send("include all");
    ASSERT_TRUE(thinking_with(*e, "Bf1xa6"));
    e->send("exit");
}
