// The self-play data generator: short runs of the real program at a tiny
// node limit, and its adjudication rules on made-up score sequences.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board_helpers.h"
#include "tune/adjudicate.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// runs the program with `args`; its exit code
int datagen(const std::string& args) {
    const std::string cmd = std::string(DATAGEN_BINARY) + " " + args + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DatagenRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::TempDir() + "datagen_" + std::to_string(getpid());
        ASSERT_EQ(std::system(("rm -rf " + dir_ + " && mkdir -p " + dir_).c_str()), 0);
    }
    void TearDown() override { (void)std::system(("rm -rf " + dir_).c_str()); }
    std::string file(const char* name) const { return dir_ + "/" + name; }
    // a short run at a tiny node limit
    std::string run(const char* name, const std::string& extra) {
        EXPECT_EQ(datagen("--nodes 300 --out " + file(name) + " " + extra), 0);
        return read_file(file(name));
    }
    std::string dir_;
};

// Every line is a legal FEN, an integer score and a result, and the kept
// positions keep the filters: the side to move is not in check, the game is
// past its 16th ply, no mate score.
void expect_good_lines(const std::vector<std::string>& lines) {
    ASSERT_GT(lines.size(), 20u);
    auto s = board_test::make_searcher();
    for (const std::string& l : lines) {
        SCOPED_TRACE(l);
        const size_t a = l.find(" | "), b = l.rfind(" | ");
        ASSERT_NE(a, std::string::npos);
        ASSERT_NE(a, b);
        const std::string fen = l.substr(0, a), score = l.substr(a + 3, b - a - 3), result = l.substr(b + 3);
        ASSERT_TRUE(POSITION::fen_ok(fen.c_str()));
        std::istringstream fields(fen);
        std::string board, side, castle, ep;
        int fifty = -1, move = -1;
        fields >> board >> side >> castle >> ep >> fifty >> move;
        ASSERT_TRUE(fields && fifty >= 0 && move >= 1) << "six fields";
        EXPECT_GT(2 * (move - 1) + (side == "b"), 16);

        s->set_board(fen.c_str());
        const int K = s->pos.plist[COMBINE(s->pos.player, king)]->sq;
        EXPECT_FALSE(s->pos.attacks(s->pos.opponent, K)) << "side to move in check";

        size_t used = 0;
        const int cp = std::stoi(score, &used);
        EXPECT_EQ(used, score.size());
        EXPECT_LT(std::abs(cp), WIN_SCORE);
        EXPECT_TRUE(result == "1.0" || result == "0.5" || result == "0.0");
    }
}

TEST_F(DatagenRun, LinesParseAndKeepTheFilters) { expect_good_lines(lines_of(run("a.txt", "--games 3 --seed 5"))); }

// The net plays games of its own, as good to read, the same every time.
TEST_F(DatagenRun, TheNetPlaysItsOwnGames) {
    const std::string net = run("net.txt", "--games 3 --seed 5 --nnue");
    expect_good_lines(lines_of(net));
    EXPECT_NE(net, run("hand.txt", "--games 3 --seed 5"));
    EXPECT_EQ(net, run("again.txt", "--games 3 --seed 5 --nnue"));
}

// A run killed in the middle of a line left half of it: the next run ends
// that line before its own.
TEST_F(DatagenRun, AHalfLineIsEndedBeforeNewLines) {
    {
        std::ofstream f(file("half.txt"));
        f << "8/8/8 w";
    }
    const std::vector<std::string> lines = lines_of(run("half.txt", "--games 1 --seed 2"));
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(lines[0], "8/8/8 w");
    expect_good_lines({lines.begin() + 1, lines.end()});
}

// One worker and one seed give the same lines; another seed other lines;
// appending keeps what the file held and, going on, plays other games.
TEST_F(DatagenRun, SeedsRepeatAndAppendingKeeps) {
    const std::string first = run("a.txt", "--games 2 --seed 9");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(run("b.txt", "--games 2 --seed 9"), first);
    EXPECT_NE(run("c.txt", "--games 2 --seed 10"), first);

    const std::string both = run("a.txt", "--games 2 --seed 9");
    ASSERT_GT(both.size(), first.size());
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_NE(both.substr(first.size()), first);
}

