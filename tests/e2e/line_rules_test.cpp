// How input lines become commands: one command to a line from a front end,
// several at the console and in korvane.ini, and the order in which lines
// that arrive while the engine thinks are answered.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "driver_session.h"

using namespace e2e;

namespace {

constexpr int THINK_MS = 30000;   // generous: the tests wait for answers, they never time them
const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

bool is_move_line(const std::string& l) { return l.rfind("move ", 0) == 0; }

// every line of `lines` written at once, as a front end's burst arrives
std::string burst(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
    return text;
}

}  // namespace

// After "xboard" the words after a command's own arguments never run, also
// when the first word is unknown.
TEST(LineRules, AfterXboardALineIsOneCommand) {
    struct Case {
        const char* line;
        std::vector<std::string> answer;
        const char* fen;   // the game afterwards
    } cases[] = {
        {"foo e2e4", {"Error (unknown command): foo"}, start_fen},
        {"variant normal", {}, start_fen},
        {"ping 4 e2e4", {"pong 4"}, start_fen},
        {"e2e4 e7e5", {}, after_e4},
        {"bar new", {"Error (unknown command): bar"}, after_e4},
        {"force new", {}, after_e4},
        {"option resign=800 new", {}, after_e4},
    };
    TempDir dir("");
    auto e = started(dir);
    e->send("xboard");
    e->send("new");
    e->send("force");
    for (const Case& c : cases) {
        EXPECT_EQ(e->ask(c.line), c.answer) << c.line;
        EXPECT_EQ(fen_of(*e), c.fen) << c.line;
    }
    // the option still reached its setting
    EXPECT_TRUE(contains(e->ask("protover 2"), "feature option=\"resign -spin 800 100 30000\""));
}

// The console, korvane.ini and the command line run every command of a line.
TEST(LineRules, ConsoleAndConfigurationKeepSeveralCommandsToALine) {
    TempDir dir("resign 700 force\n");
    auto e = started(dir, {"pvstyle", "0", "e2e4", "e7e5"});
    EXPECT_EQ(fen_of(*e), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
    e->send("new force e2e4");
    EXPECT_EQ(fen_of(*e), after_e4);
    EXPECT_TRUE(contains(e->ask("protover 2"), "feature option=\"resign -spin 700 100 30000\""));
}

// "quit" in the middle of a burst ends the search at once, runs what came
// before it, then ends the program: nothing is lost, no move is sent.
TEST(LineRules, QuitRunsTheCommandsBeforeIt) {
    struct Case {
        const char* name;
        std::vector<std::string> before;   // sent first, until the line below shows
        const char* wait_for;
        std::vector<std::string> lines;    // then written at once
        std::string answer;                // a line the commands before "quit" print
    } cases[] = {
        {"own move", {"xboard"}, nullptr, {"new", "st 20", "e2e4", "force", "name X", "quit"}, "Hello X!"},
        {"own move at the console", {}, nullptr, {"new", "st 20", "e2e4", "force", "name X", "quit"}, "Hello X!"},
        {"analysis", {"xboard"}, nullptr, {"new", "analyze", "name X", "quit"}, "Hello X!"},
        {"pondering", {"xboard", "new", "hard", "st 0.2", "go"}, "pondering after move", {"st 20", "name X", "quit"},
         "Hello X!"},
        {"uci", {"uci"}, "uciok", {"position startpos", "go infinite", "position fen bad", "quit"},
         "info string Error (illegal position, no search until the next position): bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("book off\n");
        auto e = started(dir);
        for (auto& l : c.before) e->send(l);
        if (c.wait_for) {
            ASSERT_TRUE(e->wait_for_prefix(c.wait_for, THINK_MS));
        }
        const size_t seen_before = e->seen().size();
        const auto t0 = std::chrono::steady_clock::now();
        e->send(burst(c.lines));
        EXPECT_EQ(e->wait_exit(10000), 0);
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(spent, 10000);
        e->drain(300);
        const std::vector<std::string> out(e->seen().begin() + long(seen_before), e->seen().end());
        EXPECT_TRUE(contains(out, c.answer));
        for (auto& l : out) {
            EXPECT_FALSE(is_move_line(l)) << l;
            EXPECT_EQ(l.rfind("bestmove", 0), std::string::npos) << l;
        }
    }
}

// CECP: a ping sent while the engine thinks on its own move is answered after
// that move; while it ponders or analyses, at once.
TEST(LineRules, PingWhileThinkingIsAnsweredAfterTheMove) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;   // the last one starts the search
        const char* wait_for;             // the line that shows the search runs
        int moves_before_pong;
    } cases[] = {
        {"own move", {"xboard", "new", "st 1", "go"}, "[st = ", 1},
        {"own move at the console", {"new", "st 1", "go"}, "[st = ", 1},
        {"pondering", {"xboard", "new", "hard", "st 0.3", "go"}, "pondering after move", 0},
        {"analysis", {"xboard", "new", "analyze"}, "4 ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("book off\n");
        auto e = started(dir);
        for (auto& l : c.lines) e->send(l);
        ASSERT_TRUE(e->wait_for_prefix(c.wait_for, THINK_MS));
        e->send("ping 8");
        int moves = 0;
        bool answered = false;
        while (auto l = e->line(THINK_MS)) {
            if (*l == "pong 8") {
                answered = true;
                break;
            }
            moves += is_move_line(*l);
        }
        ASSERT_TRUE(answered);
        EXPECT_EQ(moves, c.moves_before_pong);
        e->send("quit");
        EXPECT_EQ(e->wait_exit(10000), 0);
    }
}
