// The staged picker: every legal move exactly once, in stage order, and the
// quiescence picker's narrower choice.
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "legal_helpers.h"

using namespace legal_test;
using board_test::make_searcher;

namespace {

// picker stages as seen after a move was handed out
enum { AT_HASH = 5, AT_CAPS = 6, AT_KILLERS = 7, AT_QUIET = 8, AT_LOSING = 9, AT_EVASIONS = 10 };

struct HANDED {
    u32 move;
    int status;
};

class Picker : public ::testing::Test {
protected:
    void SetUp() override { clear_tables(); }
    void TearDown() override { clear_tables(); }
    static void clear_tables() {
        std::memset(history_tables.history, 0, sizeof(history_tables.history));
        std::memset(history_tables.refutation, 0, sizeof(history_tables.refutation));
    }

    static void new_node(SEARCHER& s, u32 hash = 0, u32 k0 = 0, u32 k1 = 0) {
        s.pstack->gen_status = GenStage::START;
        s.pstack->hash_move = hash;
        s.pstack->killer[0] = k0;
        s.pstack->killer[1] = k1;
    }

    static std::vector<HANDED> drain(SEARCHER& s, bool quiescence = false) {
        std::vector<HANDED> out;
        for (;;) {
            const u32 m = quiescence ? s.get_qmove() : s.get_move();
            if (!m) break;
            out.push_back({m, int(s.pstack->gen_status)});
            if (out.size() > MAX_MOVES) break;
        }
        // exhausted for good
        for (int i = 0; i < 3; i++) EXPECT_EQ(quiescence ? s.get_qmove() : s.get_move(), 0u);
        return out;
    }

    static std::vector<u32> moves_of(const std::vector<HANDED>& h) {
        std::vector<u32> out;
        for (const auto& x : h) out.push_back(x.move);
        return out;
    }

    static void set_history(SEARCHER& s, const char* move, int value) {
        const u32 m = find_move(s.pos, move);
        ASSERT_NE(m, 0u) << move;
        history_tables.history[m_piece(m)][SQ64(m_to(m))] = value;
    }
};

// White: hash capture hxg3, even and winning captures of the bishop, a
// queen capture of a defended pawn, killers and a refutation move.
constexpr const char* STAGES_FEN = "6k1/8/2p5/3p4/8/6b1/4NPPP/3Q2K1 w - - 0 2";

}  // namespace

TEST_F(Picker, HandsOutStagesInOrder) {
    auto s = make_searcher(STAGES_FEN);
    // the move before this node, so that the refutation table is consulted
    s->pos.hstack[s->pos.hply - 1].move = make_move(H8, G8, bking);
    const u32 refut = find_move(s->pos, "e2f4");
    history_tables.refutation[bking][SQ64(G8)] = refut;
    set_history(*s, "d1a4", 0x100000);
    set_history(*s, "f2f4", 0x80000);

    const u32 hash = find_move(s->pos, "h2g3");
    const u32 k0 = find_move(s->pos, "d1d3"), k1 = find_move(s->pos, "g1h1");
    new_node(*s, hash, k0, k1);
    const auto got = drain(*s);
    const auto t = texts(moves_of(got));

    ASSERT_EQ(sorted(moves_of(got)), sorted(legal_moves(s->pos)));
    const std::vector<std::string> head = {"h2g3", "f2g3", "e2g3", "d1d3", "g1h1", "e2f4", "d1a4", "f2f4"};
    ASSERT_GT(t.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + head.size()), head);
    EXPECT_EQ(t.back(), "d1d5");   // losing capture after every quiet move

    std::map<std::string, int> status;
    for (const auto& h : got) status[text(h.move)] = h.status;
    EXPECT_EQ(status["h2g3"], AT_HASH);
    EXPECT_EQ(status["e2g3"], AT_CAPS);
    EXPECT_EQ(status["e2f4"], AT_KILLERS);
    EXPECT_EQ(status["d1a4"], AT_QUIET);
    EXPECT_EQ(status["d1d5"], AT_LOSING);
    for (size_t i = 1; i < got.size(); i++) EXPECT_LE(got[i - 1].status, got[i].status);
}

