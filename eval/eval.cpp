// The static evaluation: eval hash in front, then material, trapped pieces,
// pawns, king safety and piece terms into one SCORE per colour, blended by
// the material phase and scaled by the win chance of the side ahead.
#include <bit>
#include <cassert>
#include <cstring>

#include "board/attack.h"
#include "eval/eval.h"
#include "eval/eval_tables.h"
#include "eval/eval_terms.h"
#include "eval/cache.h"

namespace {

using namespace terms;

constexpr BITBOARD RANK_BB[8] = {0xffULL,       0xffULL << 8,  0xffULL << 16, 0xffULL << 24,
                                 0xffULL << 32, 0xffULL << 40, 0xffULL << 48, 0xffULL << 56};

// Working values of one evaluation.
struct EVAL_CTX {
    const POSITION& s;
    PAWNREC& rec;
    EVAL_TERMS* T;
    int ksq[2];
    u8 pawn_f[2][8];
    int attack[2];
    BITBOARD zone[2];   // zone[c]: the squares around the king of colour c
    SCORE score[2];
    int seventh[2] = {0, 0};
    int open_files[2] = {0, 0};
    int tropism[2] = {0, 0};
    int attackers[2] = {0, 0};
    int weight[2] = {0, 0};
};

// bit r of byte f = pawn on rank r, file f: an 8x8 bit-matrix transposition
BITBOARD flip_diagonal(BITBOARD x) {
    BITBOARD t;
    t = 0x0f0f0f0f00000000ULL & (x ^ (x << 28));
    x ^= t ^ (t >> 28);
    t = 0x3333000033330000ULL & (x ^ (x << 14));
    x ^= t ^ (t >> 14);
    t = 0x5500550055005500ULL & (x ^ (x << 7));
    x ^= t ^ (t >> 7);
    return x;
}

template <int C>
SCORE trapped_pieces(const int* board) {
    constexpr int E = C ^ 1;
    constexpr int B = COMBINE(C, bishop), N = COMBINE(C, knight), K = COMBINE(C, king), R = COMBINE(C, rook);
    constexpr int P = COMBINE(E, pawn);
    auto at = [board](int sq) { return board[C == white ? sq : MIRRORR(sq)]; };
    SCORE pen;
    if ((at(A7) == B || (at(B8) == B && at(C7) == P)) && at(B6) == P)
        pen.add(at(C7) == P ? BISHOP_TRAPPED_SHUT : BISHOP_TRAPPED);
    if ((at(H7) == B || (at(G8) == B && at(F7) == P)) && at(G6) == P)
        pen.add(at(F7) == P ? BISHOP_TRAPPED_SHUT : BISHOP_TRAPPED);
    if (at(A6) == B && at(B5) == P) pen.add(BISHOP_TRAPPED_A6);
    if (at(H6) == B && at(G5) == P) pen.add(BISHOP_TRAPPED_A6);
    if (at(A7) == N && at(B7) == P && (at(C6) == P || at(A6) == P)) pen.add(KNIGHT_TRAPPED_A7);
    if (at(H7) == N && at(G7) == P && (at(F6) == P || at(H6) == P)) pen.add(KNIGHT_TRAPPED_A7);
    if (at(A8) == N && (at(A7) == P || at(C7) == P)) pen.add(KNIGHT_TRAPPED_A8);
    if (at(H8) == N && (at(H7) == P || at(G7) == P)) pen.add(KNIGHT_TRAPPED_A8);
    if ((at(F1) == K || at(G1) == K) && (at(H1) == R || at(H2) == R || at(G1) == R)) pen.add(ROOK_TRAPPED_BY_KING);
    if ((at(C1) == K || at(B1) == K) && (at(A1) == R || at(A2) == R || at(B1) == R)) pen.add(ROOK_TRAPPED_BY_KING);
    return pen;
}

// Tropism, attacker count and weight of one piece of C against the enemy king.
template <int C>
void tally(EVAL_CTX& x, int sq, BITBOARD att, const int* tropism_tab, int k) {
    constexpr int E = C ^ 1;
    x.tropism[C] += tropism_tab[distance(sq, x.ksq[E])];
    const BITBOARD z = att & x.zone[E];
    if (z) {
        x.attackers[C]++;
        x.weight[C] += k * popcnt(z);
    }
}

// The one way into the breakdown of eval_full: the statement runs, with t
// naming the breakdown, only when one was asked for.
#define TRACE(...)                      \
    do {                                \
        if (x.T) {                      \
            EVAL_TERMS& t = *x.T;       \
            __VA_ARGS__;                \
        }                               \
    } while (0)

// A term of colour C, traced under its heading of the breakdown.
template <int C>
void add_term(EVAL_CTX& x, SCORE (EVAL_TERMS::*heading)[2], SCORE v) {
    x.score[C].add(v);
    TRACE((t.*heading)[C].add(v));
}

// Knights and bishops on squares enemy pawns can no longer chase them from.
template <int C>
void outpost_term(EVAL_CTX& x, int sq, int v) {
    constexpr int E = C ^ 1;
    constexpr int OP = COMBINE(C, pawn);
    if (!v) return;
    const int f = file_of(sq), r = rank_of(sq);
    const u8* opp = x.pawn_f[E];
    const u8 ahead = ahead_mask<C>(r);
    const u8 sides = (f > 0 ? opp[f - 1] : 0) | (f < 7 ? opp[f + 1] : 0);
    if (sides & ahead) return;
    const int* board = x.s.board;
    const bool behind_a = board[sq + off<C>(-1, -1)] == OP;
    const bool behind_h = board[sq + off<C>(-1, 1)] == OP;
    int b;
    if (!(opp[f] & ahead)) {
        b = behind_a ? OUTPOST_GUARDED_MUL * v : v;
        if (behind_h) b += v;
    } else {
        b = (behind_a || behind_h) ? OUTPOST_GUARDED_MUL * v : v;
    }
    add_term<C>(x, &EVAL_TERMS::outpost, SCORE(b, scaled(b, OUTPOST_END_SCALE)));
}

template <int C>
constexpr int outpost_index(int sq) { return C == white ? SQ64(sq) : SQ64(sq) ^ 0x38; }

// The squares a piece of type T on 64-square sq attacks.
template <int T>
BITBOARD attacks_from(int sq64, BITBOARD all) {
    if constexpr (T == knight) return knight_magics[sq64];
    else if constexpr (T == bishop) return bishop_attacks(sq64, all);
    else if constexpr (T == rook) return rook_attacks(sq64, all);
    else return queen_attacks(sq64, all);
}

// Every piece of type T and colour C: the mobility term, then what the type
// adds on its square with its attacks (more(sq, att)).
template <int C, int T, class MORE>
void each_piece(EVAL_CTX& x, BITBOARD mob, const SCORE* mobility, MORE more) {
    for (const LIST* n = x.s.plist[COMBINE(C, T)]; n; n = n->next) {
        const int sq = n->sq;
        const BITBOARD att = attacks_from<T>(SQ64(sq), x.s.all_bb);
        add_term<C>(x, &EVAL_TERMS::mobility, mobility[popcnt(att & mob)]);
        more(sq, att);
    }
}

// knights and bishops: outposts (a bishop takes a share) and king tropism
template <int C, int T>
void minors(EVAL_CTX& x, BITBOARD mob) {
    each_piece<C, T>(x, mob, T == knight ? KNIGHT_MOBILITY : BISHOP_MOBILITY, [&x](int sq, BITBOARD att) {
        const int v = OUTPOST[outpost_index<C>(sq)];
        outpost_term<C>(x, sq, T == knight ? v : scaled(v, OUTPOST_BISHOP_SCALE));
        if (x.attack[C]) tally<C>(x, sq, att, PIECE_TROPISM, ATTACK_WEIGHT_MINOR);
    });
}

// a rook or queen on the seventh counts when the enemy king is shut in on the
// eighth or enemy pawns are still there to be eaten
template <int C>
bool seventh_counts(const EVAL_CTX& x, int sq) {
    constexpr int E = C ^ 1;
    return rel_rank<C>(rank_of(sq)) == 6 &&
           (rel_rank<C>(rank_of(x.ksq[E])) == 7 || (x.s.pawns_bb[E] & RANK_BB[C == white ? 6 : 1]));
}

template <int C>
void rooks(EVAL_CTX& x, BITBOARD mob) {
    constexpr int E = C ^ 1;
    const int passed_own = x.rec.passed[C], passed_enemy = x.rec.passed[E];
    each_piece<C, rook>(x, mob, ROOK_MOBILITY, [&](int sq, BITBOARD att) {
        const int f = file_of(sq), r = rank_of(sq);
        const u8 own = x.pawn_f[C][f], opp = x.pawn_f[E][f];
        if (x.attack[C]) {
            tally<C>(x, sq, att, PIECE_TROPISM, ATTACK_WEIGHT_ROOK);
            const int ft = FILE_TROPISM[iabs(f - file_of(x.ksq[E]))];
            if (!(own | opp)) x.tropism[C] += ft;
            if (!own) x.tropism[C] += ft;
            if (own && !opp) x.tropism[C] += scaled(ft, FILE_TROPISM_HALF_SCALE);
        }
        if (seventh_counts<C>(x, sq)) x.seventh[C] += SEVENTH_ROOK_COUNT;
        if (!(own | opp)) x.open_files[C] += OPEN_FILE_COUNT;
        else if (!own) x.open_files[C] += HALF_OPEN_FILE_COUNT;

        // behind the most advanced pawn of a file that holds a passed pawn
        if ((passed_own & mask[f]) && (C == white ? r < last_bit[own] : r > first_bit[own]))
            add_term<C>(x, &EVAL_TERMS::rook_passed, ROOK_BEHIND_PASSER);
        if ((passed_enemy & mask[f]) && (C == white ? r > first_bit[opp] : r < last_bit[opp]))
            add_term<C>(x, &EVAL_TERMS::rook_passed, ROOK_BEHIND_PASSER);
    });
}

template <int C>
void queens(EVAL_CTX& x, BITBOARD mob) {
    each_piece<C, queen>(x, mob, QUEEN_MOBILITY, [&x](int sq, BITBOARD att) {
        if (seventh_counts<C>(x, sq)) x.seventh[C] += SEVENTH_QUEEN_COUNT;
        if (x.attack[C]) tally<C>(x, sq, att, QUEEN_TROPISM, ATTACK_WEIGHT_QUEEN);
    });
}

// The attack of colour c on the enemy king, scaled up with the number of attackers.
int king_attack(const EVAL_CTX& x, int c) {
    const int m = x.attackers[c];
    if (!x.attack[c] || m < 1) return 0;
    const i64 t = i64(KING_ATTACK_MUL) * (x.tropism[c] + KING_DANGER_MUL * (x.rec.king_danger[c] + x.weight[c]));
    if (m == 1) return int(t / KING_ATTACK_ONE_DIV);
    // (p - 1) / p no longer changes the result once p exceeds t / KING_ATTACK_DIV
    const i64 p = i64(1) << (m > 32 ? 31 : m - 1);
    return int((t / KING_ATTACK_DIV) * (p - 1) / p);
}

}  // namespace

