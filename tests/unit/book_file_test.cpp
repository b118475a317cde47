// The book file: record layout on disk, header checks, and merging two books.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "book/book_file.h"
#include "book/build.h"

namespace {

namespace fs = std::filesystem;

// Gives a test its own directory and deletes it with all its contents when the test ends, also
// after a failed ASSERT. mkdtemp writes the unique name over the X characters, so the template has
// to be a writable array.
struct Scratch {
    fs::path dir;
    Scratch() {
        char tmpl[] = "/tmp/korvane-book-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

// Builds a record from plain ints, each narrowed to 16 bits, so arguments must stay within
// 0..65535. The default learn of 100 makes merge weights easy to read: a weight of 2.0 turns it
// into 200.
BOOK_E rec(u64 key, int wins, int losses, int draws, int learn = 100) {
    BOOK_E e;
    e.key = key;
    e.wins = u16(wins);
    e.losses = u16(losses);
    e.draws = u16(draws);
    e.learn = u16(learn);
    return e;
}

// Writes the counts, then the white records, then the black ones, in the order given. Callers list
// keys in ascending order within each colour, which the merge tests also expect of the output. A
// failed ASSERT leaves only this function, not the calling test.
void write_book(const std::string& path, const std::vector<BOOK_E>& w, const std::vector<BOOK_E>& b) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_TRUE(write_header(int(w.size()), int(b.size()), f));
    for (auto& e : w) ASSERT_TRUE(write_entry(e, f));
    for (auto& e : b) ASSERT_TRUE(write_entry(e, f));
    fclose(f);
}

// ok stays false unless the file opens, its header fits and every record reads, so tests assert it
// before they look at the records.
struct Book {
    bool ok = false;
    std::vector<BOOK_E> w, b;
};

Book read_book(const std::string& path) {
    Book book;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return book;
    int nw, nb;
    if (read_header(f, nw, nb)) {
        book.ok = true;
        // Records share one index across both colours: the first nw are white, the rest black.
        // After one failed read the && skips the later ones and ok remains false.
        for (int i = 0; i < nw + nb; i++) {
            BOOK_E e;
            book.ok = book.ok && read_entry(&e, i, f);
            (i < nw ? book.w : book.b).push_back(e);
        }
    }
    fclose(f);
    return book;
}

bool same(const BOOK_E& a, const BOOK_E& b) {
    return a.key == b.key && a.wins == b.wins && a.losses == b.losses && a.draws == b.draws && a.learn == b.learn;
}

// Returns what merge_books prints. Its errors go to standard output as well, so the failure tests
// can compare this string.
std::string merge(const std::string& a, const std::string& b, const std::string& out, double w1, double w2) {
    testing::internal::CaptureStdout();
    merge_books(a.c_str(), b.c_str(), out.c_str(), w1, w2);
    return testing::internal::GetCapturedStdout();
}

TEST(BookFile, RecordsAreLittleEndianAtTheirIndex) {
    Scratch s;
    const std::string p = s.path("b.dat");
    // Each byte of the second record differs from the others, so a swapped byte or field shows up
    // at once.
    write_book(p, {rec(1, 2, 3, 4), rec(0x0102030405060708ull, 0x0a0b, 0x0c0d, 0x0e0f, 0x1011)}, {rec(9, 0, 0, 1, 7)});
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    // An 8-byte header and three records of 16 bytes make 56.
    ASSERT_EQ(bytes.size(), 8u + 3 * 16);
    // The explicit length is needed because the literal holds zero bytes; without it the string
    // would end after the first byte. The counts are 2 white and 1 black, four bytes each, low
    // byte first.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x02\0\0\0\x01\0\0\0", 8));
    // Record 1 starts at 8 + 1 * 16 = 24.
    EXPECT_EQ(bytes.substr(24, 16),
              std::string("\x08\x07\x06\x05\x04\x03\x02\x01\x0b\x0a\x0d\x0c\x0f\x0e\x11\x10", 16));

    FILE* f = fopen(p.c_str(), "rb");
    BOOK_E e;
    // Index 2 is read before index 1 to show that read_entry finds its record by index and not by
    // the current file position.
    ASSERT_TRUE(read_entry(&e, 2, f));
    EXPECT_TRUE(same(e, rec(9, 0, 0, 1, 7)));
    ASSERT_TRUE(read_entry(&e, 1, f));
    EXPECT_TRUE(same(e, rec(0x0102030405060708ull, 0x0a0b, 0x0c0d, 0x0e0f, 0x1011)));
    EXPECT_FALSE(read_entry(&e, 3, f)) << "past the last record";
    EXPECT_FALSE(read_entry(&e, -1, f));
    // read_bytes continues from the current position, which the record reads have moved, so the
    // file is rewound to reach the white count.
    fseek(f, 0, SEEK_SET);
    EXPECT_EQ(read_bytes(4, f), 2u);
    fclose(f);
}

TEST(BookFile, HeaderMustFitTheFile) {
    // The header fits only if neither count is negative and the file holds 8 + 16 * (white +
    // black) bytes. One record with 15 bytes of data is a byte short; counts of 1 and 1 need 40
    // bytes where 24 exist. In the last case the sum of the two counts exceeds a 32-bit int, so it
    // must not be formed in one.
    struct Case {
        const char* what;
        std::string bytes;
        bool fits;
    } cases[] = {
        {"empty file", "", false},
        {"half a header", std::string("\0\0\0\0", 4), false},
        {"empty book", std::string(8, '\0'), true},
        {"one white record", std::string("\x01\0\0\0\0\0\0\0", 8) + std::string(16, 'x'), true},
        {"one black record", std::string("\0\0\0\0\x01\0\0\0", 8) + std::string(16, 'x'), true},
        {"a record cut short", std::string("\x01\0\0\0\0\0\0\0", 8) + std::string(15, 'x'), false},
        {"counts beyond the file", std::string("\x01\0\0\0\x01\0\0\0", 8) + std::string(16, 'x'), false},
        {"negative count", std::string("\xff\xff\xff\xff\0\0\0\0", 8), false},
        {"counts whose sum overflows", std::string("\xff\xff\xff\x7f\xff\xff\xff\x7f", 8), false},
    };
    Scratch s;
    for (auto& c : cases) {
        const std::string p = s.path("h.dat");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before fopen reads it.
        std::ofstream(p, std::ios::binary) << c.bytes;
        FILE* f = fopen(p.c_str(), "rb");
        int w = -1, b = -1;
        EXPECT_EQ(read_header(f, w, b), c.fits) << c.what;
        // A refused header must not leave usable counts behind; if both kept their starting -1 the
        // sum would be -2.
        if (!c.fits) {
            EXPECT_EQ(w + b, 0) << c.what;
        }
        fclose(f);
    }
}

TEST(BookMerge, CountsAddAndLearnIsWeighted) {
    Scratch s;
    const std::string a = s.path("a.dat"), out = s.path("out.dat");
    write_book(a, {rec(3, 1, 1, 0), rec(7, 2, 0, 1)}, {rec(5, 0, 1, 0, 400)});

    // Merging a book with itself makes every key a duplicate: counts double, while learn is 100 *
    // 0.5 + 100 * 0.5 = 100. The output still has 2 white and 1 black positions.
    const std::string text = merge(a, a, out, 0.5, 0.5);
    EXPECT_EQ(text, "Merging...\n2 1 positions from " + a + "\n2 1 positions from " + a + "\n2 1 positions  to  " +
                        out + "\nFinished\n");
    Book m = read_book(out);
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.w.size(), 2u);
    ASSERT_EQ(m.b.size(), 1u);
    EXPECT_TRUE(same(m.w[0], rec(3, 2, 2, 0, 100)));
    EXPECT_TRUE(same(m.w[1], rec(7, 4, 0, 2, 100)));
    EXPECT_TRUE(same(m.b[0], rec(5, 0, 2, 0, 400)));

