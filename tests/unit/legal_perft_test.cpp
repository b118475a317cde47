// Move-tree counts through the picker, and the evasion generator checked
// against the slow legal-move filter in every in-check node of the suites.
#include <atomic>
#include <set>

#include "search/processor.h"
#include "legal_helpers.h"

using namespace legal_test;
using board_test::make_position;
using board_test::make_searcher;
using board_test::read_perft;

namespace {

// r2r3k/p7/3p4/8/8/P6P/8/R3K2R b KQq -: the impossible q right must be
// dropped, or a castling from h8 to c8 appears once ...Rd7 clears the rank.
constexpr const char* FREE_CASTLING_LINE = "r2r3k/p7/3p4/8/8/P6P/8/R3K2R b KQq - 0 1";

// Every line to max_depth, every `every`-th line to sampled_depth, capped by
// the depths the line gives.
void expect_perft(const std::vector<board_test::PERFT_CASE>& cases, int max_depth, size_t every,
                  int sampled_depth) {
    auto s = make_searcher();
    for (size_t i = 0; i < cases.size(); i++) {
        const auto& c = cases[i];
        int d = std::min<int>(i % every == 0 ? sampled_depth : max_depth, int(c.counts.size()));
        s->set_board(c.fen.c_str());
        EXPECT_EQ((long long)s->perft(d, false), c.counts[d - 1]) << "line " << i + 1 << " depth " << d << ": " << c.fen;
    }
}

}  // namespace

// A stop order ends the count part way, the position as it was.
TEST(PerftThroughPicker, StopEndsTheCountAndKeepsThePosition) {
    auto s = make_searcher();
    s->set_board("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const u64 key = s->pos.hash_key;
    const int ply = s->ply;
    std::atomic<int> stop{0};
    EXPECT_EQ(s->perft(3, false, &stop), 97862u);
    stop = 1;
    EXPECT_LT(s->perft(3, false, &stop), 97862u);
    EXPECT_EQ(s->pos.hash_key, key);
    EXPECT_EQ(s->ply, ply);
    EXPECT_EQ(s->perft(2, false), 2039u);
}

TEST(PerftThroughPicker, KnownPositions) {
    auto cases = read_perft("perft.epd");
    ASSERT_EQ(cases.size(), 163u);
    expect_perft(cases, 4, 1, 4);
}

TEST(PerftThroughPicker, RandomGames) {
    auto cases = read_perft("perft-random.epd");
    ASSERT_GT(cases.size(), 1000u);
    if (reduced_run()) expect_perft(cases, 3, 1, 3);
    else expect_perft(cases, 3, 8, 4);
}

// Castling from any start position through killers, hash moves and the
// staged picker; every fourth line one ply deeper.
TEST(PerftThroughPicker, Chess960Positions) {
    auto cases = read_perft("chess960-perft.epd");
    ASSERT_EQ(cases.size(), 150u);
    expect_perft(cases, 3, 4, 4);
}

TEST(PerftThroughPicker, ImpossibleCastlingRightIsIgnored) {
    auto s = make_searcher(FREE_CASTLING_LINE);
    EXPECT_EQ(s->perft(3, false), 3660u);
    EXPECT_EQ(s->perft(4, false), 64409u);
}

TEST(PerftThroughPicker, DepthZeroCountsTheRootMoves) {
    auto s = make_searcher();
    EXPECT_EQ(s->perft(0, false), 20u);
    EXPECT_EQ(s->perft(-3, false), 20u);
    EXPECT_EQ(s->ply, 0);
    EXPECT_EQ(s->pos.hply, 0);
}

TEST(PerftThroughPicker, CommandPrintsDotsNodesAndTime) {
    auto s = make_searcher();
    testing::internal::CaptureStdout();
    s->perft(2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 20), std::string(20, '.'));
    EXPECT_EQ(out.substr(20, 11), "\nnodes 400\n");
    EXPECT_EQ(out.substr(31, 5), "time ");
    EXPECT_EQ(out.substr(out.size() - 5), " sec\n");

    testing::internal::CaptureStdout();
    s->perft(1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 10), "\nnodes 20\n");   // no dots below depth 2
}

// ---------------------------------------------------------------------------

