// The two calls as the engine uses them: values of known positions, the
// cases without an answer, argument order and symmetries, loading from bad
// folders and damaged files, probes from many threads.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "egbb/indexer.h"
#include "egbb/material.h"
#include "egbb/tests/helpers.h"

namespace egbb {
namespace {

namespace fs = std::filesystem;

// Score for a mover who mates in the given number of plies: 1 is mate on this move. Negated, it is
// the score of a mover who gets mated, so -win_in(2) means one forced move and then mate.
int win_in(int plies) { return EGBB_WIN - EGBB_PLY * plies; }

// A random legal position of a random table, or of the given one.
Position random_position(std::mt19937& rng, const TableShape* only = nullptr) {
    // Draws placements until one is legal, so the caller always gets a usable position.
    const auto& shapes = catalogue();
    for (;;) {
        const TableShape& s = only ? *only : shapes[rng() % shapes.size()];
        Position p = random_placement(rng, s);
        if (rng() & 1)  // either colour may hold the stronger men
            for (int i = 0; i < s.n; i++) p.piece[i] = uint8_t(flip_colour(p.piece[i]));
        // Flipping the colours also turned the kings around. Slot 0 must hold the white king, so
        // the squares are exchanged and the two codes put back.
        if (p.piece[0] == BKING) {
            std::swap(p.square[0], p.square[1]);
            p.piece[0] = WKING;
            p.piece[1] = BKING;
        }
        if (is_legal(p)) return p;
    }
}

TEST(Library, LoadsEveryTable) {
    ProbeApi api;
    ASSERT_TRUE(api.open(EGBB_LIBRARY)) << api.error;
    // The count must match the catalogue exactly, so a single rejected file fails the test. The
    // second load must report the same number, not a running total.
    EXPECT_EQ(api.load(EGBB_TABLES, 4, 1), int(catalogue().size()));
    EXPECT_EQ(api.load(EGBB_TABLES "/", 4, 3), int(catalogue().size())) << "trailing slash, 5-man load type";
}

TEST(Library, ValuesWorkedOutByHand) {
    const ProbeApi* api = loaded_api();
    ASSERT_NE(api, nullptr);
    const struct {
        // From the view of the side to move, so the mated side has -EGBB_WIN whichever colour it
        // is.
        const char* fen;
        int score;
    } cases[] = {
        {"7k/8/6K1/8/8/8/Q7/8 w - -", win_in(1)},    // Qa8 mate
        {"7k/7Q/6K1/8/8/8/8/8 b - -", -EGBB_WIN},     // mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - -", 0},            // stalemated
        {"k7/8/1K6/8/8/8/8/7R b - -", -win_in(2)},    // Kb8 forced, Rh8 mate
        {"k7/2P5/1K6/8/8/8/8/8 w - -", win_in(1)},    // c8=Q mate: a promotion into the next table
        {"6Bk/8/6KN/8/8/8/8/8 b - -", 0},             // stalemated with bishop and knight
        {"8/8/8/8/8/1k6/8/K6q w - -", -EGBB_WIN},     // White mated by the queen
        {"7k/8/8/8/8/8/2q5/K7 w - -", 0},             // White stalemated by the queen
        {"8/8/8/8/8/8/8/4K2k w - -", 0},              // bare kings
    };
    for (const auto& c : cases) {
        Fen f = parse_fen(c.fen);
        ASSERT_TRUE(f.ok) << c.fen;
        EXPECT_EQ(f.probe(*api), c.score) << c.fen;
    }
}

TEST(Library, NoAnswer) {
    const ProbeApi* api = loaded_api();
    ASSERT_NE(api, nullptr);
    // White Ke1, Black Ke8 and what else is listed.
    const struct {
        // Each row spoils one thing in an otherwise acceptable call, so a failure points at one
        // check. Squares count from a1 = 0 along the ranks: 4 is e1, 12 is e2, 60 is e8.
        const char* what;
        int side, wk, bk, p1, s1, p2, s2, p3, s3;
    } cases[] = {
        {"five men", 0, 4, 60, WQUEEN, 0, WROOK, 7, WPAWN, 12},
        {"a king as a man", 0, 4, 60, WKING, 0, 0, 0, 0, 0},
        {"a black king as a man", 0, 4, 60, BKING, 0, 0, 0, 0, 0},
        {"piece code 13", 0, 4, 60, 13, 0, 0, 0, 0, 0},
        {"negative piece code", 0, 4, 60, -2, 0, 0, 0, 0, 0},
        {"square 64", 0, 4, 60, WQUEEN, 64, 0, 0, 0, 0},
        {"negative square", 0, 4, 60, WQUEEN, -1, 0, 0, 0, 0},
        {"king off the board", 0, 64, 60, WQUEEN, 0, 0, 0, 0, 0},
        {"side 2", 2, 4, 60, WQUEEN, 0, 0, 0, 0, 0},
        {"negative side", -1, 4, 60, WQUEEN, 0, 0, 0, 0, 0},
        {"two men on one square", 0, 4, 60, WQUEEN, 0, BROOK, 0, 0, 0},
        {"a man on a king", 0, 4, 60, WQUEEN, 60, 0, 0, 0, 0},
        {"kings on one square", 0, 4, 4, WQUEEN, 0, 0, 0, 0, 0},
        {"kings touching", 0, 4, 12, WQUEEN, 0, 0, 0, 0, 0},
        {"white pawn on the first rank", 0, 4, 60, WPAWN, 0, 0, 0, 0, 0},
        {"black pawn on the eighth rank", 0, 4, 60, BPAWN, 63, 0, 0, 0, 0},
        {"black pawn on the first rank", 0, 4, 60, BPAWN, 1, 0, 0, 0, 0},
        {"Black in check, White to move", 0, 4, 60, WROOK, 56, 0, 0, 0, 0},
        {"White in check, Black to move", 1, 4, 60, BQUEEN, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api->probe(c.side, c.wk, c.bk, c.p1, c.s1, c.p2, c.s2, c.p3, c.s3), EGBB_NO_ANSWER) << c.what;
    // an empty slot's square is ignored, wherever the slot is
    EXPECT_GT(api->probe(0, 4, 60, 0, 99, WQUEEN, 0, 0, -5), 0);
    // The same queen in the last slot, behind two empty ones: a reader that stopped at the first
    // empty slot would see bare kings.
    EXPECT_GT(api->probe(0, 4, 60, 0, 0, 0, 0, WQUEEN, 0), 0);
}

// Values must not depend on the order of the men, on which colour holds
// the stronger men, or on the board's symmetries.
TEST(Library, OrderColoursAndSymmetries) {
    const ProbeApi* api = loaded_api();
    ASSERT_NE(api, nullptr);
    const Geometry& g = geometry();
    // A fixed seed, so a reported case number leads to the same position in the next run.
    std::mt19937 rng(7);
    int wrong = 0;
    for (int i = 0; i < 200000 && wrong < 10; i++) {
        Position p = random_position(rng);
        int v = (*api)(p);
        // Without this, two missing answers would compare as equal and hide a failure.
        ASSERT_NE(v, EGBB_NO_ANSWER);
        Position q = p;
        if (q.n == 4) {
            std::swap(q.piece[2], q.piece[3]);
            std::swap(q.square[2], q.square[3]);
        }
        // the same position with both slots used in the other order
        if ((*api)(q) != v) wrong++, ADD_FAILURE() << "men swapped, case " << i;
        // XOR with 56 flips the rank, so e1 (4) becomes e8 (60). The kings trade slots because
        // slot 0 is White's, and the side to move changes too; the score must stay the same, since
        // it belongs to the mover.
        Position m = p;  // colours exchanged and the board turned over
        m.side ^= 1;
        m.square[0] = uint8_t(p.square[1] ^ 56);
        m.square[1] = uint8_t(p.square[0] ^ 56);
        for (int k = 2; k < p.n; k++) {
            m.piece[k] = uint8_t(flip_colour(p.piece[k]));
            m.square[k] = uint8_t(p.square[k] ^ 56);
        }
        if ((*api)(m) != v) wrong++, ADD_FAILURE() << "colours exchanged, case " << i;
        bool pawns = false;
        for (int k = 2; k < p.n; k++) pawns = pawns || type_of(p.piece[k]) == PAWN;
        // Pawns have a direction, so with one on the board only the left-right mirror keeps the
        // game the same; the loop takes that to be entry 1. Without pawns all the symmetries are
        // tried.
        for (int s = 1; s < (pawns ? 2 : N_SYMMETRIES); s++) {
            Position t = p;
            for (int k = 0; k < p.n; k++) t.square[k] = g.symmetry[s][p.square[k]];
            if ((*api)(t) != v) wrong++, ADD_FAILURE() << "symmetry " << s << ", case " << i;
        }
    }
}

// Gives each test an empty folder of its own to fill with good and damaged tables. The process id
// in its name keeps parallel runs apart.
class LoadFailures : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("egbb_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        // The loaded tables outlast a test, and loaded_api loads them only once, so they have to
        // be put back here.
        if (const ProbeApi* api = loaded_api()) api->load(EGBB_TABLES, 4, 1);  // as the other tests expect
    }
    // The target name may differ from the source, which lets a test put one table's file under
    // another's name.
    void copy(const char* from, const char* to) { fs::copy_file(fs::path(EGBB_TABLES) / from, dir / to); }
    // Flips one bit at offset, counted from the end when negative. With truncate it cuts off the
    // last byte instead and ignores offset.
    void patch(const char* name, long offset, bool truncate) {
        fs::path p = dir / name;
        auto size = fs::file_size(p);
        if (truncate) {
            fs::resize_file(p, size - 1);
            return;
        }
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(offset < 0 ? long(size) + offset : offset);
        char c = 0;
        f.read(&c, 1);
        c ^= 0x20;
        // The read moved the position on by one, and a file stream needs a seek between reading
        // and writing anyway.
        f.seekp(offset < 0 ? long(size) + offset : offset);
        f.write(&c, 1);
    }
};

TEST_F(LoadFailures, NothingLoadedMeansNoAnswer) {
    const ProbeApi* api = loaded_api();
    ASSERT_NE(api, nullptr);
    // Kept to show at the end that a reload brings back the same value.
    const int kqk = api->probe(0, 4, 60, WQUEEN, 0, 0, 0, 0, 0);
    ASSERT_GT(kqk, 0);
    EXPECT_EQ(api->load((dir / "missing").c_str(), 4, 1), 0);
    // A failed load also drops the tables from before; the earlier queen table must not go on
    // answering.
    EXPECT_EQ(api->probe(0, 4, 60, WQUEEN, 0, 0, 0, 0, 0), EGBB_NO_ANSWER);
    // With tables loaded, bare kings score 0; with none, even they get no answer.
    EXPECT_EQ(api->probe(0, 4, 60, 0, 0, 0, 0, 0, 0), EGBB_NO_ANSWER) << "bare kings";
    EXPECT_EQ(api->load(nullptr, 4, 1), 0);
    EXPECT_EQ(api->load(EGBB_TABLES, 4, 0), 0) << "load type 0 loads nothing";
    EXPECT_EQ(api->probe(0, 4, 60, WQUEEN, 0, 0, 0, 0, 0), EGBB_NO_ANSWER);
    EXPECT_EQ(api->load(EGBB_TABLES, 4, 1), int(catalogue().size()));
    EXPECT_EQ(api->probe(0, 4, 60, WQUEEN, 0, 0, 0, 0, 0), kqk);
}

TEST_F(LoadFailures, DamagedFilesAreLeftOut) {
    const ProbeApi* api = loaded_api();
    ASSERT_NE(api, nullptr);
    copy("kqk.kbb", "kqk.kbb");
    copy("krk.kbb", "krk.kbb");
    // Byte 100 from the end lies in the packed codes, before the 8 bytes of padding, so the header
    // still looks right and only the checksum can tell.
    patch("krk.kbb", -100, false);  // a value flipped
    copy("kpk.kbb", "kpk.kbb");
    patch("kpk.kbb", 0, true);  // cut short
    // The file is intact, but the name in its header does not match the shape that open_image is
    // given.
    copy("knk.kbb", "kbk.kbb");  // another table's file
    copy("knk.kbb", "knk.kbb");
    // Offset 1 is inside the magic bytes.
    patch("knk.kbb", 1, false);  // not a table file
    std::ofstream(dir / "kqkq.kbb") << "";
    // Only the untouched queen table may count. The probes below check that it answers and that
    // the five-file mix yields nothing for the others.
    EXPECT_EQ(api->load(dir.c_str(), 4, 1), 1);
    EXPECT_GT(api->probe(0, 4, 60, WQUEEN, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(api->probe(0, 4, 60, WROOK, 0, 0, 0, 0, 0), EGBB_NO_ANSWER);
    EXPECT_EQ(api->probe(0, 4, 60, WPAWN, 12, 0, 0, 0, 0), EGBB_NO_ANSWER);
    EXPECT_EQ(api->probe(0, 4, 60, WBISHOP, 0, 0, 0, 0, 0), EGBB_NO_ANSWER);
    EXPECT_EQ(api->probe(0, 4, 60, WQUEEN, 0, BQUEEN, 63, 0, 0), EGBB_NO_ANSWER);
}

TEST(Library, ProbesFromManyThreadsAgree) {
    const ProbeApi* api = loaded_api();
    ASSERT_NE(api, nullptr);
    std::mt19937 rng(11);
    std::vector<Position> positions;
    std::vector<int> expected;
    for (int i = 0; i < 20000; i++) {
        positions.push_back(random_position(rng));
        // Single-threaded answers serve as the reference for the threads.
        expected.push_back((*api)(positions.back()));
    }
    // Each thread counts in its own element, so no lock is needed; the totals are read only after
    // the joins.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; t++)
        pool.emplace_back([&, t] {
            for (int round = 0; round < 5; round++)
                for (size_t i = t; i < positions.size() + t; i++) {
                    // Thread t starts at position t and wraps around, so each round covers the
                    // whole list once while the threads work on neighbouring entries at about the
                    // same time.
                    size_t k = i % positions.size();
                    if ((*api)(positions[k]) != expected[k]) wrong[t]++;
                }
        });
    for (auto& th : pool) th.join();
    for (int t = 0; t < 4; t++) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace egbb
