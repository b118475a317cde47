// Start-up, the configuration file, the command line and the log files.
#include <gtest/gtest.h>
#include <sched.h>

#include "driver_session.h"

using namespace e2e;

// The Engine is built directly here, not through started(), because this process is expected to
// end while it starts.
TEST(Startup, MissingIniEndsTheProgram) {
    TempDir dir("", /*with_ini=*/false);
    Engine e(dir.str());
    // The expected text stops after a comma because more searched places may follow; only the
    // first one, the folder the engine was given, is pinned.
    EXPECT_TRUE(e.wait_for_prefix("Korvane.ini not found! Looked for " + dir.str() + "/korvane.ini, "));
    EXPECT_EQ(e.wait_exit(5000), 1) << "a start that fails must say so";
}

TEST(Startup, IniIsReadLineByLine) {
    // skipped lines, '=' as a blank, several commands on one line; an
    // argument never comes from the next line
    TempDir dir("# resign 111\n/ resign 222\n\nresign=333\nresign\n444 pvstyle 0\n");
    auto e = std::make_unique<Engine>(dir.str());
    // The start-up output is gathered before the first question, so the errors from the file are
    // checked apart from the answer to protover.
    auto out = e->drain(1500);
    EXPECT_TRUE(contains(out, "Error (missing argument): resign"));
    EXPECT_TRUE(contains(out, "Error (unknown command): 444"));
    // The option line gives value, minimum and maximum: 333 is still set, so neither the bare
    // resign nor the 444 on the line after it changed anything.
    EXPECT_TRUE(contains(e->ask("protover 2"), "feature option=\"resign -spin 333 100 30000\""));
}

TEST(Startup, LongIniBeyondOneBuffer) {
    // thousands of characters and tokens: the last setting wins
    std::string ini;
    // Each line is 12 characters, so the file holds 7200 characters and 1200 words. The values run
    // from 1000 to 1599, all inside 100 to 30000, so none is refused and a file cut short would
    // show a smaller number.
    for (int i = 0; i < 600; i++) ini += "resign " + std::to_string(1000 + i) + "\n";
    TempDir dir(ini);
    auto e = started(dir);
    EXPECT_TRUE(contains(e->ask("protover 2"), "feature option=\"resign -spin 1599 100 30000\""));
}

TEST(Startup, CommandLineArgumentsAreCommands) {
    TempDir dir("resign 500\n");
    // The file sets 500 first and the arguments run after it, so 650 must win. The three separate
    // words name, Arg and User form one command, and the name loses its blank.
    auto e = started(dir, {"resign=650", "name", "Arg", "User"});
    EXPECT_TRUE(e->wait_for_prefix("Hello ArgUser!"));
    EXPECT_TRUE(contains(e->ask("protover 2"), "feature option=\"resign -spin 650 100 30000\""));
}

TEST(Startup, QuitOnTheCommandLineEnds) {
    TempDir dir("");
    // The engine quits by itself here; exit code 0 sets this apart from the failed start above,
    // which gives 1.
    Engine e(dir.str(), {"quit"});
    EXPECT_TRUE(e.wait_for_prefix("Bye Bye"));
    EXPECT_EQ(e.wait_exit(5000), 0);
}

TEST(Startup, EndOfInputEnds) {
    TempDir dir("");
    auto e = started(dir);
    // No quit is sent: the end of standard input alone must end the process, and with the code of
    // a normal exit.
    e->close_input();
    EXPECT_EQ(e->wait_exit(5000), 0);
}

TEST(Console, BlankAndOverlongLines) {
    TempDir dir("");
    auto e = started(dir);
    e->send("");
    e->send("   \t  ");
    e->send("name " + std::string(400, 'x'));
    auto out = e->ask("name Still Here");
    ASSERT_FALSE(out.empty());
    // The error must be the very first line, which also shows that the empty line and the line of
    // blanks before it printed nothing.
    EXPECT_EQ(out[0].rfind("Error (line too long)", 0), 0u) << out[0];
    EXPECT_TRUE(contains(out, "Hello StillHere!"));
    for (auto& l : out) EXPECT_EQ(l.find("xxxx"), std::string::npos) << "a piece of the long line ran";
}

TEST(Log, NoLogFileRemainsWithoutLogging) {
    TempDir dir("resign 700\n");
    {
        // The engine lives in an inner scope and its exit is awaited, so the folder is looked at
        // only after the process has finished with it.
        auto e = started(dir);
        e->ask("name Nobody");
        e->send("quit");
        EXPECT_EQ(e->wait_exit(5000), 0);
    }
    EXPECT_TRUE(dir.logs().empty());
}

