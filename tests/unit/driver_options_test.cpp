// Option commands: what each sets, read the way the front end sends them.
#include <gtest/gtest.h>

#include <string>

#include "search/thread.h"
#include "base/text.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "search/params.h"
#include "search/processor.h"

namespace {

// The line is taken by value because tokenize needs writable characters; this copy stays alive
// until the commands have run.
std::string run(std::string line) {
    char* tokens[256];
    int n = tokenize(line.data(), tokens);
    // parse_commands gets no count, so a null pointer ends the list. It takes a slot of its own,
    // which leaves room for 255 tokens.
    tokens[n] = nullptr;
    testing::internal::CaptureStdout();
    parse_commands(tokens);
    return testing::internal::GetCapturedStdout();
}

// The rows act on process-wide settings in order, so a row can rest on the one before: the refused
// "use_iid abc" expects the 0 that "use_iid 0" left.
TEST(Options, SearchSettings) {
    struct Case {
        const char* line;
        int* value;
        int expected;
        // A row without an answer demands that the command prints nothing.
        const char* answer = "";
    } cases[] = {
        {"use_iid 0", &search_params.use_iid, 0},
        {"use_iid abc", &search_params.use_iid, 0, "Error (bad value): use_iid abc\n"},
        {"option use_iid=1", &search_params.use_iid, 1},
        {"futility_margin 200", &search_params.futility_margin, 200},
        {"use_singular 1", &search_params.use_singular, 1},
        {"singular_margin=55", &search_params.singular_margin, 55},
        {"smp_depth 6", &search_params.smp_depth, 6},
        {"resign 800", &game.resign_value, 800},
        {"option resign=650", &game.resign_value, 650},
        {"pvstyle 1", &SEARCHER::pv_print_style, 1},
        {"pvstyle 0", &SEARCHER::pv_print_style, 0},
        // accepted, ignored, and the command after them still runs
        {"cluster_depth 5 resign 601", &game.resign_value, 601},
        {"message_poll_nodes 1000 resign 602", &game.resign_value, 602},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.answer) << c.line;
        EXPECT_EQ(*c.value, c.expected) << c.line;
    }
    // Six commands on one line leave these settings at fixed values for whatever runs next in the
    // process.
    run("use_iid 1 futility_margin 125 use_singular 0 singular_margin 40 smp_depth 4 resign 600");

    // the parallel mode by number or by name; a bad one leaves it as it was
    const struct {
        const char* line;
        SmpMode expected;
        const char* answer = "";
    } modes[] = {
        {"smp_type 1", SmpMode::ABDADA},
        {"option smp_type=SHT", SmpMode::SHT},
        {"option smp_type=YBW", SmpMode::YBW},
        {"smp_type ABDADA", SmpMode::ABDADA},
        {"smp_type nonsense", SmpMode::ABDADA, "Error (bad value): smp_type nonsense\n"},
    };
    // "smp_type nonsense" expects ABDADA because the row above it set that mode, so the order of
    // the rows matters.
    for (const auto& c : modes) {
        EXPECT_EQ(run(c.line), c.answer) << c.line;
        EXPECT_EQ(search_params.smp_mode, c.expected) << c.line;
    }
    run("smp_type 0");
}

TEST(Options, Logging) {
    struct Case {
        const char* line;
        bool on;
    } cases[] = {
        {"log on", true}, {"log off", false}, {"log 1", true}, {"log 0", false},
        {"option log=1", true}, {"log yes", true},   // refused: no change
    };
    // Order matters here too: "log yes" expects true because "option log=1" has just turned the
    // log on.
    for (const Case& c : cases) {
        run(c.line);
        EXPECT_EQ(log_on, c.on) << c.line;
    }
}

TEST(Options, MissingArgumentIsReported) {
    const int before = game.resign_value;
    for (const char* line : {"resign", "log", "ht", "mt", "egtpath x", "level 40 5"}) {
        std::string out = run(line);
        // rfind from position 0 can match only at the very start, so the output must begin with
        // this message, whatever follows it.
        EXPECT_EQ(out.rfind("Error (missing argument): ", 0), 0u) << line << ": " << out;
    }
    EXPECT_EQ(game.resign_value, before);
}

}  // namespace
