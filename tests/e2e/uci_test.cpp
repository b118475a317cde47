// The engine driven as a UCI front end drives it: the handshake, options,
// positions, searches under every kind of limit, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "driver_session.h"

using namespace e2e;

namespace {

constexpr int THINK_MS = 30000;   // generous: tests wait for answers, they never time them

// With a start position of 0, rfind can match only at the very beginning, so the rest of the line
// is not searched.
bool starts(const std::string& l, const std::string& prefix) { return l.rfind(prefix, 0) == 0; }

// The destructor of Uci holds every line of a session against this list, so a new kind of protocol
// line must be added here or all tests that cause it fail. An empty line does not pass either.
bool is_uci_line(const std::string& l) {
    for (const char* p : {"id name ", "id author ", "option name ", "uciok", "readyok", "bestmove ", "info "})
        if (starts(l, p)) return true;
    return false;
}

// Runs of blanks count as one separator, so positions are stable: in a bestmove line word 1 is the
// move and, where a reply is expected, word 3 is that reply.
std::vector<std::string> words(const std::string& l) {
    std::istringstream in(l);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// the value after `key` in an info line, or ""
std::string field(const std::string& l, const std::string& key) {
    // Whole words are compared, so asking for "pv" does not stop at "multipv". The first match
    // wins, and for "pv" that gives the first move of the line. A key that is the last word has no
    // value and yields the empty string.
    auto w = words(l);
    for (size_t i = 0; i + 1 < w.size(); i++)
        if (w[i] == key) return w[i + 1];
    return "";
}

// One engine in UCI mode with its own folder. The folder is declared before the engine, and
// members are destroyed in reverse order, so the engine goes first and its folder is still there
// until then.
struct Uci {
    TempDir dir;
    std::unique_ptr<Engine> e;
    size_t handshake_at = 0;   // lines before it belong to the start-up, before UCI mode

    // The number of lines seen is noted before "uci" is sent, so that start-up text is exempt from
    // the protocol check. A missing uciok is reported with EXPECT because the fatal ASSERT forms
    // cannot be used in a constructor.
    explicit Uci(const std::string& ini = "") : dir(ini) {
        e = started(dir);
        handshake_at = e->seen().size();
        e->send("uci");
        EXPECT_TRUE(e->wait_for([](const std::string& l) { return l == "uciok"; })) << "no uciok";
    }
    // Every test ends with this check, also one that leaves early through a failed ASSERT. The
    // isready round trip first brings in whatever the last commands still print; then all lines
    // since the handshake are examined, including those the test never looked at.
    ~Uci() {
        // in UCI mode nothing but protocol lines reaches standard output
        e->send("isready");
        e->wait_for([](const std::string& l) { return l == "readyok"; });
        const auto& seen = e->seen();
        for (size_t i = handshake_at; i < seen.size(); i++) EXPECT_TRUE(is_uci_line(seen[i])) << seen[i];
    }
    // lines up to readyok: everything the earlier commands printed
    std::vector<std::string> sync() {
        // The engine answers isready after the commands sent before it, which makes this a barrier
        // as well as a way to collect output. Lines that were already read are not returned again;
        // look in seen() for those. Without an answer a failure is recorded and an empty list
        // returned, so the test goes on.
        e->send("isready");
        auto out = e->lines_until("readyok", THINK_MS);
        if (!out) ADD_FAILURE() << "no readyok";
        return out.value_or(std::vector<std::string>{});
    }
    // Also used the other way round: with a short time, an empty result shows that a search has
    // not answered yet.
    std::optional<std::string> bestmove(int ms = THINK_MS) { return e->wait_for_prefix("bestmove ", ms); }
    // the handshake again: its defaults show the current values
    std::vector<std::string> options() {
        // Lines that are not options are read and dropped here, among them errors from earlier
        // commands, so tests that count such errors must search seen() afterwards. If uciok never
        // comes, the loop ends on the timeout and the caller's comparison fails for want of a
        // line.
        e->send("uci");
        std::vector<std::string> out;
        while (auto l = e->line(THINK_MS)) {
            if (*l == "uciok") break;
            if (starts(*l, "option ")) out.push_back(*l);
        }
        return out;
    }
};

int count_prefix(const std::vector<std::string>& lines, const std::string& p) {
    int n = 0;
    for (auto& l : lines) n += starts(l, p);
    return n;
}

}  // namespace

TEST(Uci, HandshakeNamesTheEngineAndItsOptions) {
    // The hash size is set in the configuration file, so the Hash line checked below has a known
    // value, 16, and shows that settings made before the handshake appear in it.
    Uci u("ht 16\n");
    const auto& seen = u.e->seen();
    std::vector<std::string> hs(seen.begin() + long(u.handshake_at), seen.end());
    // The fatal form protects the fixed indexes that follow.
    ASSERT_GE(hs.size(), 3u);
    EXPECT_EQ(hs[0], "id name Korvane_2.7.6 RV");
    EXPECT_TRUE(starts(hs[1], "id author "));
    EXPECT_EQ(hs.back(), "uciok");
    for (const char* o : {
             "option name Hash type spin default 16 min 1 max 16383",
             "option name Threads type spin default 1 min 1 max 32",
             "option name Ponder type check default false",
             "option name OwnBook type check default",
             "option name BookFile type string default book.dat",
             "option name MultiPV type spin default 1 min 1 max 64",
             "option name Clear Hash type button",
             "option name Move Overhead type spin default 0 min 0 max 5000",
             "option name SyzygyPath type string default <empty>",
             "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
             "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
             "option name Syzygy50MoveRule type check default true",
             "option name SyzygyVerify type check default true",
             "option name BitbasePath type string default ./egbb/",
             "option name BitbaseCache type spin default 4 min 0 max 2047",
             "option name BitbaseLoad type spin default 1 min 0 max 3",
             "option name Weights type string default default",
         }) {
        // Only the beginning of a line is compared, so an entry can leave its end open: OwnBook
        // stops at "default" and accepts either value.
        bool found = false;
        for (auto& l : hs) found |= starts(l, o);
        EXPECT_TRUE(found) << o;
    }
    // the search knobs only for a tuning run
    for (auto& l : hs) EXPECT_EQ(l.find("use_iid"), std::string::npos) << l;
    // The same knob that was absent above must be listed by a second handshake once the tuning
    // option is on.
    u.e->send("setoption name TuningOptions value true");
    bool knobs = false;
    for (auto& l : u.options()) knobs |= l == "option name use_iid type check default true";
    EXPECT_TRUE(knobs);
}

TEST(Uci, TheFirstProtocolWordDecides) {
    {
        // console commands before "uci" do not count
        TempDir dir("");
        // The greeting command is answered in console form first; the later "uci" must still
        // switch the protocol, since neither protocol word has come before it.
        auto e = started(dir);
        e->ask("name Tester");
        e->send("uci");
        EXPECT_TRUE(e->wait_for([](const std::string& l) { return l == "uciok"; }));
    }
    {
        TempDir dir("");
        auto e = started(dir);
        // Once xboard has been chosen, "uci" is only an unknown word: it must give an error and no
        // handshake.
        e->send("xboard");
        auto out = e->ask("uci");
        EXPECT_TRUE(contains(out, "Error (unknown command): uci"));
        EXPECT_FALSE(contains(out, "uciok"));
        // still xboard: its commands work
        EXPECT_TRUE(contains(e->ask("name X"), "Hello X!"));
    }
}

TEST(Uci, SetoptionReachesTheSettings) {
    // The search knobs are listed only with tuning on; without this line the cases for smp_type,
    // use_iid and the like would find no option line to compare.
    Uci u("tuning_options on\n");
    struct Case {
        const char* command;
        const char* shown;   // the option's handshake line afterwards
    };
    // The cases run in order on one engine, and a refused value is checked against what an earlier
    // case left. MultiPV goes to 3, then 100 is refused and 3 must still be shown. Names and combo
    // words are taken in any case: "multipv" and "abdada" both work. Moving a row can change what
    // the next one expects.
    const Case cases[] = {
        {"setoption name Move Overhead value 250", "option name Move Overhead type spin default 250 min 0 max 5000"},
        {"setoption name multipv value 3", "option name MultiPV type spin default 3 min 1 max 64"},
        {"setoption name MultiPV value 100", "option name MultiPV type spin default 3 min 1 max 64"},
        {"setoption name Threads value 0", "option name Threads type spin default 1 min 1 max 32"},
        {"setoption name Threads value 2", "option name Threads type spin default 2 min 1 max 32"},
        {"setoption name Hash value 8", "option name Hash type spin default 8 min 1 max 16383"},
        {"setoption name Hash value lots", "option name Hash type spin default 8 min 1 max 16383"},
        {"setoption name Ponder value true", "option name Ponder type check default true"},
        {"setoption name Ponder value maybe", "option name Ponder type check default true"},
        {"setoption name OwnBook value false", "option name OwnBook type check default false"},
        {"setoption name smp_type value abdada", "option name smp_type type combo default ABDADA"},
        {"setoption name smp_type value FAST", "option name smp_type type combo default ABDADA"},
        {"setoption name smp_depth value 11", "option name smp_depth type spin default 4 min 1 max 10"},
        {"setoption name use_iid value false", "option name use_iid type check default false"},
        {"setoption name futility_margin value -3", "option name futility_margin type spin default 125 min 0"},
        {"setoption name singular_margin value 77", "option name singular_margin type spin default 77 min 0"},
        {"setoption name lmp_base value 3", "option name lmp_base type spin default 3 min 1 max 64"},
        {"setoption name rfp_plies value 99", "option name rfp_plies type spin default 0 min 0 max 12"},
        {"setoption name lmr_log value true", "option name lmr_log type check default true"},
        {"setoption name lmr_log value perhaps", "option name lmr_log type check default true"},
        {"setoption name time_usage value 140", "option name time_usage type spin default 140 min 10 max 400"},
        {"setoption name time_usage value 1000", "option name time_usage type spin default 140 min 10 max 400"},
        // a file that cannot be read leaves the built-in terms
        {"setoption name Weights value no-such-file.txt", "option name Weights type string default default"},
    };
    for (const Case& c : cases) {
        u.e->send(c.command);
        bool found = false;
        for (auto& l : u.options()) found |= starts(l, c.shown);
        EXPECT_TRUE(found) << c.command << " -> expected " << c.shown;
    }
    // a button has no value; an unknown name is refused in words
    u.e->send("setoption name Clear Hash");
    // Sent right after the button, so the collected output covers both commands.
    u.e->send("setoption name No Such Thing value 1");
    auto out = u.sync();
    EXPECT_EQ(count_prefix(out, "info string Error (no such option): No Such Thing"), 1);
    // a value out of range or of the wrong kind is refused whole, in words
    for (const char* refused : {"MultiPV 100", "Threads 0", "Hash lots", "Ponder maybe", "smp_type FAST",
                                "futility_margin -3", "time_usage 1000"})
        EXPECT_EQ(count_prefix(u.e->seen(), std::string("info string Error (bad value): ") + refused), 1) << refused;
}

#ifdef KORVANE_SYZYGY
// The Syzygy options load and set the tables, and a search counts its
// table hits in the info lines.
TEST(Uci, SyzygyOptionsAndTableHits) {
    // The bitbase path points to a folder that is not there, so the table hits counted at the end
    // come from the Syzygy tables and not from bitbases.
    Uci u("egbb_path ./none/\n");
    const std::string tables = KORVANE_SYZYGY_DIR;
    struct Case {
        std::string command, shown;
    };
    // Order matters here too: the depth of 3 must survive the refused 0, and the last case needs
    // the tables loaded by the first.
    const Case cases[] = {
        {"setoption name SyzygyPath value " + tables, "option name SyzygyPath type string default " + tables},
        {"setoption name SyzygyProbeDepth value 3", "option name SyzygyProbeDepth type spin default 3 min 1 max 100"},
        // out of range: refused, the value stays
        {"setoption name SyzygyProbeDepth value 0", "option name SyzygyProbeDepth type spin default 3 min 1 max 100"},
        {"setoption name SyzygyProbeLimit value 9", "option name SyzygyProbeLimit type spin default 7 min 0 max 7"},
        {"setoption name Syzygy50MoveRule value false", "option name Syzygy50MoveRule type check default false"},
        {"setoption name Syzygy50MoveRule value true", "option name Syzygy50MoveRule type check default true"},
        // a folder without tables leaves the loaded ones in place
        {"setoption name SyzygyPath value " + u.dir.str(), "option name SyzygyPath type string default " + tables},
    };
    for (const Case& c : cases) {
        u.e->send(c.command);
        bool found = false;
        for (auto& l : u.options()) found |= starts(l, c.shown);
        EXPECT_TRUE(found) << c.command << " -> expected " << c.shown;
    }
    // Exactly one load message for the good folder: neither the other options nor the failed
    // change of folder loads the tables again. The empty folder is reported once as well, though
    // the path shown stays the old one.
    EXPECT_EQ(count_prefix(u.e->seen(), "info string syzygy: 35 tables found in " + tables), 1);
    EXPECT_EQ(count_prefix(u.e->seen(), "info string syzygy: 0 tables found in " + u.dir.str()), 1);

    u.e->send("position fen 8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1");
    u.e->send("go depth 6");
    auto bm = u.bestmove();
    ASSERT_TRUE(bm);
    // The rook on b2 stands next to both king and queen, and either may take it; both captures are
    // accepted.
    EXPECT_TRUE(starts(*bm, "bestmove a1b2") || starts(*bm, "bestmove b1b2")) << *bm;
    // The largest count over all info lines is kept, since a line without the field or with an
    // early zero says nothing about the whole search.
    long hits = 0;
    for (const auto& l : u.e->seen())
        if (starts(l, "info ") && !field(l, "tbhits").empty()) hits = std::max(hits, atol(field(l, "tbhits").c_str()));
    EXPECT_GT(hits, 0);
}
#endif

TEST(Uci, BookFileAndOwnBook) {
    Uci u;
    // The book is copied only after the engine has started, so none is loaded at first. Its name
    // holds a blank, which shows that an option value runs to the end of the line.
    fs::copy_file(fs::path(KORVANE_BINARY).parent_path() / "run" / "book.dat", u.dir.path() / "my book.dat");
    struct Case {
        const char* command;
        const char* shown;
    };
    // Each case looks at OwnBook, also where BookFile is what was set: loading a book turns it on,
    // a missing file turns it off, and asking for it without a book leaves it off. The steps
    // depend on each other, so the order must stay.
    const Case cases[] = {
        {"setoption name OwnBook value true", "option name OwnBook type check default false"},   // no book.dat
        {"setoption name BookFile value my book.dat", "option name OwnBook type check default true"},
        {"setoption name OwnBook value false", "option name OwnBook type check default false"},
        {"setoption name OwnBook value true", "option name OwnBook type check default true"},
        {"setoption name BookFile value missing.dat", "option name OwnBook type check default false"},
    };
    for (const Case& c : cases) {
        u.e->send(c.command);
        bool found = false;
        for (auto& l : u.options()) found |= starts(l, c.shown);
        EXPECT_TRUE(found) << c.command << " -> expected " << c.shown;
    }
    // The last case left the engine without a book, so it is loaded again before the search.
    u.e->send("setoption name BookFile value my book.dat");
    u.e->send("position startpos");
    u.e->send("go wtime 10000 btime 10000");
    auto bm = u.bestmove();
    ASSERT_TRUE(bm);
    // a book move comes without a search
    EXPECT_EQ(count_prefix(u.e->seen(), "info depth 1 seldepth 1"), 1);
}

TEST(Uci, BitbasePathLoadsTheTablesAgain) {
    const std::string egbb = std::string(KORVANE_RUNTIME_DIR) + "/egbb/";
    Uci u("egbb_path " + egbb + "\n");
    // a rook ending the tables know: probes are counted as tbhits
    auto tbhits = [&](const std::string& path) {
        u.e->send("setoption name BitbasePath value " + path);
        u.e->send("position fen 8/8/8/4k3/8/8/2K5/3R4 w - - 0 1");
        u.e->send("go depth 6");
        EXPECT_TRUE(u.bestmove());
        std::string last;
        for (auto& l : u.e->seen())
            if (starts(l, "info nodes ")) last = l;
        return std::stoll(field(last, "tbhits"));
    };
    // Loaded, gone, loaded again: the middle call shows that a folder without bitbases drops the
    // old ones, unlike the Syzygy path, where the loaded tables stay. The third shows that they
    // can be brought back.
    EXPECT_GT(tbhits(egbb), 0);
    EXPECT_EQ(tbhits(u.dir.str() + "/nothing-here/"), 0);
    EXPECT_GT(tbhits(egbb), 0);
    bool shown = false;
    for (auto& l : u.options()) shown |= l == "option name BitbasePath type string default " + egbb;
    EXPECT_TRUE(shown);
}

TEST(Uci, AGameFromTheMoveListOnTheClock) {
    Uci u;
    u.e->send("setoption name OwnBook value false");
    u.e->send("ucinewgame");
    // Every move is added with a blank in front, so the list can be put straight after the word
    // "moves". While it is empty that word is left out.
    std::string moves;
    int wtime = 4000, btime = 4000;
    for (int ply = 0; ply < 24; ply++) {
        // The whole game is sent again before each search, as the engine is given a position and
        // not a single move.
        u.e->send("position startpos" + (moves.empty() ? std::string() : " moves" + moves));
        const auto t0 = std::chrono::steady_clock::now();
        u.e->send("go wtime " + std::to_string(wtime) + " btime " + std::to_string(btime) +
                  " winc 50 binc 50");
        auto bm = u.bestmove();
        ASSERT_TRUE(bm) << "no answer at ply " << ply;
        // The time is measured outside the engine, so it includes the exchange of lines. It is
        // then charged to the side that moved, white on even plies, with the 50 ms increment
        // added: 100 ms spent turns 4000 into 3950.
        const int spent = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - t0).count());
        // the clock rules leave most of the clock alone
        EXPECT_LT(spent, (ply % 2 ? btime : wtime) / 2) << *bm;
        (ply % 2 ? btime : wtime) += 50 - spent;
        auto w = words(*bm);
        ASSERT_GE(w.size(), 2u);
        // Four words mean that the engine also named the reply it expects; with only two there is
        // nothing to check. This trial position is replaced by the next round's, so it does not
        // disturb the game.
        if (w.size() == 4) {
            // the expected reply is legal after the move (a stopped search's own board is elsewhere)
            u.e->send("position startpos moves" + moves + " " + w[1] + " " + w[3]);
            EXPECT_EQ(count_prefix(u.sync(), "info string Error"), 0) << *bm << " after" << moves;
        }
        moves += " " + w[1];
    }
    // every answer was legal: the whole list is taken as a position
    u.e->send("position startpos moves" + moves);
    auto out = u.sync();
    EXPECT_EQ(count_prefix(out, "info string Error"), 0) << moves;
}

