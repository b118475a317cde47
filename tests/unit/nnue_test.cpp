// The net: the file's checks, the arithmetic against a plain reading of the
// format, the vector kernels against the portable ones, and the search
// thread's incremental accumulators against ones built from scratch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "board_helpers.h"
#include "legal_helpers.h"
#include "eval/nnue/nnue.h"
#include "search/processor.h"

namespace {

using board_test::make_position;
using board_test::make_searcher;

// The net in use and the switch are process-wide: every test leaves them as
// the engine starts.
class NnueTest : public ::testing::Test {
protected:
    void SetUp() override { testsetup::init_engine(); }
    void TearDown() override {
        nnue_set_on(false);
        nnue_load_builtin();
    }
};

void put32(std::vector<u8>& b, size_t at, u32 v) {
    for (int i = 0; i < 4; i++) b[at + i] = u8(v >> (8 * i));
}
void rehash(std::vector<u8>& b) {
    const u64 h = nnue_fnv1a(b.data() + NNUE_HEADER_SIZE, b.size() - NNUE_HEADER_SIZE);
    put32(b, 32, u32(h));
    put32(b, 36, u32(h >> 32));
}

std::vector<u8> random_bytes(int hidden, u64 seed) {
    NNUE_NET net;
    nnue_random(net, hidden, seed);
    return nnue_bytes(net);
}

// The score as the format describes it, in 64 bits, from the board alone.
int reference_score(const NNUE_NET& net, const POSITION& p) {
    const int h = net.hidden;
    std::vector<i64> acc[2];
    for (int v = white; v <= black; v++) {
        acc[v].assign(net.ft_bias, net.ft_bias + h);
        for (int sq64 = 0; sq64 < 64; sq64++) {
            const int pc = p.board[SQ8864(sq64)];
            if (!pc) continue;
            const int c = pc > 6 ? black : white;
            const int t = (const int[]){5, 4, 3, 2, 1, 0}[(pc - 1) % 6];   // king .. pawn -> 5 .. 0
            const int j = (c == v ? 0 : 384) + 64 * t + (v == white ? sq64 : sq64 ^ 56);
            for (int i = 0; i < h; i++) acc[v][i] += net.ft_weights[size_t(j) * h + i];
        }
    }
    i64 out = 0;
    const int us = p.player, them = invert(us);
    for (int i = 0; i < h; i++) {
        const i64 a = std::clamp<i64>(acc[us][i], 0, 255), b = std::clamp<i64>(acc[them][i], 0, 255);
        out += a * a * net.out_weights[i] + b * b * net.out_weights[h + i];
    }
    out = out / 255 + net.out_bias;
    return int(out * 400 / (255 * 64));
}

struct ACC {
    alignas(64) i16 v[2][NNUE_MAX_HIDDEN];
    i16* const p[2] = {v[0], v[1]};
};

const char* const fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4k3/8/8/8/8/8/1p6/R3K3 b Q - 0 1",
    // Chess960 castlings: a king that stays, a rook that stays, a rook beside the king
    "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1",
    "2r1kr2/8/8/8/8/8/8/2R1KR2 w FCfc - 0 1",
    "rk4r1/8/8/8/8/8/8/RK4R1 b AGag - 0 1",
};

