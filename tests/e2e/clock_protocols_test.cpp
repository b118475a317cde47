// One clock rule under both protocols: the same clock over a game's first
// moves gives the same budgets whether xboard or UCI reports it, and only the
// game's first search gets the longer budget.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>

#include "driver_session.h"

using namespace e2e;

namespace {

constexpr int THINK_MS = 30000;

// the side to move's clock before each search (ms) and the budget it gives:
// 5 s + 0.1 s, less the 1.5 s reserve, over 35 moves
struct Turn {
    int own_ms, other_ms;
    const char* budget;
};
const Turn turns[] = {
    {5000, 5000, "[st = 400ms, mt = 1750ms , hply = 0 , moves_left 35]"},   // the first search: doubled
    {5000, 5000, "[st = 200ms, mt = 1750ms , hply = 1 , moves_left 35]"},
    {4910, 4990, "[st = 197ms, mt = 1705ms , hply = 2 , moves_left 35]"},
    {4990, 4910, "[st = 199ms, mt = 1745ms , hply = 3 , moves_left 35]"},
    {4800, 4990, "[st = 194ms, mt = 1650ms , hply = 4 , moves_left 35]"},
    {4900, 4800, "[st = 197ms, mt = 1700ms , hply = 5 , moves_left 35]"},
    {4650, 4900, "[st = 190ms, mt = 1575ms , hply = 6 , moves_left 35]"},
    {4800, 4650, "[st = 194ms, mt = 1650ms , hply = 7 , moves_left 35]"},
    {4500, 4800, "[st = 185ms, mt = 1500ms , hply = 8 , moves_left 35]"},
    {4700, 4500, "[st = 191ms, mt = 1600ms , hply = 9 , moves_left 35]"},
    {4400, 4700, "[st = 182ms, mt = 1450ms , hply = 10 , moves_left 35]"},
    {4600, 4400, "[st = 188ms, mt = 1550ms , hply = 11 , moves_left 35]"},
    {4300, 4600, "[st = 180ms, mt = 1400ms , hply = 12 , moves_left 35]"},
    {4500, 4300, "[st = 185ms, mt = 1500ms , hply = 13 , moves_left 35]"},
    {4200, 4500, "[st = 177ms, mt = 1350ms , hply = 14 , moves_left 35]"},
    {4400, 4200, "[st = 182ms, mt = 1450ms , hply = 15 , moves_left 35]"},
    {4100, 4400, "[st = 174ms, mt = 1300ms , hply = 16 , moves_left 35]"},
    {4300, 4100, "[st = 180ms, mt = 1400ms , hply = 17 , moves_left 35]"},
    {4000, 4300, "[st = 171ms, mt = 1250ms , hply = 18 , moves_left 35]"},
    {4200, 4000, "[st = 177ms, mt = 1350ms , hply = 19 , moves_left 35]"},
};

// a new game after those moves: its first search is doubled again
const Turn new_game = {5000, 5000, "[st = 400ms, mt = 1750ms , hply = 1 , moves_left 35]"};

bool starts(const std::string& l, const std::string& p) { return l.rfind(p, 0) == 0; }

// Waits for the line that ends a search (`done`) and returns it with the
// budget line printed before it ("" when none came).
std::optional<std::pair<std::string, std::string>> search(Engine& e, const std::string& budget_prefix,
                                                          const std::string& done) {
    std::string budget;
    auto end = e.wait_for([&](const std::string& l) {
        if (starts(l, budget_prefix)) budget = l;
        return starts(l, done);
    }, THINK_MS);
    if (!end) return std::nullopt;
    return std::make_pair(budget, *end);
}

// The game both protocols see, whatever the engine would play: a main line
// without a forced move, where every search gets a budget.
const char* const game_moves[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7",
                                  "f1e1", "b7b5", "a4b3", "d7d6", "c2c3", "e8g8", "h2h3", "c6a5", "b3c2", "c7c5"};
static_assert(sizeof game_moves / sizeof *game_moves == sizeof turns / sizeof *turns);

// xboard: the engine searches the side to move on "go", its move is taken
// back, and the game's move is entered instead.
std::vector<std::string> xboard_budgets() {
    TempDir dir;
    auto e = started(dir);
    for (const char* l : {"xboard", "protover 2", "new", "easy", "level 0 0:05 0.1", "force"}) e->send(l);
    std::vector<std::string> budgets;
    auto think = [&](const Turn& t) {
        e->send("time " + std::to_string(t.own_ms / 10));
        e->send("otim " + std::to_string(t.other_ms / 10));
        e->send("go");
        auto r = search(*e, "[st = ", "move ");
        if (r) budgets.push_back(r->first);
        e->send("force");
        e->send("undo");
        return bool(r);
    };
    for (size_t k = 0; k < sizeof turns / sizeof *turns; k++) {
        if (!think(turns[k])) return budgets;
        e->send(game_moves[k]);
    }
    for (const char* l : {"new", "force", "e2e4"}) e->send(l);
    think(new_game);
    return budgets;
}

// A UCI front end sends the whole game before every search.
std::vector<std::string> uci_budgets() {
    TempDir dir;
    auto e = started(dir);
    e->send("uci");
    e->wait_for([](const std::string& l) { return l == "uciok"; });
    e->send("ucinewgame");
    std::vector<std::string> budgets;
    auto think = [&](const std::string& position, const Turn& t, bool white) {
        const int w = white ? t.own_ms : t.other_ms, b = white ? t.other_ms : t.own_ms;
        e->send(position);
        e->send("go wtime " + std::to_string(w) + " btime " + std::to_string(b) + " winc 100 binc 100");
        auto r = search(*e, "info string [st = ", "bestmove ");
        if (r) budgets.push_back(r->first.empty() ? "" : r->first.substr(strlen("info string ")));
        return bool(r);
    };
    std::string moves;
    for (size_t k = 0; k < sizeof turns / sizeof *turns; k++) {
        if (!think("position startpos" + (moves.empty() ? "" : " moves" + moves), turns[k], k % 2 == 0)) return budgets;
        moves += std::string(" ") + game_moves[k];
    }
    // a front end that starts the next game without saying so
    think("position startpos moves e2e4", new_game, false);
    return budgets;
}

TEST(ClockProtocols, SameClockSameBudgets) {
    std::vector<std::string> expected;
    for (const Turn& t : turns) expected.push_back(t.budget);
    expected.push_back(new_game.budget);
    EXPECT_EQ(xboard_budgets(), expected);
    EXPECT_EQ(uci_budgets(), expected);
}

}  // namespace