TEST(Uci, InfiniteSearchAnswersOnlyAfterStop) {
    Uci u;
    u.e->send("setoption name OwnBook value false");
    u.e->send("position startpos moves e2e4 e7e5");
    u.e->send("go infinite");
    // readyok comes at once, the search goes on
    EXPECT_TRUE(u.e->wait_for([](const std::string& l) { return l == "readyok"; }, 100) == std::nullopt);
    u.e->send("isready");
    // Waiting for either line shows which comes first: a bestmove before readyok would mean that
    // the endless search had ended by itself.
    auto r = u.e->wait_for([](const std::string& l) { return l == "readyok" || starts(l, "bestmove"); }, 2000);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "readyok");
    // after a second the root moves are reported as they start
    auto cm = u.e->wait_for([](const std::string& l) { return l.find(" currmove ") != std::string::npos; }, THINK_MS);
    ASSERT_TRUE(cm);
    EXPECT_FALSE(field(*cm, "currmovenumber").empty()) << *cm;
    u.e->send("stop");
    auto bm = u.bestmove(5000);
    ASSERT_TRUE(bm);
    // One bestmove has been read by now, so the count over the remaining lines must be 0.
    auto rest = u.sync();
    EXPECT_EQ(count_prefix(rest, "bestmove"), 0) << "a second bestmove";
    // All lines of the session are checked, not just the last. field() gives an empty string for a
    // missing key or value, so each check fails if the engine leaves that part out.
    for (auto& l : u.e->seen())
        if (starts(l, "info depth") && l.find(" pv ") != std::string::npos) {
            EXPECT_FALSE(field(l, "seldepth").empty()) << l;
            EXPECT_FALSE(field(l, "nodes").empty()) << l;
            EXPECT_FALSE(field(l, "nps").empty()) << l;
            EXPECT_FALSE(field(l, "hashfull").empty()) << l;
            EXPECT_FALSE(field(l, "tbhits").empty()) << l;
            EXPECT_FALSE(field(l, "time").empty()) << l;
            EXPECT_TRUE(field(l, "score") == "cp" || field(l, "score") == "mate") << l;
        }
}

