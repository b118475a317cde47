// The handshake, the help text and the commands that set up or show the position.
#include <gtest/gtest.h>

#include "driver_session.h"

using namespace e2e;

namespace {
const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
}

TEST(Protocol, ProtoverAnnouncesFeaturesInOrder) {
    TempDir dir("");
    auto e = started(dir);
    auto out = e->ask("protover 2");
    const std::vector<std::string> expected = {
        "feature name=1 myname=\"Korvane_2.7.6 RV\"",
        "feature sigint=0 sigterm=0",
        "feature setboard=1 draw=0 colors=0",
        "feature ping=1",
        "feature exclude=1",
        "feature smp=0 memory=0 egt=\"korvane,syzygy\"",
        "feature option=\"log -check 0\"",
        "feature option=\"clear_hash -button\"",
        "feature option=\"resign -spin 600 100 30000\"",
        "feature option=\"weights -file default\"",
        "feature option=\"use_nnue -check 0\"",
        "feature option=\"nnue_file -file default\"",
        "feature option=\"smp_type -combo *YBW /// ABDADA /// SHT \"",
        "feature option=\"smp_depth -spin 4 1 10\"",
        "feature option=\"use_iid -check 1\"",
        "feature option=\"use_singular -check 0\"",
        "feature option=\"singular_margin -spin 40 0 1000\"",
        "feature option=\"futility_margin -spin 125 0 1000\"",
        "feature option=\"lmp_plies -spin 2 0 7\"",
        "feature option=\"lmp_base -spin 7 1 64\"",
        "feature option=\"lmp_slope -spin 0 0 8\"",
        "feature option=\"rfp_plies -spin 0 0 12\"",
        "feature option=\"rfp_margin -spin 100 0 1000\"",
        "feature option=\"lmr_log -check 0\"",
        "feature option=\"history_malus -check 0\"",
        "feature option=\"research_full -check 0\"",
        "feature option=\"check_ext -check 0\"",
        "feature option=\"qcheck_plies -spin 1 0 3\"",
        "feature option=\"clock_reserve -spin 1500 0 10000\"",
        "feature option=\"multipv -spin 1 1 64\"",
        "feature done=1",
    };
    EXPECT_EQ(out, expected);
}

TEST(Protocol, OptionLinesRunTheirCommand) {
    TempDir dir("");
    auto e = started(dir);
    e->send("option resign=800");
    e->send("option use_iid=0");
    e->send("option log=1");
    e->send("option clear_hash");
    auto out = e->ask("protover 2");
    EXPECT_TRUE(contains(out, "feature option=\"resign -spin 800 100 30000\""));
    EXPECT_TRUE(contains(out, "feature option=\"use_iid -check 0\""));
    EXPECT_TRUE(contains(out, "feature option=\"log -check 1\""));
}

TEST(Protocol, HelpListsEveryEntryInOrder) {
    TempDir dir("");
    auto e = started(dir);
    auto out = e->ask("help");
    // one entry per line; continuation lines of an entry start with a tab
    const std::vector<std::string> words = {
        ".", "?", "accepted", "analyze", "build", "book", "computer", "d", "easy", "egbb_cache_size",
        "egbb_load_type", "egbb_path", "eht", "exclude", "exit", "force", "go", "hard", "help", "history", "ht",
        "include", "level", "log", "merge", "mirror", "moves", "mt/cores", "", "", "multipv", "name", "nnue_file", "new", "nopost", "otim",
        "perft", "pht", "ping", "post", "protover", "pvstyle", "quit", "random", "rejected", "remove", "resign",
        "result", "runeval", "runsearch", "score", "sd", "setboard", "st", "syzygy_50_move_rule", "syzygy_path",
        "syzygy_probe_depth", "syzygy_probe_limit", "time", "time_usage", "uci", "undo", "use_nnue", "weights", "xboard"};
    std::vector<std::string> firsts;
    for (auto& l : out) {
        if (!l.empty() && l[0] == '\t') continue;
        size_t sp = l.find_first_not_of(' ') == 0 ? l.find(' ') : 0;
        firsts.push_back(l.substr(0, sp));
    }
    EXPECT_EQ(firsts.size(), 65u);
    EXPECT_EQ(firsts, words);
    EXPECT_EQ(out.size(), 75u);
    EXPECT_TRUE(contains(out, "\t 2 = selective loading of 5 men (not implemented yet)"));
    EXPECT_TRUE(contains(out, "          auto-<R>  -- Set to (auto - R) logical cores."));
    EXPECT_TRUE(contains(out, "log -- turn loggin on/onff."));
}

TEST(Protocol, HelpIsNotLogged) {
    TempDir dir("log on\n");
    {
        auto e = started(dir);
        e->ask("help");
        e->send("quit");
        e->wait_exit(5000);
    }
    std::string log = dir.read("log/log000.txt");
    EXPECT_NE(log.find("help\n"), std::string::npos);
    EXPECT_EQ(log.find("Produce this listing"), std::string::npos);
}

