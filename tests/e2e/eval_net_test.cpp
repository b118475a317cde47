// The net settings through the engine's commands: a net file makes `score`
// the net's, a bad one is refused with one error line and the net in use
// stays, the built-in net needs no file, and the protocols' options show
// and set both.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "driver_session.h"

using namespace e2e;

namespace {

// A net file written from the format alone: hidden 16, every weight 0, so
// the score is the output bias's alone (bias * 400 / (255 * 64)).
struct NET {
    // The defaults are values the loader accepts; the refusal test changes one of them at a time
    // to get one particular error. `bytes` writes them in this order.
    uint32_t version = 1, inputs = 768, hidden = 16, activation = 1, qa = 255, qb = 64, scale = 400;
    int32_t out_bias = 0;
    bool spoil_hash = false;
    std::string bytes() const {
        // At hidden 16 this is 24576 + 32 + 64 = 24672 zero bytes. With four for the bias and a
        // header of 4 + 28 + 8 + 8 = 48, the file comes to 24724 bytes, the size named in the
        // truncation error.
        std::string body(2 * 768 * hidden + 2 * hidden + 4 * hidden, '\0');
        // Low byte first. The cast comes before the shift so that a negative bias is written as
        // its 32-bit pattern: -2040 is FFFFF808 and becomes 08 F8 FF FF.
        for (int i = 0; i < 4; i++) body += char(uint32_t(out_bias) >> (8 * i));
        uint64_t h = 14695981039346656037ULL;
        // The hash covers the body and not the header, so a changed `scale` or `activation` leaves
        // it valid and the file is refused for that field alone. `unsigned char` matters: a
        // negative `char` would be sign-extended and disturb the upper bits of `h`.
        for (unsigned char c : body) h = (h ^ c) * 1099511628211ULL;
        if (spoil_hash) h ^= 1;
        std::string head = "KVNN";
        auto put = [&](uint64_t v, int n) {
            for (int i = 0; i < n; i++) head += char(v >> (8 * i));
        };
        for (uint32_t v : {version, inputs, hidden, activation, qa, qb, scale}) put(v, 4);
        put(h, 8);
        put(0, 8);
        return head + body;
    }
};

// Turns the score formula round: 100 gives 100 * 16320 / 400 = 4080, and -50 gives -2040. The
// division is exact for multiples of 5; other values are cut towards zero, so 1 gives 40 and not
// 40.8.
NET scoring(int cp) {
    NET n;
    n.out_bias = cp * 255 * 64 / 400;
    return n;
}

// The zero-weight nets score the same on any board. The position matters for the hand and built-in
// scores, which are compared between readings and so need the same board.
const char* const POSITION_CMD = "setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";

std::string score_line(Engine& e) {
    auto out = e.ask("score");
    return out.empty() ? "" : out.back();
}

}  // namespace

TEST(Net, FileAndSwitchDecideTheScore) {
    TempDir dir("");
    dir.write("plus.nnue", scoring(100).bytes());
    dir.write("minus.nnue", scoring(-50).bytes());
    auto e = started(dir);
    e->send(POSITION_CMD);
    // This score and the built-in net's are read once and compared with later readings, so no
    // number in the test depends on how either evaluation is tuned.
    const std::string hand = score_line(*e);
    ASSERT_EQ(hand.rfind("score = ", 0), 0u) << hand;
    // the built-in net needs no file
    EXPECT_TRUE(e->ask("use_nnue on").empty());
    const std::string builtin = score_line(*e);
    ASSERT_EQ(builtin.rfind("score = ", 0), 0u) << builtin;
    // Off again before the file is loaded, so that the next score is taken with a file set and the
    // switch off.
    EXPECT_TRUE(e->ask("use_nnue off").empty());
    EXPECT_TRUE(e->ask("nnue_file plus.nnue").empty());
    EXPECT_EQ(score_line(*e), hand) << "a file alone does not switch the net on";
    EXPECT_TRUE(e->ask("use_nnue on").empty());
    EXPECT_EQ(score_line(*e), "score = 100");
    // With the switch already on, a new file takes effect at once.
    EXPECT_TRUE(e->ask("nnue_file minus.nnue").empty());
    EXPECT_EQ(score_line(*e), "score = -50");
    EXPECT_TRUE(e->ask("use_nnue off").empty());
    EXPECT_EQ(score_line(*e), hand);
    EXPECT_TRUE(e->ask("nnue_file default").empty());
    EXPECT_TRUE(e->ask("use_nnue on").empty());
    EXPECT_EQ(score_line(*e), builtin);
    EXPECT_EQ(e->ask("use_nnue maybe"), (std::vector<std::string>{"Error (bad value): use_nnue maybe"}));
    // a search on the net plays a move
    e->send("sd 4");
    // The built-in net is in use here, since the refused `maybe` came after the switch was turned
    // on.
    e->send("go");
    EXPECT_TRUE(e->wait_for_prefix("move ", 20000).has_value());
}