// A game's moves come from the seed and the game's number alone: the same
// games with one worker or with three, in another order.
TEST_F(DatagenRun, WorkersShareOutTheSameGames) {
    std::vector<std::string> one = lines_of(run("one.txt", "--games 4 --seed 21"));
    std::vector<std::string> three = lines_of(run("three.txt", "--games 4 --seed 21 --threads 3"));
    ASSERT_FALSE(one.empty());
    std::sort(one.begin(), one.end());
    std::sort(three.begin(), three.end());
    EXPECT_EQ(one, three);
}

// A stop signal ends the run after whole games only: every line complete,
// the workers gone, the final count written.
TEST_F(DatagenRun, AStopSignalKeepsWholeGames) {
    const std::string out = file("stopped.txt");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execl(DATAGEN_BINARY, DATAGEN_BINARY, "--nodes", "300", "--threads", "2", "--out", out.c_str(), (char*)nullptr);
        _exit(127);
    }
    // until the first games are in; a stuck run fails the test by its time-out
    while (lines_of(read_file(out)).size() < 100) usleep(20000);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string text = read_file(out);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    expect_good_lines(lines_of(text));
}

// A position target is met exactly, with several workers too; a file in a
// folder not made yet is written all the same.
TEST_F(DatagenRun, StopsAtThePositionTarget) {
    EXPECT_EQ(lines_of(run("new/folder/a.txt", "--positions 150 --threads 2 --seed 3")).size(), 150u);
}

TEST(DatagenOptions, WrongArgumentsAreRefused) {
    const std::string out = " --out " + testing::TempDir() + "datagen_refused.txt";
    const std::vector<std::string> wrong = {"--games 1", out + " --nodes 0", out + " --threads x",
                                            out + " --frobnicate 1", out + " --games"};
    for (const std::string& args : wrong) {
        SCOPED_TRACE(args);
        EXPECT_EQ(datagen(args), 2);
    }
    // arguments that read well but name what cannot be loaded
    for (const std::string& args : {out + " --net /nonexistent.nnue", out + " --egbb /nonexistent/"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(datagen(args + " --games 1"), 1);
    }
    EXPECT_EQ(datagen("--help"), 0);
}

// Score sequences (White's view, one a ply from `first_ply` on) and the
// result the rules give, with the ply at which they give it.
TEST(DatagenAdjudication, WinsAndDrawsNeedTheirRuns) {
    struct CASE {
        const char* what;
        int first_ply;
        std::vector<int> scores;
        RESULT result;
        int at;   // index of the score that ends the game, -1: none
    } cases[] = {
        {"four plies at +2000 win", 30, {100, 2000, 2500, 2100, 2000}, RESULT::WHITE_WINS, 4},
        {"black's win", 30, {-2000, -3000, -2200, -2001}, RESULT::BLACK_WINS, 3},
        {"three are not enough", 30, {2000, 2000, 2000, 1999, 2000, 2000, 2000}, RESULT::NONE, -1},
        {"a run changing sides starts again", 30, {2000, 2000, -2000, -2000, -2000, 2000}, RESULT::NONE, -1},
        {"twelve quiet plies after move 40 draw", 80, std::vector<int>(12, 5), RESULT::DRAW, 11},
        {"eleven do not", 80, std::vector<int>(11, -5), RESULT::NONE, -1},
        {"quiet plies before move 41 do not count", 70, std::vector<int>(22, 0), RESULT::DRAW, 21},
        {"a score of 6 breaks the run", 80, {0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, RESULT::DRAW, 17},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ADJUDICATION adj;
        RESULT got = RESULT::NONE;
        int at = -1;
        for (size_t i = 0; i < c.scores.size() && got == RESULT::NONE; i++) {
            got = adj.add(c.scores[i], c.first_ply + int(i));
            if (got != RESULT::NONE) at = int(i);
        }
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(at, c.at);
    }
}

}  // namespace
