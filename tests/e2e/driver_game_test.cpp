// Moves entered by hand, take-backs, listings, the end of a game and its record.
#include <gtest/gtest.h>

#include "driver_session.h"

using namespace e2e;

namespace {

const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// board and side fields of the position "d" shows
std::string board_of(Engine& e) {
    std::string fen = fen_of(e);
    size_t sp = fen.find(' ');
    return sp == std::string::npos ? fen : fen.substr(0, sp + 2);
}

bool has_result_line(const std::vector<std::string>& out) {
    for (auto& l : out)
        if (l.rfind("1-0", 0) == 0 || l.rfind("0-1", 0) == 0 || l.rfind("1/2-1/2", 0) == 0) return true;
    return false;
}

}  // namespace

TEST(MoveEntry, AcceptedAndRefusedMoves) {
    TempDir dir("");
    auto e = started(dir);
    const std::string illegal = "Illegal move: ", unknown = "Error (unknown command): ";
    struct Case {
        const char* setup;   // line sent first
        const char* move;
        const char* board;   // board and side after it, or "" when refused
        std::string error;   // the answer to a refused move
    } cases[] = {
        {"new force", "e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b", ""},
        {"new force", "E2E4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b", ""},
        {"new force", "e2e5", "", illegal + "e2e5"},
        {"new force", "E7E5", "", illegal + "E7E5"},      // not the side to move
        {"new force", "e2", "", unknown + "e2"},
        {"new force", "i2i4", "", unknown + "i2i4"},
        {"new force", "o-o", "", unknown + "o-o"},
        // trailing junk makes a word that is no move
        {"new force", "e2e4zz", "", unknown + "e2e4zz"},
        {"new force", "b1c3x", "", unknown + "b1c3x"},
        {"new force", "e2e4q1", "", unknown + "e2e4q1"},
        {"setboard 7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8q", "4Q2k/8/8/8/8/8/8/K7 b", ""},
        {"setboard 7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8Q", "4Q2k/8/8/8/8/8/8/K7 b", ""},
        {"setboard 7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8n", "4N2k/8/8/8/8/8/8/K7 b", ""},
        {"setboard 7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8", "", illegal + "e7e8"},
        {"setboard 7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8x", "", unknown + "e7e8x"},
        {"setboard 7k/4P3/8/8/8/8/8/K7 w - - 0 1", "a1a2q", "", illegal + "a1a2q"},
        {"setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "4k3/8/8/8/8/8/8/5RK1 b", ""},
        {"setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1", "O-O", "4k3/8/8/8/8/8/8/5RK1 b", ""},
        {"setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", "4k3/8/8/8/8/8/8/5RK1 b", ""},   // king takes rook
        {"setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1", "O-O-O", "", illegal + "O-O-O"},
        {"setboard 4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", "", illegal + "e1g1"},   // no right
        {"setboard 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "4k3/8/3P4/8/8/8/8/4K3 b", ""},
        {"setboard 4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d1", "", illegal + "e1d1"},  // into check
    };
    for (const Case& c : cases) {
        e->send(std::string(c.setup) + " force");
        std::string before = board_of(*e);
        auto out = e->ask(c.move);
        if (*c.board) {
            EXPECT_TRUE(out.empty()) << c.setup << " / " << c.move << ": " << (out.empty() ? "" : out[0]);
            EXPECT_EQ(board_of(*e), c.board) << c.setup << " / " << c.move;
        } else {
            EXPECT_EQ(out, std::vector<std::string>{c.error}) << c.setup << " / " << c.move;
            EXPECT_EQ(board_of(*e), before) << c.setup << " / " << c.move;
        }
    }
}

TEST(MoveEntry, SeveralCommandsOnOneLine) {
    TempDir dir("");
    auto e = started(dir);
    auto out = e->ask("new force e2e4 e7e5");
    for (auto& l : out) EXPECT_NE(l.rfind("move ", 0), 0u) << "force mode thought: " << l;
    EXPECT_EQ(board_of(*e), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w");
}

TEST(MoveEntry, TakeBacks) {
    TempDir dir("");
    auto e = started(dir);
    e->send("new force e2e4 remove");
    EXPECT_EQ(fen_of(*e), start_fen);
    e->send("e2e4 e7e5 g1f3 undo");
    EXPECT_EQ(board_of(*e), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w");
    e->send("remove");
    EXPECT_EQ(fen_of(*e), start_fen);
    e->send("undo remove");
    EXPECT_EQ(fen_of(*e), start_fen);
    // nothing below a set-up position belongs to the game
    const char* set = "4k3/8/8/8/8/8/4P3/4K3 b - - 3 40";
    e->send(std::string("setboard ") + set);
    e->send("undo remove");
    EXPECT_EQ(fen_of(*e), set);
    e->send("e8d7 undo");
    EXPECT_EQ(fen_of(*e), set);
}

TEST(MoveEntry, TwoPeoplePlayAWholeGame) {
    TempDir dir("");
    auto e = started(dir);
    // a short game to mate, entered entirely by hand
    auto out = e->ask("new force e2e4 e7e5 f1c4 b8c6 d1h5 g8f6 h5f7");
    EXPECT_TRUE(out.empty()) << out[0];
    EXPECT_EQ(board_of(*e), "r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b");
    EXPECT_TRUE(e->ask("moves").empty());   // black is mated
    EXPECT_TRUE(contains(e->ask("e8e7"), "Illegal move: e8e7"));
}

TEST(MoveEntry, GameLengthIsBounded) {
    TempDir dir("");
    auto e = started(dir);
    // the last half-move the history has room for
    e->send("setboard 4k3/8/8/8/8/8/8/4K3 b - - 0 512 force");
    EXPECT_TRUE(e->ask("e8d8").empty());
    auto out = e->ask("e1d1");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "Error (game too long, 1024 half-moves): e1d1");
    EXPECT_TRUE(contains(e->ask("setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 513"), "tellusererror Illegal position"));
}

TEST(Listings, MovesAndHistory) {
    TempDir dir("");
    auto e = started(dir);
    e->send("new force");
    auto moves = e->ask("moves");
    EXPECT_EQ(moves.size(), 20u);
    for (const char* m : {"Ng1-f3", "Nb1-a3", "e2-e4", "a2-a3", "h2-h4"}) EXPECT_TRUE(contains(moves, m)) << m;

    e->send("e2e4 e7e5 g1f3");
    auto h = e->ask("history");
    ASSERT_EQ(h.size(), 3u);
    const char* prefixes[] = {
        "0. e2-e4 cst=15 ep=a1 fif=0 chk=0 hkey 0x",
        "1. e7-e5 cst=15 ep=e3 fif=0 chk=0 hkey 0x",
        "2. Ng1-f3 cst=15 ep=e6 fif=0 chk=0 hkey 0x",
    };
    for (int i = 0; i < 3; i++) EXPECT_TRUE(prefix_then_hex(h[i], prefixes[i], 16)) << h[i];
    // the key before the first move is the start position's
    e->send("undo undo undo e2e4");
    EXPECT_EQ(e->ask("history")[0], h[0]);
}

TEST(GameEnd, RulesDecideOnTheEnginesTurn) {
    TempDir dir("");
    auto e = started(dir);
    struct Case {
        const char* lines;     // ends with "go": the engine's turn
        const char* result;    // the result line, or "" when the game goes on
    } cases[] = {
        {"new force f2f3 e7e5 g2g4 d8h4 go", "0-1 {Black mates}"},
        {"setboard 4k3/R7/8/8/8/8/8/1R2K3 w - - 10 80 force b1b8 go", "1-0 {White mates}"},
        {"setboard 7k/8/8/6Q1/8/8/8/K7 w - - 0 1 force g5g6 go", "1/2-1/2 {Stalemate}"},
        {"new force g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 go", "1/2-1/2 {Draw by repetition}"},
        {"setboard 4k3/8/8/8/8/8/R7/4K3 w - - 99 80 force a2a3 go", "1/2-1/2 {Draw by fifty move rule}"},
        // the fiftieth move gives check: still a draw while a reply exists...
        {"setboard 4k3/8/8/8/8/8/R7/4K3 w - - 99 80 force a2a8 go", "1/2-1/2 {Draw by fifty move rule}"},
        // ...and mate when none does
        {"setboard 4k3/R7/8/8/8/8/8/1R2K3 w - - 99 80 force b1b8 go", "1-0 {White mates}"},
        {"setboard 4k3/8/8/8/8/8/8/4KN2 w - - 0 1 force go", "1/2-1/2 {Draw by insufficent material}"},
        {"setboard 4k3/8/8/8/8/8/8/4K3 b - - 0 1 force go", "1/2-1/2 {Draw by insufficent material}"},
        {"setboard 4kb2/8/8/8/8/8/8/4K3 w - - 0 1 force go", "1/2-1/2 {Draw by insufficent material}"},
    };
    for (const Case& c : cases) {
        auto out = e->ask(std::string(c.lines));
        EXPECT_TRUE(contains(out, c.result)) << c.lines;
        e->send("force");
    }
}

TEST(GameEnd, GamesThatGoOn) {
    const char* cases[] = {
        // the second occurrence is no draw yet
        "new force g1f3 g8f6 f3g1 f6g8 go",
        // history left from before a set-up position is not part of this game
        "new force g1f3 g8f6 f3g1 f6g8 setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 4 3 "
        "force g1f3 g8f6 f3g1 f6g8 go",
        // 99 half-moves after the engine's reply
        "setboard 4k3/8/8/8/8/8/R7/4K3 w - - 97 80 force a2a3 go",
        "setboard 4kn2/8/8/8/8/8/8/4KB2 w - - 0 1 force go",   // bishop against knight
        "setboard 4k3/8/8/8/8/8/P7/4K3 w - - 0 1 force go",    // a pawn
    };
    for (const char* c : cases) {
        // a short fixed time, so that the engine's own move comes quickly
        TempDir dir("st 1\n");
        auto e = started(dir);
        auto out = e->ask(c);
        EXPECT_FALSE(has_result_line(out)) << c;
        e->send("quit");
    }
}

TEST(GameEnd, ResultWritesTheGameRecord) {
    TempDir dir("log on\n");
    {
        auto e = started(dir);
        e->send("new force e2e4 e7e5 g1f3 result 1-0 {White wins}");
        // 8 full moves per line: 18 half-moves of knight shuffles
        std::string shuffle;
        for (int i = 0; i < 4; i++) shuffle += " g1f3 g8f6 f3g1 f6g8";
        e->send("new force" + shuffle + " b1c3 b8c6 result 1/2-1/2");
        e->send("setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 7 force e8d8 e1d1 result *");
        e->send("quit");
        EXPECT_EQ(e->wait_exit(5000), 0);
    }
    std::string log = dir.read("log/log000.txt");
    std::string first = std::string("\n[FEN \"") + start_fen + "\"]\n\n1.e2e4 e7e5 2.g1f3 \n\n";
    EXPECT_NE(log.find(first), std::string::npos) << log;
    std::string second = std::string("\n[FEN \"") + start_fen + "\"]\n\n" +
                         "1.g1f3 g8f6 2.f3g1 f6g8 3.g1f3 g8f6 4.f3g1 f6g8 5.g1f3 g8f6 6.f3g1 f6g8 "
                         "7.g1f3 g8f6 8.f3g1 f6g8 \n9.b1c3 b8c6 \n\n";
    EXPECT_NE(log.find(second), std::string::npos) << log;
    EXPECT_NE(log.find("[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 7 \"]\n\n7...e8d8 8.e1d1 \n\n"), std::string::npos)
        << log;
}
