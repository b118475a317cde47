// Time control: what the clock commands set and the budgets set_stime derives.
#include <gtest/gtest.h>

#include <string>

#include "search/run.h"
#include "search/thread.h"
#include "base/text.h"
#include "driver/commands.h"
#include "search/clock.h"
#include "search/processor.h"

namespace {

void run(std::string line) {
    char* tokens[256];
    int n = tokenize(line.data(), tokens);
    tokens[n] = nullptr;
    parse_commands(tokens);
}

struct ClockTest : ::testing::Test {
    void SetUp() override {
        saved = search_run.chess_clock;
        saved_first = SEARCHER::first_search;
        saved_style = SEARCHER::pv_print_style;
    }
    void TearDown() override {
        search_run.chess_clock = saved;
        SEARCHER::first_search = saved_first;
        SEARCHER::pv_print_style = saved_style;
    }
    // the budgets and the printed line of one set_stime call
    std::string budget(int hply) {
        testing::internal::CaptureStdout();
        search_run.chess_clock.set_stime(hply);
        return testing::internal::GetCapturedStdout();
    }
    CHESS_CLOCK saved;
    int saved_first = 0, saved_style = 0;
};

TEST_F(ClockTest, BudgetsFromTheClock) {
    struct Case {
        const char* commands;
        int hply, first, pondering;
        int search_time, maximum_time;
        const char* line;
    } cases[] = {
        // 40 moves in 5 minutes, first move of the game: doubled for the first search
        {"level 40 5 0 time 30000", 0, 1, 0, 14176, 149250,
         "[st = 14176ms, mt = 149250ms , hply = 0 , moves_left 40]\n"},
        {"level 40 5 0 time 30000", 0, 0, 0, 7088, 149250,
         "[st = 7088ms, mt = 149250ms , hply = 0 , moves_left 40]\n"},
        // the move that reaches the control gets everything, without the 0.95
        {"level 40 5 0 time 30000", 78, 0, 0, 298500, 298500,
         "[st = 298500ms, mt = 298500ms , hply = 78 , moves_left 1]\n"},
        {"level 40 5 0 time 30000", 76, 0, 0, 141787, 223875,
         "[st = 141787ms, mt = 223875ms , hply = 76 , moves_left 2]\n"},
        {"level 40 5 0 time 30000", 74, 0, 0, 94525, 199000,
         "[st = 94525ms, mt = 199000ms , hply = 74 , moves_left 3]\n"},
        {"level 40 5 0 time 30000", 72, 0, 0, 70893, 74625,
         "[st = 70893ms, mt = 74625ms , hply = 72 , moves_left 4]\n"},
        {"level 40 5 0 time 30000", 64, 0, 0, 35446, 74625,
         "[st = 35446ms, mt = 74625ms , hply = 64 , moves_left 8]\n"},
        {"level 40 5 0 time 30000", 62, 0, 0, 31507, 149250,
         "[st = 31507ms, mt = 149250ms , hply = 62 , moves_left 9]\n"},
        // the second period counts again from 40
        {"level 40 5 0 time 30000", 80, 0, 0, 7088, 149250,
         "[st = 7088ms, mt = 149250ms , hply = 80 , moves_left 40]\n"},
        // increment
        {"level 0 2 12 time 12000", 10, 0, 0, 15385, 59250,
         "[st = 15385ms, mt = 59250ms , hply = 10 , moves_left 35]\n"},
        // sudden death
        {"level 0 5 0 time 30000", 10, 0, 0, 7462, 74625,
         "[st = 7462ms, mt = 74625ms , hply = 10 , moves_left 40]\n"},
        // at or below 1.5 s the clock keeps 30 %
        {"level 0 5 0 time 100", 10, 0, 0, 17, 175, "[st = 17ms, mt = 175ms , hply = 10 , moves_left 40]\n"},
        // the reserve is a setting: 2 s on the clock leave 0.5 s, or 1.7 s with a 0.3 s reserve
        {"level 0 5 0 time 200", 10, 0, 0, 12, 125, "[st = 12ms, mt = 125ms , hply = 10 , moves_left 40]\n"},
        {"clock_reserve 300 level 0 5 0 time 200", 10, 0, 0, 42, 425,
         "[st = 42ms, mt = 425ms , hply = 10 , moves_left 40]\n"},
        // the search for the opponent's likely move gets a quarter
        {"level 0 5 0 time 30000", 10, 0, 1, 1865, 18656,
         "[st = 1865ms, mt = 18656ms , hply = 10 , moves_left 40]\n"},
        // fixed time and fixed depth exclude each other; level cancels both
        {"st 5", 33, 1, 0, 5000, 5000, "[st = 5000ms, mt = 5000ms , hply = 33]\n"},
        {"st 5 sd 8", 33, 1, 0, 16777216, 16777216, "[sd = 8 , hply = 33]\n"},
        {"sd 8 st 5", 33, 1, 0, 5000, 5000, "[st = 5000ms, mt = 5000ms , hply = 33]\n"},
        {"st 5 level 0 5 0 time 30000", 10, 0, 0, 7462, 74625,
         "[st = 7462ms, mt = 74625ms , hply = 10 , moves_left 40]\n"},
        // nothing left on the clock: the search stops at once
        {"level 0 5 0 time 0", 10, 0, 0, 0, 0, "[st = 0ms, mt = 0ms , hply = 10 , moves_left 40]\n"},
    };
    for (const Case& c : cases) {
        search_run.chess_clock = CHESS_CLOCK{};
        run("new");
        run(c.commands);
        SEARCHER::first_search = c.first;
        search_run.chess_clock.pondering = c.pondering;
        EXPECT_EQ(budget(c.hply), c.line) << c.commands << " hply " << c.hply;
        EXPECT_EQ(search_run.chess_clock.search_time, c.search_time) << c.commands << " hply " << c.hply;
        EXPECT_EQ(search_run.chess_clock.maximum_time, c.maximum_time) << c.commands << " hply " << c.hply;
    }
}

TEST_F(ClockTest, ControlCountsFromTheSetUpPosition) {
    // a game set up at move 5 reaches a 40-move control after its 40th move, at move 44
    struct Case {
        const char* fen;
        int hply, moves_left;
    } cases[] = {
        {"r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 2 5", 8, 40},
        {"r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 2 5", 80, 4},
        {"r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 2 5", 86, 1},
        {"r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 2 5", 88, 40},
        // black to move first: its own moves are at setup, setup + 2, ...
        {"r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 3 5", 9, 40},
        {"r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 3 5", 87, 1},
        // the white reply to a black first move
        {"r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 3 5", 10, 40},
        {"r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 3 5", 88, 1},
    };
    for (const Case& c : cases) {
        search_run.chess_clock = CHESS_CLOCK{};
        SEARCHER::first_search = 0;
        run(std::string("setboard ") + c.fen);
        run("level 40 1 0 time 6000");
        const std::string line = budget(c.hply);
        EXPECT_NE(line.find("moves_left " + std::to_string(c.moves_left) + "]"), std::string::npos)
            << c.fen << " hply " << c.hply << ": " << line;
    }
    run("new");
}

TEST_F(ClockTest, CommandsSetTheClock) {
    search_run.chess_clock = CHESS_CLOCK{};
    run("level 40 5:30 2");
    const CHESS_CLOCK& c = search_run.chess_clock;
    EXPECT_EQ(c.mps, 40);
    EXPECT_EQ(c.p_time, 330000);
    EXPECT_EQ(c.o_time, 330000);
    EXPECT_EQ(c.inc, 2000);
    EXPECT_TRUE(c.is_timed());
    run("time 4500 otim 1234");
    EXPECT_EQ(c.p_time, 45000);
    EXPECT_EQ(c.o_time, 12340);
    run("st 3");
    EXPECT_FALSE(c.is_timed());
    // text that is no number, and numbers beyond the clock's range, change nothing
    run("time abc");
    EXPECT_EQ(c.p_time, 45000);
    run("time 99999999999");
    EXPECT_EQ(c.p_time, 45000);
}

TEST_F(ClockTest, TimeUsageScalesTimedBudgetsOnly) {
    struct Case {
        const char* commands;
        int usage, hply, search_time, maximum_time;
    } cases[] = {
        // 30 s left, 2 s a move: 2000 + 28500 / 35 and 28500 / 2, scaled
        {"level 0 5 2 time 3000", 100, 10, 2814, 14250},
        {"level 0 5 2 time 3000", 150, 10, 4221, 21375},
        {"level 0 5 2 time 3000", 50, 10, 1407, 7125},
        // never beyond the clock less its reserve
        {"level 40 5 0 time 3000", 400, 0, 2704, 28500},
        {"level 40 5 0 time 3000", 300, 78, 28500, 28500},
        // fixed times and depths are what was asked for
        {"st 5", 200, 10, 5000, 5000},
        {"sd 8", 200, 10, 16777216, 16777216},
    };
    for (const Case& c : cases) {
        search_run.chess_clock = CHESS_CLOCK{};
        run("new");
        SEARCHER::first_search = 0;
        run(c.commands);
        run("time_usage " + std::to_string(c.usage));
        budget(c.hply);
        EXPECT_EQ(search_run.chess_clock.search_time, c.search_time) << c.commands << " at " << c.usage;
        EXPECT_EQ(search_run.chess_clock.maximum_time, c.maximum_time) << c.commands << " at " << c.usage;
    }
}

TEST_F(ClockTest, TimeUsageRefusesBadValues) {
    for (const char* bad : {"0", "9", "401", "abc", "120x", "-50"}) {
        search_run.chess_clock = CHESS_CLOCK{};
        run("time_usage 130");
        testing::internal::CaptureStdout();
        run(std::string("time_usage ") + bad);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string("Error (bad value): time_usage ") + bad + "\n");
        EXPECT_EQ(search_run.chess_clock.time_usage, 130) << bad;
    }
}

