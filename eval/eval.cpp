// The static evaluation: eval hash in front, then material, trapped pieces,
// pawns, king safety and piece terms into one SCORE per colour, blended by
// the material phase and scaled by the win chance of the side ahead.
#include <bit>
#include <cassert>
#include <cstring>

#include "board/attack.h"
#include "eval/eval_tables.h"
#include "eval/eval_terms.h"
#include "smp/processor.h"

namespace {

constexpr BITBOARD RANK_BB[8] = {0xffULL,       0xffULL << 8,  0xffULL << 16, 0xffULL << 24,
                                 0xffULL << 32, 0xffULL << 40, 0xffULL << 48, 0xffULL << 56};

// Working values of one evaluation.
struct EVAL_CTX {
    SEARCHER& s;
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
    if ((at(A7) == B || (at(B8) == B && at(C7) == P)) && at(B6) == P) {
        const int v = at(C7) == P ? 120 : 80;
        pen.add(v, v);
    }
    if ((at(H7) == B || (at(G8) == B && at(F7) == P)) && at(G6) == P) {
        const int v = at(F7) == P ? 120 : 80;
        pen.add(v, v);
    }
    if (at(A6) == B && at(B5) == P) pen.add(50, 50);
    if (at(H6) == B && at(G5) == P) pen.add(50, 50);
    if (at(A7) == N && at(B7) == P && (at(C6) == P || at(A6) == P)) pen.add(50, 50);
    if (at(H7) == N && at(G7) == P && (at(F6) == P || at(H6) == P)) pen.add(50, 50);
    if (at(A8) == N && (at(A7) == P || at(C7) == P)) pen.add(50, 50);
    if (at(H8) == N && (at(H7) == P || at(G7) == P)) pen.add(50, 50);
    if ((at(F1) == K || at(G1) == K) && (at(H1) == R || at(H2) == R || at(G1) == R)) pen.add(90, 0);
    if ((at(C1) == K || at(B1) == K) && (at(A1) == R || at(A2) == R || at(B1) == R)) pen.add(90, 0);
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

template <int C>
void add_term(EVAL_CTX& x, SCORE* trace, int mid, int end) {
    x.score[C].add(mid, end);
    if (trace) trace[C].add(mid, end);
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
        b = behind_a ? 2 * v : v;
        if (behind_h) b += v;
    } else {
        b = (behind_a || behind_h) ? 2 * v : v;
    }
    add_term<C>(x, x.T ? x.T->outpost : nullptr, b, b / 2);
}

template <int C>
constexpr int outpost_index(int sq) { return C == white ? SQ64(sq) : SQ64(sq) ^ 0x38; }

template <int C>
void knights(EVAL_CTX& x, BITBOARD mob) {
    for (const LIST* n = x.s.plist[COMBINE(C, knight)]; n; n = n->next) {
        const int sq = n->sq;
        const BITBOARD att = knight_magics[SQ64(sq)];
        const int m = popcnt(att & mob);
        add_term<C>(x, x.T ? x.T->mobility : nullptr, 3 * m - 12, 3 * m - 12);
        outpost_term<C>(x, sq, outpost[outpost_index<C>(sq)]);
        if (x.attack[C]) tally<C>(x, sq, att, piece_tropism, 1);
    }
}

template <int C>
void bishops(EVAL_CTX& x, BITBOARD mob) {
    for (const LIST* n = x.s.plist[COMBINE(C, bishop)]; n; n = n->next) {
        const int sq = n->sq;
        const BITBOARD att = bishop_attacks(SQ64(sq), x.s.all_bb);
        const int m = popcnt(att & mob);
        add_term<C>(x, x.T ? x.T->mobility : nullptr, 5 * m - 30, 5 * m - 30);
        outpost_term<C>(x, sq, outpost[outpost_index<C>(sq)] * 12 / 16);
        if (x.attack[C]) tally<C>(x, sq, att, piece_tropism, 1);
    }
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
    const int passed_own = x.s.pawnrec.passed[C], passed_enemy = x.s.pawnrec.passed[E];
    for (const LIST* n = x.s.plist[COMBINE(C, rook)]; n; n = n->next) {
        const int sq = n->sq, f = file_of(sq), r = rank_of(sq);
        const BITBOARD att = rook_attacks(SQ64(sq), x.s.all_bb);
        const int m = popcnt(att & mob);
        add_term<C>(x, x.T ? x.T->mobility : nullptr, 3 * m - 21, 3 * m - 21);
        const u8 own = x.pawn_f[C][f], opp = x.pawn_f[E][f];
        if (x.attack[C]) {
            tally<C>(x, sq, att, piece_tropism, 2);
            const int ft = file_tropism[iabs(f - file_of(x.ksq[E]))];
            if (!(own | opp)) x.tropism[C] += ft;
            if (!own) x.tropism[C] += ft;
            if (own && !opp) x.tropism[C] += ft / 2;
        }
        if (seventh_counts<C>(x, sq)) x.seventh[C] += 2;
        if (!(own | opp)) x.open_files[C] += 2;
        else if (!own) x.open_files[C] += 1;

        // behind the most advanced pawn of a file that holds a passed pawn
        if ((passed_own & mask[f]) && (C == white ? r < last_bit[own] : r > first_bit[own]))
            add_term<C>(x, x.T ? x.T->rook_passed : nullptr, 10, 20);
        if ((passed_enemy & mask[f]) && (C == white ? r > first_bit[opp] : r < last_bit[opp]))
            add_term<C>(x, x.T ? x.T->rook_passed : nullptr, 10, 20);
    }
}

template <int C>
void queens(EVAL_CTX& x, BITBOARD mob) {
    for (const LIST* n = x.s.plist[COMBINE(C, queen)]; n; n = n->next) {
        const int sq = n->sq;
        const BITBOARD att = queen_attacks(SQ64(sq), x.s.all_bb);
        const int m = popcnt(att & mob);
        add_term<C>(x, x.T ? x.T->mobility : nullptr, m - 13, m - 13);
        if (seventh_counts<C>(x, sq)) x.seventh[C] += 3;
        if (x.attack[C]) tally<C>(x, sq, att, queen_tropism, 4);
    }
}

// The attack of colour c on the enemy king, scaled up with the number of attackers.
int king_attack(const EVAL_CTX& x, int c) {
    const int m = x.attackers[c];
    if (!x.attack[c] || m < 1) return 0;
    const i64 t = 8 * (x.tropism[c] + 18 * (x.s.pawnrec.king_danger[c] + x.weight[c]));
    if (m == 1) return int(t / 64);
    // (p - 1) / p no longer changes the result once p exceeds t / 16
    const i64 p = i64(1) << (m > 32 ? 31 : m - 1);
    return int((t / 16) * (p - 1) / p);
}

}  // namespace