TEST(Protocol, NameAndUnknownWords) {
    TempDir dir("");
    auto e = started(dir);
    struct { const char* line; const char* answer; } cases[] = {
        {"name Club Player", "Hello ClubPlayer!"},
        {"name", "Hello !"},
        {"FOOBAR", "Error (unknown command): FOOBAR"},
        {"100%s%n%d", "Error (unknown command): 100%s%n%d"},
        {"accepted", "Error (missing argument): accepted"},
    };
    for (auto& c : cases) EXPECT_TRUE(contains(e->ask(c.line), c.answer)) << c.line;
    // nothing was swallowed by the unknown words: the engine still answers
    EXPECT_EQ(fen_of(*e), start_fen);
}

TEST(Protocol, QuitSaysGoodbye) {
    TempDir dir("");
    auto e = started(dir);
    e->send("quit");
    EXPECT_TRUE(e->wait_for_prefix("Bye Bye"));
    EXPECT_EQ(e->wait_exit(5000), 0);
}

TEST(Position, StartPositionPrinted) {
    TempDir dir("");
    auto e = started(dir);
    auto out = e->ask("d");
    const std::vector<std::string> expected = {
        "", "\trnbqkbnr", "\tpppppppp", "\t________", "\t________", "\t________", "\t________",
        "\tPPPPPPPP", "\tRNBQKBNR", start_fen};
    EXPECT_EQ(out, expected);
}

TEST(Position, SetboardWithAndWithoutCounters) {
    TempDir dir("");
    auto e = started(dir);
    struct { const char* line; const char* fen; } cases[] = {
        {"setboard 4k3/8/8/8/8/8/4P3/4K3 w - -", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"},
        {"setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 7 31", "4k3/8/8/8/8/8/4P3/4K3 b - - 7 31"},
        {"setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"new", start_fen},
    };
    for (auto& c : cases) {
        e->send(c.line);
        EXPECT_EQ(fen_of(*e), c.fen) << c.line;
    }
}

TEST(Position, MalformedFenKeepsThePosition) {
    TempDir dir("");
    auto e = started(dir);
    const char* kept = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
    e->send(std::string("setboard ") + kept);
    ASSERT_EQ(fen_of(*e), kept);
    const char* bad[] = {
        "setboard 4k3/8/8/8/8/8/4P3/4K4 w - - 0 1",          // nine squares in a rank
        "setboard 4k3/8/8/8/8/8/4P3/4K2 w - - 0 1",          // seven squares in a rank
        "setboard 4k3/8/8/8/8/8/4P3 w - - 0 1",              // seven ranks
        "setboard 4k3/8/8/8/8/8/4P3/4K3/8 w - - 0 1",        // nine ranks
        "setboard 4k3/8/8/8/8/8/4X3/4K3 w - - 0 1",          // unknown man
        "setboard 4k3/8/8/8/8/8/4Z3/4K3 w - - 0 1",          // the border filler
        "setboard 4k3/8/8/8/8/8/4P3/8 w - - 0 1",            // no white king
        "setboard 4k3/8/8/8/8/8/4P3/3KK3 w - - 0 1",         // two white kings
        "setboard 3kk3/8/8/8/8/8/4P3/4K3 w - - 0 1",         // two black kings
        "setboard 4k3/8/8/8/8/8/4P3/4K3 x - - 0 1",          // side neither w nor b
        "setboard 4k3/8/8/8/8/8/4P3/4K3 w -",                // fields missing
        "setboard 4k3/8/8/8/8/8/4P3/4K3",                    // only the board
        "setboard",                                          // nothing at all
        "setboard 4k3/8/8/8/8/8/4P3/4K3 w X - 0 1",          // castling letters
        "setboard 4k3/8/8/8/8/8/4P3/4K3 w - e9 0 1",         // en-passant square
        "setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 9000",       // beyond the game history
        "setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 0",          // move number 0
        "setboard 4k3/8/8/8/8/8/4P3/4K3%s%n w - - 0 1",      // format text
        "setboard 4k3/8/8/8/8/8/4P3/44444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444444K3 w - - 0 1",
    };
    for (const char* b : bad) {
        auto out = e->ask(b);
        EXPECT_TRUE(contains(out, "tellusererror Illegal position")) << b;
        EXPECT_EQ(fen_of(*e), kept) << b;
    }
}

TEST(Position, MirrorTwiceGivesItBack) {
    TempDir dir("");
    auto e = started(dir);
    e->send("setboard r3k2r/8/8/3pP3/8/8/8/R3K2R w KQq d6 0 1");
    e->send("mirror");
    EXPECT_EQ(fen_of(*e), "r3k2r/8/8/8/3Pp3/8/8/R3K2R b Qkq d3 0 1");
    e->send("mirror");
    EXPECT_EQ(fen_of(*e), "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQq d6 0 1");
}

TEST(Position, NoTakeBackAcrossAMirror) {
    // the moves before a mirror belong to the unmirrored game; replaying one
    // on the mirrored board would corrupt it
    TempDir dir("");
    auto e = started(dir);
    e->send("new");
    e->send("force");
    e->send("e2e4");
    e->send("e7e5");
    e->send("mirror");
    const std::string mirrored = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    EXPECT_EQ(fen_of(*e), mirrored);
    e->send("undo");
    e->send("remove");
    EXPECT_EQ(fen_of(*e), mirrored);
    // the mirrored position plays on normally
    e->send("d7d6");
    EXPECT_EQ(fen_of(*e), "rnbqkbnr/ppp2ppp/3p4/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
}