TEST_F(Picker, KillersEqualToTheHashMoveOrNotPlayableAreLeftOut) {
    auto s = make_searcher(STAGES_FEN);
    const u32 quiet = find_move(s->pos, "d1d3");
    auto other = make_searcher("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    const u32 foreign = find_move(other->pos, "e2e4");   // no pawn on e2 here
    struct CASE {
        u32 hash, k0, k1;
        std::vector<std::string> killers;   // handed out in the killer stage
    } cases[] = {
        {quiet, quiet, find_move(s->pos, "g1h1"), {"g1h1"}},
        {0, foreign, find_move(s->pos, "g1f1"), {"g1f1"}},
        {0, find_move(s->pos, "f2g3"), 0, {}},   // a capture never comes twice
        {0, find_move(s->pos, "g1h1"), find_move(s->pos, "g1h1"), {"g1h1"}},
    };
    for (const auto& c : cases) {
        new_node(*s, c.hash, c.k0, c.k1);
        const auto got = drain(*s);
        std::vector<std::string> killers;
        for (const auto& h : got)
            if (h.status == AT_KILLERS) killers.push_back(text(h.move));
        EXPECT_EQ(killers, c.killers);
        EXPECT_EQ(sorted(moves_of(got)), sorted(legal_moves(s->pos)));
    }
}

// In check every evasion comes in one stage, best score first.
TEST_F(Picker, EvasionsBestFirst) {
    auto s = make_searcher("4k3/8/8/2p5/1b6/PQ6/2P5/1N2K3 w - - 0 1");
    ASSERT_TRUE(s->pos.hply_in_check());
    set_history(*s, "e1d1", 500);
    new_node(*s, find_move(s->pos, "b1d2"), find_move(s->pos, "c2c3"), find_move(s->pos, "e1f1"));
    const auto got = drain(*s);
    const auto t = texts(moves_of(got));
    ASSERT_EQ(sorted(moves_of(got)), sorted(legal_moves(s->pos)));
    const std::vector<std::string> head = {"b1d2", "a3b4", "c2c3", "e1f1", "e1d1"};
    ASSERT_GT(t.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + head.size()), head);
    EXPECT_EQ(t.back(), "b3b4");   // the queen loses itself to the pawn
    for (const auto& h : got) EXPECT_EQ(h.status, AT_EVASIONS);
}

// The picker replays a list it has handed out, in list order or by score.
// A deferred losing capture must not come twice.
TEST_F(Picker, ReplaysTheListOnce) {
    auto s = make_searcher(STAGES_FEN);
    new_node(*s, find_move(s->pos, "h2g3"), find_move(s->pos, "d1d3"));
    const auto first = moves_of(drain(*s));
    for (int status : {1, 2}) {
        s->pstack->gen_status = GenStage(status);
        s->pstack->legal_moves = 7;
        const auto again = moves_of(drain(*s));
        EXPECT_EQ(sorted(again), sorted(first)) << status;
        EXPECT_EQ(s->pstack->legal_moves, 0);
    }
}