void get_pawn_f(const POSITION& p, u8 pawn_f[2][8]) {
    for (int c = white; c <= black; c++) {
        const BITBOARD t = flip_diagonal(p.pawns_bb[c]);
        // byte f of t is file f: on a little-endian machine one copy lays them out
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(pawn_f[c], &t, 8);
        else
            for (int f = 0; f < 8; f++) pawn_f[c][f] = u8(t >> (8 * f));
    }
}

int evaluate(const POSITION& p, EVAL_CACHE& caches, PAWNREC& rec) {
    const u64 key = eval_hash_key(p);
    int score;
    if (caches.probe_eval(key, score)) return p.player == black ? -score : score;
    score = evaluate_full(p, caches, rec);
    caches.record_eval(key, p.player == white ? score : -score);
    return score;
}

int evaluate_full(const POSITION& p, EVAL_CACHE& caches, PAWNREC& rec, EVAL_TERMS* T) {
    assert(p.plist[wking] && p.plist[bking]);
    EVAL_CTX x{p, rec, T, {p.plist[wking]->sq, p.plist[bking]->sq}, {}, {}, {}, {}};
    TRACE(t = EVAL_TERMS{});

    // 1. kings and phase
    const int phase = p.piece_c[white] + p.piece_c[black] < 64 ? p.piece_c[white] + p.piece_c[black] : 64;
    TRACE(t.phase = phase);

    // 2. material and win chance
    int win_chance[2] = {8, 8};
    eval_win_chance(p, x.score[white], x.score[black], win_chance[white], win_chance[black]);
    TRACE(t.material[white] = x.score[white]; t.material[black] = x.score[black];
          t.win_chance[white] = win_chance[white]; t.win_chance[black] = win_chance[black]);

    // 3. trapped pieces
    const SCORE w_trap = trapped_pieces<white>(p.board), b_trap = trapped_pieces<black>(p.board);
    x.score[white].sub(w_trap);
    x.score[black].sub(b_trap);
    TRACE(t.trapped[white] = w_trap; t.trapped[black] = b_trap);

    // 4. pawn files and attack flags
    get_pawn_f(p, x.pawn_f);
    x.attack[white] = p.man_c[wqueen] > 0 && p.piece_c[white] >= 10;
    x.attack[black] = p.man_c[bqueen] > 0 && p.piece_c[black] >= 10;
    TRACE(t.attack[white] = x.attack[white]; t.attack[black] = x.attack[black]);
    const BITBOARD kzone[2] = {king_magics[SQ64(x.ksq[white])], king_magics[SQ64(x.ksq[black])]};
    x.zone[white] = kzone[white] | (kzone[white] << 8);
    x.zone[black] = kzone[black] | (kzone[black] >> 8);

    // 5. pawn structure
    const SCORE pawns = eval_pawn_structure(p, caches, rec, x.attack, x.pawn_f);
    x.score[white].add(pawns);
    TRACE(t.pawns = pawns);

    // 6. passed pawns
    if (rec.passed[white] | rec.passed[black]) {
        const int passed = eval_passed_pawns(p, rec, x.pawn_f[white], x.pawn_f[black],
                                             rec.pawn_files[white] | rec.pawn_files[black]);
        x.score[white].add(scaled(passed, PASSED_MID_SCALE), passed);
        TRACE(t.passed = passed);
    }

    // 7. shelter
    for (int c = white; c <= black; c++)
        if (x.attack[c]) {
            x.score[c].add(rec.shelter[c], 0);
            TRACE(t.shelter[c] = rec.shelter[c]);
        }

    // 8. pieces
    const BITBOARD w_mob = ~(p.pieces_bb[white] | p.pawns_bb[white]);
    const BITBOARD b_mob = ~(p.pieces_bb[black] | p.pawns_bb[black]);
    minors<white, knight>(x, w_mob);
    minors<black, knight>(x, b_mob);
    minors<white, bishop>(x, w_mob);
    minors<black, bishop>(x, b_mob);
    rooks<white>(x, w_mob);
    rooks<black>(x, b_mob);
    queens<white>(x, w_mob);
    queens<black>(x, b_mob);
    TRACE(for (int c = white; c <= black; c++) {
        t.seventh[c] = x.seventh[c];
        t.open_files[c] = x.open_files[c];
        t.tropism[c] = x.tropism[c];
        t.attackers[c] = x.attackers[c];
        t.weight[c] = x.weight[c];
    });

    // 9. seventh rank and open files
    const int files_7th =
        table_at(ROOK_OPEN_FILES, x.open_files[white]) - table_at(ROOK_OPEN_FILES, x.open_files[black]) +
        scaled(table_at(SEVENTH_RANK, x.seventh[white]) - table_at(SEVENTH_RANK, x.seventh[black]), SEVENTH_RANK_SCALE);
    x.score[white].add(files_7th, files_7th);
    TRACE(t.files_7th = files_7th);

    // 10. king attack
    for (int c = white; c <= black; c++) {
        const int a = king_attack(x, c);
        x.score[c].add(a, 0);
        TRACE(t.king_attack[c] = a);
    }
    TRACE(t.total[white] = x.score[white]; t.total[black] = x.score[black]);

    // 11. blend
    x.score[p.player].add(TEMPO);
    const SCORE& own = x.score[p.player];
    const SCORE& other = x.score[p.opponent];
    int s = ((own.mid - other.mid) * phase + (own.end - other.end) * (64 - phase)) / 64;
    TRACE(t.blended = s);

    // 12. the factor of the side ahead
    s = s * win_chance[s > 0 ? p.player : p.opponent] / 8;
    TRACE(t.score = s);
    return s;
}
