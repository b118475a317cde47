// Syzygy tables from the command line: bad folders and files are reported
// in one line each and the engine plays on; good tables steer its moves.
#include <gtest/gtest.h>

#include "driver_session.h"

using namespace e2e;

#ifdef KORVANE_SYZYGY

namespace {

const std::string tables = KORVANE_SYZYGY_DIR;

bool has_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

// KQvKR: of 15 moves only Kxb2 and Qxb2 win at once; the rest either take
// long or let the rook draw
const char* const KQKR = "8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1";

// The engine answers a search in the KQvKR position with a move.
void plays(Engine& e) {
    e.send("setboard " + std::string(KQKR));
    e.send("sd 3");
    e.send("go");
    EXPECT_TRUE(e.wait_for_prefix("move ", 30000)) << "no move after the Syzygy setting";
}

}  // namespace

TEST(Syzygy, BadFoldersAndFilesAreReportedAndTheEnginePlays) {
    struct CASE {
        const char* name;
        void (*make)(const fs::path& dir);
        const char* line;   // the start of the line expected
    };
    const CASE cases[] = {
        {"missing", [](const fs::path&) {}, "syzygy: missing folder: "},
        {"empty", [](const fs::path& d) { fs::create_directories(d); }, "syzygy: 0 tables found in "},
        {"truncated",
         [](const fs::path& d) {
             fs::create_directories(d);
             fs::copy_file(tables + "/KQvK.rtbw", d / "KQvK.rtbw");
             fs::resize_file(d / "KQvK.rtbw", fs::file_size(d / "KQvK.rtbw") / 2);
         },
         "syzygy: "},
        {"misnamed",
         [](const fs::path& d) {
             fs::create_directories(d);
             fs::copy_file(tables + "/KQvKR.rtbw", d / "KRvKB.rtbw");
         },
         "syzygy: "},
        {"not a table name",
         [](const fs::path& d) {
             fs::create_directories(d);
             fs::copy_file(tables + "/KQvK.rtbw", d / "KQKvK.rtbw");
         },
         "syzygy: "},
    };
    const char* why[] = {nullptr, nullptr, "is truncated or damaged", "holds another table than its name says",
                         "is not named like a Syzygy table"};
    int k = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("egbb_path ./none/\n");
        const fs::path tb = dir.path() / "tb";
        c.make(tb);
        auto e = started(dir);
        auto out = e->ask("syzygy_path " + tb.string());
        ASSERT_TRUE(has_prefix(out, c.line)) << (out.empty() ? "" : out.front());
        if (why[k]) {
            bool found = false;
            for (const auto& l : out) found |= l.find(why[k]) != std::string::npos;
            EXPECT_TRUE(found) << why[k];
        }
        // nothing usable: none of these loads a table, and the search still runs
        EXPECT_TRUE(has_prefix(out, "syzygy: 0 tables found in ")) << c.name;
        plays(*e);
        k++;
    }
}

