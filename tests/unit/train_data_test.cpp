// The trainer's data: which lines are read, how a position becomes the net's
// inputs, and that reading in threads or stopping early changes nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tune/train_data.h"

namespace {

bool parse(const std::string& line, TRAIN_POS& p) { return train_parse_line(line.data(), line.size(), p); }

std::vector<int> sorted_features(const TRAIN_POS& p, bool own) {
    uint16_t a[MAX_MEN], b[MAX_MEN];
    const int n = train_features(p, a, b);
    std::vector<int> v(own ? a : b, (own ? a : b) + n);
    std::sort(v.begin(), v.end());
    return v;
}

// the same position with the colours swapped and the board turned over
std::string mirrored(const std::string& line) {
    const std::string board = line.substr(0, line.find(' '));
    std::vector<std::string> ranks;
    for (size_t at = 0;;) {
        const size_t slash = board.find('/', at);
        ranks.push_back(board.substr(at, slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    std::string out;
    for (auto r = ranks.rbegin(); r != ranks.rend(); ++r) {
        if (!out.empty()) out += '/';
        for (char c : *r) out += char(isupper(c) ? tolower(c) : toupper(c));
    }
    const char side = line[board.size() + 1] == 'w' ? 'b' : 'w';
    return out + ' ' + side + " - - 0 1 | 0 | 0.5";
}

std::string temp_path(const char* name) { return ::testing::TempDir() + name; }

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(TrainData, LinesReadOrSkipped) {
    const struct {
        const char* line;
        bool ok;
        int score, result;  // side to move's view, result 0..2
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 | 25 | 1.0", true, -25, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 | -40 | 0.0", true, -40, 0},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1|+7|0.5\r", true, -7, 1},
        {"  4k3/8/8/8/8/8/8/4K3 w - - 0 1  |  99999  |  1.0  ", true, 32000, 2},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1 | 3 | 0.0", true, -3, 2},
        // a line cut short: a draw must not read as a loss
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 3 | 0.", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 3 | 0", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 3 | 1", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 3 |", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 3 | 1.00", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w | 3 | 0.5", true, 3, 1},
        {"", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 3", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 3 | 0.25", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 3 | 2", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 3.5 | 1.0", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | x | 1.0", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 3 | 1.0 extra", false, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1 | 3 | 1.0", false, 0, 0},
        {"4k3/8/8/8/8/8/4K3 w - - 0 1 | 3 | 1.0", false, 0, 0},        // seven ranks
        {"4k3/8/8/8/8/8/8/8/4K3 w - - 0 1 | 3 | 1.0", false, 0, 0},    // nine
        {"4k4/8/8/8/8/8/8/4K3 w - - 0 1 | 3 | 1.0", false, 0, 0},      // nine files
        {"4k2/8/8/8/8/8/8/4K3 w - - 0 1 | 3 | 1.0", false, 0, 0},      // seven files
        {"4k3/8/8/8/8/8/8/4KK2 w - - 0 1 | 3 | 1.0", false, 0, 0},     // two white kings
        {"8/8/8/8/8/8/8/4K3 w - - 0 1 | 3 | 1.0", false, 0, 0},        // no black king
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1 | 3 | 1.0", false, 0, 0},     // pawn on the last rank
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1 | 3 | 1.0", false, 0, 0},     // and on the first
        {"4k3/8/8/8/8/8/8/4K2X w - - 0 1 | 3 | 1.0", false, 0, 0},
        {"rnbqkbnr/pppppppp/8/8/8/1P6/PPPPPPPP/RNBQKBNR w - - 0 1 | 0 | 0.5", false, 0, 0},  // 33 men
    };
    for (const auto& c : cases) {
        TRAIN_POS p{};
        EXPECT_EQ(parse(c.line, p), c.ok) << c.line;
        if (!c.ok || !parse(c.line, p)) continue;
        EXPECT_EQ(p.score, c.score) << c.line;
        EXPECT_EQ(p.result, c.result) << c.line;
    }
}

TEST(TrainData, FeaturesOfEachView) {
    TRAIN_POS p{};
    // white king e1, black king e8, a white knight on g1, black to move
    ASSERT_TRUE(parse("4k3/8/8/8/8/8/8/4K1N1 b - - 0 1 | 0 | 0.5", p));
    // black's view: its own king on e8 seen from its side is e1 (60 ^ 56 = 4)
    EXPECT_EQ(sorted_features(p, true), (std::vector<int>{64 * 5 + 4, 384 + 64 * 1 + (6 ^ 56), 384 + 64 * 5 + (4 ^ 56)}));
    // white's view of the same board, the other side's accumulator
    EXPECT_EQ(sorted_features(p, false), (std::vector<int>{64 * 1 + 6, 64 * 5 + 4, 384 + 64 * 5 + 60}));
}

TEST(TrainData, MirroredPositionHasTheSameInputs) {
    // the net sees a position and its colour-swapped mirror alike, from the side to move
    int checked = 0;
    for (const char* line : {
             "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4 | 0 | 0.5",
             "8/5pk1/6p1/3Pp3/1p2P3/1P3PK1/8/8 b - - 0 40 | 0 | 0.5",
             "2r3k1/1q3ppp/p3p3/1p1nP3/3Q4/P4N2/1P3PPP/3R2K1 w - - 0 25 | 0 | 0.5",
         }) {
        TRAIN_POS a{}, b{};
        ASSERT_TRUE(parse(line, a));
        ASSERT_TRUE(parse(mirrored(line), b)) << mirrored(line);
        EXPECT_EQ(sorted_features(a, true), sorted_features(b, true)) << line;
        EXPECT_EQ(sorted_features(a, false), sorted_features(b, false)) << line;
        EXPECT_NE(sorted_features(a, true), sorted_features(a, false)) << line;
        checked++;
    }
    EXPECT_EQ(checked, 3);
}

TEST(TrainData, ReadingCountsSkipsAndHashes) {
    std::string text;
    int good = 0, bad = 0;
    for (int i = 0; i < 1000; i++) {
        if (i % 7 == 3) {
            text += "not a position | 1 | 1.0\n";
            bad++;
        } else {
            text += "4k3/8/8/8/8/8/8/4K3 w - - 0 1 | " + std::to_string(i) + " | 0.5\n";
            good++;
        }
    }
    text += "4k3/8/8/8/8/8/8/4K3 b - - 0 1 | -5000 | 1.0";  // no line end at the end of the file
    good++;
    const std::string path = temp_path("train_read.txt");
    write_file(path, text);

    uint64_t fnv = 14695981039346656037ULL;
    for (unsigned char c : text) fnv = (fnv ^ c) * 1099511628211ULL;

    TRAIN_DATA one;
    std::string error;
    TRAIN_READ opt;
    opt.holdout = 0.3;
    ASSERT_TRUE(train_read({path}, opt, one, error)) << error;
    EXPECT_EQ(one.lines, uint64_t(good + bad));
    EXPECT_EQ(one.skipped, uint64_t(bad));
    EXPECT_EQ(one.train.size() + one.held.size(), size_t(good));
    EXPECT_EQ(one.hash, fnv);
    const auto last = [](const TRAIN_POS& p) { return p.score == 5000 && p.result == 0; };
    EXPECT_EQ(std::count_if(one.train.begin(), one.train.end(), last) +
                  std::count_if(one.held.begin(), one.held.end(), last),
              1);
    // the held-out share goes in runs, so with 30 % of 14 runs some of both
    EXPECT_GT(one.held.size(), 0u);
    EXPECT_GT(one.train.size(), one.held.size());

    // threads split the text but keep the order
    for (int threads : {2, 5}) {
        TRAIN_DATA more;
        opt.threads = threads;
        ASSERT_TRUE(train_read({path}, opt, more, error));
        EXPECT_EQ(more.skipped, one.skipped) << threads;
        EXPECT_EQ(more.hash, one.hash) << threads;
        ASSERT_EQ(more.train.size(), one.train.size()) << threads;
        ASSERT_EQ(more.held.size(), one.held.size()) << threads;
        for (size_t i = 0; i < one.train.size(); i++) ASSERT_EQ(more.train[i].score, one.train[i].score) << i;
    }

    // two files read as one after the other, and a stop after 100 positions
    TRAIN_DATA two;
    opt.max_positions = 0;
    ASSERT_TRUE(train_read({path, path}, opt, two, error));
    EXPECT_EQ(two.train.size() + two.held.size(), size_t(2 * good));
    TRAIN_DATA cut;
    opt.max_positions = 100;
    ASSERT_TRUE(train_read({path, path}, opt, cut, error));
    EXPECT_EQ(cut.train.size() + cut.held.size(), 100u);
    // the lines up to the 100th readable one, the bad ones among them counted
    uint64_t lines_to_100 = 0;
    for (int seen = 0; seen < 100; lines_to_100++) seen += lines_to_100 % 7 != 3;
    EXPECT_EQ(cut.lines, lines_to_100);
    EXPECT_EQ(cut.skipped, lines_to_100 - 100);
    EXPECT_FALSE(train_read({path, temp_path("no-such-file.txt")}, opt, cut, error));
    EXPECT_NE(error.find("no-such-file"), std::string::npos);
    std::remove(path.c_str());
}

TEST(TrainData, HeldOutShareFollowsTheOption) {
    std::string text;
    for (int i = 0; i < 64 * 400; i++) text += "4k3/8/8/8/8/8/8/4K3 w - - 0 1 | " + std::to_string(i) + " | 0.5\n";
    const std::string path = temp_path("train_share.txt");
    write_file(path, text);
    for (double share : {0.0, 0.01, 0.25}) {
        TRAIN_DATA d;
        std::string error;
        TRAIN_READ opt;
        opt.holdout = share;
        opt.seed = 7;
        ASSERT_TRUE(train_read({path}, opt, d, error));
        const double got = double(d.held.size()) / double(d.held.size() + d.train.size());
        EXPECT_NEAR(got, share, share * 0.5 + 1e-9) << share;
        // whole runs of consecutive lines
        for (size_t i = 0; i < d.held.size(); i++)
            EXPECT_EQ(d.held[i].score / int(HOLD_RUN), d.held[i - i % HOLD_RUN].score / int(HOLD_RUN));
    }
    std::remove(path.c_str());
}
