// The engine driven the way xboard front ends drive it: the start-up of
// python-chess, commands that arrive while the engine thinks, and the answers
// to bad values. A second engine in force mode serves as the rules referee:
// it knows the game as the front end does and says whether a move is legal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>

#include "driver_session.h"

using namespace e2e;

namespace {

constexpr int THINK_MS = 30000;   // generous: the tests wait for a move, never time it
const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool is_move_line(const std::string& l) { return l.rfind("move ", 0) == 0; }
bool is_result_line(const std::string& l) {
    return l.rfind("1-0 ", 0) == 0 || l.rfind("0-1 ", 0) == 0 || l.rfind("1/2-1/2 ", 0) == 0;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The game as the front end knows it, kept in an engine of its own.
class Referee {
public:
    Referee() : dir_(""), engine_(started(dir_)) {}
    // the game starts afresh from `setup` ("new" or "setboard <fen>")
    void reset(const std::string& setup) {
        setup_ = setup;
        moves_.clear();
        engine_->send(setup + " force");
    }
    // true (and the move made) when `move` is legal in the game
    bool play(const std::string& move) {
        auto out = engine_->ask(move);
        if (!out.empty()) return false;
        moves_.push_back(move);
        return true;
    }
    void take_back(int n) {
        for (int i = 0; i < n && !moves_.empty(); i++) {
            moves_.pop_back();
            engine_->send("undo");
        }
    }
    std::string fen() { return fen_of(*engine_); }

private:
    TempDir dir_;
    std::unique_ptr<Engine> engine_;
    std::string setup_;
    std::vector<std::string> moves_;
};

// Sends "ping n" and returns every line before "pong n"; `answered` says
// whether the pong came.
std::vector<std::string> until_pong(Engine& e, int n, bool& answered) {
    e.send("ping " + std::to_string(n));
    std::vector<std::string> out;
    answered = false;
    while (auto l = e.line(THINK_MS)) {
        if (*l == "pong " + std::to_string(n)) {
            answered = true;
            break;
        }
        out.push_back(*l);
    }
    return out;
}

std::string ini_with_threads(int threads) { return "mt " + std::to_string(threads) + "\nbook off\n"; }

}  // namespace

TEST(XboardFrontEnd, StartsUpAsPythonChessDoes) {
    TempDir dir("");
    Engine e(dir.str());
    // python-chess sends at once, without waiting for the banner
    e.send("xboard");
    e.send("protover 2");
    std::vector<std::string> features;
    while (auto l = e.line(THINK_MS)) {
        if (l->rfind("feature ", 0) == 0) features.push_back(*l);
        if (*l == "feature done=1") break;
    }
    ASSERT_FALSE(features.empty());
    EXPECT_EQ(features.back(), "feature done=1");
    // what python-chess requires, each on a line that names it
    auto it = std::find(features.begin(), features.end(), "feature setboard=1 draw=0 colors=0");
    ASSERT_NE(it, features.end());
    ASSERT_NE(it + 1, features.end());
    EXPECT_EQ(*(it + 1), "feature ping=1");
    bool answered;
    auto before = until_pong(e, 1, answered);
    EXPECT_TRUE(answered);
    // then its own set-up of a game
    for (const std::string& l : std::vector<std::string>{"new", "force", "post", "easy", "setboard " + std::string(start_fen), "st 0.5"})
        e.send(l);
    before = until_pong(e, 2, answered);
    EXPECT_TRUE(answered);
    for (auto& l : before) EXPECT_EQ(l.find("Error"), std::string::npos) << l;
    // a search with a fractional time limit; a ping sent while the engine
    // thinks on its move is answered after the move
    e.send("go");
    auto budget = e.wait_for_prefix("[st = ", THINK_MS);
    ASSERT_TRUE(budget);
    EXPECT_EQ(budget->rfind("[st = 500ms", 0), 0u) << *budget;
    auto during = until_pong(e, 3, answered);
    EXPECT_TRUE(answered);
    int moves = 0;
    for (auto& l : during) moves += is_move_line(l);
    EXPECT_EQ(moves, 1) << "pong came before the move";
}

// xboard takes an engine line holding any of these words, while a game starts,
// for a failed start of the engine, and gives up on it. xboard sends its own
// table paths at every new game, also when they do not exist.
TEST(XboardFrontEnd, NothingReadsAsAFailedStart) {
    const char* const fatal[] = {"unknown host", "No remote directory", "not found", "No such file",
                                 "can't alloc", "Permission denied"};
    TempDir dir("");
    auto e = started(dir);
    std::vector<std::string> out = e->seen();
    for (const char* l : {"xboard", "protover 2", "egtpath syzygy /EGT/Syzygy", "egtpath korvane /EGT/none",
                          "new", "level 0 0:10 0.1", "post", "hard"})
        for (auto& line : e->ask(l)) out.push_back(line);
    // logging asked for where no log folder is: the error names the reason
    TempDir no_log("log on\n", true, false);
    auto quiet = started(no_log);
    for (auto& line : quiet->ask("xboard")) out.push_back(line);
    for (auto& line : quiet->seen()) out.push_back(line);
    EXPECT_TRUE(contains(out, "Error (cannot create log file, logging off): ./log/log000.txt: no such file or directory"));
    for (auto& line : out)
        for (const char* f : fatal) EXPECT_EQ(line.find(f), std::string::npos) << line;
}

// One game through a scripted front end that interrupts the engine while it
// thinks, as xboard does when the user starts a new game or takes over:
// every move the engine sends must be legal in the game as the front end
// knows it at that moment. A ping after each interruption separates the
// moves the engine sent before it saw the change from those after.
TEST(XboardFrontEnd, InterruptedGamesGetOnlyLegalMoves) {
    TempDir dir(ini_with_threads(2));
    auto e = started(dir);
    Referee game;
    std::mt19937 rng(17);
    e->send("xboard");
    e->send("st 0.2");
    int ping = 0, moves = 0, interrupts = 0;
    game.reset("new");
    e->send("new");
    // the engine plays both sides: "go" after each of its moves
    for (int step = 0; step < 40; step++) {
        e->send("go");
        const int action = int(rng() % 4);
        if (action == 0) {
            auto m = e->wait_for([](const std::string& l) { return is_move_line(l) || is_result_line(l); },
                                 THINK_MS);
            ASSERT_TRUE(m);
            if (is_result_line(*m)) {
                // the game ended: the next one
                e->send("new");
                game.reset("new");
                continue;
            }
            ASSERT_TRUE(game.play(m->substr(5))) << *m << " in " << game.fen();
            moves++;
            continue;
        }
        pause_ms(int(rng() % 150));
        interrupts++;
        // moves sent before the engine read the change belong to the old game
        std::string old_fen = game.fen();
        if (action == 1) {
            e->send("force");
        } else if (action == 2) {
            e->send("new");
            game.reset("new");
        } else {
            e->send("new");
            e->send("go");
            game.reset("new");
        }
        // "force" keeps the game: a move before the pong is still legal in it
        bool answered;
        auto before = until_pong(*e, ++ping, answered);
        ASSERT_TRUE(answered);
        // after "new" and "go" the ping may also come while the engine thinks
        // on the new game's first move: then it is answered after that move
        bool new_game_moved = false;
        for (auto& l : before) {
            if (!is_move_line(l)) continue;
            if (action == 1) {
                ASSERT_TRUE(game.play(l.substr(5))) << l << " in " << old_fen;
            } else if (action == 3 && !new_game_moved && game.play(l.substr(5))) {
                new_game_moved = true;
                moves++;
            } else {
                // the old game's move: made on a board the front end has
                // dropped, never counted in the new one
                Referee old;
                old.reset("setboard " + old_fen);
                EXPECT_TRUE(old.play(l.substr(5))) << l << " in " << old_fen;
            }
        }
        if (action == 3 && !new_game_moved) {
            auto m = e->wait_for(is_move_line, THINK_MS);
            ASSERT_TRUE(m);
            ASSERT_TRUE(game.play(m->substr(5))) << *m << " in " << game.fen();
            moves++;
        }
        // after "force" and "new" the engine stays silent until "go"
        for (auto& l : e->drain(250)) EXPECT_FALSE(is_move_line(l)) << l << " after interrupt " << action;
        EXPECT_EQ(fen_of(*e), game.fen());
    }
    EXPECT_GT(moves, 5);
    EXPECT_GT(interrupts, 5);
}

// Each way a search's move used to reach a changed game. The engine thinks
// for a second; 0.4 s in, the front end changes the game. No move
// may come before the ping after the change; then the engine's next move is
// legal in the new game and leaves its board as the referee's.
TEST(XboardFrontEnd, NoMoveOfASearchReachesAChangedGame) {
    struct Case {
        const char* name;
        std::vector<std::string> setup;       // sent before "go"
        std::vector<std::string> change;      // sent while the engine thinks
        std::string referee_setup;            // the game as the front end then knows it
        std::vector<std::string> referee_moves;
        std::vector<std::string> then;        // sent after the pong; empty when the change ends in "go"
    } cases[] = {
        {"force new go", {"new"}, {"force", "new", "go"}, "new", {}, {}},
        {"result", {"new"}, {"result 1-0 {adjudication}"}, "new", {}, {"new", "go"}},
        {"setboard", {"setboard 3qk3/ppp1pppp/8/8/8/8/PPP1PPPP/3QK3 w - - 0 1"},
         {"setboard 3k4/ppp1pppp/8/8/3P4/8/PPP2PPP/3QK3 w - - 0 1"},
         "setboard 3k4/ppp1pppp/8/8/3P4/8/PPP2PPP/3QK3 w - - 0 1", {}, {"go"}},
        {"a move and go", {"new"}, {"a2a3", "go"}, "new", {"a2a3"}, {}},
        {"remove", {"new", "force", "e2e4", "e7e5", "g1f3"}, {"remove"}, "new", {"e2e4"}, {"go"}},
        {"undo", {"new", "force", "e2e4", "e7e5", "g1f3"}, {"undo", "undo", "go"}, "new", {"e2e4"}, {}},
        {"new alone", {"new", "force", "e2e4"}, {"new"}, "new", {}, {"go"}},
    };
    for (int threads : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            TempDir dir(ini_with_threads(threads));
            auto e = started(dir);
            e->send("xboard");
            e->send("st 1");
            for (auto& l : c.setup) e->send(l);
            e->send("go");
            ASSERT_TRUE(e->wait_for_prefix("[st = ", THINK_MS));
            pause_ms(400);
            for (auto& l : c.change) e->send(l);
            bool answered;
            auto before = until_pong(*e, 1, answered);
            ASSERT_TRUE(answered);
            // A change that ends in "go" starts the new game's search, and a
            // ping that arrives while it runs is answered after its move: that
            // one move may come first. The old search's move never does.
            std::optional<std::string> m;
            for (auto& l : before) {
                if (!is_move_line(l)) continue;
                EXPECT_TRUE(c.then.empty() && !m) << l;
                m = l;
            }

            Referee game;
            game.reset(c.referee_setup);
            for (auto& mv : c.referee_moves) ASSERT_TRUE(game.play(mv)) << mv;
            for (auto& l : c.then) e->send(l);
            if (!m) m = e->wait_for(is_move_line, THINK_MS);
            ASSERT_TRUE(m);
            EXPECT_TRUE(game.play(m->substr(5))) << *m << " in " << game.fen();
            EXPECT_EQ(fen_of(*e), game.fen());
            // the board is sound: one more search from it plays a legal move
            e->send("st 0.2");
            e->send("go");
            auto next = e->wait_for(is_move_line, THINK_MS);
            ASSERT_TRUE(next);
            EXPECT_TRUE(game.play(next->substr(5))) << *next << " in " << game.fen();
            EXPECT_EQ(fen_of(*e), game.fen());
            e->send("quit");
            EXPECT_EQ(e->wait_exit(THINK_MS), 0);
        }
    }
}

