// The settings as each protocol reaches them: a bad value of any setting is
// refused with one error line in that protocol's form and changes nothing;
// xboard's memory and cores reach the tables and the threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "driver_session.h"

using namespace e2e;

namespace {

constexpr int WAIT_MS = 30000;

// every setting that has values to refuse, by its console and UCI names
struct Refused {
    const char* name;
    const char* uci;
    std::vector<const char*> values;
};
const Refused refused[] = {
    {"ht", "Hash", {"0", "16384", "lots", "1.5"}},
    {"mt", "Threads", {"0", "-1", "banana", "auto-x"}},
    {"ponder", "Ponder", {"maybe", "2"}},
    {"book", "OwnBook", {"perhaps"}},
    {"multipv", "MultiPV", {"0", "65", "abc", "99999999999999999999"}},
    {"move_overhead", "Move Overhead", {"-1", "5001", "x"}},
    {"show_wdl", "UCI_ShowWDL", {"maybe", "2"}},
    {"limit_strength", "UCI_LimitStrength", {"sometimes", "-1"}},
    {"elo", "UCI_Elo", {"1319", "2251", "strong", "2000.5"}},
    {"level_seed", "LevelSeed", {"-1", "2147483648", "x"}},
    {"uci_chess960", "UCI_Chess960", {"maybe", "960"}},
    {"syzygy_probe_depth", "SyzygyProbeDepth", {"0", "101", "abc"}},
    {"syzygy_probe_limit", "SyzygyProbeLimit", {"-1", "8"}},
    {"syzygy_50_move_rule", "Syzygy50MoveRule", {"maybe"}},
    {"syzygy_verify", "SyzygyVerify", {"maybe", "2"}},
    {"egbb_cache_size", "BitbaseCache", {"-1", "2048", "lots"}},
    {"egbb_load_type", "BitbaseLoad", {"4", "x"}},
    {"use_nnue", "Use NNUE", {"maybe"}},
    {"resign", "Resign", {"99", "30001", "-2147483648"}},
    {"log", "Log", {"perhaps", "+3"}},
    {"eht", "EvalHash", {"-2", "x"}},
    {"pht", "PawnHash", {"1.5", "16384"}},
    {"pvstyle", "PvStyle", {"2", "-1"}},
    {"tuning_options", "TuningOptions", {"sometimes"}},
    {"time_usage", "time_usage", {"9", "401", "120x"}},
    {"clock_reserve", "clock_reserve", {"-1", "10001"}},
    {"smp_type", "smp_type", {"FOO", "3"}},
    {"smp_depth", "smp_depth", {"0", "11"}},
    {"use_iid", "use_iid", {"2"}},
    {"use_singular", "use_singular", {"x"}},
    {"singular_margin", "singular_margin", {"1001"}},
    {"futility_margin", "futility_margin", {"-1"}},
    {"lmp_plies", "lmp_plies", {"8"}},
    {"lmp_base", "lmp_base", {"0", "65"}},
    {"lmp_slope", "lmp_slope", {"9"}},
    {"rfp_plies", "rfp_plies", {"13"}},
    {"rfp_margin", "rfp_margin", {"-1"}},
    {"lmr_log", "lmr_log", {"yes"}},
    {"history_malus", "history_malus", {"2"}},
    {"research_full", "research_full", {"on1"}},
    {"check_ext", "check_ext", {"-"}},
    {"qcheck_plies", "qcheck_plies", {"4"}},
};

// Each line of `settings` in one protocol; returns the lines the engine
// printed for them and the settings it shows before and after.
struct Session {
    virtual ~Session() = default;
    virtual std::vector<std::string> shown() = 0;
    virtual std::vector<std::string> run(const std::string& line) = 0;
};

struct Xboard : Session {
    TempDir dir{"tuning_options on\n"};
    std::unique_ptr<Engine> e = started(dir);
    explicit Xboard(bool console) {
        if (!console) e->send("xboard");
    }
    std::vector<std::string> shown() override { return e->ask("protover 2"); }
    std::vector<std::string> run(const std::string& line) override { return e->ask(line); }
};

struct Uci : Session {
    TempDir dir{"tuning_options on\n"};
    std::unique_ptr<Engine> e = started(dir);
    Uci() { shown(); }
    std::vector<std::string> shown() override {
        e->send("uci");
        return e->lines_until("uciok", WAIT_MS).value_or(std::vector<std::string>{});
    }
    std::vector<std::string> run(const std::string& line) override {
        e->send(line);
        e->send("isready");
        return e->lines_until("readyok", WAIT_MS).value_or(std::vector<std::string>{});
    }
};

}  // namespace