    // Zero weights bring learn down to 0 but do not drop the records.
    merge(a, a, out, 0, 0);
    m = read_book(out);
    ASSERT_TRUE(m.ok);
    for (auto& e : m.w) EXPECT_EQ(e.learn, 0);
    for (auto& e : m.b) EXPECT_EQ(e.learn, 0);
}

TEST(BookMerge, InterleavesKeysAndCopiesLeftovers) {
    Scratch s;
    const std::string a = s.path("a.dat"), b = s.path("b.dat"), out = s.path("out.dat");
    // The colours are merged separately, so key 1 in a's black list and key 1 in b's white list
    // stay two records. White key 4 is in both books and gets 100 * 1 + 100 * 2 = 300. Keys found
    // in one book still take that book's weight: key 9, left over from b, gets 200.
    write_book(a, {rec(2, 1, 0, 0), rec(4, 1, 0, 0)}, {rec(1, 0, 1, 0), rec(6, 0, 2, 0), rec(8, 0, 3, 0)});
    write_book(b, {rec(1, 0, 0, 1), rec(4, 0, 1, 0), rec(9, 0, 0, 2)}, {rec(6, 1, 0, 0)});
    merge(a, b, out, 1.0, 2.0);
    Book m = read_book(out);
    ASSERT_TRUE(m.ok);
    const std::vector<BOOK_E> w = {rec(1, 0, 0, 1, 200), rec(2, 1, 0, 0, 100), rec(4, 1, 1, 0, 300),
                                   rec(9, 0, 0, 2, 200)};
    const std::vector<BOOK_E> bl = {rec(1, 0, 1, 0, 100), rec(6, 1, 2, 0, 300), rec(8, 0, 3, 0, 100)};
    ASSERT_EQ(m.w.size(), w.size());
    ASSERT_EQ(m.b.size(), bl.size());
    for (size_t i = 0; i < w.size(); i++) EXPECT_TRUE(same(m.w[i], w[i])) << "white " << i;
    for (size_t i = 0; i < bl.size(); i++) EXPECT_TRUE(same(m.b[i], bl[i])) << "black " << i;
}

TEST(BookMerge, SumsAndWeightsSaturateAt16Bits) {
    Scratch s;
    const std::string a = s.path("a.dat"), out = s.path("out.dat");
    // Doubling takes wins to 80000, draws to 131070 and learn to 120000, all held at 65535, while
    // losses reach 60000 and still fit.
    write_book(a, {rec(1, 40000, 30000, 65535, 60000)}, {rec(2, 1, 0, 0, 100)});
    merge(a, a, out, 1.0, 1.0);
    Book m = read_book(out);
    ASSERT_TRUE(m.ok);
    EXPECT_TRUE(same(m.w[0], rec(1, 65535, 60000, 65535, 65535)));

    // The black record's learn is 100 in both inputs. A weight of 1000 gives 100000, held at
    // 65535. A negative weight counts as 0 by itself, so -1.0 and 0.5 give 50, not a negative sum.
    // 99.9 is cut to 99, not rounded, and NAN also counts as 0.
    struct Case {
        double w1, w2;
        int learn;
    } cases[] = {{1000.0, 0.0, 65535}, {-1.0, 0.5, 50}, {0.999, 0.0, 99}, {NAN, 1.0, 100}};
    for (auto& c : cases) {
        merge(a, a, out, c.w1, c.w2);
        m = read_book(out);
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.b[0].learn, c.learn) << c.w1 << " " << c.w2;
    }
}

