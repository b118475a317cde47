// The published checksums built into the engine, and the tail check made
// with them before a table reaches the library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "search/syzygy_verify.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk, which the tail comparison needs. A file that
// can't be opened gives an empty string, not an error.
std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(SyzygyChecksum, EveryRepositoryTableEndsInItsPublishedSum) {
    int tables = 0;
    for (auto& f : fs::directory_iterator(KORVANE_SYZYGY_DIR)) {
        const std::string name = f.path().filename().string();
        // Other files in the directory are passed over before the count, so they can't upset the
        // total below.
        if (f.path().extension() != ".rtbw" && f.path().extension() != ".rtbz") continue;
        // 16 bytes written as hex make 32 characters; an unlisted name would give "" and fail
        // here.
        EXPECT_EQ(syzygy_published_checksum(name).size(), 32u) << name;
        EXPECT_EQ(syzygy_checksum_problem(f.path().string(), name), "") << name;
        tables++;
    }
    // An exact count, because an empty directory would otherwise pass without one check made.
    EXPECT_EQ(tables, 39);
}

TEST(SyzygyChecksum, TheListsAreReadToTheirLastLines) {
    // first and last lines of the first and last lists, and one of each size
    const struct {
        const char* name;
        const char* sum;
    } lines[] = {
        {"KBBBvK.rtbw", "fe211316630db82fd1a355740639b715"},
        {"KRRRRRvK.rtbz", "1a64475bab9445b334455de125ac174e"},
        {"KRvK.rtbw", "81da63fe25b9ed66f459001558f83ca5"},
    };
    for (const auto& l : lines) EXPECT_EQ(syzygy_published_checksum(l.name), l.sum) << l.name;
    // in file order, as the table carries it
    EXPECT_EQ(syzygy_published_checksum("KQvKR.rtbw"), [] {
        const std::string b = bytes_of(fs::path(KORVANE_SYZYGY_DIR) / "KQvKR.rtbw");
        std::string hex;
        // Two hex digits and the terminating null.
        char two[3];
        for (size_t i = b.size() - 16; i < b.size(); i++) {
            // Without the cast a byte of 0x80 or more could be sign-extended: 0x80 would print as
            // ffffff80, cut to "ff" by the buffer.
            snprintf(two, sizeof two, "%02x", (unsigned char)b[i]);
            hex += two;
        }
        return hex;
    }());
    // 8 men were never published; names that are no table are not listed
    for (const char* unlisted : {"KQRBNPvKQ.rtbw", "KQvKR", "KQvKR.rtbx", ""})
        EXPECT_EQ(syzygy_published_checksum(unlisted), "") << unlisted;
}

// Only the last 16 bytes are compared with the sum listed for the name, so a changed body passes,
// and a name with no listed sum has nothing to fail against.
TEST(SyzygyChecksum, ADifferentTailIsRefusedAnUnlistedNameIsNot) {
    const std::string good = bytes_of(fs::path(KORVANE_SYZYGY_DIR) / "KRvK.rtbw");
    // The process id keeps test runs going on at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("korvane-sum-" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct {
        const char* what;
        std::string bytes, name;
        bool refused;
    } cases[] = {
        {"published file", good, "KRvK.rtbw", false},
        {"last byte changed", good.substr(0, good.size() - 1) + char(good.back() ^ 1), "KRvK.rtbw", true},
        {"first tail byte changed", good.substr(0, good.size() - 16) + char(good[good.size() - 16] ^ 0x80) +
                                        good.substr(good.size() - 15), "KRvK.rtbw", true},
        {"body changed, tail kept", char(good[0] ^ 1) + good.substr(1), "KRvK.rtbw", false},
        {"another table's file", good, "KQvK.rtbw", true},
        {"shorter than a tail", "abc", "KRvK.rtbw", true},
        {"a name no one published", good, "KRvKRvK.rtbw", false},
    };
    for (const auto& c : cases) {
        // The file is called "t" in each case, so the sum has to be looked up by the name passed,
        // not by the path.
        const fs::path p = dir / "t";
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the check opens the file.
        std::ofstream(p, std::ios::binary) << c.bytes;
        EXPECT_EQ(!syzygy_checksum_problem(p.string(), c.name).empty(), c.refused) << c.what;
    }
    fs::remove_all(dir);
}
