// Where an engine started from any folder finds korvane.ini, its book and its
// bitbases, and the two arguments answered before any file is read.
#include <gtest/gtest.h>

#include "driver_session.h"

using namespace e2e;

namespace {

const std::string fixture_library = std::string(KORVANE_FIXTURES_DIR) + "/egbb_full/vantrix64.dll";

// An installed tree in a scratch folder: prefix/bin/korvane with its data
// folder where the build puts it, a user configuration folder and a working
// folder, each of which may get a korvane.ini.
struct Installed {
    TempDir root{"", /*with_ini=*/false, /*with_log=*/false};
    fs::path binary = root.path() / "prefix/bin/korvane";
    fs::path data = (binary.parent_path() / KORVANE_DATA_FROM_BINARY).lexically_normal();
    fs::path user = root.path() / "xdg";
    fs::path work = root.path() / "work";

    Installed() {
        fs::create_directories(binary.parent_path());
        fs::copy_file(KORVANE_BINARY, binary);
        for (const fs::path& p : {data, user / "korvane", work}) fs::create_directories(p);
    }
    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    std::unique_ptr<Engine> start(const std::vector<std::string>& args = {}) const {
        return std::make_unique<Engine>(work.string(), args, binary.string(),
                                        std::vector<std::string>{"XDG_CONFIG_HOME=" + user.string()});
    }
};

std::string resign_option(Engine& e) {
    for (const std::string& l : e.ask("protover 2"))
        if (l.rfind("feature option=\"resign", 0) == 0) return l;
    return "";
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerBeforeAnyFile) {
    const std::string version = "Korvane " + std::string(KORVANE_VERSION);
    struct {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{"--version"}, version},
        {{"--help"}, "Usage: korvane [COMMAND [ARGUMENT...]]..."},
        {{"ht", "16", "--version"}, version},  // wherever it stands
    };
    for (const auto& c : cases) {
        // no korvane.ini, but a log folder the engine would write into
        TempDir dir("", /*with_ini=*/false);
        Engine e(dir.str(), c.args);
        const auto out = e.drain(2000);
        ASSERT_FALSE(out.empty()) << c.args[0];
        EXPECT_EQ(out[0], c.first_line);
        EXPECT_EQ(e.wait_exit(5000), 0) << c.args.back();
        EXPECT_TRUE(dir.logs().empty()) << c.args.back() << " made a log file";
    }
    // the same version is the one the engine announces
    TempDir dir("");
    auto e = started(dir);
    EXPECT_TRUE(contains(e->ask("protover 2"), "feature name=1 myname=\"Korvane_" + std::string(KORVANE_VERSION) + "\""));
}

TEST(ConfigLookup, WorkingThenUserThenDataFolder) {
    struct {
        bool work, user, data;
        int resign;  // each folder's file sets its own value
    } cases[] = {
        {true, true, true, 111},
        {false, true, true, 222},
        {false, false, true, 333},
        {true, false, true, 111},
    };
    for (const auto& c : cases) {
        Installed t;
        if (c.work) t.write(t.work / "korvane.ini", "resign 111\n");
        if (c.user) t.write(t.user / "korvane/korvane.ini", "resign 222\n");
        if (c.data) t.write(t.data / "korvane.ini", "resign 333\n");
        auto e = t.start();
        EXPECT_EQ(resign_option(*e), "feature option=\"resign -spin " + std::to_string(c.resign) + " 100 30000\"")
            << c.work << c.user << c.data;
    }
}

TEST(ConfigLookup, WithoutXdgConfigHomeTheHomeFolder) {
    Installed t;
    t.write(t.root.path() / "home/.config/korvane/korvane.ini", "resign 444\n");
    Engine e(t.work.string(), {}, t.binary.string(),
             {"XDG_CONFIG_HOME=", "HOME=" + (t.root.path() / "home").string()});
    EXPECT_EQ(resign_option(e), "feature option=\"resign -spin 444 100 30000\"");
}

TEST(ConfigLookup, PathsInTheFileAreReadFromItsFolder) {
    Installed t;
    t.write(t.data / "korvane.ini", "egbb_path ./egbb/\nlog off\n");
    fs::create_directories(t.data / "egbb");
    fs::copy_file(fixture_library, t.data / "egbb/vantrix64.dll");
    fs::copy_file(std::string(KORVANE_RUNTIME_DIR) + "/book.dat", t.data / "book.dat");
    {
        auto e = t.start();
        EXPECT_TRUE(e->wait_for_prefix("loading_time = "));
        EXPECT_FALSE(contains(e->seen(), "EgbbProbe not Loaded!"));
        // the book of the file's folder: the start position has book moves
        EXPECT_GE(e->ask("book").size(), 2u);
        e->send("quit");
        e->wait_exit();
    }
    std::ifstream calls(t.data / "egbb/calls.log");
    std::string first;
    std::getline(calls, first);
    EXPECT_EQ(first.rfind("load " + (t.data / "egbb/").string() + " ", 0), 0u) << first;
    // and the working folder's own file still reads paths from the working folder
    t.write(t.work / "korvane.ini", "egbb_path ./egbb/\n");
    auto e = t.start();
    EXPECT_TRUE(e->wait_for_prefix("EgbbProbe not Loaded!"));
    EXPECT_TRUE(e->wait_for_prefix("loading_time = "));
    EXPECT_TRUE(e->ask("book").empty()) << "the data folder's book.dat is not the working folder's";
}

TEST(ConfigLookup, NoneFoundNamesEveryPlaceAndFails) {
    Installed t;
    auto e = t.start();
    const auto out = e->drain(2000);
    EXPECT_EQ(e->wait_exit(5000), 1);
    std::string text;
    for (const std::string& l : out) text += l + "\n";
    EXPECT_NE(text.find("Korvane.ini not found!"), std::string::npos) << text;
    for (const fs::path& folder : {t.work, t.user / "korvane", t.data})
        EXPECT_NE(text.find((folder / "korvane.ini").string()), std::string::npos) << folder << "\n" << text;
}
