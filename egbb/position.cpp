/*
 * Generates moves forwards and backwards for positions of a few men and tests them for check and
 * legality. generate_moves tries each candidate with make_move and keeps it if king_attacked finds
 * the mover's own king unharmed. En passant is worked out apart, from the pawns' squares alone.
 * generate_retractions and unmake go the other way, for quiet moves only. Kings must stay in slots
 * 0 and 1, since king squares are looked up by colour.
 */
#include "egbb/position.h"

namespace egbb {

namespace {

const int ROOK_DIRS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
const int BISHOP_DIRS[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Walks the rays of a slider; `visit` returns false to stop at that square.
template <class F>
void walk(int from, const int (*dirs)[2], F&& visit) {
    for (int d = 0; d < 4; d++) {
        int f = file_of(from), r = rank_of(from);
        for (;;) {
            f += dirs[d][0];
            r += dirs[d][1];
            if (f < 0 || f > 7 || r < 0 || r > 7) break;
            // The visitor sees an occupied square before the ray ends, so it can treat that square
            // as a capture.
            if (!visit(make_square(f, r))) break;
        }
    }
}

bool on_end_rank(int sq) { return sq < 8 || sq >= 56; }

}  // namespace

bool king_attacked(const Position& pos, int colour) {
    int ksq = pos.square[colour];
    Bitboard occ = pos.occupied();
    // The enemy king counts as an attacker too, so this also rejects a king move next to the other
    // king.
    for (int i = 0; i < pos.n; i++)
        if (colour_of(pos.piece[i]) != colour && attacks(pos.piece[i], pos.square[i], ksq, occ)) return true;
    return false;
}

bool is_legal(const Position& pos) {
    for (int i = 0; i < pos.n; i++) {
        // The range comes first, because later tests use the square as a table index and shift
        // count.
        if (pos.square[i] > 63) return false;
        for (int j = 0; j < i; j++)
            if (pos.square[i] == pos.square[j]) return false;
        if (type_of(pos.piece[i]) == PAWN && on_end_rank(pos.square[i])) return false;
    }
    if (kings_touch(pos.square[0], pos.square[1])) return false;
    // The side to move may be in check; the side that has just moved may not.
    return !king_attacked(pos, pos.side ^ 1);
}

Position make_move(const Position& pos, const Move& m) {
    Position c = pos;
    // The mover is updated before the gap is closed, because closing it can renumber the mover:
    // when man 3 takes man 2, it becomes man 2 itself.
    c.square[m.man] = m.to;
    if (m.promotion) c.piece[m.man] = m.promotion;
    if (m.captured >= 0) {
        for (int i = m.captured; i + 1 < c.n; i++) {
            c.square[i] = c.square[i + 1];
            c.piece[i] = c.piece[i + 1];
        }
        c.n--;
    }
    c.side ^= 1;
    return c;
}

int generate_moves(const Position& pos, Move* moves, Position* children) {
    const Geometry& g = geometry();
    const int us = pos.side;
    const Bitboard occ = pos.occupied();
    int count = 0;
    auto add = [&](int man, int to, int promotion, bool double_push) {
        Move m;
        m.man = uint8_t(man);
        m.to = uint8_t(to);
        m.promotion = uint8_t(promotion);
        m.double_push = double_push;
        int victim = pos.man_at(to);
        if (victim >= 0) {
            // Own men block the square and kings are never taken, so slots 0 and 1 survive every
            // move.
            if (colour_of(pos.piece[victim]) == us || victim < 2) return;
            m.captured = int8_t(victim);
        }
        Position c = make_move(pos, m);
        // Testing the position after the move covers pins, unanswered checks and a king that steps
        // back along a slider's line.
        if (king_attacked(c, us)) return;
        if (children) children[count] = c;
        // Move and child share one index. A king and two queens have at most 8 + 27 + 27 = 62
        // moves, within MAX_MOVES.
        moves[count++] = m;
    };
    for (int i = 0; i < pos.n; i++) {
        int pc = pos.piece[i];
        if (colour_of(pc) != us) continue;
        int from = pos.square[i];
        switch (type_of(pc)) {
        case KING:
            for (Bitboard b = g.king[from]; b; b &= b - 1) add(i, __builtin_ctzll(b), 0, false);
            break;
        case KNIGHT:
            for (Bitboard b = g.knight[from]; b; b &= b - 1) add(i, __builtin_ctzll(b), 0, false);
            break;
        case QUEEN:
        case ROOK:
        case BISHOP: {
            auto visit = [&](int to) {
                // An occupied square is still offered before the ray stops: add turns it into a
                // capture or drops it if the man is its own.
                add(i, to, 0, false);
                return !(occ & bit(to));
            };
            if (type_of(pc) != BISHOP) walk(from, ROOK_DIRS, visit);
            if (type_of(pc) != ROOK) walk(from, BISHOP_DIRS, visit);
            break;
        }
        case PAWN: {
            int step = us == WHITE ? 8 : -8;
            int last = us == WHITE ? 7 : 0, start = us == WHITE ? 1 : 6;
            auto pawn_to = [&](int to) {
                if (rank_of(to) == last) {
                    for (int t = QUEEN; t <= KNIGHT; t++) add(i, to, make_piece(us, t), false);
                } else {
                    add(i, to, 0, false);
                }
            };
            // This needs a pawn off the end ranks, as is_legal ensures; otherwise the step could
            // leave the board.
            int one = from + step;
            if (!(occ & bit(one))) {
                pawn_to(one);
                int two = one + step;
                // The double step is tried only when the first square is empty. The rank test must
                // precede bit(two): for a white pawn on a7 (48), `two` is 64, too large a shift.
                if (rank_of(from) == start && !(occ & bit(two))) add(i, two, 0, true);
            }
            for (Bitboard b = g.pawn_attacks[us][from]; b; b &= b - 1) {
                int to = __builtin_ctzll(b);
                int victim = pos.man_at(to);
                // A diagonal step needs an enemy man other than the king; empty squares are left
                // to en_passant_capture.
                if (victim >= 2 && colour_of(pos.piece[victim]) != us) pawn_to(to);
            }
            break;
        }
        default: break;
        }
    }
    return count;
}

bool en_passant_capture(const Position& pos, Move* m) {
    const int us = pos.side, them = us ^ 1;
    const int fourth = them == WHITE ? 3 : 4;
    const int back = them == WHITE ? -8 : 8;  // from the pushed pawn towards its start
    const Bitboard occ = pos.occupied();
    for (int v = 2; v < pos.n; v++) {
        if (pos.piece[v] != make_piece(them, PAWN) || rank_of(pos.square[v]) != fourth) continue;
        int pushed = pos.square[v];
        int passed = pushed + back;
        // The pawn can only have come two squares if both squares behind it are empty: for a white
        // pawn on d4 (27) these are d3 (19) and d2 (11).
        if (occ & (bit(passed) | bit(passed + back))) continue;
        for (int a = 2; a < pos.n; a++) {
            if (pos.piece[a] != make_piece(us, PAWN) || rank_of(pos.square[a]) != fourth) continue;
            int df = file_of(pos.square[a]) - file_of(pushed);
            if (df != 1 && df != -1) continue;
            Move cap;
            cap.man = uint8_t(a);
            cap.to = uint8_t(passed);
            // The victim does not stand on the landing square, so make_move must remove it by its
            // man index.
            cap.captured = int8_t(v);
            cap.en_passant = true;
            if (king_attacked(make_move(pos, cap), us)) continue;
            *m = cap;
            return true;
        }
    }
    return false;
}

int generate_retractions(const Position& pos, Retraction* r) {
    const Geometry& g = geometry();
    // The last move was made by the side that is not to move now.
    const int them = pos.side ^ 1;
    const Bitboard occ = pos.occupied();
    int count = 0;
    auto add = [&](int man, int from, bool double_push) {
        r[count].man = uint8_t(man);
        r[count].from = uint8_t(from);
        r[count].double_push = double_push;
        count++;
    };
    for (int i = 0; i < pos.n; i++) {
        int pc = pos.piece[i];
        if (colour_of(pc) != them) continue;
        int at = pos.square[i];
        switch (type_of(pc)) {
        case KING:
            // The square a man has just left is empty, so occupied squares cannot be origins.
            for (Bitboard b = g.king[at] & ~occ; b; b &= b - 1) add(i, __builtin_ctzll(b), false);
            break;
        case KNIGHT:
            for (Bitboard b = g.knight[at] & ~occ; b; b &= b - 1) add(i, __builtin_ctzll(b), false);
            break;
        case QUEEN:
        case ROOK:
        case BISHOP: {
            auto visit = [&](int from) {
                // Unlike in generate_moves, the occupied square itself is left out, since a
                // retraction never captures.
                if (occ & bit(from)) return false;
                add(i, from, false);
                return true;
            };
            if (type_of(pc) != BISHOP) walk(at, ROOK_DIRS, visit);
            if (type_of(pc) != ROOK) walk(at, BISHOP_DIRS, visit);
            break;
        }
        case PAWN: {
            int back = them == WHITE ? -8 : 8;
            int start = them == WHITE ? 1 : 6;
            int one = at + back;
            // Both the single and the double step passed over or started from this square, so a
            // man on it rules out both.
            if (occ & bit(one)) break;
            if (rank_of(one) != (them == WHITE ? 0 : 7)) add(i, one, false);
            // A white pawn on e4 (28) may have come from e3 (20) or, with both squares empty, from
            // e2 (12). One on e2 has no origin, as e1 is an end rank.
            if (rank_of(one + back) == start && rank_of(at) == (them == WHITE ? 3 : 4) && !(occ & bit(one + back)))
                add(i, one + back, true);
            break;
        }
        default: break;
        }
    }
    return count;
}

Position unmake(const Position& pos, const Retraction& r) {
    Position p = pos;
    // Men keep their number and piece code, because a retraction neither captures nor promotes.
    p.square[r.man] = r.from;
    p.side ^= 1;
    return p;
}

}  // namespace egbb