void SEARCHER::get_pawn_f(u8 pawn_f[2][8]) const {
    for (int c = white; c <= black; c++) {
        const BITBOARD t = flip_diagonal(pawns_bb[c]);
        // byte f of t is file f: on a little-endian machine one copy lays them out
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(pawn_f[c], &t, 8);
        else
            for (int f = 0; f < 8; f++) pawn_f[c][f] = u8(t >> (8 * f));
    }
}

bool SEARCHER::probe_eval_hash(u64 key, int& score) const {
    const PROCESSOR* proc = processors[processor_id];
    if (!proc || !proc->eval_hash_tab) return false;
    const EVALHASH& e = proc->eval_hash_tab[u32(key) & PROCESSOR::eval_hash_tab_mask];
    if (e.check != u32(key >> 32)) return false;
    score = e.score;
    return true;
}

void SEARCHER::record_eval_hash(u64 key, int score) const {
    PROCESSOR* proc = processors[processor_id];
    if (!proc || !proc->eval_hash_tab) return;
    EVALHASH& e = proc->eval_hash_tab[u32(key) & PROCESSOR::eval_hash_tab_mask];
    e.check = u32(key >> 32);
    e.score = i16(score);
}

int SEARCHER::eval(bool skip_hash) {
    const u64 key = eval_hash_key();
    int score;
    if (!skip_hash && probe_eval_hash(key, score)) {
        if (player == black) score = -score;
        pstack->eval_score = score;
        return score;
    }
    score = eval_full();
    if (!skip_hash) record_eval_hash(key, player == white ? score : -score);
    return score;
}