namespace {

// What the engine shows of its state: the position, the option values of the
// feature lines, the budget of a timed search, and the thinking lines of a
// depth-limited search (their node counts follow the table sizes and the
// search settings; the time column is dropped).
std::vector<std::string> state_of(Engine& e) {
    std::vector<std::string> out = e.ask("d");
    for (auto& l : e.ask("protover 2")) out.push_back(l);
    e.send("go");
    auto budget = e.wait_for_prefix("[st = ", THINK_MS);
    out.push_back(budget ? *budget : "no budget line");
    e.send("?");
    auto m = e.wait_for(is_move_line, THINK_MS);
    out.push_back(m ? "a move" : "no move");
    e.send("force");
    e.send("undo");
    e.send("clear_hash");
    e.send("sd 5");
    for (auto& l : e.ask("go", THINK_MS)) {
        // "depth score time nodes pv": all but the time
        std::istringstream in(l);
        std::string depth, score, time, rest;
        if (!(in >> depth >> score >> time) || depth.find_first_not_of("0123456789") != std::string::npos) {
            if (l.rfind("nodes = ", 0) != 0) out.push_back(l);
            continue;
        }
        std::getline(in, rest);
        out.push_back(depth + " " + score + " " + rest);
    }
    return out;
}

}  // namespace

