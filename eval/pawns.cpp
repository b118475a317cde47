// Pawn structure (cached per thread in the pawn hash), passed pawns (fresh at
// every evaluation: they depend on kings and pieces) and the passed-pawn test
// of a pawn move.
#include <cassert>

#include "board/attack.h"
#include "eval/eval.h"
#include "eval/eval_tables.h"
#include "eval/cache.h"

namespace {

using namespace terms;

// The pawn terms of colour C, as C's own gain; fills C's passed and pawn_files.
template <int C>
SCORE pawn_terms(const POSITION& s, PAWNREC& rec, const u8* own, const u8* opp) {
    constexpr int E = C ^ 1;
    constexpr int OP = COMBINE(C, pawn), EP = COMBINE(E, pawn);
    const int* const board = s.board;
    SCORE sc;
    for (const LIST* n = s.plist[OP]; n; n = n->next) {
        // rr counts ranks from C's own side, so a pawn on its starting square has rr 1 for both
        // colours, while r and the bits in own and opp keep the board's numbering.
        const int sq = n->sq, f = file_of(sq), r = rank_of(sq), rr = rel_rank<C>(r);
        auto at = [&](int dr, int df) { return board[sq + off<C>(dr, df)]; };
        const u8 ahead = ahead_mask<C>(r);
        const u8 own_l = f > 0 ? own[f - 1] : 0, own_r = f < 7 ? own[f + 1] : 0;
        const u8 opp_l = f > 0 ? opp[f - 1] : 0, opp_r = f < 7 ? opp[f + 1] : 0;
        const bool open = ((own[f] | opp[f]) & ahead) == 0;

        rec.pawn_files[C] |= mask[f];
        if (own[f] & updown_mask[r]) sc.sub(PAWN_DOUBLED);

        // Both pawns of a pair pass through here, so the pair earns PAWN_DUO twice, and neither is
        // tested for being isolated or weak. On the a file sq - 1 falls outside the board, where
        // no pawn code may stand.
        if (board[sq - 1] == OP || board[sq + 1] == OP) {
            sc.add(PAWN_DUO);
        } else if (!own_l && !own_r) {
            sc.sub(open ? PAWN_ISOLATED_ON_OPEN : PAWN_ISOLATED_ON_CLOSED);
        } else {
            // d counts own pawns guarding this square, a the enemy pawns attacking it. The rescue
            // test below needs a neighbour two ranks back, hence rr >= 3. For a pawn on e4 that is
            // d2 with no pawn on d3; an enemy pawn on c4 hits d3, so c2 or e2 must then guard it.
            const int d = (at(-1, -1) == OP) + (at(-1, 1) == OP);
            const int a = (at(1, -1) == EP) + (at(1, 1) == EP);
            bool weak;
            if (a < d) {
                weak = false;
            } else if (rr >= 3 &&
                       ((at(-2, -1) == OP && !is_pawn_code(at(-1, -1)) &&
                         (at(0, -2) == EP) <= (at(-2, -2) == OP) + (at(-2, 0) == OP)) ||
                        (at(-2, 1) == OP && !is_pawn_code(at(-1, 1)) &&
                         (at(0, 2) == EP) <= (at(-2, 0) == OP) + (at(-2, 2) == OP)))) {
                weak = false;   // a neighbour can still come up to defend it
            } else {
                // The case a < d is already gone, so a <= d holds here only when the two are
                // equal, as with no guards and no attackers. With more attackers than guards the
                // pawn is weak only if a pawn blocks it or an enemy pawn covers the square in
                // front.
                weak = is_pawn_code(at(1, 0)) || at(2, -1) == EP || at(2, 1) == EP || a <= d;
            }
            if (weak) sc.sub(open ? PAWN_WEAK_ON_OPEN : PAWN_WEAK_ON_CLOSED);
        }

        // An own pawn further up the file does not prevent the mark. The record keeps one bit per
        // file, not the square, so passed_terms has to find the pawn again.
        if (((opp_l | opp[f] | opp_r) & ahead) == 0) {
            rec.passed[C] |= mask[f];
        } else if (open) {
            // candidate: no square of its path is attacked more often than guarded
            bool candidate = true;
            // The path ends at rr 6 because no pawn can attack or guard the promotion square's
            // neighbours from beyond it. A pawn at rr 3 has the squares at rr 4, 5 and 6 tested,
            // counting pawns where they stand now.
            for (int k = 1; rr + k <= 6 && candidate; k++) {
                const int t = sq + off<C>(k, 0);
                const int guards = (board[t + off<C>(-1, 1)] == OP) + (board[t + off<C>(-1, -1)] == OP);
                const int attackers = (board[t + off<C>(1, -1)] == EP) + (board[t + off<C>(1, 1)] == EP);
                candidate = guards >= attackers;
            }
            if (candidate) sc.add(PAWN_CANDIDATE[rr]);
        }
    }
    return sc;
}

// The passed pawns of colour C; lowers fast to the fewest moves of a pawn the
// enemy king cannot catch.
template <int C>
int passed_terms(const POSITION& s, const PAWNREC& rec, const u8* own, int& fast) {
    constexpr int E = C ^ 1;
    constexpr int OP = COMBINE(C, pawn);
    const int* const board = s.board;
    const int ksq = s.plist[COMBINE(C, king)]->sq, eksq = s.plist[COMBINE(E, king)]->sq;
    int pass = 0;
    for (int files = rec.passed[C]; files; files &= files - 1) {
        const int f = __builtin_ctz(files);
        // Takes the most advanced own pawn on the file. If a pawn behind it is passed, this one is
        // too, since it has fewer enemy pawns ahead. The lookup needs a non-empty file, which the
        // passed bit guarantees as long as rec and own describe the same pawns.
        const int r = C == white ? last_bit[own[f]] : first_bit[own[f]];
        const int rr = rel_rank<C>(r);
        const int sq = SQ(r, f);
        const int v = PASSED_BONUS[rr];

        // Each adjustment is a share of the base v, not of the running sum b. At rr 4 v is 45: a
        // neighbour makes 90, a man of either colour in front takes off 22 to leave 68, and a
        // guarding pawn adds 11 for 79.
        int b = (board[sq - 1] == OP || board[sq + 1] == OP) ? PASSED_DUO_MUL * v : v;
        if (board[sq + off<C>(1, 0)] != blank) b -= v / PASSED_BLOCKED_DIV;
        if (board[sq + off<C>(-1, -1)] == OP || board[sq + off<C>(-1, 1)] == OP) b += v / PASSED_DEFENDED_DIV;

        if (s.piece_c[E] < 9) {
            // Multiplying before dividing keeps small values from rounding to nothing. With v 83,
            // an enemy king four files away gives 83 * 4 / 8 = 41, and an own king at distance 2
            // gives 83 * 7 / 12 = 48.
            b += v * iabs(file_of(eksq) - f) / PASSED_KING_FILE_DIV + v * (9 - distance(ksq, sq)) / PASSED_OWN_KING_DIV;
            if (s.piece_c[E] == 0) {
                // square rule
                const int promo = SQ(C == white ? 7 : 0, f);
                // Counts moves to promotion, one more when the enemy king moves first and one for
                // each man on the path. A pawn at rr 4 with a clear path needs 3, or 4 with the
                // enemy to move, and the king must be farther than that from the promotion square.
                int moves = 7 - rr + (s.player == E ? 1 : 0);
                for (int k = rr + 1; k <= 7; k++)
                    if (board[sq + off<C>(k - rr, 0)] != blank) moves++;
                // From its starting square the pawn may take two steps at once, so 6 moves become
                // 5, but only if both squares are empty.
                if (rr == 1 && board[sq + off<C>(1, 0)] == blank && board[sq + off<C>(2, 0)] == blank) moves--;
                if (moves < distance(eksq, promo) && moves < fast) fast = moves;
            }
        } else {
            b += v * (9 - distance(ksq, sq)) / PASSED_OWN_KING_DIV_PIECES +
                 v * iabs(file_of(eksq) - f) / PASSED_KING_FILE_DIV_PIECES;
        }
        pass += b;
    }
    return pass;
}

// A lone enemy knight struggles against pawns spread wide.
template <int C>
int lone_knight(const POSITION& s, const PAWNREC& rec) {
    constexpr int E = C ^ 1;
    const int files = rec.pawn_files[C];
    // Returning early on no pawns also keeps the bit lookups below from being asked about an empty
    // set of files.
    if (!files || s.piece_c[E] != 3 || s.man_c[COMBINE(E, knight)] != 1) return 0;
    // This is the gap between the outermost files, not the number of files: pawns on c and e give
    // 2 and count as narrow, a and d give 3 and count as wide.
    const int span = last_bit[files] - first_bit[files];
    if (!rec.passed[C]) return span < 3 ? LONE_KNIGHT_NARROW : LONE_KNIGHT_WIDE;
    return span < 3 ? LONE_KNIGHT_PASSED_NARROW : LONE_KNIGHT_PASSED_WIDE;
}

}  // namespace

