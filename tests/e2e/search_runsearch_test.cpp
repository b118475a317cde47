// The root search seen from outside: "runsearch" over small EPD files under a
// depth or time limit, the thinking lines, the summaries and the answers that
// need no search.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "driver_session.h"

using namespace e2e;

namespace {

// One thinking line: depth, score, centiseconds, nodes, two blanks, the moves.
struct Thinking {
    int depth = 0, score = 0, time = 0;
    long long nodes = 0;
    std::string moves;
    // The full text goes along so that a failed expectation can print the line it came from.
    std::string line;
};

// Callers may use t only when the result is true: sscanf fills the numbers before the later checks
// can refuse the line. For "5 31 12 4711  e2-e4" used becomes 12, the two blanks stand at 12 and
// 13, and moves starts at 14.
bool parse_thinking(const std::string& l, Thinking& t) {
    int used = 0;
    // %n stores how many characters were read and is not counted in the result, hence 4 for five
    // conversions.
    if (sscanf(l.c_str(), "%d %d %d %lld%n", &t.depth, &t.score, &t.time, &t.nodes, &used) != 4) return false;
    // sscanf skips leading blanks, so the digit test is what keeps a compact summary row, which
    // starts with a blank, from passing as a thinking line.
    if (!isdigit((unsigned char)l[0]) || l.compare(size_t(used), 2, "  ") != 0) return false;
    // A third blank, or nothing after the two, means there is no move text to take.
    if (used + 2 >= int(l.size()) || l[size_t(used) + 2] == ' ') return false;
    t.moves = l.substr(size_t(used) + 2);
    t.line = l;
    return true;
}

// The compact summary " %20lld %8.2f %10d %8d %8d".
bool compact_row(const std::string& l) {
    long long nodes;
    float secs;
    int nps, splits, bad, used = 0;
    if (l.size() < 2 || l[0] != ' ') return false;
    // Leading padding is skipped by %lld; as above, %n does not count towards the 5.
    if (sscanf(l.c_str(), "%lld %f %d %d %d%n", &nodes, &secs, &nps, &splits, &bad, &used) != 5) return false;
    // Nothing may follow the fifth number. The point is asked for because %f would also accept a
    // plain integer, and five integers would then pass as a row.
    return used == int(l.size()) && l.find('.') != std::string::npos;
}

// Long notation: Ng1-f3, e4xd5, e7-e8=Q.
bool long_notation(const std::string& m) {
    // Traced for e7-e8=Q: no piece letter, so i stays 0; e7 at 0, '-' at 2, e8 at 3; i becomes 5,
    // and the two characters left must be '=' and a piece. For Ng1-f3 the letter moves i to 1, and
    // i ends at 6, the length. A trailing '+' would be refused.
    size_t i = 0;
    if (i < m.size() && strchr("KQRBN", m[i])) i++;
    // The test of at + 1 against the size comes first, so a short string gives false instead of a
    // read past its end.
    auto square = [&](size_t at) { return at + 1 < m.size() && m[at] >= 'a' && m[at] <= 'h' && m[at + 1] >= '1' && m[at + 1] <= '8'; };
    if (!square(i) || i + 2 >= m.size() || (m[i + 2] != '-' && m[i + 2] != 'x') || !square(i + 3)) return false;
    i += 5;
    if (i == m.size()) return true;
    return i + 2 == m.size() && m[i] == '=' && strchr("QRBN", m[i + 1]);
}

struct Output {
    std::vector<std::string> lines;
    long long ms = 0;
};

// Runs the commands, then runsearch on the EPD text, and returns everything
// printed until the search of the last position has ended. Nothing else is
// sent meanwhile: the search reads its input while it runs.
Output runsearch(const std::vector<std::string>& commands, const std::string& epd, int positions,
                 bool compact = false, int timeout_ms = 60000) {
    // Declared before the engine, so it is destroyed after it and the folder outlives the process
    // that works in it.
    TempDir dir;
    dir.write("test.epd", epd);
    auto e = started(dir);
    for (auto& c : commands) e->send(c);
    e->send("runsearch test.epd");
    const auto start = std::chrono::steady_clock::now();
    // In the normal style this line closes a position, and its number is the position's place in
    // the file.
    const std::string last = "********** " + std::to_string(positions) + " ************";
    Output r;
    int rows = 0;
    // The condition also collects: it sees the lines as they arrive and stores them. The result of
    // the wait is not looked at, so a timeout shows up as lines missing from the caller's
    // expectations.
    e->wait_for([&](const std::string& l) {
        r.lines.push_back(l);
        rows += compact_row(l);
        // The compact style prints no line of stars, so there the end is known by counting summary
        // rows.
        return compact ? rows == positions : l == last;
    }, timeout_ms);
    // Taken before the last exchange with the engine, so that r.ms does not include it.
    r.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // anything printed after the last position (there should be nothing)
    for (auto& l : e->ask("")) r.lines.push_back(l);
    return r;
}

std::vector<Thinking> thinking(const std::vector<std::string>& lines) {
    std::vector<Thinking> out;
    for (auto& l : lines) {
        // A new object for each line, as a refused line may leave some of its numbers behind.
        Thinking t;
        if (parse_thinking(l, t)) out.push_back(t);
    }
    return out;
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

// The newline at the end lets tests put further positions behind this one.
const char* MIDDLEGAME = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - bm O-O; id \"x\";\n";

}  // namespace

TEST(SearchRunsearch, DepthLimitAndThinkingLines) {
    Output r = runsearch({"sd 5"}, MIDDLEGAME, 1);
    auto lines = thinking(r.lines);
    ASSERT_FALSE(lines.empty());
    int deepest = 0;
    long long last_nodes = 0;
    for (auto& t : lines) {
        EXPECT_GE(t.depth, 2) << "the first iteration searches two plies";
        EXPECT_LE(t.depth, 5) << t.line;
        EXPECT_GE(t.nodes, last_nodes) << "node counts only grow within a search";
        last_nodes = t.nodes;
        // Together with the upper bound in the loop, the deepest value of 5 shows that the limit
        // was both kept and reached.
        deepest = std::max(deepest, t.depth);
        // With a single move find gives npos, and substr then takes the whole text.
        EXPECT_TRUE(long_notation(t.moves.substr(0, t.moves.find(' ')))) << t.line;
    }
    EXPECT_EQ(deepest, 5);
    EXPECT_EQ(count_prefix(r.lines, "nodes = "), 1);
    EXPECT_EQ(count_prefix(r.lines, "splits = 0 badsplits = 0"), 1);
    EXPECT_EQ(count_prefix(r.lines, "********** 1 ************"), 1);
}

TEST(SearchRunsearch, TimeLimit) {
    Output r = runsearch({"st 1"}, MIDDLEGAME, 1);
    bool summary = false;
    for (auto& l : r.lines) {
        const size_t at = l.find("time = ");
        int ms;
        // The order of the tests matters: at must be known to be valid before it is added to the
        // pointer.
        if (l.rfind("nodes = ", 0) == 0 && at != std::string::npos && sscanf(l.c_str() + at, "time = %dms", &ms) == 1) {
            summary = true;
            EXPECT_GE(ms, 900);
            EXPECT_LT(ms, 4000) << "a one-second budget, with room for a loaded machine";
        }
    }
    EXPECT_TRUE(summary);
    EXPECT_LT(r.ms, 10000);
}

TEST(SearchRunsearch, AnswersWithoutSearch) {
    struct Case { const char* name; const char* epd; bool no_moves; };
    // In the last case the rook on h2 covers a2 and b2 and the rook on b8 covers b1, so a3-a4 is
    // all that white has.
    const Case cases[] = {
        {"mated", "6k1/6Q1/6K1/8/8/8/8/8 b - -\n", true},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - -\n", true},
        {"one legal move", "1r5k/8/8/8/8/P7/7r/K7 w - -\n", false},
    };
    for (const Case& c : cases) {
        Output r = runsearch({"sd 6"}, c.epd, 1);
        auto lines = thinking(r.lines);
        EXPECT_EQ(count_prefix(r.lines, "nodes = "), 0) << c.name << ": no search, no summary";
        if (c.no_moves) {
            EXPECT_EQ(count_prefix(r.lines, "no moves"), 1) << c.name;
            EXPECT_TRUE(lines.empty()) << c.name;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            // Depth 1 tells this answer from a searched one, whose lines start at depth 2.
            EXPECT_EQ(lines[0].depth, 1);
            EXPECT_EQ(lines[0].score, 0);
            EXPECT_EQ(lines[0].moves, "a3-a4");
        }
    }
}

TEST(SearchRunsearch, MateScoresAreShownAsDistances) {
    // white mates in two (Kb6, Kb8 forced, Rh8 mate); black mates in one
    Output r = runsearch({"sd 9"}, "k7/8/2K5/8/8/8/8/7R w - -\nr5k1/8/8/8/8/8/5PPP/6K1 b - -\n", 2);
    bool mate_in_two = false, mate_in_one = false;
    for (auto& t : thinking(r.lines)) {
        // The score is 10000 less twice the number of moves to mate: 9996 for two, 9998 for one.
        // Black's mate is positive too, so the score is seen from the side to move.
        mate_in_two |= t.score == 9996;
        mate_in_one |= t.score == 9998;
    }
    EXPECT_TRUE(mate_in_two);
    EXPECT_TRUE(mate_in_one);
}

TEST(SearchRunsearch, CompactStyleIsOneRowPerPosition) {
    Output r = runsearch({"sd 4", "pvstyle 1"}, std::string(MIDDLEGAME) + "8/8/4k3/8/2K5/8/3P4/8 w - -\n", 2, true);
    EXPECT_TRUE(thinking(r.lines).empty());
    int rows = 0;
    for (auto& l : r.lines) rows += compact_row(l);
    EXPECT_EQ(rows, 2);
    // The heading comes once for the file, not once for each position.
    EXPECT_EQ(count_prefix(r.lines, "\t\tNodes     Time      NPS      splits     bad"), 1);
    EXPECT_EQ(count_prefix(r.lines, "****"), 0);
    EXPECT_EQ(count_prefix(r.lines, "[sd ="), 0);
}

TEST(SearchRunsearch, BadFilesAndLines) {
    {
        TempDir dir;
        auto e = started(dir);
        auto out = e->ask("runsearch missing.epd");
        EXPECT_TRUE(contains(out, "epd file not found!"));
    }
    // short lines are skipped, a position without a king is refused, the rest is searched
    Output r = runsearch({"sd 3"}, "\nonly three fields\n8/8/8/8/8/8/8/7K w - -\n" + std::string(MIDDLEGAME), 4);
    EXPECT_EQ(count_prefix(r.lines, "Error (illegal position)"), 1);
    EXPECT_EQ(count_prefix(r.lines, "nodes = "), 1);
    // Skipped and refused lines count as well: the searched position is the fourth line of the
    // file, though it is the first one searched.
    EXPECT_EQ(count_prefix(r.lines, "********** 4 ************"), 1);
}

TEST(SearchRunsearch, LeavesTheStartPosition) {
    TempDir dir;
    dir.write("test.epd", "8/8/4k3/8/2K5/8/3P4/8 w - -\n");
    auto e = started(dir);
    // A board unlike both the start position and the one in the file, so that the final check can
    // tell which of the three is left.
    e->send("setboard 8/8/8/3k4/8/8/8/K7 w - - 0 1");
    e->send("sd 3");
    e->send("runsearch test.epd");
    ASSERT_TRUE(e->wait_for_prefix("********** 1 ************", 60000));
    EXPECT_EQ(fen_of(*e), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}
