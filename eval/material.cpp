// Material balance and win chance: terms that depend on both sides' material,
// and the factors (in eighths) that pull hard-to-win scores toward a draw.
#include <cassert>

#include "eval/eval.h"
#include "eval/eval_tables.h"

namespace {

using namespace terms;

constexpr int square_colour(int sq) { return (rank_of(sq) + file_of(sq)) & 1; }   // 0 dark, 1 light

// bits of file f from rank lo to rank hi, both included
constexpr BITBOARD file_span(int f, int lo, int hi) {
    BITBOARD b = 0;
    for (int r = lo; r <= hi; r++) b |= 1ULL << (r * 8 + f);
    return b;
}

// A lone rook pawn, alone or with the bishop that does not control the
// promotion corner, cannot win once the defending king holds the corner.
template <int C>
bool rook_pawn_draw(const POSITION& s, const int ksq[2]) {
    constexpr int E = C ^ 1;
    const int pc = s.piece_c[C];
    const int bishops = s.man_c[COMBINE(C, bishop)];
    if (!(pc == 0 || (pc == 3 && bishops == 1))) return false;
    const BITBOARD pawns = s.pawns_bb[C];
    if (!pawns) return false;
    int cf;
    if (!(pawns & ~FILE_A_BB)) cf = 0;
    else if (!(pawns & ~FILE_H_BB)) cf = 7;
    else return false;

    const int promo = SQ(C == white ? 7 : 0, cf);
    if (bishops && square_colour(s.plist[COMBINE(C, bishop)]->sq) == square_colour(promo)) return false;

    // most advanced pawn: highest for white, lowest for black
    const int prank = C == white ? (63 - __builtin_clzll(pawns)) >> 3 : __builtin_ctzll(pawns) >> 3;
    const int ek = ksq[E];
    const int dk = imax(iabs(rank_of(ek) - rank_of(promo)), iabs(file_of(ek) - cf));
    const int af = cf == 0 ? 1 : 6;
    const bool king_ahead = file_of(ek) == af && (C == white ? rank_of(ek) > prank : rank_of(ek) < prank);
    if (!(dk <= 1 || king_ahead)) return false;
    const BITBOARD span = C == white ? file_span(af, prank, 6) : file_span(af, 1, prank);
    return (s.pawns_bb[E] & span) == 0;
}

template <int C>
void bishop_pair(const POSITION& s, SCORE& own) {
    constexpr int E = C ^ 1;
    if (s.man_c[COMBINE(C, bishop)] < 2) return;
    const int eb = s.man_c[COMBINE(E, bishop)], en = s.man_c[COMBINE(E, knight)];
    own.add((en == 0 && eb == 0) ? BISHOP_PAIR_VS_NO_MINORS : eb ? BISHOP_PAIR_VS_BISHOP : BISHOP_PAIR_VS_KNIGHTS);
}

template <int C>
void bare_king(const POSITION& s, SCORE& own, const int ksq[2]) {
    constexpr int E = C ^ 1;
    if (s.pawn_c[E] == 0 && s.piece_c[E] == 0 && s.piece_c[C] > 4) {
        const int d = distance(ksq[white], ksq[black]);
        own.add(BARE_KING.mid - d * BARE_KING_DISTANCE.mid, BARE_KING.end - d * BARE_KING_DISTANCE.end);
    }
}

template <int C>
void win_factors(const POSITION& s, int& wc, const int ksq[2]) {
    constexpr int E = C ^ 1;
    const int pc = s.piece_c[C], epc = s.piece_c[E];
    const int pawns = s.pawn_c[C];
    const int knights = s.man_c[COMBINE(C, knight)];
    // insufficient material
    if (pawns == 0 && (pc < 4 || (knights == 2 && pc == 6))) wc = 0;
    if (rook_pawn_draw<C>(s, ksq)) wc = 0;
    // no pawns, little extra material
    if (pc >= epc && pawns == 0 && pc - epc < 4) {
        if (s.man_c[COMBINE(E, knight)] == 1 && s.man_c[COMBINE(C, bishop)] == 2)
            wc = scaled(wc, WIN_SCALE_TWO_BISHOPS_VS_KNIGHT);
        else
            wc = scaled(wc, WIN_SCALE_NO_PAWNS);
    }
    // one pawn, no extra pieces
    if (pawns == 1 && pc <= epc) {
        if (pc == 3 || (knights == 2 && pc == 6)) wc = scaled(wc, WIN_SCALE_ONE_PAWN_MINOR);
        else if (epc - pc < 3) wc = scaled(wc, WIN_SCALE_ONE_PAWN_CLOSE);
        else wc = scaled(wc, WIN_SCALE_ONE_PAWN);
    }
}

}  // namespace

void eval_win_chance(const POSITION& p, SCORE& w_score, SCORE& b_score, int& w_win_chance, int& b_win_chance) {
    assert(p.plist[wking] && p.plist[bking]);
    const int ksq[2] = {p.plist[wking]->sq, p.plist[bking]->sq};
    const int wN = p.man_c[wknight], bN = p.man_c[bknight];
    const int wB = p.man_c[wbishop], bB = p.man_c[bbishop];
    const int wP = p.pawn_c[white], bP = p.pawn_c[black];
    const int d = p.piece_c[white] - p.piece_c[black];
    const int m = (wN + wB) - (bN + bB);

    w_score = p.pcsq_score[white];
    b_score = p.pcsq_score[black];

    // material balance: the first rule that applies
    if (d >= 5) w_score.add(MATERIAL_UP_5);
    else if (d <= -5) b_score.add(MATERIAL_UP_5);
    else if (d >= 3) w_score.add(MATERIAL_UP_3);
    else if (d <= -3) b_score.add(MATERIAL_UP_3);
    else if (m >= 2) w_score.add(MATERIAL_MINORS_UP_2);
    else if (m <= -2) b_score.add(MATERIAL_MINORS_UP_2);
    else if (d == 2) w_score.add(MATERIAL_UP_2);
    else if (d == -2) b_score.add(MATERIAL_UP_2);

    bishop_pair<white>(p, w_score);
    bishop_pair<black>(p, b_score);

    // pawn ending
    if (p.piece_c[white] + p.piece_c[black] == 0) {
        if (wP > bP) w_score.add(PAWN_ENDING_MORE_PAWNS);
        else if (bP > wP) b_score.add(PAWN_ENDING_MORE_PAWNS);
    }

    bare_king<white>(p, w_score, ksq);
    bare_king<black>(p, b_score, ksq);

    win_factors<white>(p, w_win_chance, ksq);
    win_factors<black>(p, b_win_chance, ksq);

    // opposite-coloured bishops
    if (p.piece_c[white] + p.piece_c[black] <= 16 && d == 0 && wB == 1 && bB == 1 &&
        square_colour(p.plist[wbishop]->sq) != square_colour(p.plist[bbishop]->sq) && iabs(wP - bP) <= 2) {
        const bool w_side = wP >= bP, b_side = bP >= wP;   // more pawns, or both when equal
        const int scale = p.piece_c[white] + p.piece_c[black] == 6 ? WIN_SCALE_OPPOSITE_BISHOPS_ONLY : WIN_SCALE_OPPOSITE_BISHOPS;
        if (w_side) w_win_chance = scaled(w_win_chance, scale);
        if (b_side) b_win_chance = scaled(b_win_chance, scale);
    }
}