TEST(Net, BadFilesAreRefusedAndTheNetInUseStays) {
    NET other_hidden = scoring(0);
    // `bytes` sizes the body for 24 as well, so the file is consistent in itself and fails just
    // because 24 is no multiple of 16.
    other_hidden.hidden = 24;
    NET crelu = scoring(0);
    crelu.activation = 0;
    NET bad_hash = scoring(0);
    // Kept out of the table below because its error line holds text that the test does not spell
    // out; start and end are checked instead.
    bad_hash.spoil_hash = true;
    NET scale = scoring(0);
    scale.scale = 600;
    const std::string good = scoring(0).bytes();
    struct CASE {
        const char* what;
        std::string bytes;   // empty: no file
        const char* error;
    } cases[] = {
        {"missing", "", "Error (net refused: cannot open): nnue_file bad.nnue"},
        {"truncated", good.substr(0, good.size() - 2),
         "Error (net refused: truncated: 24722 bytes, expected 24724 for hidden size 16): nnue_file bad.nnue"},
        {"other hidden size", other_hidden.bytes(),
         "Error (net refused: hidden size 24, expected a multiple of 16 up to 2048): nnue_file bad.nnue"},
        {"other activation", crelu.bytes(),
         "Error (net refused: activation 0, expected 1): nnue_file bad.nnue"},
        {"other scale", scale.bytes(), "Error (net refused: SCALE 600, expected 400): nnue_file bad.nnue"},
    };
    // The net in use scores 100 while the bad files carry a bias of 0, so one that was loaded
    // after all would show up as a score of 0.
    TempDir dir("use_nnue on\nnnue_file plus.nnue\n");
    // Must be written before the engine starts, as the ini already names it.
    dir.write("plus.nnue", scoring(100).bytes());
    auto e = started(dir);
    e->send(POSITION_CMD);
    ASSERT_EQ(score_line(*e), "score = 100");
    for (const CASE& c : cases) {
        // Clears the previous case's file, so that a case with empty `bytes` really finds none.
        // The result is ignored because there may be nothing to remove.
        std::remove((dir.str() + "/bad.nnue").c_str());
        if (!c.bytes.empty()) dir.write("bad.nnue", c.bytes);
        EXPECT_EQ(e->ask("nnue_file bad.nnue"), std::vector<std::string>{c.error}) << c.what;
        EXPECT_EQ(score_line(*e), "score = 100") << c.what;
    }
    dir.write("bad.nnue", bad_hash.bytes());
    auto out = e->ask("nnue_file bad.nnue");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("Error (net refused: wrong hash: ", 0), 0u) << out[0];
    EXPECT_NE(out[0].find("): nnue_file bad.nnue"), std::string::npos) << out[0];
    EXPECT_EQ(score_line(*e), "score = 100");
}

