// Staged move selection: moves are generated as late as possible, so a
// cutoff by the hash move costs no generation and a cutoff by a capture
// costs no quiet-move generation. Every move handed out is legal.
#include <algorithm>

#include "board/attack.h"
#include "board/legal.h"
#include "search/thread.h"

namespace {


// ordering scores
constexpr int DONE_SCORE = int(0xFF000000);   // handed out in an earlier stage
constexpr int HASH_SCORE = 10000;
constexpr int KILLER1_SCORE = 2000;
constexpr int KILLER2_SCORE = 1000;
constexpr int REFUTATION_SCORE = 900;
constexpr int CASTLE_SCORE = 1000;
constexpr int QUIET_BASE = 0x7FFE70;
constexpr int EVASION_KILLER1 = 90;
constexpr int EVASION_KILLER2 = 80;
constexpr int EVASION_DOWN = 0x800000;        // quiet or losing evasions below the rest
constexpr int RECAPTURE_DEPTH = -15;          // quarter plies; deeper nodes only recapture

inline int mvv_lva(u32 m) {
    return (2 * piece_see_v[m_promote(m)] + piece_see_v[m_capture(m)]) * 16 - piece_see_v[m_piece(m)];
}

// gen_caps produces these; the killer stage must not hand them out twice
inline bool from_capture_stage(u32 m) {
    return m_capture(m) || (m_promote(m) && PIECE(m_promote(m)) == queen);
}

}  // namespace

// Best remaining entry to the front; the earliest wins on equal scores.
// The maximum is found first, by a loop the compiler can vectorise, and
// then its first occurrence: cheaper than one scan tracking both.
static inline void pick_best(STACK* s) {
    int* const sc = s->score_st;
    const int ci = s->current_index, n = s->count;
    int bs = sc[ci];
    for (int i = ci + 1; i < n; i++) bs = std::max(bs, sc[i]);
    int best = ci;
    while (sc[best] != bs) best++;
    if (best != ci) {
        const u32 m = s->move_st[best];
        s->move_st[best] = s->move_st[ci];
        sc[best] = sc[ci];
        s->move_st[ci] = m;
        sc[ci] = bs;
    }
}

static void score_evasions(SEARCHER* b, STACK* s, int start, bool main_search) {
    for (int i = start; i < s->count; i++) {
        const u32 m = s->move_st[i];
        int sc;
        if (main_search && m == s->hash_move) sc = HASH_SCORE;
        else if (main_search && m == s->killer[0]) sc = EVASION_KILLER1;
        else if (main_search && m == s->killer[1]) sc = EVASION_KILLER2;
        else if (!is_cap_prom(m)) sc = history_tables.history[m_piece(m)][SQ64(m_to(m))] - EVASION_DOWN;
        else {
            sc = b->pos.see(m);
            if (sc < 0) sc -= EVASION_DOWN;
        }
        s->score_st[i] = sc;
    }
}