TEST_F(NnueTest, FileFaultsAreRefusedWithAReason) {
    const std::vector<u8> good = random_bytes(32, 7);
    struct CASE {
        const char* name;
        std::function<void(std::vector<u8>&)> spoil;
        const char* reason;   // a word the reason holds
    };
    const CASE cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "truncated"},
        {"header only", [](auto& b) { b.resize(NNUE_HEADER_SIZE); }, "truncated"},
        {"one byte short", [](auto& b) { b.pop_back(); }, "truncated"},
        {"one byte long", [](auto& b) { b.push_back(0); }, "too long"},
        {"magic", [](auto& b) { b[0] = 'X'; }, "magic"},
        {"version", [](auto& b) { put32(b, 4, 2); }, "version"},
        {"inputs", [](auto& b) { put32(b, 8, 769); }, "inputs"},
        {"hidden 0", [](auto& b) { put32(b, 12, 0); }, "hidden"},
        {"hidden not a multiple", [](auto& b) { put32(b, 12, 40); }, "hidden"},
        {"hidden too large", [](auto& b) { put32(b, 12, 4096); }, "hidden"},
        {"other size of hidden", [](auto& b) { put32(b, 12, 16); }, "too long"},
        {"CReLU", [](auto& b) { put32(b, 16, 0); }, "activation"},
        {"QA", [](auto& b) { put32(b, 20, 256); }, "QA"},
        {"QB", [](auto& b) { put32(b, 24, 128); }, "QB"},
        {"SCALE", [](auto& b) { put32(b, 28, 600); }, "SCALE"},
        {"a weight changed", [](auto& b) { b[NNUE_HEADER_SIZE + 100] ^= 1; }, "hash"},
        {"last byte changed", [](auto& b) { b.back() ^= 0x80; }, "hash"},
        {"hash changed", [](auto& b) { b[33] ^= 4; }, "hash"},
        {"reserved", [](auto& b) { b[44] = 1; }, "reserved"},
        {"output weight 128", [](auto& b) {
             const size_t at = NNUE_HEADER_SIZE + 2 * (768 * 32 + 32) + 2 * 5;
             b[at] = 128; b[at + 1] = 0;
             rehash(b);
         }, "output weight"},
    };
    std::string reason;
    ASSERT_TRUE(nnue_load_memory(good.data(), good.size(), reason)) << reason;
    const u64 in_use = nnue_net().hash;
    for (const CASE& c : cases) {
        std::vector<u8> b = good;
        c.spoil(b);
        NNUE_NET net;
        reason.clear();
        EXPECT_FALSE(nnue_read(b.data(), b.size(), net, reason)) << c.name;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << c.name;
        EXPECT_EQ(net.hidden, 0) << c.name << ": a refused net leaves the target alone";
        EXPECT_FALSE(nnue_load_memory(b.data(), b.size(), reason)) << c.name;
        EXPECT_EQ(nnue_net().hash, in_use) << c.name << ": the net in use stays";
    }
}

TEST_F(NnueTest, FilesRoundTripAndMissingFilesAreRefused) {
    NNUE_NET net;
    nnue_random(net, 48, 3);
    char path[] = "/tmp/korvane-nnue-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(nnue_write_file(path, net));
    std::string reason;
    ASSERT_TRUE(nnue_load_file(path, reason)) << reason;
    EXPECT_STREQ(nnue_source(), path);
    const NNUE_NET& got = nnue_net();
    ASSERT_EQ(got.hidden, 48);
    EXPECT_EQ(got.hash, net.hash);
    EXPECT_EQ(std::memcmp(got.ft_weights, net.ft_weights, sizeof(i16) * 768 * 48), 0);
    EXPECT_EQ(std::memcmp(got.ft_bias, net.ft_bias, sizeof(i16) * 48), 0);
    EXPECT_EQ(std::memcmp(got.out_weights, net.out_weights, sizeof(i16) * 96), 0);
    EXPECT_EQ(got.out_bias, net.out_bias);
    std::remove(path);
    EXPECT_FALSE(nnue_load_file(path, reason));
    EXPECT_EQ(reason, "cannot open");
    EXPECT_EQ(nnue_net().hash, net.hash);
    EXPECT_FALSE(nnue_load_file("/tmp", reason)) << "a folder";
}

TEST_F(NnueTest, BuiltinNetIsWellFormed) {
    size_t size;
    const u8* bytes = nnue_builtin_bytes(size);
    NNUE_NET net;
    std::string reason;
    ASSERT_TRUE(nnue_read(bytes, size, net, reason)) << reason;
    EXPECT_EQ(nnue_net().hash, net.hash);
    EXPECT_STREQ(nnue_source(), "<built-in>");
}

