// The published endgames: every 3- and 4-man line gets its result and, where
// the line has one, its distance to mate; 5-man lines get no answer.
#include "egbb/tests/helpers.h"
#include "tests/data_files.h"

namespace egbb {
namespace {

// The text of an EPD operation such as `result "1-0";` or `dm 12;`.
bool operation(const std::string& line, const std::string& name, std::string* value) {
    size_t at = line.find("; " + name + " ");
    if (at == std::string::npos) return false;
    at += name.size() + 3;
    size_t end = line.find(';', at);
    *value = line.substr(at, end - at);
    if (value->size() >= 2 && value->front() == '"') *value = value->substr(1, value->size() - 2);
    return true;
}

TEST(Endgames, KnownResultsAndMateDistances) {
    const ProbeApi* api = loaded_api();
    ASSERT_NE(api, nullptr);
    int small = 0, large = 0, distances = 0;
    for (const std::string& line : test_data::lines("endgames.epd")) {
        Fen f = parse_fen(line);
        ASSERT_TRUE(f.ok) << line;
        std::string result, text;
        ASSERT_TRUE(operation(line, "result", &result)) << line;
        ASSERT_TRUE(operation(line, "id", &text)) << line;
        if (f.men > 2) {
            EXPECT_EQ(f.probe(*api), EGBB_NO_ANSWER) << line;
            large++;
            continue;
        }
        // wdl 1 and -1 would be results the fifty-move rule changes; the
        // tables ignore that rule
        if (operation(line, "wdl", &text) && (text == "1" || text == "-1")) continue;
        Position p = f.position();
        Move ep;
        bool with_ep = f.ep_square >= 0 && en_passant_capture(p, &ep) && ep.to == f.ep_square;
        int score = with_ep ? score_from_moves(*api, p, true) : (*api)(p);
        ASSERT_NE(score, EGBB_NO_ANSWER) << line;
        int white_score = f.side == WHITE ? score : -score;
        std::string ours = white_score > 0 ? "1-0" : white_score < 0 ? "0-1" : "1/2-1/2";
        EXPECT_EQ(ours, result) << line;
        if (operation(line, "dm", &text)) {
            int moves = std::stoi(text);
            int plies = moves > 0 ? 2 * moves - 1 : -2 * moves;
            int expected = moves == 0 ? 0 : (moves > 0 ? 1 : -1) * (EGBB_WIN - EGBB_PLY * plies);
            EXPECT_EQ(score, expected) << line;
            distances++;
        }
        small++;
    }
    EXPECT_GT(small, 600);
    EXPECT_GT(large, 20);
    EXPECT_GT(distances, 40);
}

}  // namespace
}  // namespace egbb