TEST(BookMerge, OutputMayBeOneOfItsInputs) {
    Scratch s;
    const std::string a = s.path("a.dat"), b = s.path("b.dat");
    write_book(a, {rec(1, 1, 0, 0)}, {});
    write_book(b, {rec(2, 0, 1, 0)}, {rec(3, 0, 0, 1)});
    // The output path is also the first input, so a's records must be read before that file is
    // replaced. Two white records afterwards show that key 1 survived.
    merge(a, b, a, 1, 1);
    Book m = read_book(a);
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.w.size(), 2u);
    ASSERT_EQ(m.b.size(), 1u);
    EXPECT_TRUE(same(m.w[1], rec(2, 0, 1, 0)));
    // Nothing but the two books may remain in the directory, so a merge that works through a
    // temporary file has to clear it away.
    for (auto& e : fs::directory_iterator(s.dir))
        EXPECT_TRUE(e.path().filename() == "a.dat" || e.path().filename() == "b.dat") << "left behind: " << e.path();
}

TEST(BookMerge, BadInputsAndOutputs) {
    Scratch s;
    const std::string a = s.path("a.dat"), bad = s.path("bad.dat"), out = s.path("out.dat");
    write_book(a, {rec(1, 1, 0, 0)}, {});
    // The header claims 5 white records, 80 bytes, but only 16 bytes follow it.
    std::ofstream(bad, std::ios::binary) << std::string("\x05\0\0\0\0\0\0\0", 8) << std::string(16, 'x');

    EXPECT_EQ(merge(a, s.path("missing.dat"), out, 1, 1),
              "Error (cannot open book file): " + s.path("missing.dat") + "\n");
    EXPECT_EQ(merge(s.path("gone.dat"), a, out, 1, 1), "Error (cannot open book file): " + s.path("gone.dat") + "\n");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(merge(a, bad, out, 1, 1), "Error (book file does not fit its header): " + bad + "\n");
    EXPECT_FALSE(fs::exists(out));
    // The parent folders do not exist and merging does not create them. The error names the path
    // the caller asked for.
    const std::string nowhere = s.path("no/such/dir/out.dat");
    EXPECT_EQ(merge(a, a, nowhere, 1, 1), "Error (cannot create book file): " + nowhere + "\n");
}