// Returns White's terms less Black's, with the middle-game part still unscaled. The record must be
// cleared before pawn_terms sets bits in it and before the cover is filled in.
SCORE eval_pawns(const POSITION& p, PAWNREC& rec, int w_attack, int b_attack, const u8* w_pawn_f, const u8* b_pawn_f) {
    // king fields of an attacker without cover_done are never trusted; clear
    // them anyway so a stored entry does not depend on earlier positions
    rec = PAWNREC{};
    SCORE score = pawn_terms<white>(p, rec, w_pawn_f, b_pawn_f);
    score.sub(pawn_terms<black>(p, rec, b_pawn_f, w_pawn_f));
    if (w_attack || b_attack) eval_pawn_cover(p, rec, w_attack, b_attack, w_pawn_f, b_pawn_f);
    return score;
}

SCORE eval_pawn_structure(const POSITION& p, EVAL_CACHE& caches, PAWNREC& rec, const int attack[2],
                          const u8 pawn_f[2][8]) {
    SCORE score;
    // Zero claims no cover, so values left in the caller's record cannot pass the reuse test below
    // if the probe does not overwrite them.
    rec.cover_done[white] = rec.cover_done[black] = 0;
    if (caches.probe_pawns(p.pawn_hash_key, score, rec)) {
        // Stored cover is reused only for the same two king squares and when it was done for at
        // least the attackers asked for now. An entry with cover for White alone serves a White
        // attack but not a Black one.
        if ((attack[white] || attack[black]) &&
            !(rec.ksq[white] == p.plist[wking]->sq && rec.ksq[black] == p.plist[bking]->sq &&
              rec.cover_done[white] >= attack[white] && rec.cover_done[black] >= attack[black]))
            eval_pawn_cover(p, rec, attack[white], attack[black], pawn_f[white], pawn_f[black]);   // not written back
        return score;
    }
    score = eval_pawns(p, rec, attack[white], attack[black], pawn_f[white], pawn_f[black]);
    // Scaling comes before recording, so a cache hit returns the score ready for use and must not
    // be scaled again.
    score.mid = i16(scaled(score.mid, PAWN_MID_SCALE));
    caches.record_pawns(p.pawn_hash_key, score, rec);
    return score;
}

