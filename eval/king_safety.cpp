// Pawn cover of a king: shelter, enemy storm and open files next to it, plus
// the base danger count the king-attack formula starts from. Depends on pawns
// and kings only, so it rides along in the pawn hash.
#include "board/attack.h"
#include "eval/eval.h"
#include "eval/eval_tables.h"

namespace {

using namespace terms;

// Cover of the king of colour C; the results belong to the enemy E as attacker.
template <int C>
void king_cover(const POSITION& s, PAWNREC& rec, const u8* own, const u8* enemy, u8 all) {
    constexpr int E = C ^ 1;
    constexpr int OP = COMBINE(C, pawn);
    const int ksq = s.plist[COMBINE(C, king)]->sq;
    const int kf = file_of(ksq), kr = rank_of(ksq);
    const int ekf = file_of(s.plist[COMBINE(E, king)]->sq);

    const int n = popcnt(king_magics[SQ64(ksq)] & pawn_attacks_bb<E>(s.pawns_bb[E]));

    int value = 0, holes = 0;
    if (kf <= 2 || kf >= 5) {
        // wing files in the order c/f, b/g, a/h
        const int wing[3] = {kf <= 2 ? 2 : 5, kf <= 2 ? 1 : 6, kf <= 2 ? 0 : 7};
        int cover = 0;
        for (int i = 0; i < 3; i++) {
            int k = 1;
            for (; k <= 3; k++)
                if (own[wing[i]] & mask[rel_rank<C>(k)]) break;
            if (k <= 3) cover += SHELTER_POINTS[3 * i + k - 1];
            else holes |= 1 << i;
        }
        auto own_pawn = [&](int rr, int f) { return s.board[SQ(rel_rank<C>(rr), f)] == OP; };
        int base;
        if (own_pawn(1, wing[1])) base = SHELTER_EXPECTED[0];        // g2 / b2
        else if (own_pawn(1, wing[0])) base = SHELTER_EXPECTED[1];   // f2 / c2
        else if (own_pawn(2, wing[0])) base = SHELTER_EXPECTED[2];   // f3 / c3
        else base = SHELTER_EXPECTED[3];
        value = -SHELTER_WEIGHT * (cover - base);
    }

    // storm: enemy pawns more than one rank in front of the king
    if (iabs(kf - ekf) > 2) {
        for (int f = kf - 1; f <= kf + 1; f++) {
            if (f < 0 || f > 7 || !enemy[f]) continue;
            if (C == white) {
                const int pr = first_bit[enemy[f]];
                if (pr > kr + 1) value += STORM_WEIGHT * (7 - pr);
            } else {
                const int pr = last_bit[enemy[f]];
                if (pr < kr - 1) value += STORM_WEIGHT * pr;
            }
        }
    }

    // open files at the king
    if (!(all & mask[kf])) value += KING_OPEN_FILE;
    if (kf > 0 && !(all & mask[kf - 1])) value += KING_OPEN_FILE_NEXT;
    if (kf < 7 && !(all & mask[kf + 1])) value += KING_OPEN_FILE_NEXT;

    rec.cover_done[E] = 1;
    rec.shelter[E] = i16(value);
    rec.king_danger[E] = u8(n + KING_ON_FILE[kf] + KING_ON_RANK[rel_rank<C>(kr)] + KING_ON_HOLES[holes]);
}

}  // namespace

void eval_pawn_cover(const POSITION& p, PAWNREC& rec, int w_attack, int b_attack, const u8* w_pawn_f,
                     const u8* b_pawn_f) {
    const u8 all = rec.pawn_files[white] | rec.pawn_files[black];
    rec.ksq[white] = u8(p.plist[wking]->sq);
    rec.ksq[black] = u8(p.plist[bking]->sq);
    if (b_attack) king_cover<white>(p, rec, w_pawn_f, b_pawn_f, all);
    if (w_attack) king_cover<black>(p, rec, b_pawn_f, w_pawn_f, all);
}