TEST(Log, LoggingRecordsInputAndOutput) {
    TempDir dir("log on\n");
    {
        auto e = started(dir, {"resign", "650"});
        // The name holds percent signs on purpose: used as a printf format, it would not come back
        // verbatim in the log or the greeting.
        e->ask("name 100%s%n");
        e->send("quit");
        EXPECT_EQ(e->wait_exit(5000), 0);
    }
    ASSERT_EQ(dir.logs(), std::vector<std::string>{"log000.txt"});
    std::string log = dir.read("log/log000.txt");
    EXPECT_NE(log.find("<COMMAND LINE> resign 650\n"), std::string::npos) << log;
    EXPECT_NE(log.find("==============================\n"), std::string::npos);
    // a 12-digit time stamp, then the line verbatim
    const std::string input = "name 100%s%n\n";
    size_t at = log.find(input);
    ASSERT_NE(at, std::string::npos) << log;
    // The stamp takes 14 characters: '<', 12 digits and '>'. Without this check the subtractions
    // below could wrap around, since size_t has no negative values.
    ASSERT_GE(at, 14u);
    EXPECT_EQ(log[at - 14], '<');
    EXPECT_EQ(log[at - 1], '>');
    for (size_t k = at - 13; k < at - 1; k++) EXPECT_TRUE(isdigit((unsigned char)log[k])) << log;
    EXPECT_NE(log.find("Hello 100%s%n!\n"), std::string::npos);
    EXPECT_NE(log.find("Bye Bye\n"), std::string::npos);
}

TEST(Log, LoggingSwitchedOffOnTheCommandLineKeepsWhatWasWritten) {
    TempDir dir("log 1\nname Before\n");
    {
        // The command line runs after the file, so logging is on for the first greeting and off
        // for the second. The file must stay, with only the first in it.
        auto e = started(dir, {"log", "off"});
        e->ask("name After");
        e->send("quit");
        EXPECT_EQ(e->wait_exit(5000), 0);
    }
    ASSERT_EQ(dir.logs(), std::vector<std::string>{"log000.txt"});
    const std::string log = dir.read("log/log000.txt");
    EXPECT_NE(log.find("Hello Before!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Hello After!"), std::string::npos) << log;
}

TEST(Log, NumbersFollowOn) {
    TempDir dir("log on\n");
    // Numbers 0 to 2 are taken, so the new log must be log003.txt; the text "old" shows later that
    // an existing file was not written over.
    for (int i = 0; i < 3; i++) dir.write("log/log00" + std::to_string(i) + ".txt", "old");
    {
        auto e = started(dir);
        e->send("quit");
        EXPECT_EQ(e->wait_exit(5000), 0);
    }
    auto logs = dir.logs();
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs.back(), "log003.txt");
    EXPECT_EQ(dir.read("log/log000.txt"), "old");
}

TEST(Log, AllNumbersTakenReusesOnlyTheOldest) {
    // log on: the oldest file is overwritten; log off: nothing is touched
    for (const char* setting : {"log on\n", "log off\n"}) {
        TempDir dir(setting);
        dir.fill_log_numbers();
        {
            auto e = started(dir);
            e->send("quit");
            EXPECT_EQ(e->wait_exit(5000), 0);
        }
        auto logs = dir.logs();
        // Index 5 is the 'n' of "log on" and the first 'f' of "log off".
        const bool on = setting[5] == 'n';
        EXPECT_EQ(logs.size(), 1000u) << setting;
        // With logging on the content must differ from "old", with logging off it must still equal
        // it; file 417 is the one expected to be reused, not the first or last number.
        EXPECT_EQ(dir.read("log/log417.txt") != "old", on) << setting;
        EXPECT_EQ(dir.read("log/log000.txt"), "old") << setting;
        EXPECT_EQ(dir.read("log/log999.txt"), "old") << setting;
    }
}

TEST(Log, NoLogFolderIsHarmless) {
    TempDir dir("log on\n", /*with_ini=*/true, /*with_log=*/false);
    auto e = started(dir);
    EXPECT_TRUE(contains(e->ask("name Fine"), "Hello Fine!"));
}

// "auto" counts the processors the engine may run on (its affinity, as under
// taskset), not the machine's.
TEST(Startup, AutoThreadsCountTheProcessorsTheEngineMayUse) {
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    std::vector<int> allowed;
    // The numbers of the permitted processors are collected because they need not start at 0, for
    // example when the test itself runs under a narrowed mask.
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &mine)) allowed.push_back(c);
    struct {
        size_t cpus;
        const char* setting;
        int processors;
    } cases[] = {
        {1, "auto", 1},
        {2, "auto", 2},
        {2, "auto-1", 1},
        {1, "auto-1", 1},  // never fewer than one
    };
    for (const auto& c : cases) {
        if (allowed.size() < c.cpus) continue;  // a one-processor machine checks what it can
        cpu_set_t few;
        CPU_ZERO(&few);
        for (size_t i = 0; i < c.cpus; i++) CPU_SET(allowed[i], &few);
        TempDir dir("");
        // the engine inherits the mask of the thread that starts it
        ASSERT_EQ(sched_setaffinity(0, sizeof few, &few), 0);
        Engine e(dir.str(), {"mt", c.setting, "quit"});
        // The full mask is put back at once, before any check can leave the loop, so later cases
        // and tests do not run on the narrowed set.
        sched_setaffinity(0, sizeof mine, &mine);
        const std::string expected = "processors [" + std::to_string(c.processors) + "]";
        EXPECT_TRUE(e.wait_for([&](const std::string& l) { return l == expected; }, 10000))
            << c.cpus << " processors, mt " << c.setting;
        e.wait_exit(5000);
    }
}