// Every numeric or on/off argument out of its range or not a number: one
// error line each, and nothing the engine shows of its state changes. A twin
// engine that never saw the bad values shows the state to compare with.
TEST(XboardFrontEnd, BadValuesChangeNothing) {
    const char* settings =
        "ht 2\npht 1\neht 1\nmt 1\nbook off\nlog off\nresign 700\npvstyle 0\nuse_iid 1\nuse_singular 0\n"
        "futility_margin 125\nsingular_margin 40\nsmp_type 0\nsmp_depth 4\nlevel 40 5 0\n";
    struct Case {
        const char* line;
        const char* shown;   // the argument the error line names
    } cases[] = {
        {"ht lots", "lots"}, {"ht -1", "-1"}, {"ht 16384", "16384"}, {"pht 1.5", "1.5"}, {"eht -2", "-2"},
        {"mt banana", "banana"}, {"mt -1", "-1"}, {"cores auto-x", "auto-x"}, {"cores auto-", "auto-"},
        {"st -3", "-3"}, {"st 0", "0"}, {"st abc", "abc"}, {"st nan", "nan"}, {"st 1e9", "1e9"},
        {"sd x", "x"}, {"sd 0", "0"}, {"sd 65", "65"}, {"sd 5x", "5x"},
        {"level 40 x 0", "x"}, {"level -1 5 0", "-1"}, {"level 40 5:75 0", "5:75"}, {"level 40 5 -2", "-2"},
        {"level 40 :30 0", ":30"}, {"level 40 99999999 0", "99999999"},
        {"time -5", "-5"}, {"time abc", "abc"}, {"time 99999999999", "99999999999"}, {"otim x", "x"},
        {"otim -1", "-1"},
        {"resign 50", "50"}, {"resign 30001", "30001"}, {"resign -2147483648", "-2147483648"},
        {"book maybe", "maybe"}, {"log perhaps", "perhaps"}, {"perft -1", "-1"}, {"perft abc", "abc"},
        {"perft 0", "0"}, {"pvstyle 7", "7"}, {"smp_type 7", "7"}, {"smp_type FOO", "FOO"},
        {"smp_depth 0", "0"}, {"smp_depth 11", "11"}, {"futility_margin -1", "-1"},
        {"singular_margin 1001", "1001"}, {"use_iid 2", "2"}, {"use_singular x", "x"},
        {"lmp_plies 8", "8"}, {"lmp_base 0", "0"}, {"rfp_margin -1", "-1"}, {"history_malus 2", "2"},
        {"option resign=5", "5"}, {"egbb_load_type 9", "9"}, {"egbb_cache_size lots", "lots"},
    };
    const std::string set_up = "xboard\nsetboard r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4\n"
                               "time 30000\notim 30000\n";
    TempDir twin_dir(settings);
    auto twin = started(twin_dir);
    twin->send(set_up);
    const auto expected = state_of(*twin);

    TempDir dir(settings);
    auto e = started(dir);
    e->send(set_up);
    for (const Case& c : cases) {
        std::string command(c.line, strcspn(c.line, " "));
        if (command == "option") command = "resign";
        EXPECT_EQ(e->ask(c.line), std::vector<std::string>{"Error (bad value): " + command + " " + c.shown})
            << c.line;
    }
    EXPECT_EQ(state_of(*e), expected);
}

