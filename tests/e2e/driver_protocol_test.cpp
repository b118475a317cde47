// The handshake, the help text and the commands that set up or show the position.
#include <gtest/gtest.h>

#include "driver_session.h"

using namespace e2e;

namespace {
// The `fen_of` checks compare whole strings, so this must match the engine's output to the
// character, down to the "-" for no en-passant square and the counters "0 1".
const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
}

// The empty korvane.ini leaves the settings at their defaults, so the first comparison pins the
// order of the lines as well as the default and the limits shown in them. `started` has already
// read the banner's "feature done=0", which is why the expected list does not have it.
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
        "feature smp=1 memory=1 egt=\"korvane,syzygy\"",
        "feature variants=\"normal,fischerandom\"",
        "feature option=\"book -check 0\"",
        "feature option=\"book_file -file book.dat\"",
        "feature option=\"multipv -spin 1 1 64\"",
        "feature option=\"clear_hash -button\"",
        "feature option=\"move_overhead -spin 0 0 5000\"",
        "feature option=\"limit_strength -check 0\"",
        "feature option=\"elo -spin 2250 1320 2250\"",
        "feature option=\"syzygy_path -path <empty>\"",
        "feature option=\"syzygy_probe_depth -spin 1 1 100\"",
        "feature option=\"syzygy_probe_limit -spin 7 0 7\"",
        "feature option=\"syzygy_50_move_rule -check 1\"",
        "feature option=\"syzygy_verify -check 1\"",
        "feature option=\"egbb_path -path ./egbb/\"",
        "feature option=\"egbb_cache_size -spin 4 0 2047\"",
        "feature option=\"egbb_load_type -spin 1 0 3\"",
        "feature option=\"weights -file default\"",
        "feature option=\"use_nnue -check 0\"",
        "feature option=\"nnue_file -file default\"",
        "feature option=\"resign -spin 600 100 30000\"",
        "feature option=\"log -check 0\"",
        "feature done=1",
    };
    EXPECT_EQ(out, expected);
    // a tuning run asks for the search knobs too, after the player's settings
    e->send("tuning_options on");
    out = e->ask("protover 2");
    // A sample of the 18 knobs that the switch adds; the count at the end covers the rest, 28
    // lines before and 46 after. Row 0 is the opposite case, a line that must stay absent, so the
    // loop starts at 1.
    const std::vector<std::string> knobs = {
        "feature option=\"tuning_options -check 1\"",   // never listed: not a knob
        "feature option=\"time_usage -spin 100 10 400\"",
        "feature option=\"clock_reserve -spin 1500 0 10000\"",
        "feature option=\"smp_type -combo *YBW /// ABDADA /// SHT \"",
        "feature option=\"smp_depth -spin 4 1 10\"",
        "feature option=\"use_iid -check 1\"",
        "feature option=\"qcheck_plies -spin 1 0 3\"",
    };
    EXPECT_FALSE(contains(out, knobs[0]));
    for (size_t k = 1; k < knobs.size(); k++) EXPECT_TRUE(contains(out, knobs[k])) << knobs[k];
    EXPECT_EQ(out.size(), expected.size() + 18);
}

// `send` does not wait for an answer. The commands take effect in the order sent, and the
// `protover` listing afterwards reads the new values back.
TEST(Protocol, OptionLinesRunTheirCommand) {
    TempDir dir("");
    auto e = started(dir);
    // Has to be on for the later check: without it the listing leaves out the search knobs,
    // `use_iid` among them.
    e->send("option tuning_options=1");
    e->send("option resign=800");
    e->send("option use_iid=0");
    e->send("option log=1");
    // A button carries no value, so the line has no "=".
    e->send("option clear_hash");
    auto out = e->ask("protover 2");
    EXPECT_TRUE(contains(out, "feature option=\"resign -spin 800 100 30000\""));
    EXPECT_TRUE(contains(out, "feature option=\"use_iid -check 0\""));
    EXPECT_TRUE(contains(out, "feature option=\"log -check 1\""));
}

// The comparison covers the order too, so a command or setting that is added, dropped or moved in
// the help needs the same change in `words`.
TEST(Protocol, HelpListsEveryCommandAndSetting) {
    TempDir dir("");
    auto e = started(dir);
    auto out = e->ask("help");
    // one entry per line, "word [arguments] -- text"; continuation lines start with a tab
    const std::vector<std::string> words = {
        "Commands:", "?", ".", "accepted", "analyze", "bench", "build", "computer", "cores", "d", "easy", "egtpath",
        "exclude", "exit", "force", "go", "hard", "help", "history", "include", "level", "memory", "merge",
        "mirror", "moves", "name", "new", "nopost", "option", "otim", "perft", "ping", "post", "protover", "quit",
        "random", "rejected", "remove", "result", "runeval", "runsearch", "score", "sd", "setboard", "st", "time",
        "uci", "undo", "variant", "xboard", "", "Settings,", "ht", "mt", "ponder", "book", "book_file", "multipv",
        "clear_hash", "move_overhead", "show_wdl", "limit_strength", "elo", "level_seed", "uci_chess960", "syzygy_path", "syzygy_probe_depth", "syzygy_probe_limit",
        "syzygy_50_move_rule", "syzygy_verify", "egbb_path", "egbb_cache_size", "egbb_load_type", "weights", "use_nnue", "nnue_file", "resign", "log", "eht",
        "pht", "pvstyle", "tuning_options", "time_usage", "clock_reserve", "smp_type", "smp_depth", "use_iid",
        "use_singular", "singular_margin", "futility_margin", "lmp_plies", "lmp_base", "lmp_slope", "rfp_plies",
        "rfp_margin", "lmr_log", "history_malus", "research_full", "check_ext", "qcheck_plies"};
    std::vector<std::string> firsts;
    for (auto& l : out) {
        if (!l.empty() && l[0] == '\t') continue;
        // With no space in the line, `find` gives npos and `substr` takes the whole line:
        // "Commands:" stays whole and a blank line yields "", the entry before "Settings,". An
        // entry such as "log <on/off> -- ..." yields "log".
        firsts.push_back(l.substr(0, l.find(' ')));
        // Headings and blank lines are exempt from the " -- " rule. The empty test must come
        // first, as `back()` on an empty string is undefined.
        if (l.empty() || l.back() == ':') continue;
        EXPECT_NE(l.find(" -- "), std::string::npos) << l;
    }
    EXPECT_EQ(firsts, words);
    EXPECT_TRUE(contains(out, "log <on/off> -- Record everything read and written in ./log/. [off]"));
    EXPECT_TRUE(contains(out, "\t<color> white or black positions"));
}