int SEARCHER::eval_full(EVAL_TERMS* T) {
    assert(plist[wking] && plist[bking]);
    EVAL_CTX x{*this, T, {plist[wking]->sq, plist[bking]->sq}, {}, {}, {}, {}};

    // 1. kings and phase
    const int phase = piece_c[white] + piece_c[black] < 64 ? piece_c[white] + piece_c[black] : 64;

    // 2. material and win chance
    int win_chance[2] = {8, 8};
    eval_win_chance(x.score[white], x.score[black], win_chance[white], win_chance[black]);
    if (T) {
        T->phase = phase;
        T->material[white] = x.score[white];
        T->material[black] = x.score[black];
        T->win_chance[white] = win_chance[white];
        T->win_chance[black] = win_chance[black];
    }

    // 3. trapped pieces
    const SCORE w_trap = trapped_pieces<white>(board), b_trap = trapped_pieces<black>(board);
    x.score[white].sub(w_trap);
    x.score[black].sub(b_trap);

    // 4. pawn files and attack flags
    get_pawn_f(x.pawn_f);
    x.attack[white] = man_c[wqueen] > 0 && piece_c[white] >= 10;
    x.attack[black] = man_c[bqueen] > 0 && piece_c[black] >= 10;
    const BITBOARD kzone[2] = {king_magics[SQ64(x.ksq[white])], king_magics[SQ64(x.ksq[black])]};
    x.zone[white] = kzone[white] | (kzone[white] << 8);
    x.zone[black] = kzone[black] | (kzone[black] >> 8);

    // 5. pawn structure
    const SCORE pawns = eval_pawn_structure(x.attack, x.pawn_f);
    x.score[white].add(pawns);

    // 6. passed pawns
    int passed = 0;
    if (pawnrec.passed[white] | pawnrec.passed[black]) {
        passed = eval_passed_pawns(x.pawn_f[white], x.pawn_f[black],
                                   pawnrec.pawn_files[white] | pawnrec.pawn_files[black]);
        x.score[white].add(passed * 12 / 16, passed);
    }

    // 7. shelter
    if (x.attack[black]) x.score[black].add(pawnrec.shelter[black], 0);
    if (x.attack[white]) x.score[white].add(pawnrec.shelter[white], 0);

    // 8. pieces
    const BITBOARD w_mob = ~(pieces_bb[white] | pawns_bb[white]);
    const BITBOARD b_mob = ~(pieces_bb[black] | pawns_bb[black]);
    knights<white>(x, w_mob);
    knights<black>(x, b_mob);
    bishops<white>(x, w_mob);
    bishops<black>(x, b_mob);
    rooks<white>(x, w_mob);
    rooks<black>(x, b_mob);
    queens<white>(x, w_mob);
    queens<black>(x, b_mob);

    // 9. seventh rank and open files
    const int files_7th = table_at(rook_on_hopen, x.open_files[white]) - table_at(rook_on_hopen, x.open_files[black]) +
                          (table_at(qr_on_7thrank, x.seventh[white]) - table_at(qr_on_7thrank, x.seventh[black])) * 12 / 16;
    x.score[white].add(files_7th, files_7th);

    // 10. king attack
    const int b_attack = king_attack(x, black), w_attack = king_attack(x, white);
    x.score[black].add(b_attack, 0);
    x.score[white].add(w_attack, 0);

    // 11. blend
    const SCORE& own = x.score[player];
    const SCORE& other = x.score[opponent];
    int s = ((own.mid - other.mid) * phase + (own.end - other.end) * (64 - phase)) / 64;
    const int blended = s;

    // 12. the factor of the side ahead
    s = s * win_chance[s > 0 ? player : opponent] / 8;

    if (T) {
        T->attack[white] = x.attack[white];
        T->attack[black] = x.attack[black];
        T->trapped[white] = w_trap;
        T->trapped[black] = b_trap;
        T->pawns = pawns;
        T->passed = passed;
        T->shelter[white] = x.attack[white] ? pawnrec.shelter[white] : 0;
        T->shelter[black] = x.attack[black] ? pawnrec.shelter[black] : 0;
        for (int c = white; c <= black; c++) {
            T->seventh[c] = x.seventh[c];
            T->open_files[c] = x.open_files[c];
            T->tropism[c] = x.tropism[c];
            T->attackers[c] = x.attackers[c];
            T->weight[c] = x.weight[c];
            T->total[c] = x.score[c];
        }
        T->king_attack[white] = w_attack;
        T->king_attack[black] = b_attack;
        T->files_7th = files_7th;
        T->blended = blended;
        T->score = s;
    }

    // 13. store
    pstack->eval_score = s;
    return s;
}