u32 SEARCHER::get_move() {
    STACK* const s = pstack;
    switch (s->gen_status) {
    case GenStage::START:
        s->count = s->current_index = s->bad_index = 0;
        s->gen_status = GenStage::HASH;
        break;
    case GenStage::REPLAY:
    case GenStage::REPLAY_SORTED:
        s->sortm = s->gen_status == GenStage::REPLAY_SORTED;
        s->current_index = 0;
        s->legal_moves = 0;
        s->gen_status = GenStage::REPLAY_END;
        break;
    default:
        break;
    }
    const bool checked = pos.hply_in_check();
    const int K = pos.plist[COMBINE(pos.player, king)]->sq;

    for (;;) {
        // hand out from the current range
        while (s->current_index < s->count) {
            if (s->sortm) pick_best(s);
            const int i = s->current_index++;
            const u32 m = s->move_st[i];
            if (s->score_st[i] == DONE_SCORE) continue;
            if (!checked) {
                if (exposes_king(pos, m, K)) continue;
                // a capture of a cheaper man may lose: defer it if it does;
                // its entry here is marked done so that a replay of the list
                // does not hand it out next to its copy at the end
                if (s->gen_status == GenStage::KILLERS &&
                    piece_see_v[m_piece(m)] > piece_see_v[m_capture(m)]) {
                    const int v = pos.see(m);
                    s->score_st[i] = v;
                    if (v < 0 && s->bad_index < MAX_BAD) {
                        s->score_st[i] = DONE_SCORE;
                        s->bad_st[s->bad_index++] = m;
                        continue;
                    }
                }
            }
            s->current_move = m;
            return m;
        }

        // the range is exhausted: the next stage
        switch (s->gen_status) {
        case GenStage::HASH:
            if (checked) {
                gen_evasions();
                score_evasions(this, s, 0, true);
                s->sortm = 1;
                s->gen_status = GenStage::EVASIONS;
            } else {
                if (s->hash_move) {
                    s->move_st[s->count] = s->hash_move;
                    s->score_st[s->count++] = HASH_SCORE;
                }
                s->sortm = 0;
                s->gen_status = GenStage::CAPS;
            }
            break;
        case GenStage::CAPS: {
            const int start = s->count;
            gen_caps(false);
            for (int i = start; i < s->count; i++) {
                const u32 m = s->move_st[i];
                s->score_st[i] = (m == s->hash_move) ? DONE_SCORE : mvv_lva(m);
            }
            s->sortm = 1;
            s->gen_status = GenStage::KILLERS;
            break;
        }
        case GenStage::KILLERS: {
            auto queue = [&](u32 m, int sc) {
                s->move_st[s->count] = m;
                s->score_st[s->count++] = sc;
            };
            const u32 k0 = s->killer[0], k1 = s->killer[1];
            if (k0 && k0 != s->hash_move && !from_capture_stage(k0) && pos.is_legal_fast(k0))
                queue(k0, KILLER1_SCORE);
            if (k1 && k1 != s->hash_move && k1 != k0 && !from_capture_stage(k1) && pos.is_legal_fast(k1))
                queue(k1, KILLER2_SCORE);
            s->refutation_move = 0;
            if (pos.hply >= 1) {
                const u32 prev = pos.hstack[pos.hply - 1].move;
                const u32 r = history_tables.refutation[m_piece(prev)][SQ64(m_dest(prev))];
                if (r && r != s->hash_move && r != k0 && r != k1 && !from_capture_stage(r) &&
                    pos.is_legal_fast(r)) {
                    s->refutation_move = r;
                    queue(r, REFUTATION_SCORE);
                }
            }
            s->sortm = 0;
            s->gen_status = GenStage::NONCAPS;
            break;
        }
        case GenStage::NONCAPS: {
            s->noncap_start = s->count;
            gen_noncaps();
            for (int i = s->noncap_start; i < s->count; i++) {
                const u32 m = s->move_st[i];
                int sc;
                if (m == s->hash_move || m == s->killer[0] || m == s->killer[1] || m == s->refutation_move)
                    sc = DONE_SCORE;
                else if (is_castle(m))
                    sc = CASTLE_SCORE;
                else {
                    const int p = m_piece(m);
                    sc = 2 * (pcsq[p][m_to(m)] - pcsq[p][m_from(m)]) + history_tables.history[p][SQ64(m_to(m))] - QUIET_BASE;
                }
                s->score_st[i] = sc;
            }
            s->sortm = 2;
            s->gen_status = GenStage::LOSING;
            break;
        }
        case GenStage::LOSING: {
            // the list never overflows in practice; if it would, the losing
            // captures reuse the last slots already handed out
            int at = s->count;
            if (at + s->bad_index > MAX_MOVES) at = MAX_MOVES - s->bad_index;
            s->current_index = at;
            for (int i = 0; i < s->bad_index; i++) {
                s->move_st[at + i] = s->bad_st[i];
                s->score_st[at + i] = 0;
            }
            s->count = at + s->bad_index;
            s->sortm = 0;
            s->gen_status = GenStage::END;
            break;
        }
        case GenStage::REPLAY_END:
            s->gen_status = GenStage::END;
            return 0;
        default:
            return 0;
        }
    }
}

u32 SEARCHER::get_qmove() {
    STACK* const s = pstack;
    if (s->gen_status == GenStage::Q_START) {
        s->count = s->current_index = 0;
        s->gen_status = GenStage::Q_CAPS;
    }
    const bool checked = pos.hply_in_check();
    const int K = pos.plist[COMBINE(pos.player, king)]->sq;

    for (;;) {
        while (s->current_index < s->count) {
            if (s->sortm) pick_best(s);
            const int i = s->current_index++;
            const u32 m = s->move_st[i];
            if (!checked) {
                if (exposes_king(pos, m, K)) continue;
                // losing captures and checks are never searched here
                if (s->gen_status == GenStage::Q_END || piece_see_v[m_piece(m)] > piece_see_v[m_capture(m)]) {
                    const int v = pos.see(m);
                    s->score_st[i] = v;
                    if (v < 0) continue;
                }
            }
            s->current_move = m;
            return m;
        }

        switch (s->gen_status) {
        case GenStage::Q_CAPS:
            if (checked) {
                gen_evasions();
                score_evasions(this, s, 0, false);
                s->gen_status = GenStage::EVASIONS;
            } else {
                gen_caps(s->depth < RECAPTURE_DEPTH);
                for (int i = 0; i < s->count; i++) s->score_st[i] = mvv_lva(s->move_st[i]);
                s->gen_status = GenStage::Q_CHECKS;
            }
            s->sortm = 1;
            break;
        case GenStage::Q_CHECKS:
            if (s->qcheck_depth > 0) {
                const int start = s->count;
                gen_checks();
                for (int i = start; i < s->count; i++) s->score_st[i] = 0;
                s->sortm = 0;
            }
            s->gen_status = GenStage::Q_END;
            break;
        default:
            return 0;
        }
    }
}
