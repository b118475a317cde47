// The search's draw test: any repetition inside the fifty-move window, and
// the fifty-move rule unless the fiftieth move gave check.
#include <gtest/gtest.h>

#include <vector>

#include "engine_setup.h"
#include "search/thread.h"

namespace {

struct DrawTest : ::testing::Test {
    static void SetUpTestSuite() {
        testsetup::init_tables();
    }
    bool draw_after(const char* fen, const std::vector<u32>& moves) {
        s.set_board(fen);
        for (u32 m : moves) s.pos.do_move(m);
        return s.pos.draw();
    }
    SEARCHER s;
};

const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const u32 Nf3 = make_move(G1, F3, wknight), Nf6 = make_move(G8, F6, bknight);
const u32 Ng1 = make_move(F3, G1, wknight), Ng8 = make_move(F6, G8, bknight);

TEST_F(DrawTest, Cases) {
    struct Case {
        const char* fen;
        std::vector<u32> moves;
        bool draw;
    } cases[] = {
        {start, {}, false},
        {start, {Nf3, Nf6}, false},
        // a single earlier occurrence is enough inside the search
        {start, {Nf3, Nf6, Ng1, Ng8}, true},
        {start, {Nf3, Nf6, Ng1}, false},
        // fifty reached by a quiet move
        {"4k3/8/8/8/8/8/R7/4K3 w - - 99 80", {make_move(A2, A3, wrook)}, true},
        {"4k3/8/8/8/8/8/R7/4K3 w - - 98 80", {make_move(A2, A3, wrook)}, false},
        {"4k3/8/8/8/8/8/R7/4K3 w - - 101 80", {}, true},
        // ...and by a checking move: it may be mate, so not yet
        {"4k3/8/8/8/8/8/R7/4K3 w - - 99 80", {make_move(A2, A8, wrook)}, false},
        // a pawn move closes the window
        {start, {Nf3, Nf6, Ng1, Ng8, make_move(E2, E4, wpawn)}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(draw_after(c.fen, c.moves), c.draw) << c.fen << " +" << c.moves.size();
}

}  // namespace
