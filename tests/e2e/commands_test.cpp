// The commands engine users reach for first: bench, perft with its split,
// the board in UCI, and what --help says.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "../data_files.h"
#include "driver_session.h"

using namespace e2e;

namespace {

constexpr int WAIT_MS = 600000;   // a bench under the sanitizers takes its time
constexpr int DEPTH = 6;          // deep enough to reach every part of the search

bool starts(const std::string& l, const std::string& p) { return l.rfind(p, 0) == 0; }

// the lines of a finished process started with `args`
std::vector<std::string> run(const TempDir& dir, const std::vector<std::string>& args, int status = 0) {
    Engine e(dir.str(), args);
    std::vector<std::string> out;
    while (auto l = e.line(WAIT_MS)) out.push_back(*l);
    EXPECT_EQ(e.wait_exit(WAIT_MS), status);
    return out;
}

std::string bench_line(const std::vector<std::string>& out) {
    for (auto& l : out)
        if (starts(l, "Bench: ")) return l;
    return "";
}

// The total of runsearch's node rows over every seventh line of the
// benchmark list, with the settings the bench promises: what the figure
// quoted in commits has always been.
std::string runsearch_figure(int depth) {
    TempDir dir("ht 16\neht 4\npht 2\nmt 1\n");
    std::string epd;
    const auto lines = test_data::lines("bench-positions.epd");
    for (size_t i = 0; i < lines.size(); i += 7) epd += lines[i] + "\n";
    dir.write("bench.epd", epd);
    long long nodes = 0;
    int rows = 0;
    for (auto& l : run(dir, {"sd", std::to_string(depth), "pvstyle", "1", "runsearch", "bench.epd", "quit"})) {
        std::istringstream in(l);
        long long n;
        double secs;
        std::string rest;
        if (in >> n >> secs && l.find('.') != std::string::npos && std::count(l.begin(), l.end(), ' ') > 3) {
            nodes += n;
            rows++;
        }
    }
    EXPECT_EQ(rows, 51);
    return "Bench: " + std::to_string(nodes);
}

}  // namespace

// From the command line, in a folder without korvane.ini, twice; the same
// figure as runsearch over the benchmark file gives.
TEST(Bench, CommandLineFigureIsTheSignature) {
    TempDir empty("", false, false);
    const std::string depth = std::to_string(DEPTH);
    const auto first = run(empty, {"bench", depth});
    const auto second = run(empty, {"bench", depth});
    ASSERT_NE(bench_line(first), "");
    EXPECT_EQ(bench_line(first), bench_line(second));
    EXPECT_EQ(bench_line(first), runsearch_figure(DEPTH));
    bool speed = false;
    for (auto& l : first) speed |= starts(l, "positions 51, depth " + depth + ", time ") && l.find(" nps ") != std::string::npos;
    EXPECT_TRUE(speed);
    EXPECT_FALSE(empty.exists("log"));
    EXPECT_EQ(run(empty, {"bench", "x"}, 1), (std::vector<std::string>{"feature done=0", "Error (bad value): bench x"}));
}

// At the prompt, in xboard and in UCI the same figure whatever the settings
// and the game, and both are as they were afterwards.
TEST(Bench, EveryProtocolGivesTheSameFigureAndKeepsTheGame) {
    TempDir empty("", false, false);
    const std::string depth = std::to_string(DEPTH);
    const std::string expected = bench_line(run(empty, {"bench", depth}));
    ASSERT_NE(expected, "");
    const char* const set_up[] = {"ht 3", "mt 2", "use_iid off", "futility_margin 200", "syzygy_probe_limit 5",
                                  "book off", "new", "force", "e2e4", "e7e5"};
    for (const char* protocol : {"", "xboard"}) {
        SCOPED_TRACE(*protocol ? protocol : "console");
        TempDir dir("");
        auto e = started(dir);
        if (*protocol) e->send(protocol);
        for (const char* l : set_up) e->send(l);
        e->send("tuning_options on");
        e->ask("name set up");
        const auto before = e->ask("protover 2");
        const std::string fen = fen_of(*e);
        e->send("bench " + depth);
        EXPECT_TRUE(e->wait_for([&](const std::string& l) { return l == expected; }, WAIT_MS));
        EXPECT_TRUE(e->wait_for_prefix("positions 51, depth " + depth, WAIT_MS));
        e->ask("name bench done");
        EXPECT_EQ(e->ask("protover 2"), before);
        EXPECT_EQ(fen_of(*e), fen);
        // the game goes on from where it was
        EXPECT_FALSE(contains(e->ask("g1f3"), "Error (unknown command): g1f3"));
    }
    TempDir dir("");
    auto e = started(dir);
    e->send("uci");
    e->send("setoption name Threads value 2");
    e->send("position startpos moves e2e4");
    e->send("bench " + depth);
    EXPECT_TRUE(e->wait_for([&](const std::string& l) { return l == expected; }, WAIT_MS));
    e->send("d");
    EXPECT_TRUE(e->wait_for_prefix("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"));
}

// perft at the prompt and UCI's go perft: each root move, then the total
TEST(Perft, SplitByRootMove) {
    struct Case {
        std::vector<std::string> commands;
        size_t moves;
        const char* total;
    } cases[] = {
        {{"perft 3"}, 20, "Nodes searched: 8902"},
        {{"uci", "go perft 5"}, 20, "Nodes searched: 4865609"},
        {{"uci", "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "go perft 3"},
         48, "Nodes searched: 97862"},
        {{"setboard 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "perft 4"}, 14, "Nodes searched: 43238"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands.back());
        TempDir dir("");
        auto e = started(dir);
        for (auto& l : c.commands) e->send(l);
        std::vector<std::string> split;
        auto total = e->wait_for([&](const std::string& l) {
            if (l.size() >= 7 && l[4] == ':' && l[5] == ' ') split.push_back(l);
            return starts(l, "Nodes searched: ");
        }, WAIT_MS);
        ASSERT_TRUE(total);
        EXPECT_EQ(*total, c.total);
        EXPECT_EQ(split.size(), c.moves);
        long long sum = 0;
        for (auto& l : split) sum += std::stoll(l.substr(6));
        EXPECT_EQ("Nodes searched: " + std::to_string(sum), c.total);
    }
}

// UCI's d: the board and the FEN, as lines of their own
TEST(Uci, BoardAndFen) {
    TempDir dir("");
    auto e = started(dir);
    e->send("uci");
    e->send("position startpos moves e2e4 c7c5 g1f3");
    e->send("d");
    std::vector<std::string> out;
    auto fen = e->wait_for([&](const std::string& l) {
        out.push_back(l);
        return l.find(" b KQkq - 1 2") != std::string::npos;
    });
    ASSERT_TRUE(fen);
    EXPECT_EQ(*fen, "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
    ASSERT_GE(out.size(), 9u);
    EXPECT_EQ(out[out.size() - 9], "\trnbqkbnr");
    EXPECT_EQ(out[out.size() - 4], "\t_____N__");
}

TEST(Startup, HelpNamesBothProtocolsAndBench) {
    TempDir dir("");
    const auto out = run(dir, {"--help"});
    std::string text;
    for (auto& l : out) text += l + "\n";
    for (const char* word : {"xboard", "UCI", "korvane bench"}) EXPECT_NE(text.find(word), std::string::npos) << word;
}
