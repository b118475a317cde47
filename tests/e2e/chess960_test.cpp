// Chess960 through both protocols: UCI_Chess960 with castling as the king
// taking its own rook, xboard's fischerandom with O-O / O-O-O, and the FEN
// castling letters of both variants.
#include <gtest/gtest.h>

#include "driver_session.h"

using namespace e2e;

namespace {

constexpr int THINK_MS = 30000;

// Castling is White's only legal move, the king staying on g1.
const char* const ONLY_CASTLING = "4k3/8/b7/8/8/5p1p/5P1P/6KR w H - 0 1";
// A start position with the king on e1 and the long-side rook on d1.
const char* const START_D = "bqnrkbnr/pppppppp/8/8/8/8/PPPPPPPP/BQNRKBNR w KQkq - 0 1";

bool has_prefix(const std::vector<std::string>& lines, const std::string& p) {
    for (auto& l : lines)
        if (l.rfind(p, 0) == 0) return true;
    return false;
}

struct UCI_SESSION {
    TempDir dir{"ht 16\n"};
    std::unique_ptr<Engine> e = started(dir);
    UCI_SESSION() {
        e->send("uci");
        EXPECT_TRUE(e->wait_for([](const std::string& l) { return l == "uciok"; }));
    }
    std::vector<std::string> sync() {
        e->send("isready");
        auto out = e->lines_until("readyok", THINK_MS);
        if (!out) ADD_FAILURE() << "no readyok";
        return out.value_or(std::vector<std::string>{});
    }
    std::string bestmove(const std::string& go) {
        e->send(go);
        auto l = e->wait_for_prefix("bestmove ", THINK_MS);
        return l ? l->substr(9, l->find(' ', 9) - 9) : "";
    }
};

}  // namespace

TEST(Chess960, UciOptionAndCastlingText) {
    UCI_SESSION u;
    EXPECT_TRUE(contains(u.e->seen(), "option name UCI_Chess960 type check default false"));

    // off: castling is the king's two-square step, in and out; on: the king
    // takes its own rook; either way a king taking its rook is understood
    struct {
        bool on;
        const char* position;
        const char* go;
        const char* best;
    } cases[] = {
        {false, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "go depth 2 searchmoves e1g1", "e1g1"},
        {false, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "go depth 2 searchmoves e1h1", "e1g1"},
        {true, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "go depth 2 searchmoves e1h1", "e1h1"},
        {true, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "go depth 2 searchmoves e1g1", "e1h1"},
        // both sides castled in a 960 game given in X-FEN, then the d-rook
        {true, "position fen bqnrkbnr/pppppppp/8/8/8/8/PPPPPPPP/BQNRKBNR w KQkq - 0 1 moves e2e4 e7e5 g1f3 g8f6 f1e2 f8e7 e1h1 e8h8",
         "go depth 2 searchmoves f1e1", "f1e1"},
        // a king that stays where it is, in both modes: no two-square step
        {true, "position fen 4k3/8/b7/8/8/5p1p/5P1P/6KR w H - 0 1", "go depth 3", "g1h1"},
        {false, "position fen 4k3/8/b7/8/8/5p1p/5P1P/6KR w H - 0 1", "go depth 3", "g1h1"},
    };
    for (const auto& c : cases) {
        u.e->send(std::string("setoption name UCI_Chess960 value ") + (c.on ? "true" : "false"));
        u.e->send(c.position);
        EXPECT_FALSE(has_prefix(u.sync(), "info string Error")) << c.position;
        EXPECT_EQ(u.bestmove(c.go), c.best) << c.position << " / " << c.go;
    }

    // on: the letters are X-FEN, so the d-rook keeps its right and castles
    u.e->send("setoption name UCI_Chess960 value true");
    u.e->send(std::string("position fen ") + START_D + " moves a2a3 c8b6 a3a4");
    EXPECT_FALSE(has_prefix(u.sync(), "info string Error"));
    EXPECT_EQ(u.bestmove("go depth 2 searchmoves e8d8"), "e8d8");
    // a king's two-square step onto an occupied square is no castling
    u.e->send(std::string("position fen ") + START_D + " moves e1g1");
    EXPECT_TRUE(has_prefix(u.sync(), "info string Error"));
}

TEST(Chess960, XboardFischerRandom) {
    TempDir dir("ht 16\n");
    auto e = started(dir);
    auto features = e->ask("protover 2");
    EXPECT_TRUE(contains(features, "feature variants=\"normal,fischerandom\""));

    e->send("new");
    e->send("variant fischerandom");
    e->send(std::string("setboard ") + START_D);
    EXPECT_EQ(fen_of(*e), START_D);
    // castling read as O-O and as the king taking its rook, written as O-O
    e->send("force");
    for (const char* m : {"e2e4", "e7e5", "g1f3", "g8f6", "f1e2", "f8e7", "O-O", "e8h8"}) {
        auto out = e->ask(m);
        EXPECT_FALSE(has_prefix(out, "Illegal move")) << m;
        EXPECT_FALSE(has_prefix(out, "Error")) << m;
    }
    EXPECT_EQ(fen_of(*e), "bqnr1rk1/ppppbppp/5n2/4p3/4P3/5N2/PPPPBPPP/BQNR1RK1 w - - 6 5");
    auto history = e->ask("history");
    ASSERT_GE(history.size(), 8u);
    EXPECT_EQ(history[6].substr(0, 6), "6. O-O");
    EXPECT_EQ(history[7].substr(0, 6), "7. O-O");

    e->send(std::string("setboard ") + ONLY_CASTLING);
    EXPECT_EQ(e->ask("moves"), std::vector<std::string>{"O-O"});
    e->send("go");
    auto move = e->wait_for_prefix("move ", THINK_MS);
    ASSERT_TRUE(move);
    EXPECT_EQ(*move, "move O-O");

    // new is standard chess again: KQkq are the corner rooks, a king on
    // the d-file has none
    e->send("new");
    e->send("force");
    e->send(std::string("setboard ") + START_D);
    EXPECT_EQ(fen_of(*e), "bqnrkbnr/pppppppp/8/8/8/8/PPPPPPPP/BQNRKBNR w Kk - 0 1");
    EXPECT_TRUE(contains(e->ask("variant crazyhouse"), "Error (unsupported variant): crazyhouse"));
}