// Random hash moves, killers (some from other positions) and refutations in
// every node two plies deep: still each legal move once.
TEST_F(Picker, EachLegalMoveOnceWhateverTheHints) {
    std::mt19937 rng(12345);
    std::vector<u32> pool;
    auto s = make_searcher();
    std::vector<std::string> fens;
    for (const char* name : {"perft.epd", "perft-random.epd"}) {
        const auto cases = board_test::read_perft(name);
        const size_t step = std::string(name) == "perft.epd" ? 1 : 10;
        for (size_t i = 0; i < cases.size(); i += step) fens.push_back(cases[i].fen);
    }
    for (const auto& f : fens) {
        s->set_board(f.c_str());
        for (u32 m : pseudo_moves(s->pos)) pool.push_back(m);
    }
    ASSERT_GT(fens.size(), 200u) << "positions of perft.epd and every tenth of perft-random.epd";
    ASSERT_FALSE(pool.empty());
    for (int i = 0; i < 14 * 64; i++) (&history_tables.refutation[0][0])[i] = pool[rng() % pool.size()];

    long nodes = 0;
    int failures = 0;
    std::function<void(int)> visit = [&](int depth) {
        const auto legal = legal_moves(s->pos);
        const auto pseudo = pseudo_moves(s->pos);
        auto pick = [&](const std::vector<u32>& v) { return v.empty() ? 0u : v[rng() % v.size()]; };
        const u32 hash = (rng() % 3) ? pick(legal) : 0;
        const u32 k0 = (rng() % 2) ? pick(pseudo) : pool[rng() % pool.size()];
        const u32 k1 = (rng() % 2) ? pick(pseudo) : pool[rng() % pool.size()];
        new_node(*s, hash, k0, k1);
        const auto got = drain(*s);
        nodes++;
        if (sorted(moves_of(got)) != sorted(legal) && ++failures <= 5) {
            char fen[128];
            s->pos.get_fen(fen);
            ADD_FAILURE() << "picker " << ::testing::PrintToString(texts(moves_of(got))) << " legal "
                          << ::testing::PrintToString(texts(sorted(legal))) << " in " << fen;
        }
        for (size_t i = 1; i < got.size(); i++)
            if (got[i - 1].status > got[i].status && ++failures <= 5) ADD_FAILURE() << "stage went back";
        for (const auto& h : got)
            if (h.status == AT_LOSING && s->pos.see(h.move) >= 0 && ++failures <= 5) ADD_FAILURE() << "not losing";
        if (depth == 0) return;
        for (u32 m : legal) {
            s->PUSH_MOVE(m);
            visit(depth - 1);
            s->POP_MOVE();
        }
    };
    for (const auto& f : fens) {
        s->set_board(f.c_str());
        visit(2);
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(nodes, 10000);
}

// ---------------------------------------------------------------------------

TEST_F(Picker, QuiescenceKeepsOnlyCapturesThatDoNotLose) {
    // after ...Bxg3: recaptures on g3, a free rook on b3 (queen), a push to
    // queen on a7, a defended pawn on d5 (losing)
    auto s = make_searcher("6k1/P7/2p5/3pb3/8/1r4N1/4NPPP/3Q2K1 b - - 0 1");
    s->pos.do_move(find_move(s->pos, "e5g3"));
    struct CASE {
        int depth;
        std::vector<std::string> moves;
    } cases[] = {
        {0, {"a7a8Q", "d1b3", "h2g3", "f2g3", "e2g3"}},
        {-15, {"a7a8Q", "d1b3", "h2g3", "f2g3", "e2g3"}},
        {-16, {"a7a8Q", "h2g3", "f2g3", "e2g3"}},   // recaptures only
    };
    for (const auto& c : cases) {
        s->pstack->gen_status = GenStage::START;
        s->pstack->depth = c.depth;
        s->pstack->qcheck_depth = 0;
        auto got = texts(moves_of(drain(*s, true)));
        std::vector<std::string> want = c.moves;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "depth " << c.depth;
    }
}

TEST_F(Picker, QuiescenceChecksAndEvasions) {
    struct CASE {
        const char* fen;
        int qcheck_depth;
        std::vector<std::string> moves;   // empty: every legal move (in check)
    } cases[] = {
        {"6k1/8/8/8/8/8/8/R5K1 w - - 0 1", 1, {"a1a8"}},
        {"6k1/8/8/8/8/8/8/R5K1 w - - 0 1", 0, {}},
        {"6k1/8/8/8/4q3/8/8/R5K1 w - - 0 1", 1, {}},               // the check would lose the rook
        {"6k1/8/8/8/8/8/3N1PPP/r5K1 w - - 0 1", 0, {"*"}},          // in check: all evasions
    };
    for (const auto& c : cases) {
        auto s = make_searcher(c.fen);
        s->pstack->gen_status = GenStage::START;
        s->pstack->depth = 0;
        s->pstack->qcheck_depth = c.qcheck_depth;
        const auto got = moves_of(drain(*s, true));
        if (!c.moves.empty() && c.moves[0] == "*") {
            EXPECT_EQ(sorted(got), sorted(legal_moves(s->pos))) << c.fen;
            EXPECT_FALSE(got.empty());
        } else {
            EXPECT_EQ(texts(got), c.moves) << c.fen;
        }
    }
}
