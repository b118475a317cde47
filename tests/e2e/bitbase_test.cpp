// Loading the bitbase library at start-up, with a stand-in library that logs
// its calls.
#include <gtest/gtest.h>

#include "driver_session.h"

using namespace e2e;

namespace {

const std::string fixture_full = std::string(KORVANE_FIXTURES_DIR) + "/egbb_full/vantrix64.dll";
const std::string fixture_noprobe = std::string(KORVANE_FIXTURES_DIR) + "/egbb_noprobe/vantrix64.dll";

void install(const TempDir& dir, const std::string& library, const std::string& as) {
    fs::path target = dir.path() / as;
    fs::create_directories(target.parent_path());
    fs::copy_file(library, target);
}

// The lines an engine prints up to its loader report, and the loader's lines.
std::vector<std::string> startup_lines(Engine& e) {
    std::vector<std::string> out;
    while (auto l = e.line(10000)) {
        out.push_back(*l);
        if (l->rfind("loading_time = ", 0) == 0) break;
    }
    return out;
}

}  // namespace

TEST(Bitbases, NoLibraryIsReportedAndTheEnginePlaysOn) {
    TempDir dir("");
    Engine e(dir.str());
    auto out = startup_lines(e);
    EXPECT_TRUE(contains(out, "EgbbProbe not Loaded!"));
    EXPECT_TRUE(contains(out, "loading_time = 0s"));
    auto d = e.ask("d");
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.back(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST(Bitbases, FolderSettingsFindTheLibrary) {
    // folder setting in korvane.ini -> where the library must be for it to load
    struct { std::string setting, library, calls_folder; } cases[] = {
        {"", "egbb/vantrix64.dll", "egbb/"},                       // the default ./egbb/
        {"egbb_path tb/", "tb/vantrix64.dll", "tb/"},              // trailing slash: nothing added
        {"egbb_path tb", "tb/vantrix64.dll", "tb"},                // no separator: a slash
        {"egbb_path sub\\dir", "sub\\dir\\vantrix64.dll", "sub\\dir"},  // a backslash path gets one more
        {"egtpath korvane tb2/", "tb2/vantrix64.dll", "tb2/"},     // the kind word is ignored
    };
    for (auto& c : cases) {
        TempDir dir(c.setting + "\n");
        install(dir, fixture_full, c.library);
        {
            Engine e(dir.str());
            auto out = startup_lines(e);
            EXPECT_FALSE(contains(out, "EgbbProbe not Loaded!")) << c.setting;
            EXPECT_TRUE(contains(out, "loading_time = 0s")) << c.setting;
            e.send("quit");
            e.wait_exit();
        }
        // the library writes its log next to its files: the folder it was given
        std::string calls = dir.read(c.calls_folder + "calls.log");
        EXPECT_EQ(calls.rfind("load ", 0), 0u) << c.setting << ": " << calls;
    }
}

TEST(Bitbases, SettingsReachTheLibrary) {
    // sizes whose byte count no int holds are refused and change nothing
    TempDir dir("egbb_cache_size 16\negbb_cache_size 4096\negbb_cache_size -1\negbb_load_type 3\n");
    install(dir, fixture_full, "egbb/vantrix64.dll");
    {
        Engine e(dir.str());
        startup_lines(e);
        e.send("quit");
        e.wait_exit();
    }
    EXPECT_EQ(dir.read("egbb/calls.log"), "load ./egbb/ 16777216 3\n");
}

TEST(Bitbases, LibraryWithoutProbeLeavesBitbasesOff) {
    TempDir dir("");
    install(dir, fixture_noprobe, "egbb/vantrix64.dll");
    Engine e(dir.str());
    auto out = startup_lines(e);
    EXPECT_FALSE(contains(out, "EgbbProbe not Loaded!"));
    auto score = e.ask("setboard 7k/8/8/8/8/8/P7/R3K3 w - -\nscore");
    for (auto& l : score) EXPECT_EQ(l.rfind("bitbase_score", 0), std::string::npos) << l;
    // the library was never asked for anything but loading
    EXPECT_EQ(dir.read("egbb/calls.log").find("probe"), std::string::npos);
}

TEST(Bitbases, OverlongFolderSettingIsRefused) {
    // a configuration line that long is refused whole; the default folder
    // stays: no library there, so the usual report
    TempDir dir("egbb_path " + std::string(300, 'x') + "\n");
    Engine e(dir.str());
    auto out = startup_lines(e);
    EXPECT_TRUE(contains(out, "Error (line too long, more than 255 characters, line skipped): korvane.ini line 1"));
    EXPECT_TRUE(contains(out, "EgbbProbe not Loaded!"));
    // an argument has no line to be cut from: the setting itself refuses it
    Engine args(dir.str(), {"egbb_path", std::string(300, 'x')});
    out = startup_lines(args);
    auto rest = args.ask("name x");
    EXPECT_TRUE(contains(rest, "Error (path too long): egbb_path"));
}

TEST(Bitbases, ScoreProbesPositionsOfFiveMenOrFewer) {
    TempDir dir("");
    install(dir, fixture_full, "egbb/vantrix64.dll");
    dir.write("egbb/answer", "123\n");
    Engine e(dir.str());
    startup_lines(e);
    // kings and three men: the library's value
    auto five = e.ask("setboard 4k3/8/8/8/8/8/PP6/R3K3 w - -\nscore");
    EXPECT_TRUE(contains(five, "bitbase_score = 123"));
    // six men: the evaluation
    auto six = e.ask("setboard 4k3/8/8/8/8/8/PPP5/R3K3 w - -\nscore");
    bool evaluated = false;
    for (auto& l : six) {
        EXPECT_EQ(l.rfind("bitbase_score", 0), std::string::npos) << l;
        evaluated |= l.rfind("score = ", 0) == 0;
    }
    EXPECT_TRUE(evaluated);
    // the five-man probe: side, kings, then pawns before the rook
    std::string calls = dir.read("egbb/calls.log");
    EXPECT_NE(calls.find("probe 0 4 60 6 9 6 8 3 0\n"), std::string::npos) << calls;
}