TEST(Net, XboardAndUciOptionsShowAndSetTheNet) {
    TempDir dir("nnue_file plus.nnue\n");
    dir.write("plus.nnue", scoring(100).bytes());
    dir.write("minus.nnue", scoring(-50).bytes());
    {
        auto e = started(dir);
        auto out = e->ask("protover 2");
        EXPECT_TRUE(contains(out, "feature option=\"use_nnue -check 0\""));
        EXPECT_TRUE(contains(out, "feature option=\"nnue_file -file plus.nnue\""));
        e->send("option use_nnue=1");
        e->send("option nnue_file=minus.nnue");
        out = e->ask("protover 2");
        EXPECT_TRUE(contains(out, "feature option=\"use_nnue -check 1\""));
        EXPECT_TRUE(contains(out, "feature option=\"nnue_file -file minus.nnue\""));
        e->send(POSITION_CMD);
        EXPECT_EQ(score_line(*e), "score = -50");
    }
    {
        // A new process in the same folder reads the ini again, so the switch is off and plus.nnue
        // is back, whatever the first engine was told.
        auto e = started(dir);
        e->send("uci");
        // On a time-out the empty list makes the checks fail instead of reading a missing value.
        std::vector<std::string> opts = e->lines_until("uciok").value_or(std::vector<std::string>{});
        EXPECT_TRUE(contains(opts, "option name Use NNUE type check default false"));
        EXPECT_TRUE(contains(opts, "option name EvalFile type string default plus.nnue"));
        // a refused file: the one error line, as an info string
        e->send("setoption name EvalFile value missing.nnue");
        e->send("isready");
        const std::vector<std::string> said = e->lines_until("readyok").value_or(std::vector<std::string>{});
        EXPECT_EQ(said, std::vector<std::string>{"info string Error (net refused: cannot open): nnue_file missing.nnue"});
        e->send("setoption name EvalFile value minus.nnue");
        e->send("setoption name Use NNUE value true");
        // Asked a second time because the "default" in the option lines shows the current setting.
        e->send("uci");
        opts = e->lines_until("uciok").value_or(std::vector<std::string>{});
        EXPECT_TRUE(contains(opts, "option name Use NNUE type check default true"));
        EXPECT_TRUE(contains(opts, "option name EvalFile type string default minus.nnue"));
        e->send("position startpos");
        e->send("go depth 3");
        EXPECT_TRUE(e->wait_for_prefix("bestmove ", 20000).has_value());
    }
}

// Started from a folder of its own with korvane.ini elsewhere: the net file
// is read from the configuration's folder, and the built-in net needs none.
TEST(Net, FilesAreReadFromTheConfigurationsFolder) {
    // Just a container here: with no korvane.ini in the working folder, the engine has to find the
    // one under XDG_CONFIG_HOME.
    TempDir root("", /*with_ini=*/false, /*with_log=*/false);
    const fs::path config = root.path() / "xdg/korvane", work = root.path() / "work";
    fs::create_directories(config);
    fs::create_directories(work / "log");
    // The net's path is relative, and work/ has no nets folder, so a score of 100 can come only
    // from the file beside this ini.
    std::ofstream(config / "korvane.ini") << "use_nnue on\nnnue_file nets/plus.nnue\n";
    fs::create_directories(config / "nets");
    std::ofstream(config / "nets/plus.nnue", std::ios::binary) << scoring(100).bytes();
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (root.path() / "xdg").string()};
    {
        // Built directly because `started` takes no environment. The banner is still unread, which
        // does no harm: `score_line` uses the last line before the marker.
        Engine e(work.string(), {}, KORVANE_BINARY, env);
        e.send(POSITION_CMD);
        EXPECT_EQ(score_line(e), "score = 100");
    }
    // the built-in net, as a working folder's own korvane.ini turns it on
    TempDir plain("use_nnue on\n");
    auto a = started(plain);
    a->send(POSITION_CMD);
    const std::string builtin = score_line(*a);
    // Opening the file again empties it, so the `nnue_file` line is gone and the switch alone is
    // left.
    std::ofstream(config / "korvane.ini") << "use_nnue on\n";
    Engine e(work.string(), {}, KORVANE_BINARY, env);
    e.send(POSITION_CMD);
    EXPECT_EQ(score_line(e), builtin);
}
