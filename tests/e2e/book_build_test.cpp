// Building books from PGN, merging them and reading their moves back, through
// the real engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "driver_session.h"

using namespace e2e;

namespace {

// a double step always leaves its en-passant square in the key
const char* const AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
// Matched as a whole line by table(), spacing included. If the engine's header changes by one
// blank, table() finds no table and returns no rows.
const char* const TABLE_HEADER = "  Move   Played     +        -        =     Learn  Sortv";

struct Row {
    std::string move;
    int played = 0;
    // Percentages of the games played, not counts. They stand in the order of the header's +, -
    // and =, so loss comes before draw.
    double win = 0, loss = 0, draw = 0;
    int learn = 0, sortv = 0;
};

// The rows of the book table in `out`; none when there is no table.
std::vector<Row> table(const std::vector<std::string>& out) {
    // Lines before the header are passed over, and the first line after it that does not parse as
    // a row ends the table. A changed row format therefore shows up as too few rows, not as a
    // parse error.
    std::vector<Row> rows;
    bool in_table = false;
    for (auto& l : out) {
        if (l == TABLE_HEADER) {
            in_table = true;
            continue;
        }
        if (!in_table) continue;
        Row r;
        char move[32];
        // A row counts only when all seven values convert. %31s leaves room for the terminating
        // zero in move[32], and each %% consumes the percent sign printed after a number.
        if (sscanf(l.c_str(), "%31s %d %lf%% %lf%% %lf%% %d %d", move, &r.played, &r.win, &r.loss, &r.draw, &r.learn,
                   &r.sortv) != 7)
            break;
        r.move = move;
        rows.push_back(r);
    }
    return rows;
}

// Progress lines end in a carriage return, so a message can share their line.
bool has(const std::vector<std::string>& out, const std::string& text) {
    for (auto& l : out)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// One game; `end` is the result written after the moves when it differs from the tag.
std::string game(const std::string& moves, const std::string& result, const std::string& end = "") {
    return "[Event \"test\"]\n[White \"a\"]\n[Black \"b\"]\n[Result \"" + result + "\"]\n\n" + moves + " " +
           (end.empty() ? result : end) + "\n\n";
}

// An engine in `dir` that has built `pgn` into book.dat and taken it up.
std::unique_ptr<Engine> with_book(const TempDir& dir, const std::string& pgn, const std::string& args = "") {
    // Overwrites games.pgn, and the build replaces book.dat, so a second call on the same folder
    // starts from the new PGN alone.
    dir.write("games.pgn", pgn);
    auto e = started(dir);
    auto out = e->ask("build games.pgn book.dat " + args, 30000);
    EXPECT_TRUE(contains(out, "Finished")) << "build did not finish";
    // Silence means the book was opened; a missing or misfitting file would print an error line
    // here.
    EXPECT_TRUE(e->ask("book on").empty());
    // The order matters: in the xboard protocol "new" leaves force mode, so "force" has to follow
    // it to keep the engine from playing moves of its own.
    e->send("new");
    e->send("force");
    return e;
}

// 20 moves by each side, and no position comes twice, so the number of records per side depends on
// nothing but the half-move limit and the side filter.
const char* const RUY_LOPEZ =
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3\n"
    "O-O 9. h3 Nb8 10. d4 Nbd7 11. Nbd2 Bb7 12. Bc2 Re8 13. Nf1 Bf8 14. Ng3 g6 15. a4\n"
    "c5 16. d5 c4 17. Bg5 h6 18. Be3 Nc5 19. Qd2 h5 20. Bg5 Be7";

TEST(BookBuild, ResultsCountForTheSideThatMoved) {
    TempDir dir;
    // The same moves with opposite results have to fall into one record: played 2, one win and one
    // loss, hence 50% each. Without marks, learn stays at 100.
    const std::string two = game("1. e4 e5", "1-0") + game("1. e4 e5", "0-1");
    auto e = with_book(dir, two);
    auto rows = table(e->ask("book"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].move, "e2-e4");
    EXPECT_EQ(rows[0].played, 2);
    EXPECT_DOUBLE_EQ(rows[0].win, 50.0);
    EXPECT_DOUBLE_EQ(rows[0].loss, 50.0);
    EXPECT_DOUBLE_EQ(rows[0].draw, 0.0);
    EXPECT_EQ(rows[0].learn, 100);

    // unrecorded games still replay, so later games start right
    const std::string more = two + game("1. d4 d5", "*") + game("1. d4 d5", "1/2", "*") + game("1. e4 e5", "1/2-1/2");
    auto e2 = with_book(dir, more);
    rows = table(e2->ask("book"));
    ASSERT_EQ(rows.size(), 1u) << "games without a result are not recorded";
    // Three of the five games count: the two decided ones and the last draw, which gives 1/3 =
    // 33.33% draws. The d4 games end in "*", one of them under a "1/2" tag, and leave no d2-d4
    // row.
    EXPECT_EQ(rows[0].played, 3);
    EXPECT_NEAR(rows[0].draw, 33.33, 0.01);
    // Black's replies are looked up from the position after 1. e4, so this shows that the second
    // half-move was recorded as well.
    e2->send(std::string("setboard ") + AFTER_E4);
    rows = table(e2->ask("book"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].move, "e7-e5");
    EXPECT_EQ(rows[0].played, 3);
}

TEST(BookBuild, ProgressAndResultLines) {
    TempDir dir;
    dir.write("games.pgn", game("1. e4 e5 2. Nf3", "1-0") + game("1. e4 c5", "0-1"));
    auto e = started(dir);
    e->send("force");
    // Sets up a game with one move played, so that a build replaying its PGN on the engine's own
    // board or move history would be noticed below.
    e->send("setboard 8/8/8/8/8/8/6k1/4K2R w K - 0 30");
    e->send("h1h2");
    auto out = e->ask("build games.pgn b.dat");
    const std::vector<std::string> expected = {"Game 1\t\rGame 2\t", "2 games read, 0 skipped", "w_positions 2",
                                               "b_positions 2", "Sorting...", "Writing...", "Finished"};
    EXPECT_EQ(out, expected);
    // Five half-moves make four records, since 1. e4 is shared: e4 and Nf3 for White, e5 and c5
    // for Black. An 8-byte header plus 4 x 16 bytes gives 72.
    EXPECT_EQ(dir.read("b.dat").size(), 8u + 4 * 16);
    EXPECT_EQ(fen_of(*e), "8/8/8/8/8/8/6kR/4K3 b - - 1 30") << "the game position is left alone";
    e->send("undo");
    EXPECT_EQ(fen_of(*e), "8/8/8/8/8/8/6k1/4K2R w K - 0 30") << "and so is its history";
}

TEST(BookBuild, SideFilterAndHalfMoveLimit) {
    // The numbers are the buffer size and then the half-move limit; the colour may stand before or
    // after them. A limit of n records n - 1 half-moves: 20 gives 10 + 9 = 19. Without a limit the
    // 15 + 14 = 29 records are those a limit of 30 would give.
    struct Case {
        const char* args;
        int w, b;
    } cases[] = {
        {"1000 20 white", 10, 0},
        {"white 1000 20", 10, 0},
        {"1000 20 black", 0, 9},
        {"1000 20", 10, 9},
        {"1000", 15, 14},
        {"1000 50", 20, 20},
    };
    TempDir dir;
    dir.write("games.pgn", game(RUY_LOPEZ, "1/2-1/2"));
    auto e = started(dir);
    for (auto& c : cases) {
        auto out = e->ask(std::string("build games.pgn my.dat ") + c.args);
        EXPECT_TRUE(contains(out, "w_positions " + std::to_string(c.w))) << c.args;
        EXPECT_TRUE(contains(out, "b_positions " + std::to_string(c.b))) << c.args;
        const std::string bytes = dir.read("my.dat");
        ASSERT_EQ(bytes.size(), 8u + 16u * (c.w + c.b)) << c.args;
        // The header holds two 4-byte counts, White's first, low byte first. One char per count is
        // enough because no case exceeds 20 records a side. The braced list keeps the zero bytes,
        // where a plain string literal would end at the first.
        EXPECT_EQ(bytes.substr(0, 8), std::string({char(c.w), 0, 0, 0, char(c.b), 0, 0, 0})) << c.args;
    }
    // nothing recorded: the last book stays
    const std::string before = dir.read("my.dat");
    // With a limit of 1 not even the first half-move is recorded. The game was read, yet the
    // result is an error and the file from the last case must survive byte for byte.
    EXPECT_TRUE(contains(e->ask("build games.pgn my.dat 1000 1"), "Error (no position recorded, book kept): my.dat"));
    EXPECT_EQ(dir.read("my.dat"), before);
}

// Learn starts at 100 and is multiplied by the mark on each game's move: "!" by 4, "!!" by 16, and
// "?", "?!" and "!?" by 0. The second game has no mark and leaves the product as it is, so "!!"
// gives 100 x 16 = 1600.
TEST(BookBuild, LearnFromAnnotations) {
    struct Case {
        std::string moves;
        int learn;
    } cases[] = {
        {"1. e4 e5", 100}, {"1. e4! e5", 400}, {"1. e4!! e5", 1600}, {"1. e4?! e5", 0},
        {"1. e4!? e5", 0}, {"1. e4? e5", 0},
    };
    for (auto& c : cases) {
        TempDir dir;
        auto e = with_book(dir, game(c.moves, "1-0") + game("1. e4 e5", "1-0"));
        auto rows = table(e->ask("book"));
        ASSERT_EQ(rows.size(), 1u) << c.moves;
        EXPECT_EQ(rows[0].learn, c.learn) << c.moves;
    }
    // learn keeps the product of all marks, saturating
    TempDir dir;
    auto e = with_book(dir, game("1. e4!!! e5", "1-0") + game("1. e4!!! e5", "1-0"));
    auto rows = table(e->ask("book"));
    ASSERT_EQ(rows.size(), 1u);
    // The cap is the largest unsigned 16-bit value. A product that wrapped round instead could
    // turn a highly praised move into a poor one.
    EXPECT_EQ(rows[0].learn, 65535);
}

TEST(BookBuild, GamesWithIncorrectMovesAreSkipped) {
    struct Case {
        std::string moves;
        std::string token;
        // Counted within the moves text, from 1. The line reported is that of the whole PGN file:
        // for Qh4e1, 7 lines of the first game + 5 head lines + 2 = 14.
        int line;
    } cases[] = {
        // the whole from-square is read as a rank and a piece letter that is none
        {"1. e4 e5 2. Qh5 Nc6 3. Qh4 Nf6 4. f3 Be7 5. Ke2 d6\n6. Qh4e1", "Qh4e1", 2},
        {"1. e4 e5 2. Ke3", "Ke3", 1},
        {"1. e4 e", "e", 1},
        {"1. e4 e5 2. e8=X", "e8=X", 1},
        {"1. e4 e5 2. =Q", "=Q", 1},
        {"1. e4 e5 2. !!", "!!", 1},
        {"1. e4 e5 2. +", "+", 1},
        {"1. e4 e5 2. Nf3 Nc6 3. abcdefghijklmnopqrstuvwxyzabcdefghijklm", "abcdefghijklmnopqrstuvwxyzabcdefghijklm", 1},
    };
    for (auto& c : cases) {
        TempDir dir;
        const std::string first = game("1. d4 d5", "1-0");   // 7 lines
        // the bad game's moves before the bad one count for nothing either
        dir.write("games.pgn", first + game(c.moves, "1-0") + game("1. d4 d5", "1-0"));
        auto e = started(dir);
        auto out = e->ask("build games.pgn book.dat");
        const std::string message =
            "Incorrect move " + c.token + " at game 2 line " + std::to_string(7 + 5 + c.line) + ": game skipped";
        EXPECT_TRUE(has(out, message)) << c.token << ": " << (out.empty() ? "" : out.front());
        EXPECT_TRUE(contains(out, "2 games read, 1 skipped")) << c.token;
        // The one white record is d2-d4. A second would mean that the skipped game's opening moves
        // had leaked into the book.
        EXPECT_TRUE(contains(out, "w_positions 1")) << c.token;
        EXPECT_TRUE(contains(out, "Finished")) << c.token;
        e->send("book on");
        auto rows = table(e->ask("book"));
        ASSERT_EQ(rows.size(), 1u) << c.token;
        EXPECT_EQ(rows[0].move, "d2-d4");
        // Both good games count, so reading picked up again at the game after the bad one.
        EXPECT_EQ(rows[0].played, 2) << c.token;
    }
    // only bad games: the old book stays
    TempDir dir;
    dir.write("book.dat", "old book");
    dir.write("games.pgn", game("1. e4 Ke7 2. Ke3", "1-0") + game("1. Qh5", "0-1"));
    auto e = started(dir);
    auto out = e->ask("build games.pgn book.dat");
    EXPECT_TRUE(contains(out, "0 games read, 2 skipped"));
    EXPECT_TRUE(contains(out, "Error (no game read, book kept): book.dat"));
    EXPECT_EQ(dir.read("book.dat"), "old book");
}

TEST(BookBuild, FullBufferStopsTheBuild) {
    TempDir dir;
    dir.write("games.pgn", game(RUY_LOPEZ, "1-0"));
    auto e = started(dir);
    // 15 positions after white moves, 14 after black ones
    for (const char* size : {"0", "14", "-3"}) {
        // The size is a number of records for each side, not for both together: 14 would hold
        // Black's positions but not White's 15. This loop has to run before the build that
        // succeeds, which creates the book.dat whose absence is checked here.
        auto out = e->ask(std::string("build games.pgn book.dat ") + size);
        EXPECT_TRUE(has(out, "Book buffer overflow")) << size;
        EXPECT_FALSE(dir.exists("book.dat")) << size;
    }
    auto out = e->ask("build games.pgn book.dat 15");
    EXPECT_TRUE(contains(out, "Finished")) << "fifteen records per side fit exactly";
}

TEST(BookBuild, CommentsAreSkipped) {
    TempDir dir;
    // The first comment holds what could mislead a parser: a line break, a bracket at the start of
    // a line, a result and a move that is none. An empty comment follows later.
    auto e = with_book(dir, game("1. e4 {a comment with Qz9 in it\n[not a tag] 1-0 } e5 {x} 2. Nf3 {} Nc6", "1-0"));
    auto rows = table(e->ask("book"));
    ASSERT_EQ(rows.size(), 1u);
    // The position after 1. e4 e5, with e6 as en-passant square because the key includes it.
    // Finding Ng1-f3 here shows that the moves after the comments were still read.
    e->send("setboard rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
    rows = table(e->ask("book"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].move, "Ng1-f3");
}

TEST(BookMoves, TableWeightsAndOrder) {
    // The games add up to 40: 10 with e4, 28 with d4 and one each with c4 and Nf3. That total is
    // the divisor in the weight checked below.
    std::string pgn;
    for (int i = 0; i < 7; i++) pgn += game("1. e4 e5", "1-0");
    pgn += game("1. e4 e5", "0-1");
    for (int i = 0; i < 2; i++) pgn += game("1. e4 e5", "1/2-1/2");
    for (int i = 0; i < 28; i++) pgn += game("1. d4 d5", "1/2-1/2");
    pgn += game("1. c4? c5", "1-0");
    pgn += game("1. Nf3 d5", "0-1");
    TempDir dir;
    auto e = with_book(dir, pgn);
    auto rows = table(e->ask("book"));
    ASSERT_EQ(rows.size(), 4u);
    // By the same weight formula d2-d4 has 28 x 50 / 40 = 35 before the extra, which is the most
    // e2-e4 can reach with it. It leads by games played too.
    EXPECT_EQ(rows[0].move, "d2-d4");
    EXPECT_EQ(rows[0].played, 28);
    EXPECT_EQ(rows[1].move, "e2-e4");
    EXPECT_EQ(rows[1].played, 10);
    EXPECT_DOUBLE_EQ(rows[1].win, 70.0);
    EXPECT_DOUBLE_EQ(rows[1].loss, 10.0);
    EXPECT_DOUBLE_EQ(rows[1].draw, 20.0);
    // of 40 games: 100 x 0.01 x 10 x 80 / 40 = 20, plus 0 to 15
    EXPECT_GE(rows[1].sortv, 20);
    EXPECT_LE(rows[1].sortv, 20 + 15);
    // The order of these two rows is left open, so each is recognised by its move. Their weight is
    // exactly 0, which shows that the extra is not added to an unplayable move.
    for (int i = 2; i < 4; i++) {
        EXPECT_EQ(rows[i].played, 1);
        EXPECT_EQ(rows[i].sortv, 0) << rows[i].move << ": learn 0 or only losses is never playable";
        if (rows[i].move == "c2-c4") EXPECT_EQ(rows[i].learn, 0);
        else EXPECT_DOUBLE_EQ(rows[i].loss, 100.0) << rows[i].move;
    }

    e->send("book off");
    EXPECT_TRUE(e->ask("book").empty()) << "no table while the book is off";
    e->send("book on");
    e->send("setboard 8/8/8/8/8/8/8/K1k5 w - - 0 1");
    EXPECT_TRUE(e->ask("book").empty()) << "nothing at all for a position off the book";
}

TEST(BookMerge, ThroughTheEngine) {
    TempDir dir;
    auto e = with_book(dir, game("1. e4 e5", "1-0") + game("1. e4 e5", "0-1"));
    // The output is also both inputs, so they must be read in full before the file is replaced.
    // Games add up, 2 + 2 = 4, while learn is weighted: 0.5 x 100 + 0.5 x 100 = 100.
    auto out = e->ask("merge book.dat book.dat book.dat 0.5 0.5");
    const std::vector<std::string> expected = {"Merging...", "1 1 positions from book.dat",
                                               "1 1 positions from book.dat", "1 1 positions  to  book.dat",
                                               "Finished"};
    EXPECT_EQ(out, expected);
    auto rows = table(e->ask("book"));
    ASSERT_EQ(rows.size(), 1u) << "the running engine reads the book that replaced its own";
    EXPECT_EQ(rows[0].played, 4);
    EXPECT_EQ(rows[0].learn, 100);

    // Builds on the merge above: 4 + 4 = 8 games. Without weights learn drops to 0, and with it
    // the weight for play.
    e->ask("merge book.dat book.dat book.dat");
    rows = table(e->ask("book"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].played, 8);
    EXPECT_EQ(rows[0].learn, 0);
    EXPECT_EQ(rows[0].sortv, 0) << "default weights leave no playable move";

    // The second input is missing, and the error must come before the output file is created.
    EXPECT_EQ(e->ask("merge book.dat nothere.dat out.dat 1 1"),
              std::vector<std::string>{"Error (cannot open book file): nothere.dat"});
    EXPECT_FALSE(dir.exists("out.dat"));
}

TEST(BookFiles, ProblemsAreReportedOnOneLine) {
    {
        TempDir dir;
        auto e = started(dir);
        EXPECT_EQ(e->ask("book on"), std::vector<std::string>{"Error (no book file, book stays off): book.dat"});
        EXPECT_TRUE(e->ask("book").empty());
        EXPECT_EQ(e->ask("build nothere.pgn"), std::vector<std::string>{"Error (cannot open PGN file): nothere.pgn"});
        dir.write("games.pgn", game("1. e4 e5", "1-0"));
        auto out = e->ask("build games.pgn no/dir/b.dat");
        // back() on an empty vector is undefined, so the test has to stop here if nothing was
        // printed.
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), "Error (cannot create book file): no/dir/b.dat");
    }
    {
        TempDir dir;
        // a header promising more records than the file holds
        dir.write("book.dat", std::string("\x10\0\0\0\x10\0\0\0", 8) + std::string(40, '\x01'));
        // The header promises 16 + 16 records, 512 bytes, but 40 follow. The error is expected at
        // start-up, before any command is sent.
        auto e = std::make_unique<Engine>(dir.str());
        auto line = e->wait_for_prefix("Error (book file does not fit its header, book off): book.dat");
        EXPECT_TRUE(line);
        e->drain();
        EXPECT_TRUE(e->ask("book").empty());
        // Asking again gives the same error, so the file is checked on this command as well and
        // the book cannot be forced on.
        EXPECT_EQ(e->ask("book on"),
                  std::vector<std::string>{"Error (book file does not fit its header, book off): book.dat"});
    }
    {
        TempDir dir;
        // an unsorted book of garbage keys: lookups stay inside it and find nothing
        std::string bytes("\x03\0\0\0\x02\0\0\0", 8);
        // Five records match the header's 3 + 2, so the size check passes and the lookups do run.
        // The keys fall from one record to the next, which breaks the sorting a search would rely
        // on.
        for (int i = 0; i < 5; i++) bytes += std::string(8, char(0xf0 - 0x20 * i)) + std::string("\x01\0\0\0\0\0d\0", 8);
        dir.write("book.dat", bytes);
        auto e = started(dir);
        e->send("force");
        e->send("book on");
        EXPECT_TRUE(e->ask("book").empty());
        // Black to move, so that the second part of the book is searched as well as the first.
        e->send(std::string("setboard ") + AFTER_E4);
        EXPECT_TRUE(e->ask("book").empty());
    }
}

}  // namespace