// Thinking lines: xboard's mate form in xboard mode, the engine's own scale
// at the console, none at all after "nopost".
TEST(XboardFrontEnd, ThinkingLines) {
    const char* mate_in_two = "setboard 7k/8/8/8/8/8/R7/1R4K1 w - - 0 1";
    struct Case {
        std::vector<std::string> lines;
        std::string score;   // of the last thinking line; "" when none may come
    } cases[] = {
        {{"xboard", mate_in_two, "sd 8", "go"}, "100002"},
        {{mate_in_two, "sd 8", "go"}, "9996"},
        // white to move is mated on black's third move
        {{"xboard", "setboard 1r4k1/r7/8/8/8/8/8/7K w - - 0 1", "sd 8", "go"}, "-100003"},
        {{"setboard 1r4k1/r7/8/8/8/8/8/7K w - - 0 1", "sd 8", "go"}, "-9993"},
        {{"xboard", "nopost", mate_in_two, "sd 8", "go"}, ""},
        {{"xboard", "nopost", "post", mate_in_two, "sd 8", "go"}, "100002"},
    };
    for (const Case& c : cases) {
        TempDir dir("book off\n");
        auto e = started(dir);
        for (auto& l : c.lines) e->send(l);
        std::string last;
        while (auto l = e->line(THINK_MS)) {
            if (is_move_line(*l) || is_result_line(*l)) break;
            std::istringstream in(*l);
            int depth;
            std::string score, time, nodes, move;
            if (in >> depth >> score >> time >> nodes >> move) last = score;
        }
        EXPECT_EQ(last, c.score) << c.lines[c.lines.size() - 3];
    }
}