TEST(Uci, CommandsDuringASearchWaitForItsBestmove) {
    Uci u;
    u.e->send("setoption name OwnBook value false");
    u.e->send("position startpos");
    u.e->send("go infinite");
    // These three commands arrive while the endless search is running. They must neither disturb
    // it nor get lost, but run in this order after its bestmove.
    u.e->send("position startpos moves e2e4");
    u.e->send("setoption name MultiPV value 2");
    u.e->send("go depth 3");
    EXPECT_FALSE(u.bestmove(500)) << "the waiting go ran inside the first search";
    u.e->send("stop");
    auto first = u.bestmove(5000);
    ASSERT_TRUE(first);
    // The second character of a move is the rank it starts from. Rank 2 is white's, so the search
    // was still on the start position although a position with black to move had already been
    // sent.
    EXPECT_EQ(words(*first)[1][1], '2') << "white moves from the start position: " << *first;
    // Marks where the first search ended, so its own depth 3 lines are not counted for the second.
    const size_t after_first = u.e->seen().size();
    // then the waiting commands, in their order: black answers 1. e4 on two lines
    auto second = u.bestmove();
    ASSERT_TRUE(second);
    EXPECT_TRUE(words(*second)[1][1] == '7' || words(*second)[1][1] == '8') << *second;
    const std::vector<std::string> second_search(u.e->seen().begin() + long(after_first), u.e->seen().end());
    // Two lines at depth 3 show that the MultiPV setting took effect before the waiting go ran,
    // not after it.
    EXPECT_EQ(count_prefix(second_search, "info depth 3 seldepth"), 2);
    EXPECT_EQ(count_prefix(u.sync(), "bestmove"), 0);
}

