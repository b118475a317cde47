#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "board_helpers.h"

using namespace board_test;

namespace {

// Valid only after do_move: the sides have then swapped, so this asks whether the side now to move
// attacks the king of the side that just moved, which makes that move illegal.
bool mover_king_attacked(const POSITION& s) { return s.attacks(s.player, s.plist[COMBINE(s.opponent, king)]->sq); }

std::vector<std::string> texts(const u32* first, const u32* end) {
    std::vector<std::string> v;
    for (const u32* m = first; m != end; m++) {
        char buf[16];
        mov_str(*m, buf);
        v.push_back(buf);
    }
    return v;
}

// Takes the generator as a member pointer so that gen_noncaps and gen_checks share one path; the
// pointer it returns marks the end of what it wrote.
std::vector<std::string> gen(const POSITION& s, u32* (POSITION::*g)(u32*) const) {
    u32 list[MAX_MOVES];
    return texts(list, (s.*g)(list));
}

std::vector<std::string> caps(const POSITION& s, bool recap = false) {
    u32 list[MAX_MOVES];
    return texts(list, s.gen_caps(list, recap));
}

using V = std::vector<std::string>;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Depth of the suite-wide counts: 4, or 3 under the sanitizers (ten times
// slower); KORVANE_PERFT_DEPTH overrides either.
int suite_depth() {
    int d = SANITIZED ? 3 : 4;
    if (const char* e = std::getenv("KORVANE_PERFT_DEPTH")) d = std::atoi(e);
    // Text that is no number reads as 0 and becomes 1, and 9 becomes 4, so the environment can
    // never ask for more than four plies.
    return d < 1 ? 1 : d > 4 ? 4 : d;
}

}  // namespace

TEST(MoveGen, StartPosition) {
    auto s = make_position();
    EXPECT_EQ(caps(*s), V{});
    V quiet = gen(*s, &POSITION::gen_noncaps);
    EXPECT_EQ(quiet, (V{"Ng1-h3", "Ng1-f3", "Nb1-c3", "Nb1-a3", "h2-h3", "h2-h4", "g2-g3", "g2-g4", "f2-f3",
                        "f2-f4", "e2-e3", "e2-e4", "d2-d3", "d2-d4", "c2-c3", "c2-c4", "b2-b3", "b2-b4", "a2-a3",
                        "a2-a4"}));
}

TEST(MoveGen, OrdersOfCapturesAndPromotions) {
    auto s = make_position("7r/6P1/8/8/8/8/8/K6k w - - 0 1");
    // Promotions are split between the generators: captures with all four pieces and the queen
    // push come from gen_caps, the three lesser pushes from gen_noncaps. Together they must give
    // each promotion once.
    EXPECT_EQ(caps(*s), (V{"g7xh8=Q", "g7xh8=N", "g7xh8=R", "g7xh8=B", "g7-g8=Q"}));
    EXPECT_EQ(gen(*s, &POSITION::gen_noncaps), (V{"Ka1-b2", "Ka1-a2", "Ka1-b1", "g7-g8=N", "g7-g8=R", "g7-g8=B"}));
    // black: the capture towards h (from - 15) first, promotions on rank 1
    s->set_board("k7/8/8/8/8/8/1p6/R1N4K b - - 0 1");
    EXPECT_EQ(caps(*s), (V{"b2xc1=Q", "b2xc1=N", "b2xc1=R", "b2xc1=B", "b2xa1=Q", "b2xa1=N", "b2xa1=R",
                           "b2xa1=B", "b2-b1=Q"}));
    // each man's targets from a1 upwards
    s->set_board("4k3/8/2p1p3/1p3p2/3N4/1p3p2/2p1p3/4K3 w - - 0 1");
    EXPECT_EQ(caps(*s), (V{"Nd4xc2", "Nd4xe2", "Nd4xb3", "Nd4xf3", "Nd4xb5", "Nd4xf5", "Nd4xc6", "Nd4xe6",
                           "Ke1xe2"}));
    // sliders see up to the first man of either colour
    s->set_board("4k3/8/8/8/2q1r3/8/2Q1b3/4K2R w - - 0 1");
    EXPECT_EQ(caps(*s), (V{"Qc2xe2", "Qc2xc4", "Qc2xe4", "Ke1xe2"}));
}

TEST(MoveGen, EnPassantCapturers) {
    auto s = make_position("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(caps(*s), (V{"c5xd6", "e5xd6"}));
    s->set_board("4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1");
    EXPECT_EQ(caps(*s), (V{"e4xd3", "c4xd3"}));
    u32 list[MAX_MOVES];
    ASSERT_EQ(s->gen_caps(list), list + 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(is_ep(list[i]));
        // The captured pawn must be in the move itself, since the target square of an en passant
        // capture is empty.
        EXPECT_EQ(m_capture(list[i]), wpawn);
    }
}

TEST(MoveGen, RecapturesOnly) {
    // after ...Nxd5 only captures on d5, plus the queen promotion by push
    auto s = make_position("4k3/1P6/5n2/3p4/2P1P3/2N5/8/4K3 w - - 0 1");
    s->do_move(make_move(C4, D5, wpawn, bpawn));
    s->do_move(make_move(F6, D5, bknight, wpawn));
    EXPECT_EQ(caps(*s, true), (V{"e4xd5", "b7-b8=Q", "Nc3xd5"}));
    // with en passant possible, that capture stays too
    auto e = make_position("4k3/8/8/3p4/8/8/4P3/3RK3 b - - 0 1");
    e->do_move(make_move(D5, D4, bpawn));
    e->do_move(make_move(D1, D2, wrook));
    e->do_move(make_move(E8, D8, bking));
    // The last move ends on e4 but the en passant target is e3, so a filter on the last
    // destination alone would lose d4xe3.
    e->do_move(make_move(E2, E4, wpawn));
    EXPECT_EQ(caps(*e, true), (V{"d4xe3"}));
    // after a null move the "last square" is a1: nothing of our own is taken
    auto t = make_position("4k3/8/8/8/8/8/1n6/R3K3 w - - 0 1");
    // Two null moves give the turn back to white, whose own rook stands on a1.
    t->do_null();
    t->do_null();
    EXPECT_EQ(caps(*t, true), V{});
}

TEST(MoveGen, CastlingConditions) {
    struct {
        const char* fen;
        V castles;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"Ke1-g1", "Ke1-c1"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"Ke8-g8", "Ke8-c8"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", {"Ke1-c1"}},
        {"r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1", {}},                    // in check
        {"r3k2r/8/8/8/5r2/8/8/R3K2R w KQkq - 0 1", {"Ke1-c1"}},            // f1 attacked
        {"r3k2r/8/8/8/6r1/8/8/R3K2R w KQkq - 0 1", {"Ke1-c1"}},            // g1 attacked
        {"r3k2r/8/8/8/3r4/8/8/R3K2R w KQkq - 0 1", {"Ke1-g1"}},            // d1 attacked
        {"r3k2r/8/8/8/1r6/8/8/R3K2R w KQkq - 0 1", {"Ke1-g1", "Ke1-c1"}},  // an attacked b1 is fine
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", {"Ke1-g1"}},             // b1 occupied
        {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", {"Ke1-c1"}},             // g1 occupied
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", {}},
        // Chess960: the king's path and the rook's are empty but for the
        // two; the king's path is not attacked
        {"4k3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", {"O-O", "O-O-O"}},
        {"4k3/8/8/8/8/8/8/1RN2KR1 w GB - 0 1", {"O-O"}},           // c1 on the king's path
        {"4k3/8/8/8/8/8/8/NR3KR1 w GB - 0 1", {"O-O", "O-O-O"}},   // a1 is on no path
        {"4k3/8/8/8/8/8/8/1RB2KR1 w GB - 0 1", {"O-O"}},
        {"4k3/8/8/8/8/8/8/R1KN4 w A - 0 1", {}},                     // d1: the rook's landing square
        {"4k3/8/8/8/8/8/8/RK5N w A - 0 1", {"O-O-O"}},                // king one step, rook two
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", {"O-O"}},                   // the king stays
        {"4k3/8/8/8/8/8/6r1/6KR w H - 0 1", {}},                      // ... in check
        {"4k3/8/8/8/8/6r1/8/5KR1 w G - 0 1", {}},                     // onto an attacked square
        // the castling rook hides the rank from an enemy rook or queen
        {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1", {}},
        {"4k3/8/8/8/8/8/8/qR1K4 w B - 0 1", {}},
        {"4k3/8/8/8/8/8/8/bR1K4 w B - 0 1", {"O-O-O"}},               // a bishop does not
        {"4k3/8/8/8/8/8/8/4KRr1 w F - 0 1", {}},
    };
    auto s = make_position();
    for (const auto& c : cases) {
        s->set_board(c.fen);
        u32 list[MAX_MOVES];
        const u32* const end = s->gen_noncaps(list);
        V got;
        for (const u32* p = list; p != end; p++) {
            const u32 m = *p;
            if (!is_castle(m)) continue;
            char buf[16];
            mov_str(m, buf);
            got.push_back(buf);
        }
        EXPECT_EQ(got, c.castles) << c.fen;
    }
    EXPECT_EQ(make_move(E1, H1, wking, 0, 0, CASTLE_FLAG), 0x20010704u);
}

TEST(MoveGen, QuietChecks) {
    struct {
        const char* fen;
        V moves;
    } cases[] = {
        {"8/8/8/3p1p2/8/4K3/8/4k3 b - - 0 1", {"d5-d4", "f5-f4"}},
        {"8/8/8/4k3/8/8/5P2/4K3 w - - 0 1", {"f2-f4"}},
        // a shielding knight goes anywhere
        {"4k3/8/8/8/4N3/8/8/4R2K w - - 0 1",
         {"Ne4-g5", "Ne4-c3", "Ne4-f6", "Ne4-d2", "Ne4-c5", "Ne4-g3", "Ne4-f2", "Ne4-d6"}},
        // a shielding pawn pushes off the diagonal
        {"7k/8/8/8/8/2P5/8/B3K3 w - - 0 1", {"c3-c4"}},
        // ... but not along the file it shields
        {"4k3/8/8/8/8/4P3/8/4R2K w - - 0 1", {}},
        // the shielding king steps off the rook's file, never along it
        {"4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", {"Ke2-f3", "Ke2-d1", "Ke2-d3", "Ke2-f1", "Ke2-f2", "Ke2-d2"}},
        // direct checks by pieces
        {"4k3/8/8/8/8/8/8/1N2K2R w - - 0 1", {"Rh1-h8"}},
        {"7k/8/8/8/8/8/Q7/1N2K3 w - - 0 1", {"Qa2-g8", "Qa2-a8", "Qa2-a1", "Qa2-b2", "Qa2-h2"}},
    };
    auto s = make_position();
    for (const auto& c : cases) {
        s->set_board(c.fen);
        EXPECT_EQ(gen(*s, &POSITION::gen_checks), c.moves) << c.fen;
    }
}

namespace {

// Men of colour `col` attacking square `k`, by walking the board: the plain
// reference for the check status a move records.
// Only the man on `only` counts when it is given.
int plain_attackers(const POSITION& s, int col, int k, int only = -1) {
    // Differences with 16 squares to a rank: 18 is one rank up and two files right, 31 two ranks
    // up and one file left.
    static const int jumps[8] = {18, -18, 33, -33, 14, -14, -31, 31};
    // Diagonals come first and straight lines last; the slider loop tells them apart by i < 4.
    static const int steps[8] = {17, -17, 15, -15, 16, -16, 1, -1};
    int n = 0;
    for (int sq = 0; sq < 128; sq++) {
        if (!on_board(sq)) continue;
        const int p = s.board[sq];
        if (!p || PCOLOR(p) != col) continue;
        bool hit = false;
        switch (PIECE(p)) {
            // Measured from the pawn to the target, so only the two squares diagonally ahead
            // count, never the one straight in front.
            case pawn: hit = k - sq == pawn_dir[col] + 1 || k - sq == pawn_dir[col] - 1; break;
            case knight:
                for (int d : jumps) hit |= sq + d == k;
                break;
            case king:
                for (int d : steps) hit |= sq + d == k;
                break;
            default:
                for (int i = 0; i < 8; i++) {
                    const bool diagonal = i < 4;
                    if (PIECE(p) == rook && diagonal) continue;
                    if (PIECE(p) == bishop && !diagonal) continue;
                    // The walk stops at the target, at a man or off the board. on_board is tested
                    // first, so the board is never read at a square such as -17.
                    int t = sq + steps[i];
                    while (on_board(t) && t != k && !s.board[t]) t += steps[i];
                    hit |= t == k;
                }
        }
        if (hit && (only < 0 || only == sq)) n++;
    }
    return n;
}

// An empty origin gives false. Otherwise the scan is narrowed to that one man, so its count is 0
// or 1.
bool attacks_square(const POSITION& s, int from, int k) {
    return s.board[from] && plain_attackers(s, PCOLOR(s.board[from]), k, from) == 1;
}

// Holds references, so both positions must outlive it. They must also be two separate objects,
// because scratch is overwritten after every move tried.
struct TREE_CHECKER {
    POSITION& s;
    POSITION& scratch;
    long long nodes = 0, moves = 0, check_moves = 0, quiet_checks = 0;
    std::string where;

    TREE_CHECKER(POSITION& position, POSITION& spare) : s(position), scratch(spare) {}

    // Copies only the basic facts, men, side, castling, en passant square and ply, and lets
    // init_data derive the rest. Any difference from s is then an error in the incremental
    // updates.
    void derived_equal_fresh() {
        for (int sq = 0; sq < 128; sq++)
            if (on_board(sq)) scratch.board[sq] = s.board[sq];
        scratch.player = s.player;
        scratch.opponent = s.opponent;
        scratch.castle = s.castle;
        scratch.epsquare = s.epsquare;
        scratch.hply = s.hply;
        scratch.init_data();
        ASSERT_EQ(BOARD_STATE(s).derived_diff(BOARD_STATE(scratch)), "") << where;
    }

    // every move of the node: the record's check status against a plain
    // count, the incremental data against a fresh rebuild, and the exact
    // restoration by the take-back; then quiet checks against gen_checks
    void node() {
        nodes++;
        u32 list[MAX_MOVES];
        // The end pointer is kept because gen_checks later writes its moves from there on; both
        // lists together must fit in MAX_MOVES.
        u32* const end = s.gen_all(list);
        const BOARD_STATE before(s);
        // Read before do_move, which swaps player and opponent.
        const int mover = s.player;
        std::set<u32> checking_quiet;
        for (const u32* p = list; p != end; p++) {
            const u32 m = *p;
            moves++;
            s.do_move(m);
            // do_move has already advanced hply, so the record of this move lies one below it.
            const HIST_STACK& h = s.hstack[s.hply - 1];
            const int k = s.plist[COMBINE(s.player, king)]->sq;
            const int count = plain_attackers(s, mover, k);
            char text[16];
            mov_str(m, text);
            const std::string at = where + " " + text;
            // Status 1 means the moved man alone gives check, 2 the man on rev_check alone, and 3
            // both of them. Status 4 also needs two attackers, but only the one on rev_check is
            // pinned down.
            switch (h.checks) {
                case 0: EXPECT_EQ(count, 0) << at; break;
                case 1: EXPECT_EQ(count, 1) << at; EXPECT_TRUE(attacks_square(s, m_to(m), k)) << at; break;
                case 2: EXPECT_EQ(count, 1) << at; EXPECT_TRUE(attacks_square(s, h.rev_check, k)) << at; break;
                case 3:
                    EXPECT_EQ(count, 2) << at;
                    EXPECT_TRUE(attacks_square(s, m_to(m), k)) << at;
                    EXPECT_TRUE(attacks_square(s, h.rev_check, k)) << at;
                    break;
                case 4: EXPECT_EQ(count, 2) << at; EXPECT_TRUE(attacks_square(s, h.rev_check, k)) << at; break;
                default: ADD_FAILURE() << at << " checks " << h.checks;
            }
            if (h.checks) check_moves++;
            // Must run between do_move and undo_move, as it looks at the position after the move.
            // Moves that leave the mover's own king attacked are left out, so gen_checks is not
            // obliged to give them.
            if (count && !is_cap_prom(m) && !mover_king_attacked(s)) checking_quiet.insert(m);
            derived_equal_fresh();
            s.undo_move();
            ASSERT_EQ(BOARD_STATE(s).diff(before), "") << at;
        }
        // Such nodes have had every check above but are not used to judge gen_checks.
        if (s.hply_in_check()) return;
        // gen_checks gives quiet, non-promoting moves of the list, and every
        // quiet checking move but castling (the rook's check is left out)
        const std::set<u32> all(list, end);
        const u32* const checks_end = s.gen_checks(end);
        std::set<u32> got;
        for (const u32* p = end; p != checks_end; p++) {
            const u32 m = *p;
            EXPECT_FALSE(is_cap_prom(m)) << where;
            // The list is pseudo-legal, so a move exposing the mover's own king passes here.
            // Nothing in this loop asks whether the move gives check; the loop below only finds
            // checks that are missing.
            EXPECT_TRUE(all.count(m)) << where << " not pseudo-legal: " << std::hex << m;
            got.insert(m);
        }
        for (u32 m : checking_quiet) {
            quiet_checks++;
            // Skipped after being counted, so quiet_checks includes castling moves that give
            // check.
            if (is_castle(m)) continue;
            char text[16];
            mov_str(m, text);
            EXPECT_TRUE(got.count(m)) << where << " misses " << text;
        }
    }

    void walk(int depth) {
        node();
        // Depth counts levels of nodes: walk(2) examines the root and each position one legal move
        // away. A fatal assertion only leaves the function it stands in, hence the explicit test
        // before going deeper.
        if (depth <= 1 || testing::Test::HasFatalFailure()) return;
        u32 list[MAX_MOVES];
        const u32* const end = s.gen_all(list);
        for (const u32* p = list; p != end; p++) {
            s.do_move(*p);
            // Illegal moves are made and taken back but not followed; undo_move runs either way,
            // so the loop continues from the same node.
            if (!mover_king_attacked(s)) walk(depth - 1);
            s.undo_move();
        }
    }
};

// Runs every step-th case from first on. With ten cases and step 3, the starts 0, 1 and 2 take 4,
// 3 and 3 of them, with no overlap and none left out.
void perft_file(const char* file, int first, int step) {
    auto s = make_position();
    const int depth = suite_depth();
    auto cases = read_perft(file);
    long long total = 0;
    size_t ran = 0;
    for (size_t i = first; i < cases.size(); i += step) {
        const auto& c = cases[i];
        s->set_board(c.fen.c_str());
        // A line may list fewer depths than the suite asks for. counts[0] belongs to depth 1,
        // hence the d - 1 below.
        const int d = std::min<int>(depth, int(c.counts.size()));
        const long long n = (long long)s->perft_gen_all(d);
        EXPECT_EQ(n, c.counts[d - 1]) << file << " line " << i + 1 << ": " << c.fen << " depth " << d;
        total += n;
        ran++;
    }
    // Without this an empty or shortened file would pass with nothing counted. The division rounds
    // down, so ten lines in steps of 3 require 3 runs, which the smaller shares still reach.
    EXPECT_GE(ran, test_data::known_lines(file) / step) << file;
    testing::Test::RecordProperty("nodes", std::to_string(total));
}

}  // namespace

// The suite-wide counts, split so a parallel ctest spreads them.
TEST(Perft, KnownPositions) { perft_file("perft.epd", 0, 1); }
TEST(Perft, Chess960Positions) { perft_file("chess960-perft.epd", 0, 1); }
TEST(Perft, RandomGamesPart1) { perft_file("perft-random.epd", 0, 3); }
TEST(Perft, RandomGamesPart2) { perft_file("perft-random.epd", 1, 3); }
TEST(Perft, RandomGamesPart3) { perft_file("perft-random.epd", 2, 3); }

TEST(Perft, MakeUnmakeChecksAndQuietChecksOverTrees) {
    auto s = make_position();
    auto scratch = make_position();
    NOISY_PCSQ noise;
    TREE_CHECKER t(*s, *scratch);
    for (const char* file : {"perft.epd", "perft-random.epd", "chess960-perft.epd"}) {
        auto cases = read_perft(file);
        // the sanitizer build walks every fourth tree
        for (size_t i = 0; i < cases.size(); i += SANITIZED ? 4 : 1) {
            s->set_board(cases[i].fen.c_str());
            t.where = std::string(file) + ":" + std::to_string(i + 1);
            // every node two plies deep, a sample three plies deep
            t.walk(i % 60 == 0 ? 3 : 2);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(t.check_moves, 1000);
    EXPECT_GT(t.quiet_checks, 1000);
    RecordProperty("nodes", std::to_string(t.nodes));
}