TEST(Protocol, HelpIsNotLogged) {
    // The setting starts the recording together with the engine. TempDir supplies an empty log/
    // folder, so log000.txt is the file to look for.
    TempDir dir("log on\n");
    {
        auto e = started(dir);
        e->ask("help");
        e->send("quit");
        // The process should be gone before the log is read, so that the file is complete.
        e->wait_exit(5000);
    }
    std::string log = dir.read("log/log000.txt");
    // Shows that a log was written and holds the command. `read` returns "" for a missing file,
    // and on that the next check alone would pass.
    EXPECT_NE(log.find("help\n"), std::string::npos);
    EXPECT_EQ(log.find("Print this list of commands"), std::string::npos);
}

TEST(Protocol, NameAndUnknownWords) {
    TempDir dir("");
    auto e = started(dir);
    // The name loses its spaces, and a bare `name` is accepted with nothing after Hello, while a
    // bare `accepted` is an error. The row with % signs must come back unchanged, which it would
    // not if the word were used as a printf format.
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
    // Uses `send` and not `ask`, since after `quit` there is no engine left to answer a marker.
    EXPECT_TRUE(e->wait_for_prefix("Bye Bye"));
    // `wait_exit` gives -1 on time-out and 128 plus the signal number after a kill, so 0 means the
    // engine left by itself and reported success.
    EXPECT_EQ(e->wait_exit(5000), 0);
}

TEST(Position, StartPositionPrinted) {
    TempDir dir("");
    auto e = started(dir);
    auto out = e->ask("d");
    // Rank 8 comes first, and "_" is an empty square. The FEN has to be the last line, because
    // `fen_of` takes the last line of this answer.
    const std::vector<std::string> expected = {
        "", "\trnbqkbnr", "\tpppppppp", "\t________", "\t________", "\t________", "\t________",
        "\tPPPPPPPP", "\tRNBQKBNR", start_fen};
    EXPECT_EQ(out, expected);
}

TEST(Position, SetboardWithAndWithoutCounters) {
    TempDir dir("");
    auto e = started(dir);
    // Missing counters are filled in as "0 1", and given ones are kept, as 7 31 shows. The e3
    // square is printed back even though no black pawn stands on d4 or f4 to capture there. `new`
    // comes last, so it has a different position to clear away.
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
    // Differs from the start position, so a refused FEN that reset the board would be noticed too.
    const char* kept = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
    e->send(std::string("setboard ") + kept);
    ASSERT_EQ(fen_of(*e), kept);
    // The square counts add up digits and men: 4K4 is 4+1+4 = 9 and 4K2 is 4+1+2 = 7. The last row
    // drives one rank far past eight squares with a long run of digits. A bare `setboard` gets the
    // same answer as a bad FEN, not the missing-argument error.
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
        // `contains` compares whole lines, so the message has to stand alone, with no part of the
        // refused FEN behind it.
        EXPECT_TRUE(contains(out, "tellusererror Illegal position")) << b;
        EXPECT_EQ(fen_of(*e), kept) << b;
    }
}

TEST(Position, MirrorTwiceGivesItBack) {
    TempDir dir("");
    auto e = started(dir);
    // With KQq the swap of colours shows in the castling field; KQkq would look the same before
    // and after.
    e->send("setboard r3k2r/8/8/3pP3/8/8/8/R3K2R w KQq d6 0 1");
    e->send("mirror");
    // Ranks and colours swap while files stay: White's e5 pawn becomes Black's on e4, Black's d5
    // pawn becomes White's on d4, and d6 becomes d3. The rights KQq turn into kqQ, printed as Qkq.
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
    // Keeps the engine from replying with moves of its own, so the test can play both sides.
    e->send("force");
    e->send("e2e4");
    e->send("e7e5");
    e->send("mirror");
    // The pawns on e4 and e5 mirror onto each other, so the board looks unchanged. The mirror
    // shows in Black being to move and in the en-passant square e3 in place of e6.
    const std::string mirrored = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    EXPECT_EQ(fen_of(*e), mirrored);
    // In the xboard protocol `undo` takes back one half-move and `remove` two. Two were played
    // before the mirror, so both would find something to take back if that history still counted.
    e->send("undo");
    e->send("remove");
    EXPECT_EQ(fen_of(*e), mirrored);
    // the mirrored position plays on normally
    e->send("d7d6");
    // Black's move clears the en-passant square and, as it ends a full move, raises the move
    // number from 1 to 2.
    EXPECT_EQ(fen_of(*e), "rnbqkbnr/ppp2ppp/3p4/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
}