TEST(Uci, SearchesThatEndByThemselvesWaitForStop) {
    // one legal move, and a mate found at once: an endless search still waits
    for (const char* fen : {"7k/8/6Q1/8/8/8/8/K7 b - - 0 1", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"}) {
        Uci u;
        u.e->send(std::string("position fen ") + fen);
        u.e->send("go infinite");
        // These searches run out of work long before the 700 ms are over, so silence shows that
        // the engine holds its answer back until "stop".
        EXPECT_FALSE(u.bestmove(700)) << fen;
        u.e->send("stop");
        EXPECT_TRUE(u.bestmove(5000)) << fen;
    }
}

TEST(Uci, PonderhitTurnsThePonderSearchIntoATimedOne) {
    Uci u;
    u.e->send("setoption name OwnBook value false");
    u.e->send("position startpos moves e2e4 e7e5");
    u.e->send("go ponder wtime 3000 btime 3000");
    EXPECT_FALSE(u.bestmove(1000)) << "a ponder search answered before ponderhit";
    // The clock of the test starts at ponderhit, so the second spent pondering is not counted
    // against the limit below.
    const auto t0 = std::chrono::steady_clock::now();
    u.e->send("ponderhit");
    auto bm = u.bestmove(5000);
    ASSERT_TRUE(bm);
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // Half of the 3000 ms on the clock is a loose upper bound; it catches a search that goes on as
    // if it were still pondering.
    EXPECT_LT(spent, 1500) << "the budget of a 3 s clock";

    // a ponder search the front end gives up answers at "stop"
    u.e->send("position startpos moves e2e4 e7e5 g1f3");
    u.e->send("go ponder wtime 3000 btime 3000");
    // Again no answer may come before "stop", although this search was also given clock times.
    EXPECT_FALSE(u.bestmove(500));
    u.e->send("stop");
    EXPECT_TRUE(u.bestmove(5000));
}

TEST(Uci, LimitsOfGo) {
    struct Case {
        const char* position;
        const char* go;
        const char* expect;   // a word the last info line with a score holds, or ""
    };
    const Case cases[] = {
        {"startpos", "go depth 4", "depth 4"},
        {"startpos", "go nodes 5000", ""},
        {"startpos", "go movetime 300", ""},
        {"startpos moves e2e4", "go wtime 2000 btime 2000 movestogo 1", ""},
        {"startpos moves e2e4", "go wtime 1000", ""},   // black to move, white's clock only
        {"fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go mate 1", "score mate 1"},
        {"fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 3 searchmoves g1h1 g1f1", ""},
        {"fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 3", ""},   // stalemate: no move
    };
    for (const Case& c : cases) {
        // Each case has a new engine, so nothing learned in one search helps the next, and seen()
        // holds the lines of this search alone.
        Uci u;
        u.e->send("setoption name OwnBook value false");
        u.e->send(std::string("position ") + c.position);
        const auto t0 = std::chrono::steady_clock::now();
        u.e->send(c.go);
        auto bm = u.bestmove(10000);
        ASSERT_TRUE(bm) << c.go;
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        // The last scored line describes the deepest result reported. It can stay empty, as in a
        // position without a legal move, so it is used only by the cases that expect something in
        // it.
        std::string last;
        for (auto& l : u.e->seen())
            if (starts(l, "info depth") && l.find(" score ") != std::string::npos) last = l;
        if (*c.expect) {
            EXPECT_NE(last.find(c.expect), std::string::npos) << c.go << ": " << last;
        }
        const std::string go = c.go;
        // The bound is five times the time asked for, to leave room for a slow machine while still
        // catching a limit that is ignored.
        if (go == "go movetime 300") {
            EXPECT_LT(spent, 1500);
        }
        // The search may pass its limit of 5000 somewhat before it stops; 20 times that much would
        // mean the limit had no effect.
        if (go == "go nodes 5000") {
            EXPECT_LT(std::stoll(field(last, "nodes")), 100000) << last;
        }
        // The rook could mate on d8 here, so an answer among the two king moves shows that the
        // search was held to the moves listed.
        if (go.find("searchmoves") != std::string::npos) {
            EXPECT_TRUE(words(*bm)[1] == "g1h1" || words(*bm)[1] == "g1f1") << *bm;
        }
        if (go == "go mate 1") {
            EXPECT_EQ(words(*bm)[1], "d1d8");
        }
        // The black king is not in check and has no move, so the answer is the null move rather
        // than silence.
        if (std::string(c.position).find("7k/5Q2") != std::string::npos) {
            EXPECT_EQ(*bm, "bestmove 0000");
        }
    }
}

TEST(Uci, MultiPvReportsTheBestMovesEachWithItsLine) {
    Uci u;
    u.e->send("setoption name OwnBook value false");
    u.e->send("setoption name MultiPV value 3");
    // the queen, the rook and the knight hang, each to another man
    u.e->send("position fen 6k1/5ppp/q7/8/8/1r5n/P5P1/4KB2 w - - 0 1");
    u.e->send("go depth 6");
    ASSERT_TRUE(u.bestmove());
    // A later line for the same depth and rank replaces the earlier one, so the final report
    // remains. Lines with a bound are left out because their score is not exact.
    std::map<int, std::map<int, std::string>> lines;   // depth -> multipv -> line
    for (auto& l : u.e->seen())
        if (starts(l, "info depth") && l.find(" pv ") != std::string::npos && l.find("bound") == std::string::npos)
            lines[std::stoi(field(l, "depth"))][std::stoi(field(l, "multipv"))] = l;
    // Checked first because indexing a map with a missing key would add an empty entry instead of
    // failing.
    ASSERT_TRUE(lines.count(6));
    const auto& last = lines[6];
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(field(last.at(1), "pv"), "f1a6");
    EXPECT_EQ(field(last.at(2), "pv"), "a2b3");
    EXPECT_EQ(field(last.at(3), "pv"), "g2h3");
    // Starts above any score the engine shows, so the first comparison passes; after that no move
    // may score higher than the one ranked before it.
    int previous = 1 << 30;
    for (int k = 1; k <= 3; k++) {
        // Word 9 is the score itself, counted from 0: info, depth, 6, seldepth, its value,
        // multipv, its value, score, cp, number. A change in the order of the fields breaks this
        // index.
        const int score = std::stoi(words(last.at(k))[9]);
        EXPECT_LE(score, previous) << last.at(k);
        previous = score;
    }
    // MultiPV 1 again: one line per iteration
    u.e->send("setoption name MultiPV value 1");
    // No new position is sent: the engine searches the one it still has.
    u.e->send("go depth 5");
    ASSERT_TRUE(u.bestmove());
}

// UCI_ShowWDL: every score line carries "wdl W D L" right after its score,
// per mille summing to 1000, the likelier side the one the score favours.
TEST(Uci, WinDrawLossAfterTheScoreOnlyWhenAsked) {
    // The run with the option untouched comes first and must show no trace of "wdl", so the
    // default is tested along with the setting.
    for (bool on : {false, true}) {
        Uci u;
        u.e->send("setoption name OwnBook value false");
        if (on) u.e->send("setoption name UCI_ShowWDL value true");
        // white a rook up; then a mate in one
        for (const char* fen : {"6k1/5ppp/8/8/8/8/5PPP/R5K1 b - - 0 1", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"}) {
            u.e->send(std::string("position fen ") + fen);
            // Both positions share one engine, so only lines from this point on belong to the
            // search about to start.
            const size_t from = u.e->seen().size();
            u.e->send("go depth 6");
            ASSERT_TRUE(u.bestmove());
            const auto& seen = u.e->seen();
            int scored = 0;
            for (size_t i = from; i < seen.size(); i++) {
                const std::string& l = seen[i];
                if (!starts(l, "info depth") || l.find(" score ") == std::string::npos) continue;
                scored++;
                const auto w = words(l);
                // Everything is read relative to the word "score": one further is cp or mate, two
                // the number, three "wdl", and four to six win, draw and loss.
                const size_t at = std::find(w.begin(), w.end(), "score") - w.begin();
                if (!on) {
                    EXPECT_EQ(l.find("wdl"), std::string::npos) << l;
                    continue;
                }
                // Six words must follow "score", or the indexes below would run past the end of
                // the line.
                ASSERT_LT(at + 6, w.size()) << l;
                ASSERT_EQ(w[at + 3], "wdl") << l;
                const int win = std::stoi(w[at + 4]), draw = std::stoi(w[at + 5]), loss = std::stoi(w[at + 6]);
                EXPECT_EQ(win + draw + loss, 1000) << l;
                const int score = std::stoi(w[at + 2]);
                if (w[at + 1] == "mate") {
                    // A mate leaves no doubt: all 1000 go to the win if the number is positive and
                    // to the loss if it is negative.
                    EXPECT_EQ(score > 0 ? win : loss, 1000) << l;
                } else {
                    // Scores are from the side to move. In the first position black is to move and
                    // a rook down, so its score is negative and loss must outweigh win.
                    EXPECT_GT(score < 0 ? loss : win, score < 0 ? win : loss) << l;
                }
            }
            // Without this, a search that printed no score at all would pass, since the loop would
            // have checked nothing.
            EXPECT_GT(scored, 0) << fen;
        }
    }
}

// UCI_LimitStrength: the level's node limit, the lines the front end asked
// for and no more (the pick's own lines stay inside), the same moves again
// from the same seed; off, the search is the full one.
TEST(Uci, PlayingLevelsSearchLessAndRepeatFromTheirSeed) {
    const char* const fens[] = {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
                                "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10",
                                "8/5pk1/6p1/3R4/8/6P1/r4P1K/8 b - - 0 40"};
    // Each call plays the three positions on a new engine, so equal answers come from the seed and
    // not from anything left in memory. It returns the moves, and through its references the
    // highest node count and line number reported. Missing answers use EXPECT, as a fatal ASSERT
    // cannot return from a function that yields a value.
    const auto moves_at = [&](int seed, int elo, long long& most_nodes, int& most_lines, int multi_pv = 1) {
        Uci u;
        u.e->send("setoption name OwnBook value false");
        u.e->send("setoption name MultiPV value " + std::to_string(multi_pv));
        u.e->send("setoption name UCI_LimitStrength value true");
        u.e->send("setoption name UCI_Elo value " + std::to_string(elo));
        u.e->send("setoption name LevelSeed value " + std::to_string(seed));
        std::vector<std::string> played;
        most_nodes = 0;
        most_lines = 0;
        for (const char* fen : fens) {
            u.e->send("ucinewgame");
            u.e->send(std::string("position fen ") + fen);
            const size_t from = u.e->seen().size();
            u.e->send("go wtime 60000 btime 60000");
            auto bm = u.bestmove();
            EXPECT_TRUE(bm);
            // A missing answer is stored as an empty string, which keeps the three entries in step
            // with the positions.
            played.push_back(bm ? words(*bm)[1] : "");
            const auto& seen = u.e->seen();
            for (size_t i = from; i < seen.size(); i++)
                if (starts(seen[i], "info depth") && seen[i].find(" score ") != std::string::npos) {
                    most_nodes = std::max(most_nodes, std::stoll(field(seen[i], "nodes")));
                    most_lines = std::max(most_lines, std::stoi(field(seen[i], "multipv")));
                }
        }
        return played;
    };
    long long nodes_low, nodes_high;
    int lines;
    const auto first = moves_at(7, 1320, nodes_low, lines);
    EXPECT_EQ(lines, 1);
    // The same level and seed must give the same three moves, although a clock is running: what
    // ends these searches must not depend on the speed of the machine.
    EXPECT_EQ(moves_at(7, 1320, nodes_low, lines), first);
    // With two lines asked for, two must be reported. This call also writes nodes_low again, so
    // the comparisons below use its count.
    moves_at(7, 1320, nodes_low, lines, 2);
    EXPECT_EQ(lines, 2);
    moves_at(7, 2100, nodes_high, lines);
    EXPECT_LT(nodes_low, nodes_high);
    EXPECT_LT(nodes_low, 20000);
    // at full strength the clock alone limits a search
    Uci u;
    u.e->send("setoption name OwnBook value false");
    // Switched on and off again, so the test covers leaving the level and not just the untouched
    // default.
    u.e->send("setoption name UCI_LimitStrength value true");
    u.e->send("setoption name UCI_LimitStrength value false");
    u.e->send(std::string("position fen ") + fens[0]);
    u.e->send("go depth 7");
    ASSERT_TRUE(u.bestmove());
    // Lines without the field give an empty string and pass; no line may carry a rank above 1.
    for (auto& l : u.e->seen()) EXPECT_EQ(field(l, "multipv") == "" || field(l, "multipv") == "1", true) << l;
}

TEST(Uci, BadLinesChangeNothingAndNeverMove) {
    Uci u;
    u.e->send("setoption name OwnBook value false");
    u.e->send("position startpos moves e2e4");
    // The order matters for "go" and "stop": the first leaves an endless search running across one
    // round of the loop, and the second must end it before the remaining lines are tried.
    const char* const bad[] = {
        "e2e4",
        "moves",
        "perft 3",   // the console's; UCI has go perft
        "xyzzy",
        // a line is one command: what follows an unknown word never runs
        "xyzzy position startpos",
        "xyzzy go depth 2",
        "go",   // would run without end... so "stop" follows below
        "stop",
        "ponderhit",
        "setoption",
        "setoption name",
        "setoption value 3",
        "setoption name Threads value 99999999999999999999999",
        "register later",
        "debug maybe",
        "",
    };
    for (const char* l : bad) {
        u.e->send(l);
        // Collecting after every line ties each output to the input that caused it.
        auto out = u.sync();
        int bestmoves = count_prefix(out, "bestmove");
        if (std::string(l) == "go") {
            EXPECT_EQ(bestmoves, 0) << "bare go answered before stop";
            continue;
        }
        if (std::string(l) == "stop") {
            EXPECT_EQ(bestmoves, 1);
            continue;
        }
        EXPECT_EQ(bestmoves, 0) << l;
        // Silence is accepted as well; what is said must be an info string, since a front end
        // would act on anything else.
        for (auto& o : out) EXPECT_TRUE(starts(o, "info string")) << l << " -> " << o;
    }
    // an over-long line is refused whole
    u.e->send("position startpos moves" + std::string(20000, ' ') + "e7e5");
    u.sync();
    // black is still to move after 1. e4
    u.e->send("go depth 2");
    auto bm = u.bestmove();
    ASSERT_TRUE(bm);
    // The over-long line ended in e7e5, which would have made it white's turn. A move from rank 7
    // or 8 shows that black is to move and that the line was not taken in part.
    const std::string m = words(*bm)[1];
    EXPECT_TRUE(m[1] == '7' || m[1] == '8') << *bm;
}

// A refused set-up leaves no position to search: every "go" answers
// "bestmove 0000" until the next good "position".
TEST(Uci, RefusedPositionsAnswerGoWithNoMove) {
    Uci u;
    u.e->send("setoption name OwnBook value false");
    const char* const refused[] = {
        "position",
        "position fen",
        "position fen nonsense",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 extra",
        "position somewhere",
    };
    for (const char* l : refused) {
        // A good position is set before each refused one. If the engine fell back on it, the
        // searches below would return a real move, so the null move proves that it was given up.
        u.e->send("position startpos moves e2e4");
        u.e->send(l);
        auto out = u.sync();
        EXPECT_EQ(count_prefix(out, "info string Error"), 1) << l;
        // Even the endless search answers without "stop" here, because there is no position to
        // search.
        for (const char* go : {"go depth 3", "go infinite"}) {
            u.e->send(go);
            auto bm = u.bestmove(5000);
            ASSERT_TRUE(bm) << l << ", " << go;
            EXPECT_EQ(*bm, "bestmove 0000") << l << ", " << go;
        }
    }
    // a good position searches again
    u.e->send("position startpos moves e2e4");
    u.e->send("go depth 2");
    auto bm = u.bestmove();
    ASSERT_TRUE(bm);
    EXPECT_NE(*bm, "bestmove 0000");
}

// An illegal move in the list: the position before it is set, and said so.
TEST(Uci, AnIllegalMoveSetsThePositionBeforeIt) {
    // The rook mates on d8 as long as black's king is behind its pawns, so the answer tells
    // whether the position reached is the expected one.
    const char* mate_in_one = "fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
    struct Case {
        std::string moves;
        const char* refused;    // the move the info line names
        const char* bestmove;   // the answer to "go depth 3" there
    } cases[] = {
        {"a1a2 d1d8", "a1a2", "d1d8"},             // the set-up itself: mate in one
        {"g2g3 g8h8 e1e2", "e1e2", "d1d8"},        // two moves in
        {"d1d8 h7h6", "h7h6", "0000"},             // after the mate nothing moves
        {"e2e4 d1d8", "e2e4", "d1d8"},             // no man on e2
    };
    // In the second case g2g3 and g8h8 are played and e1e2 is refused, as e1 is empty; the mate on
    // d8 is still there. In the third the mate is already on the board, so the answer is 0000.
    for (const Case& c : cases) {
        Uci u;
        u.e->send("setoption name OwnBook value false");
        u.e->send(std::string("position ") + mate_in_one + " moves " + c.moves);
        auto out = u.sync();
        // The whole output is compared, so the refused move gives just this one line and the moves
        // after it are not reported.
        EXPECT_EQ(out, std::vector<std::string>{std::string("info string Error (illegal move, the position before it is set): ") +
                                                c.refused})
            << c.moves;
        u.e->send("go depth 3");
        auto bm = u.bestmove();
        ASSERT_TRUE(bm) << c.moves;
        EXPECT_EQ(words(*bm)[1], c.bestmove) << c.moves;
    }
}

// Every "go" ends in one "bestmove": a negative value counts as 0 and one
// beyond its range is clamped, each with one info line; a value that is no
// number leaves nothing to search.
TEST(Uci, EveryGoEndsInOneBestmove) {
    // The cases cover three outcomes: a clamped value is named in one line and searched with, so
    // depth 99 becomes 64; an allowed value such as movetime 0 says nothing; and a word that is no
    // plain number, such as 1e9 or --5, stops the search before it starts.
    struct Case {
        const char* go;
        std::vector<std::string> said;   // the info string lines about the values
        bool searched;                   // false: bestmove 0000
    } cases[] = {
        {"go wtime -5 btime 1000", {"go wtime -5 is out of range, 0 is used"}, true},
        {"go winc -10 wtime 100 btime 100", {"go winc -10 is out of range, 0 is used"}, true},
        {"go depth -1", {"go depth -1 is out of range, 0 is used"}, true},
        {"go nodes -3", {"go nodes -3 is out of range, 0 is used"}, true},
        {"go movetime -1", {"go movetime -1 is out of range, 0 is used"}, true},
        {"go movetime 0", {}, true},
        {"go depth 2 wtime 99999999999999999999",
         {"go wtime 99999999999999999999 is out of range, 1073741824 is used"}, true},
        {"go nodes 20000 depth 99", {"go depth 99 is out of range, 64 is used"}, true},
        {"go depth 2 btime -99999999999999999999", {"go btime -99999999999999999999 is out of range, 0 is used"}, true},
        {"go depth 2 movestogo 5000 wtime 100", {"go movestogo 5000 is out of range, 1000 is used"}, true},
        {"go movetime abc", {"Error (go movetime needs a number, no search)"}, false},
        {"go depth", {"Error (go depth needs a number, no search)"}, false},
        {"go wtime --5", {"Error (go wtime needs a number, no search)"}, false},
        {"go nodes 1e9", {"Error (go nodes needs a number, no search)"}, false},
    };
    Uci u;
    u.e->send("setoption name OwnBook value false");
    for (const Case& c : cases) {
        u.e->send("position startpos moves e2e4");
        // Output of the set-up is taken out first, so the lines gathered below come from the go
        // alone.
        u.sync();
        u.e->send(c.go);
        std::vector<std::string> said;
        std::optional<std::string> bm;
        while (auto l = u.e->line(THINK_MS)) {
            if (starts(*l, "bestmove ")) {
                bm = l;
                break;
            }
            // Other info lines belong to the search and are passed over. The fixed beginning is
            // cut off, so the table holds just the message.
            if (l->find("range") != std::string::npos || l->find("Error") != std::string::npos)
                said.push_back(l->substr(strlen("info string ")));
        }
        ASSERT_TRUE(bm) << c.go;
        EXPECT_EQ(said, c.said) << c.go;
        // Compares two truth values: the null move must come exactly when no search was expected.
        EXPECT_EQ(*bm == "bestmove 0000", !c.searched) << c.go << ": " << *bm;
        EXPECT_EQ(count_prefix(u.sync(), "bestmove"), 0) << c.go << ": a second bestmove";
    }
}