// The table above covers every setting that has values to refuse: all but
// the files and folders (any word names one) and the buttons.
TEST(Settings, TheTableCoversEverySetting) {
    TempDir dir("");
    auto e = started(dir);
    std::vector<std::string> listed, expected;
    bool settings = false;
    for (auto& l : e->ask("help")) {
        if (l.rfind("Settings", 0) == 0) settings = true;
        if (!settings || l.find(" -- ") == std::string::npos || l.back() != ']') continue;
        const std::string values = l.substr(0, l.find(" -- "));
        if (values.find("<file>") != std::string::npos || values.find("<dir") != std::string::npos) continue;
        listed.push_back(l.substr(0, l.find(' ')));
    }
    for (const Refused& r : refused) expected.push_back(r.name);
    EXPECT_EQ(listed, expected);
}

TEST(Settings, EveryBadValueIsRefusedInEveryProtocol) {
    enum { CONSOLE, XBOARD, UCI };
    for (int protocol : {CONSOLE, XBOARD, UCI}) {
        SCOPED_TRACE(protocol == CONSOLE ? "console" : protocol == XBOARD ? "xboard" : "uci");
        std::unique_ptr<Session> s;
        if (protocol == UCI) s = std::make_unique<Uci>();
        else s = std::make_unique<Xboard>(protocol == CONSOLE);
        const auto before = s->shown();
        for (const Refused& r : refused)
            for (const char* v : r.values) {
                const std::string line = protocol == UCI ? std::string("setoption name ") + r.uci + " value " + v
                                         : protocol == XBOARD ? std::string("option ") + r.name + "=" + v
                                                              : std::string(r.name) + " " + v;
                const std::string error =
                    protocol == UCI ? std::string("info string Error (bad value): ") + r.uci + " " + v
                                    : std::string("Error (bad value): ") + r.name + " " + v;
                EXPECT_EQ(s->run(line), std::vector<std::string>{error}) << line;
            }
        EXPECT_EQ(s->shown(), before);
    }
}

// xboard's memory is the total of every table of every thread, most of it
// the main table's; cores sets the threads, and the total holds for them too
TEST(Settings, MemoryAndCoresFromXboard) {
    TempDir dir("");
    auto e = started(dir);
    e->send("xboard");
    struct Case {
        const char* command;
        int threads, memory;   // what the engine runs on afterwards
    } cases[] = {
        {"memory 64", 1, 64}, {"cores 2", 2, 64}, {"memory 200", 2, 200}, {"memory 3", 2, 3}, {"cores 1", 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        double total = 0, main_table = 0;
        int tables = 0, threads = 0;
        for (auto& l : e->ask(c.command)) {
            if (sscanf(l.c_str(), "processors [%d]", &threads) == 1) continue;
            char name[8];
            double mb;
            if (sscanf(l.c_str(), "%7s %*d X %*d = %lf MB", name, &mb) != 2) continue;
            tables++;
            total += mb;
            if (!strcmp(name, "ht")) main_table = mb;
        }
        EXPECT_EQ(tables, 3);
        if (c.command[0] == 'c') {
            EXPECT_EQ(threads, c.threads);
        }
        EXPECT_LE(total * c.threads, c.memory);
        EXPECT_GE(main_table * c.threads, c.memory / 4.0);
        EXPECT_GE(main_table, total / 2);
    }
    for (const char* bad : {"memory 0", "memory x", "cores 0", "cores -1"})
        EXPECT_EQ(e->ask(bad), std::vector<std::string>{std::string("Error (bad value): ") + bad});
}

// The defaults help shows are the values an engine starts with, as its
// option lines show them (the book is on only where a book file is).
TEST(Settings, HelpShowsTheStartingValues) {
    TempDir dir("");
    auto e = started(dir);
    e->send("tuning_options on");
    std::map<std::string, std::string> help, start;
    for (auto& l : e->ask("help")) {
        const size_t open = l.rfind(" ["), dash = l.find(" -- ");
        if (dash == std::string::npos || open == std::string::npos || l.back() != ']') continue;
        help[l.substr(0, l.find(' '))] = l.substr(open + 2, l.size() - open - 3);
    }
    for (auto& l : e->ask("protover 2")) {
        std::istringstream in(l);
        std::string feature, name, kind, value;
        if (!(in >> feature >> name >> kind) || name.rfind("option=\"", 0) != 0) continue;
        name = name.substr(8);
        if (kind.back() == '"') continue;   // a button has no value
        if (kind == "-combo") {
            for (std::string w; in >> w;)
                if (w[0] == '*') value = w.substr(1);
        } else if (kind == "-check") {
            in >> value;
            value = value == "1\"" ? "on" : "off";
        } else {
            in >> value;
            if (value.back() == '"') value.pop_back();
        }
        start[name] = value;
    }
    EXPECT_GE(start.size(), 30u);
    for (auto& [name, value] : start) {
        if (name == "book") continue;
        ASSERT_TRUE(help.count(name)) << name;
        EXPECT_EQ(help[name], value) << name;
    }
}
