// Material balance and win-chance factors.
#include "eval_test_util.h"

using namespace evaltest;

namespace {

struct Material {
    SCORE gain[2];   // what the step added to each side's piece-square sum
    // Factors in eighths: 8 leaves a side's score whole, 0 makes its advantage worth nothing.
    int chance[2];
};

// Calls eval_win_chance directly, so the other evaluation terms cannot blur the numbers in the
// tables below.
Material material(const char* fen) {
    POSITION& s = position(fen);
    SCORE w, b;
    // Both factors start at 8, a full score. w and b start with no value set here; the call has to
    // fill them.
    Material m{{}, {8, 8}};
    eval_win_chance(s, w, b, m.chance[white], m.chance[black]);
    // Subtracting the piece-square sum leaves just what the step added, so the expected gains
    // don't change when piece-square values do.
    m.gain[white] = SCORE(w.mid - s.pcsq_score[white].mid, w.end - s.pcsq_score[white].end);
    m.gain[black] = SCORE(b.mid - s.pcsq_score[black].mid, b.end - s.pcsq_score[black].end);
    return m;
}

// Gains are middlegame first, endgame second. Against a bare king the extra goes to the endgame
// alone: 180 + (500 - 10 x 7) = 610, while the middlegame stays at 180. The lone black pawn in
// many rows keeps that extra out, so that the plain balance shows.
TEST(EvalMaterial, BalanceBishopPairPawnEndingAndBareKing) {
    struct {
        const char* fen;
        const char* why;
        SCORE gain[2];
    } cases[] = {
        {"4k3/p7/8/8/8/8/8/R3K3 w - -", "a rook up", {{180, 180}, {}}},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", "a rook up against a bare king: 500 - 10 x 7", {{180, 610}, {}}},
        {"4k3/p7/8/8/8/8/8/N3K3 w - -", "a knight up", {{90, 67}, {}}},
        {"r3k3/8/8/8/8/8/8/NB2K3 w - -", "two minors against a rook", {{45, 45}, {}}},
        {"4k3/p7/8/8/8/8/8/2b1K2R w - -", "rook against bishop", {{45, 45}, {}}},
        {"4k3/p7/8/8/8/8/8/2B1KB2 w - -", "bishop pair against nothing", {{260, 260}, {}}},
        {"4kb2/p7/8/8/8/8/8/2B1KB2 w - -", "bishop pair against a bishop", {{90 + 50, 67 + 50}, {}}},
        {"4kn2/p7/8/8/8/8/8/2B1KB2 w - -", "bishop pair against a knight", {{90 + 70, 67 + 70}, {}}},
        {"4k3/pp6/8/8/8/8/P7/4K3 w - -", "pawn ending, black has more pawns", {{}, {0, 100}}},
        {"4k3/pp6/8/8/8/8/PP6/4K3 w - -", "pawn ending, equal pawns", {{}, {}}},
        {"4k3/8/8/8/8/8/8/r2nK3 w - -", "black rook and knight against a bare king: 500 - 10 x 7", {{}, {180, 610}}},
    };
    for (const auto& c : cases) {
        Material m = material(c.fen);
        // Both sides are compared, so an empty {} in a row demands that the step adds nothing to
        // that side.
        EXPECT_EQ(m.gain[white], c.gain[white]) << c.why;
        EXPECT_EQ(m.gain[black], c.gain[black]) << c.why;
    }
}

// The divisions are on integers and apply one after another, so small factors vanish: pawn and
// bishop against bishop goes 8 / 8 = 1, then 1 / 2 = 0. With rooks on the board, opposite bishops
// cost less: 8 x 3 / 4 = 6 instead of 4. For the a-pawn the bishop's colour decides: a8 is a light
// square, so the bishop on c1 gives 0 and the one on d1 keeps 8.
TEST(EvalMaterial, WinChanceFactors) {
    struct {
        const char* fen;
        const char* why;
        // White's factor comes first, then black's, and each side has its own: a rook against a
        // bare king gives 8 and 0.
        int chance[2];
    } cases[] = {
        {"4k3/8/8/8/8/8/8/1NN1K3 w - -", "two knights", {0, 0}},
        {"4k3/8/8/8/8/8/8/2B1K3 w - -", "a lone bishop", {0, 0}},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", "a rook mates", {8, 0}},
        {"4k3/8/8/8/8/8/8/R2bK3 w - -", "rook against bishop: 8 / 8", {1, 0}},
        {"4k1n1/8/8/8/8/8/8/2BBK3 w - -", "two bishops against a knight: 8 / 2", {4, 0}},
        {"k7/8/8/8/8/8/P7/K1B5 w - -", "a-pawn, dark bishop, king on a8", {0, 0}},
        {"k7/8/8/8/8/8/P7/K2B4 w - -", "a-pawn, light bishop controls a8", {8, 0}},
        {"8/8/8/1k6/8/8/P7/K7 w - -", "a-pawn, king in front on the b-file", {0, 0}},
        {"8/8/8/8/8/8/P7/K4k2 w - -", "a-pawn, king far: one pawn and nothing else, 8 / 4", {2, 0}},
        {"1k6/1p6/8/8/8/8/P7/K7 w - -", "a-pawn, a black b-pawn to win", {2, 2}},
        {"1b5k/8/8/7p/8/8/8/7K w - -", "black h-pawn, dark bishop, king on h1", {0, 0}},
        {"1b5k/8/8/7p/6P1/8/8/7K w - -", "the same with a white g-pawn below it", {1, 8}},
        {"4k3/pppb4/8/8/8/8/PPPP4/2B1K3 w - -", "opposite bishops, 4 pawns against 3", {4, 8}},
        {"4k3/pppb4/8/8/8/8/PPP5/2B1K3 w - -", "opposite bishops, equal pawns", {4, 4}},
        {"r1b1k3/pp6/8/8/8/8/PP6/R1B1K3 w - -", "opposite bishops with rooks: 8 x 3 / 4", {6, 6}},
        {"4k3/8/8/8/8/8/P7/2B1Kb2 w - -", "pawn and bishop against bishop: 8 / 8, then / 2", {0, 0}},
        {"4k3/8/8/8/8/8/P7/R3K2r w - -", "rook and pawn against rook", {2, 1}},
    };
    for (const auto& c : cases) {
        Material m = material(c.fen);
        EXPECT_EQ(m.chance[white], c.chance[white]) << c.why;
        EXPECT_EQ(m.chance[black], c.chance[black]) << c.why;
    }
}

}  // namespace