// One input wired to one hidden unit shows which man each view sees where:
// 255 into the unit, 64 out of it, is 400 cp for the half it sits in.
TEST_F(NnueTest, EachViewSeesItsOwnMenFirstAndFromItsOwnSide) {
    struct CASE {
        int input;          // the one live input
        bool their_half;    // wired to the other side's half of the output
        const char* fen;
        int score;
    };
    const int e2 = 12, e7 = 52, pawn = 0, king_t = 5;
    const CASE cases[] = {
        // own pawn on e2 as white sees it; black sees its own e7 pawn there
        {0 + 64 * pawn + e2, false, "4k3/8/8/8/8/8/4P3/K7 w - - 0 1", 400},
        {0 + 64 * pawn + e2, false, "4k3/8/8/8/8/8/4P3/K7 b - - 0 1", 0},
        {0 + 64 * pawn + e2, false, "k7/4p3/8/8/8/8/8/4K3 b - - 0 1", 400},
        {0 + 64 * pawn + e2, true, "4k3/8/8/8/8/8/4P3/K7 b - - 0 1", 400},
        // their pawn on e7 as white sees it is black's e7 pawn
        {384 + 64 * pawn + e7, false, "k7/4p3/8/8/8/8/8/4K3 w - - 0 1", 400},
        {384 + 64 * pawn + e7, false, "4k3/8/8/8/8/8/4P3/K7 b - - 0 1", 400},
        {384 + 64 * pawn + e7, false, "4k3/8/8/8/8/8/4P3/K7 w - - 0 1", 0},
        // kings: white's on a1 is 0 for white, 56 (a8) for black's view of it
        {0 + 64 * king_t + 0, false, "7k/8/8/8/8/8/8/K7 w - - 0 1", 400},
        {384 + 64 * king_t + 56, false, "7k/8/8/8/8/8/8/K7 b - - 0 1", 400},
        {384 + 64 * king_t + 56, false, "7k/8/8/8/8/8/8/K7 w - - 0 1", 0},
    };
    for (const CASE& c : cases) {
        NNUE_NET net(16);
        net.ft_weights[size_t(c.input) * 16 + 3] = 255;
        net.out_weights[(c.their_half ? 16 : 0) + 3] = 64;
        auto p = make_position(c.fen);
        ACC a;
        nnue_refresh(net, *p, a.p);
        EXPECT_EQ(nnue_output(net, a.p, p->player), c.score) << c.fen << " input " << c.input;
        EXPECT_EQ(reference_score(net, *p), c.score) << c.fen;
    }
    // the bias and the truncation toward zero: (-1 * 400) / 16320 is 0, -16320 is -400
    NNUE_NET net(16);
    auto p = make_position(fens[0]);
    ACC a;
    for (const auto& [bias, cp] : std::vector<std::pair<int, int>>{{-1, 0}, {-16320, -400}, {16319, 399}}) {
        net.out_bias = bias;
        nnue_refresh(net, *p, a.p);
        EXPECT_EQ(nnue_output(net, a.p, white), cp) << bias;
    }
}

TEST_F(NnueTest, KernelsAgreeWithThePlainReadingAndEachOther) {
    for (int hidden : {16, 32, 256}) {
        for (u64 seed = 1; seed <= 3; seed++) {
            NNUE_NET net;
            nnue_random(net, hidden, seed);
            for (const char* fen : fens) {
                auto p = make_position(fen);
                ACC a, b;
                nnue_refresh(net, *p, a.p);
                nnue_refresh_portable(net, *p, b.p);
                for (int v = 0; v < 2; v++)
                    ASSERT_EQ(std::memcmp(a.v[v], b.v[v], sizeof(i16) * hidden), 0) << fen;
                const int want = reference_score(net, *p);
                EXPECT_EQ(nnue_output(net, a.p, p->player), want) << fen << " hidden " << hidden;
                EXPECT_EQ(nnue_output_portable(net, a.p, p->player), want) << fen << " hidden " << hidden;
            }
        }
    }
}

// Out-of-range accumulators and output sums wrap alike in both forms.
TEST_F(NnueTest, KernelsAgreeWhereTheSumsWrap) {
    NNUE_NET net(32);
    std::mt19937 rng(5);
    for (size_t i = 0; i < 768 * 32; i++) net.ft_weights[i] = i16(rng() % 20000);
    for (int i = 0; i < 64; i++) net.out_weights[i] = 127;
    for (const char* fen : fens) {
        auto p = make_position(fen);
        ACC a, b;
        nnue_refresh(net, *p, a.p);
        nnue_refresh_portable(net, *p, b.p);
        for (int v = 0; v < 2; v++) ASSERT_EQ(std::memcmp(a.v[v], b.v[v], sizeof(i16) * 32), 0) << fen;
        // every unit at 255 on both halves: 64 * 255 * 255 * 127 passes 2^31
        for (int v = 0; v < 2; v++) std::fill(a.v[v], a.v[v] + 32, i16(255));
        EXPECT_EQ(nnue_output(net, a.p, white), nnue_output_portable(net, a.p, white));
    }
    std::printf("vector kernels: %s\n", nnue_has_vector() ? "AVX2" : "none (portable only)");
}

