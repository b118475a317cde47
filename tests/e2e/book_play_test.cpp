// The book the build puts into the runtime folder, as a new user meets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "driver_session.h"

using namespace e2e;

namespace {

const char* const TABLE_HEADER = "  Move   Played     +        -        =     Learn  Sortv";

// A book made from `pgn` by the engine in `dir`, which then plays from it.
std::unique_ptr<Engine> playing_from(const TempDir& dir, const std::string& pgn) {
    dir.write("games.pgn", pgn);
    auto e = started(dir);
    auto out = e->ask("build games.pgn book.dat", 30000);
    EXPECT_TRUE(contains(out, "Finished"));
    e->send("book on");
    e->send("sd 2");
    e->send("new");
    e->send("force");
    return e;
}

std::string game(const std::string& moves, const std::string& result) {
    return "[Event \"t\"]\n[Result \"" + result + "\"]\n\n" + moves + " " + result + "\n\n";
}

// Lines up to the engine's move; the move is the last one, or none came.
std::vector<std::string> until_move(Engine& e) {
    std::vector<std::string> out;
    while (auto l = e.line(30000)) {
        out.push_back(*l);
        if (l->rfind("move ", 0) == 0) break;
    }
    return out;
}

std::string runtime_book() { return (fs::path(KORVANE_BINARY).parent_path() / "run" / "book.dat").string(); }

TEST(DefaultBook, RuntimeFolderBookAnswersTheOpening) {
    ASSERT_TRUE(fs::exists(runtime_book())) << "the build makes " << runtime_book();
    TempDir dir;
    fs::copy_file(runtime_book(), dir.path() / "book.dat");
    auto e = started(dir);
    e->send("force");
    // both sides' sections: the start position and the one after 1.e4
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"}) {
        e->send(std::string("setboard ") + fen);
        auto out = e->ask("book");
        ASSERT_FALSE(out.empty()) << fen;
        EXPECT_EQ(out[0], TABLE_HEADER) << fen;
        int playable = 0;
        for (size_t i = 1; i < out.size(); i++) {
            char move[16];
            int played, learn, sortv;
            double w, l, d;
            ASSERT_EQ(sscanf(out[i].c_str(), "%15s %d %lf%% %lf%% %lf%% %d %d", move, &played, &w, &l, &d, &learn,
                             &sortv),
                      7)
                << out[i];
            EXPECT_GT(played, 0);
            if (sortv > 0) playable++;
        }
        EXPECT_GE(playable, 3) << "a real choice of moves at " << fen;
    }
}

TEST(BookRoot, UnplayableRecordsAreNeverChosen) {
    std::string pgn = game("1. c4? c5", "1-0") + game("1. d4 d5", "1-0");
    for (int i = 0; i < 3; i++) pgn += game("1. Nf3 d5", "0-1");
    TempDir dir;
    auto e = playing_from(dir, pgn);
    for (int i = 0; i < 6; i++) {
        e->send("new");
        e->send("go");
        auto out = until_move(*e);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(contains(out, TABLE_HEADER));
        EXPECT_EQ(out.back(), "move d2d4");
    }
}

TEST(BookRoot, ConsultedUntilSixHalfMovesPassWithoutABookMove) {
    TempDir dir;
    // drawn, so that both sides' moves are playable
    auto e = playing_from(dir, game("1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7", "1/2-1/2"));
    const std::vector<std::string> line = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4"};
    struct Case {
        int entered;
        bool consulted;
        const char* reply;
    } cases[] = {{6, true, "move b5a4"}, {7, false, nullptr}};
    for (auto& c : cases) {
        e->send("new");
        e->send("force");
        for (int i = 0; i < c.entered; i++) e->send(line[i]);
        e->send("go");
        auto out = until_move(*e);
        ASSERT_FALSE(out.empty()) << c.entered;
        EXPECT_EQ(contains(out, TABLE_HEADER), c.consulted) << c.entered << " half-moves since the set-up";
        if (c.reply) {
            EXPECT_EQ(out.back(), c.reply);
        }
        EXPECT_EQ(out.back().rfind("move ", 0), 0u);
    }
    // a position set up later opens the window again
    e->send("force");
    e->send("setboard r1bqkbnr/1ppp1ppp/p1n5/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 1 4");
    e->send("go");
    auto out = until_move(*e);
    EXPECT_TRUE(contains(out, TABLE_HEADER));
    EXPECT_EQ(out.back(), "move g8f6");

    // every book move played keeps the book open for six more half-moves
    e->send("new");
    e->send("e2e4");
    out = until_move(*e);
    EXPECT_EQ(out.back(), "move e7e5");
    e->send("g1f3");
    out = until_move(*e);
    EXPECT_EQ(out.back(), "move b8c6");
}

TEST(DefaultBook, FirstGameStartsWithBookMoves) {
    ASSERT_TRUE(fs::exists(runtime_book()));
    TempDir dir;
    fs::copy_file(runtime_book(), dir.path() / "book.dat");
    // the runtime folder's own settings, as the README's run command uses them
    fs::copy_file(fs::path(KORVANE_BINARY).parent_path() / "run" / "korvane.ini", dir.path() / "korvane.ini",
                  fs::copy_options::overwrite_existing);
    auto e = started(dir);
    e->send("xboard");
    e->send("protover 2");
    e->send("new");
    e->send("level 40 5 0");
    for (const char* move : {"e2e4", "d2d4"}) {
        e->send(move);
        auto out = until_move(*e);
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(out.back().rfind("move ", 0), 0u) << move;
        // the reply is one of the table's moves, in coordinate notation
        std::vector<std::string> offered;
        bool in_table = false;
        for (auto& l : out) {
            if (l == TABLE_HEADER) in_table = true;
            else if (in_table && l.size() > 6) {
                std::string m = l.substr(0, 6);
                m.erase(0, m.find_first_not_of(' '));
                if (isupper((unsigned char)m[0])) m.erase(0, 1);
                if (m.size() == 5) offered.push_back(m.substr(0, 2) + m.substr(3, 2));
            }
        }
        EXPECT_FALSE(offered.empty()) << "the book was consulted after " << move;
        const std::string reply = out.back().substr(5);
        EXPECT_NE(std::find(offered.begin(), offered.end(), reply), offered.end()) << reply;
        e->send("new");
    }
}

}  // namespace
