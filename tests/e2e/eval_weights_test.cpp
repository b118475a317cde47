// Evaluation terms read from a text file: a good file changes the scores,
// a bad one is refused whole with one error line per bad line, and the
// built-in terms written out read back to the same scores.
#include <gtest/gtest.h>

#include <fstream>

#include "driver_session.h"

using namespace e2e;

namespace {

// white's c-pawns doubled, a pawn more; too many men for the bitbases
const char* const DOUBLED = "setboard 4k3/ppppppp1/8/8/8/2P5/P1PPPPPP/4K3 w - -";

std::string score_line(Engine& e) {
    auto out = e.ask("score");
    return out.empty() ? "" : out.back();
}

}  // namespace

TEST(Weights, FileChangesTheScoresAndDefaultRestoresThem) {
    TempDir dir("");
    // a pair on the name's line, a table over rows, comments and blank lines
    dir.write("w.txt",
              "# heavier doubled pawns\n"
              "PAWN_DOUBLED 60 90   # mid end\n"
              "\n"
              "PASSED_BONUS\n"
              "  0 8 14 23\n"
              "  45 83 113 0\n");
    auto e = started(dir);
    e->send(DOUBLED);
    const std::string before = score_line(*e);
    ASSERT_EQ(before.rfind("score = ", 0), 0u) << before;
    EXPECT_TRUE(e->ask("weights w.txt").empty());
    const std::string loaded = score_line(*e);
    EXPECT_LT(std::stoi(loaded.substr(8)), std::stoi(before.substr(8)));
    EXPECT_TRUE(e->ask("weights default").empty());
    EXPECT_EQ(score_line(*e), before);
    // piece values live in the position's running sums too
    dir.write("m.txt", "MATERIAL_MID 0 0 1050 500 325 325 180\nMATERIAL_END 0 0 1050 500 325 325 200\n");
    EXPECT_TRUE(e->ask("weights m.txt").empty());
    EXPECT_GT(std::stoi(score_line(*e).substr(8)), std::stoi(before.substr(8)) + 50);
    EXPECT_TRUE(e->ask("weights default").empty());
    EXPECT_EQ(score_line(*e), before);

    // the same file from korvane.ini
    TempDir ini("weights w.txt\n");
    ini.write("w.txt", dir.read("w.txt"));
    auto f = started(ini);
    f->send(DOUBLED);
    EXPECT_EQ(score_line(*f), loaded);
}

TEST(Weights, BadFilesAreRefusedWhole) {
    struct Case {
        const char* text;
        std::vector<std::string> errors;
    } cases[] = {
        {"PAWN_DOUBLED 60 90\nNO_SUCH_TERM 1 2\n", {"w.txt:2: unknown term NO_SUCH_TERM"}},
        {"PAWN_DOUBLED 60 90\nPAWN_DUO 2\n", {"w.txt:2: missing values: PAWN_DUO has 1 of 2"}},
        {"PAWN_DOUBLED 60 90\nPAWN_DUO 2 4 6\n", {"w.txt:2: too many values: PAWN_DUO has 3 of 2"}},
        {"PAWN_DOUBLED 60 90\nPASSED_BONUS\n 0 8 14 23\n", {"w.txt:2: missing values: PASSED_BONUS has 4 of 8"}},
        {"PAWN_DOUBLED 60 90\nPAWN_DUO 2 four\n", {"w.txt:2: malformed: four is no number"}},
        {"PAWN_DOUBLED 60 90\nPAWN_DUO 2 4x\n", {"w.txt:2: malformed: 4x is no number"}},
        {"7 7\nPAWN_DOUBLED 60 90\n", {"w.txt:1: numbers without a term name"}},
        {"PAWN_DOUBLED 60 90\nPAWN_DOUBLED 60 90\n", {"w.txt:2: PAWN_DOUBLED given twice"}},
        {"PAWN_DOUBLED 60 90\nPAWN_DUO 2 40000\n", {"w.txt:2: PAWN_DUO: 40000 is out of range"}},
        {"PAWN_DOUBLED 60 90\nKING_ATTACK_DIV 3\n", {"w.txt:2: KING_ATTACK_DIV is fixed at 16"}},
        // one line for each bad line, and nothing after a refused name's rows
        {"PAWN_DOUBLED 60 90\nNO_SUCH 1\n 2 3\nPAWN_DUO 1\nPAWN_DOUBLED x 1\n",
         {"w.txt:2: unknown term NO_SUCH", "w.txt:4: missing values: PAWN_DUO has 1 of 2",
          "w.txt:5: PAWN_DOUBLED given twice"}},
    };
    TempDir dir("");
    auto e = started(dir);
    e->send(DOUBLED);
    const std::string before = score_line(*e);
    for (const Case& c : cases) {
        dir.write("w.txt", c.text);
        std::vector<std::string> expected;
        for (const std::string& m : c.errors) expected.push_back("Error (weights refused): " + m);
        EXPECT_EQ(e->ask("weights w.txt"), expected) << c.text;
        EXPECT_EQ(score_line(*e), before) << c.text;
    }
    EXPECT_EQ(e->ask("weights missing.txt"), std::vector<std::string>{"Error (weights refused): cannot read missing.txt"});
    EXPECT_EQ(e->ask("weights"), std::vector<std::string>{"Error (missing argument): weights"});
    EXPECT_EQ(e->ask("weights save /no/such/folder/w.txt"),
              std::vector<std::string>{"Error (cannot write weights): /no/such/folder/w.txt"});
    EXPECT_EQ(score_line(*e), before);
}

TEST(Weights, DefaultsWrittenOutReadBackToTheSameScores) {
    TempDir dir("");
    auto e = started(dir);
    EXPECT_TRUE(e->ask("weights save d.txt").empty());
    const std::string saved = dir.read("d.txt");
    ASSERT_FALSE(saved.empty());
    // every term once; a second save after reading it back is the same file
    EXPECT_TRUE(e->ask("weights d.txt").empty());
    EXPECT_TRUE(e->ask("weights save e.txt").empty());
    EXPECT_EQ(dir.read("e.txt"), saved);

    const std::string epd = std::string(KORVANE_DATA_DIR) + "/quiet-positions.epd";
    TempDir plain("");
    auto p = started(plain);
    const auto without = p->ask("runeval " + epd, 60000);
    ASSERT_GT(without.size(), 400u);
    const auto with = e->ask("runeval " + epd, 60000);
    EXPECT_EQ(with, without);
}

// The shipped configuration must stay loadable as the settings change:
// every active line of weights/tuned.ini, and the fitted set it names.
TEST(Weights, TunedConfigurationLoads) {
    const std::string root = KORVANE_SOURCE_DIR;
    std::ifstream in(root + "/weights/tuned.ini");
    ASSERT_TRUE(in) << root << "/weights/tuned.ini";
    TempDir dir("");
    auto e = started(dir);
    int active = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        active++;
        EXPECT_TRUE(e->ask(line).empty()) << line;
    }
    EXPECT_GT(active, 0);
    EXPECT_TRUE(e->ask("weights " + root + "/weights/tuned.txt").empty());
}
