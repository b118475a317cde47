// The numeric rules of the search: depths, margins and windows. Kept as small
// pure functions so the node loop and the tests read the same arithmetic.
// Depths are in quarter plies (4 = one ply).
#pragma once

#include <algorithm>
#include <cmath>

#include "search/thread.h"

namespace rules {

constexpr int PLY = 4;
// whole plies of a depth (rounded down)
constexpr int plies(int depth) { return depth / PLY; }
constexpr int MAX_SEARCH_PLY = 62;      // deeper nodes return their static score
constexpr int MATE_PLY_STEP = 40;       // one ply of mate distance in score units

// null move
constexpr int NULL_MIN_DEPTH = 7;       // null move only above this depth
constexpr int NULL_BASE_R = 12;
constexpr int NULL_MAX_EXTRA_R = 6;
// internal iterative deepening
constexpr int IID_MIN_DEPTH = 23;
constexpr int IID_PV_REDUCTION = 8;
constexpr int IID_REDUCTION = 16;
// singular test
constexpr int SINGULAR_MIN_DEPTH = 31;
constexpr int SINGULAR_DEPTH_CUT = 8;
// shallow pruning, futility, late-move pruning
constexpr int SHALLOW_MAX_DEPTH = 16;
constexpr int SELECTIVE_MAX_PLIES = 7;
// quiescence check budget of the root's quiescence search
constexpr int QCHECK = 4;
// ... and of the search's: the setting's plies, one more at PV nodes
constexpr int qcheck_depth(int plies_setting, bool pv) { return (plies_setting + (pv ? 1 : 0)) * PLY; }
// aspiration
constexpr int ASPIRATION_START = 10;
constexpr int ASPIRATION_MAX = 200;
constexpr int ASPIRATION_OFF = 999;     // beyond this score the window is full
// root
constexpr int EASY_MARGIN = 175;
constexpr int EASY_SCORE_DROP = 59;
constexpr int MATE_DISPLAY_LIMIT = 17440;
// ABDADA: a child found busy elsewhere returns this (its parent sees the negation)
constexpr int DEFERRED = 10000;

// Score of a side mated at distance ply from the root.
constexpr int mated_score(int ply) { return MATE_PLY_STEP * (ply + 1) - 20000; }

// Nothing at this ply can beat alpha once alpha is past the shortest mate.
constexpr bool mate_distance_cut(int alpha, int ply) { return alpha > 20000 - MATE_PLY_STEP * ply; }

// The reply to a null move is searched this deep; margin = eval - beta (>= 0).
constexpr int null_move_depth(int depth, int margin) {
    const int r = margin > 127 ? NULL_MAX_EXTRA_R : 2 * (margin / 32);
    return depth - NULL_BASE_R - depth / PLY - r;
}

// Side to move would be mated right after passing (seen from the node at ply).
constexpr int null_mate_threat_score(int ply) { return MATE_PLY_STEP * ply - 19880; }

constexpr bool iid_applies(int use_iid, NodeType node_type, unsigned hash_move, int depth) {
    return use_iid != 0 && node_type != NodeType::ALL && hash_move == 0 && depth > IID_MIN_DEPTH;
}
constexpr int iid_depth(int depth, NodeType node_type) {
    return depth - (node_type == NodeType::PV ? IID_PV_REDUCTION : IID_REDUCTION);
}

// The margins are the user's settings: held within the score range, so no
// sum or product with them can overflow.
constexpr int MARGIN_BOUND = 20000;
constexpr int bounded_margin(int margin) { return std::clamp(margin, -MARGIN_BOUND, MARGIN_BOUND); }

// Razoring and static null move margin of a node.
constexpr int razor_margin(int depth, int futility_margin) {
    const int d = depth / PLY - 1;
    return 50 * d * d + bounded_margin(futility_margin);
}

// Futility margin of a late quiet move: plies = parent depth in plies,
// n = moves started at the parent, this one included.
constexpr int futility_move_margin(int futility_margin, int plies, int n) {
    futility_margin = bounded_margin(futility_margin);
    return std::max(futility_margin * plies / 4, futility_margin * plies - 10 * n);
}

// Total late-move reduction of a late quiet move; d0 = child depth before it.
constexpr int lmr_reduction(int n, int d0, bool pv) {
    if (!(n > 1 && d0 > 4)) return 0;
    if (!(n >= (pv ? 8 : 4) && d0 - 4 > 4)) return 4;
    if (!(n > 15 && d0 - 8 > 15)) return 8;
    if (!(n > 23 && d0 - 12 > 15)) return 12;
    if (!(n > 31 && d0 - 20 > 15)) return 20;
    return 28;
}

// The lmr_log setting's reduction of a late quiet move, in quarter plies:
// it grows with log(depth) x log(move number), since deep nodes and late
// moves are both less likely to matter; PV nodes reduce a ply less, and the
// reduced search keeps at least one ply.
inline int log_reduction(int n, int d0, bool pv) {
    static const struct TABLE {
        int r[64][64];
        TABLE() {
            for (int d = 0; d < 64; d++)
                for (int k = 0; k < 64; k++)
                    r[d][k] = d && k ? int(PLY * (0.75 + std::log(d) * std::log(k) / 2.25)) : 0;
        }
    } table;
    if (!(n > 1 && d0 > PLY)) return 0;
    const int r = table.r[std::min(plies(d0), 63)][std::min(n, 63)] - (pv ? PLY : 0);
    return std::clamp(r, 0, d0 - PLY);
}

// Next aspiration step after a failure of the window widened by delta.
constexpr int widen_delta(int delta) {
    return 3 * delta > 2 * ASPIRATION_MAX + 1 ? ASPIRATION_MAX : 3 * delta / 2;
}

// Mate scores are shown as mate distances in the thinking line.
constexpr int display_score(int score) {
    if (score > MATE_DISPLAY_LIMIT) return 10000 - (20000 - score) / MATE_PLY_STEP;
    if (score < -MATE_DISPLAY_LIMIT) return -10000 + (score + 20000) / MATE_PLY_STEP;
    return score;
}

}  // namespace rules