namespace {

struct WALK {
    long checked_nodes = 0;
    long double_checks = 0;
    int failures = 0;
};

// Every node to `depth`: the recorded check status is the real one, in_check
// agrees with making the move, and in check gen_evasions gives exactly the
// legal moves (double check: king moves only).
void walk(POSITION& s, int depth, WALK& w, const std::string& fen) {
    if (w.failures > 5) return;
    const int K = king_sq(s, s.player);
    const bool attacked = s.attacks(s.opponent, K);
    if (attacked != s.hply_in_check()) {
        ADD_FAILURE() << "check record wrong below " << fen;
        w.failures++;
        return;
    }
    if (depth == 0 && !attacked) return;

    const std::vector<u32> pseudo = pseudo_moves(s);
    std::vector<u32> legal;
    for (u32 m : pseudo) {
        const bool ok = !leaves_king_attacked(s, m);
        if (ok) legal.push_back(m);
        if (!attacked && !is_castle(m) && s.in_check(m) == ok) {
            ADD_FAILURE() << "in_check wrong for " << text(m) << " below " << fen;
            w.failures++;
        }
    }
    if (attacked) {
        w.checked_nodes++;
        u32 list[MAX_MOVES];
        const std::vector<u32> ev(list, s.gen_evasions(list));
        if (sorted(ev) != sorted(legal)) {
            ADD_FAILURE() << "evasions " << ::testing::PrintToString(texts(sorted(ev))) << " legal "
                          << ::testing::PrintToString(texts(sorted(legal))) << " below " << fen;
            w.failures++;
        }
        if (s.hstack[s.hply - 1].checks >= 3) {
            w.double_checks++;
            for (u32 m : ev)
                if (m_from(m) != K) {
                    ADD_FAILURE() << "non-king evasion in double check below " << fen;
                    w.failures++;
                }
        }
    }
    if (depth == 0) return;
    for (u32 m : legal) {
        s.do_move(m);
        walk(s, depth - 1, w, fen);
        s.undo_move();
    }
}

void walk_file(const char* name, int depth, size_t every, WALK& w) {
    auto s = make_position();
    auto cases = read_perft(name);
    for (size_t i = 0; i < cases.size(); i += every) {
        s->set_board(cases[i].fen.c_str());
        walk(*s, depth, w, cases[i].fen);
    }
}

}  // namespace

TEST(Evasions, EqualTheLegalMovesInEveryCheckedNode) {
    WALK w;
    const bool reduced = reduced_run();
    walk_file("perft.epd", 3, 1, w);
    walk_file("perft-random.epd", reduced ? 2 : 3, reduced ? 4 : 1, w);
    EXPECT_EQ(w.failures, 0);
    // the suites must actually reach checks and double checks
    EXPECT_GT(w.checked_nodes, 1000);
    EXPECT_GT(w.double_checks, 10);
}

// A set-up root has no move before it: its record must name its checkers.
TEST(Evasions, SetUpRootsCarryTheirChecks) {
    struct CASE {
        const char* fen;
        int checks;          // 0 none, 1 single, 3 double
        int legal;           // legal moves at the root
    } cases[] = {
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 1, 5},               // pawn: its file-mate d1 stays free
        {"4k3/8/8/8/8/5n2/8/4K3 w - - 0 1", 1, 4},               // knight
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", 1, 3},                // rook along the rank
        {"4k3/8/8/8/1b6/8/8/4K3 w - - 0 1", 1, 4},               // bishop from afar
        {"3R4/8/q4k2/2B5/1NK5/3b4/8/8 w - - 0 1", 3, 4},         // two sliders
        {"2Nq4/2K5/1b6/8/7R/3k4/7P/8 w - - 0 1", 3, 3},          // two adjacent sliders
        {"4k3/8/8/8/8/3n4/8/r3K3 w - - 0 1", 3, 2},              // knight and rook
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 20},
    };
    auto s = make_searcher();
    for (const auto& c : cases) {
        s->set_board(c.fen);
        const HIST_STACK& h = s->pos.hstack[s->pos.hply - 1];
        EXPECT_EQ(h.checks, c.checks) << c.fen;
        EXPECT_EQ(int(legal_moves(s->pos).size()), c.legal) << c.fen;
        EXPECT_EQ(s->perft(1, false), u64(c.legal)) << c.fen;
    }
}