// What a move changes, applied forward and back with each kernel, against
// the accumulators of the positions before and after.
TEST_F(NnueTest, MoveChangesMatchRebuiltAccumulators) {
    NNUE_NET net;
    nnue_random(net, 64, 11);
    int kinds[4] = {};   // captures, en passant, promotions, castlings
    std::vector<const char*> all(std::begin(fens), std::end(fens));
    // Chess960 castlings: a king that stays, a rook onto the king's square,
    // a rook passing its king
    for (const char* f : {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "rk3r2/8/8/8/8/8/8/RK3R2 w FAfa - 0 1",
                          "1rk5/8/8/8/8/8/8/4K3 b b - 0 1"})
        all.push_back(f);
    for (const char* fen : all) {
        auto p = make_position(fen);
        for (u32 m : legal_test::legal_moves(*p)) {
            kinds[0] += m_capture(m) != 0;
            kinds[1] += is_ep(m);
            kinds[2] += m_promote(m) != 0;
            kinds[3] += is_castle(m);
            NNUE_DELTA d;
            nnue_move_delta(*p, m, d);
            ACC before, after, fwd, fwd_p, back, back_p;
            nnue_refresh(net, *p, before.p);
            p->do_move(m);
            nnue_refresh(net, *p, after.p);
            p->undo_move();
            nnue_apply(net, d, true, before.p, fwd.p);
            nnue_apply_portable(net, d, true, before.p, fwd_p.p);
            nnue_apply(net, d, false, after.p, back.p);
            nnue_apply_portable(net, d, false, after.p, back_p.p);
            for (int v = 0; v < 2; v++) {
                const size_t n = sizeof(i16) * 64;
                ASSERT_EQ(std::memcmp(fwd.v[v], after.v[v], n), 0) << fen << " " << legal_test::text(m);
                ASSERT_EQ(std::memcmp(fwd_p.v[v], after.v[v], n), 0) << fen << " " << legal_test::text(m);
                ASSERT_EQ(std::memcmp(back.v[v], before.v[v], n), 0) << fen << " " << legal_test::text(m);
                ASSERT_EQ(std::memcmp(back_p.v[v], before.v[v], n), 0) << fen << " " << legal_test::text(m);
            }
        }
    }
    for (int k = 0; k < 4; k++) EXPECT_GT(kinds[k], 0) << "kind " << k << " never came up";
}

// The search thread's stack through random games: moves made and taken
// back, null moves, evaluations at every ply and at some plies only, a copy into a second thread's searcher, and
// positions changed under the stack; at every evaluation the accumulators
// equal ones built from scratch.
TEST_F(NnueTest, IncrementalAccumulatorsEqualRebuiltOnes) {
    std::string reason;
    const std::vector<u8> bytes = random_bytes(32, 21);
    ASSERT_TRUE(nnue_load_memory(bytes.data(), bytes.size(), reason)) << reason;
    nnue_set_on(true);
    const NNUE_NET& net = nnue_net();
    auto s = make_searcher();
    auto helper = make_searcher();
    for (const char* fen : fens) {
        auto p = make_position(fen);
        ASSERT_FALSE(p->attacks(p->player, legal_test::king_sq(*p, p->opponent))) << "a king en prise: " << fen;
    }
    std::mt19937 rng(1234);
    int checks = 0, kinds[5] = {};   // captures, en passant, promotions, castlings, null moves
    auto agree = [&](SEARCHER& t, const char* where) {
        nnue_update(t.nnue, t.pos, t.ply);
        ACC fresh;
        nnue_refresh_portable(net, t.pos, fresh.p);
        for (int v = 0; v < 2; v++)
            if (std::memcmp(t.nnue.acc(t.ply, v), fresh.v[v], sizeof(i16) * 32)) {
                char fen[256];
                t.pos.get_fen(fen);
                ADD_FAILURE() << where << " at ply " << t.ply << ": " << fen;
                return false;
            }
        checks++;
        return true;
    };
    // every ply evaluated, then a third of them (updates over several plies)
    for (int every : {1, 3})
    for (int game = 0; game < 40; game++) {
        s->set_board(fens[game % std::size(fens)]);
        for (int step = 0; step < 120; step++) {
            const std::vector<u32> moves = legal_test::legal_moves(s->pos);
            const bool in_check = s->pos.attacks(s->pos.opponent, legal_test::king_sq(s->pos, s->pos.player));
            const int r = int(rng() % 100);
            if ((moves.empty() || r < 25) && s->ply > 0) {
                const u32 last = s->pos.hstack[s->pos.hply - 1].move;
                if (last) s->POP_MOVE();
                else s->undo_null();
            } else if (moves.empty() || s->ply >= MAX_PLY - 1) {
                break;
            } else if (r < 30 && !in_check && s->pos.hstack[s->pos.hply - 1].move) {
                s->do_null();
                kinds[4]++;
            } else {
                // the special moves when there are any, else any
                std::vector<u32> special;
                for (u32 m : moves)
                    if (is_cap_prom(m) || is_castle(m)) special.push_back(m);
                const std::vector<u32>& from = !special.empty() && rng() % 2 ? special : moves;
                const u32 m = from[rng() % from.size()];
                kinds[0] += m_capture(m) != 0;
                kinds[1] += is_ep(m);
                kinds[2] += m_promote(m) != 0;
                kinds[3] += is_castle(m);
                s->PUSH_MOVE(m);
            }
            if (rng() % every == 0 && !agree(*s, "incremental")) return;
            if (rng() % 40 == 0) {
                // a helper takes over here and searches on from its copy
                helper->COPY(s.get());
                if (!agree(*helper, "copy")) return;
                const std::vector<u32> hm = legal_test::legal_moves(helper->pos);
                if (!hm.empty() && helper->ply < MAX_PLY - 2) {
                    helper->PUSH_MOVE(hm[rng() % hm.size()]);
                    if (!agree(*helper, "after a copy")) return;
                    helper->POP_MOVE();
                    if (!agree(*helper, "back at the copy")) return;
                }
            }
        }
        // the root changed under the stack, as the driver's moves do
        if (s->ply == 0) {
            const std::vector<u32> moves = legal_test::legal_moves(s->pos);
            if (!moves.empty()) s->pos.do_move(moves[0]);
            if (!agree(*s, "a move made under the stack")) return;
        }
    }
    for (int k = 0; k < 5; k++) EXPECT_GT(kinds[k], 0) << "kind " << k << " never came up";
    EXPECT_GT(checks, 1000);
}