TEST_F(ClockTest, CompactStylePrintsNothing) {
    search_run.chess_clock = CHESS_CLOCK{};
    run("pvstyle 1 level 0 5 0");
    EXPECT_EQ(budget(0), "");
    EXPECT_GT(search_run.chess_clock.search_time, 0);
    run("st 2");
    EXPECT_EQ(budget(0), "");
    run("sd 2");
    EXPECT_EQ(budget(0), "");
}

}  // namespace

// The fields a UCI front end fills: the moves to go it counts, and its lag.
TEST_F(ClockTest, MovesToGoAndOverhead) {
    struct Case {
        int p_time, inc, mps, moves_to_go, overhead, max_st, hply;
        int search_time, maximum_time;
    } cases[] = {
        {11500, 0, 0, 10, 0, 16777216, 0, 950, 5000},
        {11500, 0, 0, 10, 50, 16777216, 0, 900, 4950},
        // the last move before the control takes what is left, less the lag
        {11500, 0, 0, 1, 10, 16777216, 0, 9990, 9990},
        // the front end's count wins over the engine's own (20 moves left by mps)
        {11500, 0, 40, 10, 0, 16777216, 40, 950, 5000},
        {11500, 100, 0, 0, 10, 16777216, 0, 375, 4990},
        // a clock almost gone still leaves a budget
        {100, 0, 0, 0, 10, 16777216, 0, 1, 7},
        {11500, 0, 0, 0, 0, 300, 0, 300, 300},
        {11500, 0, 0, 0, 10, 300, 0, 290, 290},
    };
    for (const Case& c : cases) {
        CHESS_CLOCK& clock = search_run.chess_clock;
        clock = CHESS_CLOCK();
        clock.p_time = c.p_time;
        clock.inc = c.inc;
        clock.mps = c.mps;
        clock.moves_to_go = c.moves_to_go;
        clock.overhead = c.overhead;
        clock.max_st = c.max_st;
        SEARCHER::first_search = 0;
        budget(c.hply);
        EXPECT_EQ(clock.search_time, c.search_time) << c.p_time << " " << c.moves_to_go << " " << c.overhead;
        EXPECT_EQ(clock.maximum_time, c.maximum_time) << c.p_time << " " << c.moves_to_go << " " << c.overhead;
    }
}