int eval_passed_pawns(const POSITION& p, const PAWNREC& rec, const u8* w_pawn_f, const u8* b_pawn_f, u8 all_pawn_files) {
    // 7 means no runaway pawn: a count is accepted only below 7, so two sides without one compare
    // equal and neither gets the bonus.
    int w_fast = 7, b_fast = 7;
    int w_pass = passed_terms<white>(p, rec, w_pawn_f, w_fast);
    int b_pass = passed_terms<black>(p, rec, b_pawn_f, b_fast);

    if (w_fast < b_fast) w_pass += PASSED_UNSTOPPABLE;
    else if (b_fast < w_fast) b_pass += PASSED_UNSTOPPABLE;

    if (p.piece_c[white] == 0 || p.piece_c[black] == 0) {
        // the king nearer to the centre of the pawns
        const int c = center_bit[all_pawn_files];
        // Only files count, not ranks. With the centre on file 3, a white king on file 1 gets 5
        // and a black king on file 7 gets 3, so White gains KING_TO_PAWNS[2]. A tie takes the else
        // branch, so entry 0 has to stay 0 to favour nobody.
        const int cw = 7 - iabs(c - file_of(p.plist[wking]->sq));
        const int cb = 7 - iabs(c - file_of(p.plist[bking]->sq));
        assert(iabs(cw - cb) < 8);
        if (cb < cw) w_pass += KING_TO_PAWNS[cw - cb];
        else b_pass += KING_TO_PAWNS[cb - cw];
    }

    w_pass += lone_knight<white>(p, rec);
    b_pass += lone_knight<black>(p, rec);
    return w_pass - b_pass;
}

// Returns 2 for a pawn arriving one step from promotion, 1 for another passed pawn and 0
// otherwise. The mover is taken to be p.opponent, so the move must already be made, and the caller
// must know it was a pawn move. Pawns that have not crossed the middle give 0 even when passed.
int is_passed(const POSITION& p, u32 move) {
    const int t = m_to(move), f = file_of(t), r = rank_of(t);
    if (p.opponent == white) {
        if (r == 6) return 2;
        if (r <= 3 || r == 7) return 0;
        // Stops at the seventh rank, the last where a black pawn can stand. For a pawn on 0x44 the
        // rows at 0x54 and 0x64 are searched; pieces in the way do not matter.
        for (int s = t + 16; s <= f + 0x60; s += 16)
            if (p.board[s - 1] == bpawn || p.board[s] == bpawn || p.board[s + 1] == bpawn) return 0;
    } else {
        if (r == 1) return 2;
        if (r >= 4 || r == 0) return 0;
        for (int s = t - 16; s >= f + 0x10; s -= 16)
            if (p.board[s - 1] == wpawn || p.board[s] == wpawn || p.board[s + 1] == wpawn) return 0;
    }
    return 1;
}