// A stop order (a line at the console) leaves the book that was there.
TEST(BookStop, StoppedBuildOrMergeWritesNothing) {
    Scratch s;
    const std::string a = s.path("a.dat"), out = s.path("out.dat"), pgn = s.path("g.pgn");
    write_book(a, {rec(1, 1, 0, 0)}, {});
    // The old content is not a valid book, so finding it again proves that the file was left
    // untouched and not rebuilt.
    std::ofstream(out) << "keep me";
    std::ofstream(pgn) << "[Event \"t\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n";
    // The order is already set when both commands start, so they must notice it before they
    // replace the output.
    const std::atomic<int> stop{1};
    testing::internal::CaptureStdout();
    merge_books(a.c_str(), a.c_str(), out.c_str(), 1, 1, &stop);
    // cmd_build takes writable char pointers, so the paths are copied into strings that outlive
    // both builds. The list is the game file, then the book, ended by a null pointer.
    std::string book = out, game = pgn;
    char* args[] = {game.data(), book.data(), nullptr};
    cmd_build(args, &stop);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text.find("Finished"), std::string::npos) << text;
    std::ifstream in(out);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), "keep me");
    for (auto& e : fs::directory_iterator(s.dir))
        EXPECT_TRUE(e.path().filename() == "a.dat" || e.path().filename() == "out.dat" ||
                    e.path().filename() == "g.pgn") << "left behind: " << e.path();
    // and without the order the same build writes its book
    const std::atomic<int> go_on{0};
    testing::internal::CaptureStdout();
    cmd_build(args, &go_on);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Finished"), std::string::npos);
}

TEST(BookBuild, MarksFromAnnotations) {
    // A plain move is worth 1 and each "!" multiplies by 4, so three give 64. Ten would give
    // 1048576, which is held at 65535. A "?" makes the mark 0 even beside a "!", and a check sign
    // before the marks does not matter.
    struct Case {
        const char* token;
        int mark;
    } cases[] = {
        {"e4", 1},   {"e4!", 4},   {"e4!!", 16},   {"e4!!!", 64}, {"e4?", 0},  {"e4??", 0},
        {"e4!?", 0}, {"e4?!", 0},  {"Nf3+!", 4},   {"e4!!!!!!!!!!", 65535},
    };
    for (auto& c : cases) EXPECT_EQ(move_mark(c.token), c.mark) << c.token;
}

TEST(BookBuild, MoveTextShapes) {
    // Only the text is judged, with no position. "e+" fails because "e" alone is too short once
    // the check sign is set aside. An "=" needs a move before it and a promotion piece letter
    // after it, in either case: "e8=n+" passes, "e8=Z" does not.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"e4", true},     {"exd5", true},  {"Nbd7", true}, {"e8=Q", true}, {"e8=n+", true}, {"O-O-O", true},
        {"0-0", true},    {"Qh4#", true},  {"", false},    {"e", false},   {"+", false},    {"e+", false},
        {"e8=", false},   {"e8=X", false}, {"e8=Z", false}, {"=Q", false}, {"e8=_", false},
        {"abcdefghijklmnopqrstuvwxyzabcdefghij", false},
    };
    for (auto& c : cases) EXPECT_EQ(san_shape_ok(c.text), c.ok) << c.text;
}

}  // namespace