// Scores reach the search through the eval hash; switching evaluations or
// nets never serves the other's score.
TEST_F(NnueTest, EvalHashKeepsTheEvaluationsApart) {
    SEARCHER& s = *main_searcher;
    PROCESSOR::clear_hash_tables();
    s.set_board(fens[2]);
    const int hand = s.eval();
    nnue_set_on(true);
    const int builtin = s.eval();
    EXPECT_EQ(builtin, nnue_evaluate(s.pos));
    EXPECT_EQ(s.eval(), builtin) << "served from the hash";
    // nets of one score each, next to the hand-written one: a score served
    // from the wrong evaluation shows
    auto load_scoring = [](int cp) {
        NNUE_NET net(16);
        net.out_bias = (cp * 16320 + (cp >= 0 ? 399 : -399)) / 400;   // cp = bias * 400 / 16320
        std::vector<u8> b = nnue_bytes(net);
        std::string reason;
        ASSERT_TRUE(nnue_load_memory(b.data(), b.size(), reason)) << reason;
    };
    nnue_set_on(false);
    load_scoring(hand + 1);
    EXPECT_EQ(s.eval(), hand);
    nnue_set_on(true);
    EXPECT_EQ(s.eval(), hand + 1);
    load_scoring(hand + 2);
    EXPECT_EQ(s.eval(), hand + 2);
    EXPECT_EQ(s.eval(true), hand + 2);
    nnue_set_on(false);
    EXPECT_EQ(s.eval(), hand);
    EXPECT_EQ(s.eval(true), hand);
}

TEST_F(NnueTest, ScoresStayBelowMateScores) {
    NNUE_NET net(16);
    net.out_bias = 1 << 30;
    std::vector<u8> b = nnue_bytes(net);
    std::string reason;
    ASSERT_TRUE(nnue_load_memory(b.data(), b.size(), reason)) << reason;
    auto p = make_position(fens[0]);
    EXPECT_EQ(nnue_evaluate(*p), NNUE_SCORE_LIMIT);
    EXPECT_LT(NNUE_SCORE_LIMIT, WIN_SCORE);
    net.out_bias = -(1 << 30);
    b = nnue_bytes(net);
    ASSERT_TRUE(nnue_load_memory(b.data(), b.size(), reason)) << reason;
    EXPECT_EQ(nnue_evaluate(*p), -NNUE_SCORE_LIMIT);
}

}  // namespace