TEST(Syzygy, GoodTablesLoadFromEveryProtocolWord) {
    struct { std::string command, line; } cases[] = {
        {"syzygy_path " + tables, "syzygy: 35 tables found in " + tables + " (4 with DTZ), up to 4 men"},
        {"egtpath syzygy " + tables, "syzygy: 35 tables found in " + tables + " (4 with DTZ), up to 4 men"},
        // a bad folder beside a good one costs only its own line
        {"syzygy_path /nonexistent:" + tables, "syzygy: 35 tables found in /nonexistent:" + tables +
                                                   " (4 with DTZ), up to 4 men"},
        {"syzygy_path <empty>", "syzygy: tables off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TempDir dir("egbb_path ./none/\n");
        auto e = started(dir);
        auto out = e->ask(c.command);
        EXPECT_TRUE(contains(out, c.line)) << (out.empty() ? "" : out.back());
    }
    // the settings refuse what they cannot take, one line each
    TempDir dir("egbb_path ./none/\nsyzygy_path " + tables + "\n");
    auto e = started(dir);
    struct { const char* command; const char* line; } bad[] = {
        {"syzygy_probe_depth 0", "Error (bad value): syzygy_probe_depth 0"},
        {"syzygy_probe_limit 9", "Error (bad value): syzygy_probe_limit 9"},
        {"syzygy_probe_limit x", "Error (bad value): syzygy_probe_limit x"},
        {"syzygy_50_move_rule maybe", "Error (bad value): syzygy_50_move_rule maybe"},
    };
    for (const auto& b : bad) EXPECT_TRUE(contains(e->ask(b.command), b.line)) << b.command;
}

// With only Syzygy loaded the engine takes the rook at once, counts its
// table hits in the summary line; a probe limit of 0 turns the tables off
// for the search.
TEST(Syzygy, TablesChooseTheMoveAndAreCounted) {
    struct { std::string settings; bool hits; } cases[] = {
        {"", true},
        {"syzygy_probe_limit 0\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        TempDir dir("egbb_path ./none/\nmt 2\nsyzygy_path " + tables + "\n" + c.settings);
        auto e = started(dir);
        e->send("setboard " + std::string(KQKR));
        e->send("sd 6");
        e->send("go");
        std::vector<std::string> out;
        std::optional<std::string> move;
        while (auto l = e->line(30000)) {
            out.push_back(*l);
            if (l->rfind("move ", 0) == 0) {
                move = l;
                break;
            }
        }
        ASSERT_TRUE(move);
        if (c.hits) {
            EXPECT_TRUE(*move == "move a1b2" || *move == "move b1b2") << *move;
        }
        bool counted = false;
        for (const auto& l : out)
            if (l.rfind("splits = ", 0) == 0) counted = l.find(" tbhits = 0") == std::string::npos;
        EXPECT_EQ(counted, c.hits);
    }
}

// Taking the rook wins by the tables, and so does the mate; the mate the
// search sees scores above every table win and is played. In five men (no
// table, so no root ranking) the mate is itself a capture into a 4-man
// position the tables score as a mere loss: the search still shows the mate.
TEST(Syzygy, AMateTheSearchSeesBeatsATableWin) {
    struct { const char* fen; const char* move; } cases[] = {
        {"7k/8/6K1/8/8/8/8/rQ6 w - - 0 1", "move b1b8"},   // Qxa1 or Qb8#
        {"r6k/8/6K1/8/8/8/Q7/1R6 w - - 0 1", "move a2a8"},  // Qxa8#
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        TempDir dir("egbb_path ./none/\nsyzygy_path " + tables + "\n");
        auto e = started(dir);
        e->send(std::string("setboard ") + c.fen);
        e->send("sd 6");
        e->send("go");
        std::string last_line;
        std::optional<std::string> move;
        while (auto l = e->line(30000)) {
            if (l->rfind("move ", 0) == 0) {
                move = l;
                break;
            }
            if (!l->empty() && isdigit(static_cast<unsigned char>((*l)[0]))) last_line = *l;
        }
        ASSERT_TRUE(move);
        EXPECT_EQ(*move, c.move);
        // the thinking line shows the mate: 10000 less its plies
        EXPECT_NE(last_line.find(" 9998 "), std::string::npos) << last_line;
    }
}

// Every thread probes: eight threads in each parallel mode, in endings the
// tables hold or reach by exchanges. (A thread-sanitizer build of this test
// is what bench/syzygy_tsan.sh runs.)
TEST(Syzygy, EightThreadsProbeInEveryParallelMode) {
    TempDir dir("egbb_path ./none/\nmt 8\nsyzygy_path " + tables + "\n");
    auto e = started(dir);
    for (const char* mode : {"YBW", "ABDADA", "SHT"}) {
        for (const char* fen : {"8/8/R2k4/8/8/K7/8/4r3 b - - 0 1", "8/8/4k3/3rp3/3RP3/4K3/8/8 w - - 0 1"}) {
            SCOPED_TRACE(std::string(mode) + " " + fen);
            e->send(std::string("smp_type ") + mode);
            e->send(std::string("setboard ") + fen);
            e->send("sd 10");
            e->send("go");
            std::optional<std::string> hits;
            while (auto l = e->line(60000)) {
                if (l->rfind("splits = ", 0) == 0) hits = l;
                if (l->rfind("move ", 0) == 0) break;
            }
            ASSERT_TRUE(hits);
            EXPECT_EQ(hits->find(" tbhits = 0"), std::string::npos) << *hits;
            e->send("force");
        }
    }
}

#else

TEST(Syzygy, ABuildWithoutTheLibrarySaysSo) {
    TempDir dir("egbb_path ./none/\n");
    auto e = started(dir);
    EXPECT_TRUE(contains(e->ask("syzygy_path " + std::string(KORVANE_SYZYGY_DIR)),
                         "syzygy: this build has no Syzygy support (it was built without libfathom)"));
    e->send("sd 3");
    e->send("go");
    EXPECT_TRUE(e->wait_for_prefix("move ", 30000));
}

#endif