// Analysis searches also where the book knows a move, and "." is answered
// whenever analysis mode is on, also once its search has ended by itself.
TEST(XboardFrontEnd, AnalysisAnalyses) {
    TempDir dir("");
    fs::copy_file(fs::path(KORVANE_BINARY).parent_path() / "run" / "book.dat", dir.path() / "book.dat");
    auto e = started(dir);
    e->send("xboard");
    e->send("new");
    e->send("analyze");
    int deepest = 0;
    while (auto l = e->line(THINK_MS)) {
        std::istringstream in(*l);
        int depth, score;
        if (in >> depth >> score) deepest = std::max(deepest, depth);
        if (deepest >= 6) break;
    }
    EXPECT_GE(deepest, 6);
    e->send(".");
    EXPECT_TRUE(e->wait_for_prefix("stat01: ", THINK_MS));
    e->ask("exit");
    // a depth limit ends the search by itself; "." then gives the final figures
    e->send("setboard 7k/8/8/8/8/8/R7/1R4K1 w - - 0 1");
    e->send("sd 3");
    e->send("analyze");
    auto end = e->wait_for_prefix("nodes = ", THINK_MS);
    ASSERT_TRUE(end);
    for (int i = 0; i < 2; i++) {
        e->send(".");
        auto stat = e->wait_for_prefix("stat01: ", THINK_MS);
        ASSERT_TRUE(stat);
        std::istringstream in(stat->substr(8));
        int time, depth, left, count;
        long long nodes;
        ASSERT_TRUE(in >> time >> nodes >> depth >> left >> count) << *stat;
        EXPECT_EQ(depth, 3) << *stat;
        EXPECT_EQ(count, 31) << *stat;
        EXPECT_GT(nodes, 0) << *stat;
    }
    for (auto& l : e->drain(300)) EXPECT_FALSE(is_move_line(l)) << l;
}
