/*
 * Fills the attack, ray and symmetry tables at compile time and answers attack queries from them.
 * build computes one Geometry value, which attacks reads through geometry(). A slider attacks a
 * square when it lies on the slider's empty-board rays and no man stands strictly between, so
 * attacks never walks a ray.
 */
#include "egbb/geometry.h"

namespace egbb {

namespace {

constexpr Bitboard steps(int sq, const int (*d)[2], int n) {
    Bitboard b = 0;
    for (int i = 0; i < n; i++) {
        // File and rank are stepped apart so that a step over the edge is dropped; on bare square
        // numbers h1 + 1 would land on a2.
        int f = file_of(sq) + d[i][0], r = rank_of(sq) + d[i][1];
        if (f >= 0 && f < 8 && r >= 0 && r < 8) b |= bit(make_square(f, r));
    }
    return b;
}

constexpr Geometry build() {
    constexpr int king_d[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    constexpr int knight_d[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    constexpr int wpawn_d[2][2] = {{1, 1}, {-1, 1}};
    constexpr int bpawn_d[2][2] = {{1, -1}, {-1, -1}};
    Geometry g{};
    for (int sq = 0; sq < 64; sq++) {
        g.king[sq] = steps(sq, king_d, 8);
        g.knight[sq] = steps(sq, knight_d, 8);
        g.pawn_attacks[WHITE][sq] = steps(sq, wpawn_d, 2);
        g.pawn_attacks[BLACK][sq] = steps(sq, bpawn_d, 2);
        for (int dir = 0; dir < 8; dir++) {
            Bitboard path = 0;
            int f = file_of(sq), r = rank_of(sq);
            for (;;) {
                f += king_d[dir][0];
                r += king_d[dir][1];
                if (f < 0 || f > 7 || r < 0 || r > 7) break;
                int to = make_square(f, r);
                // Stored before `to` joins the path, so neither end is included: a1 to a4 holds a2
                // and a3. Unaligned pairs keep 0.
                g.between[sq][to] = path;
                path |= bit(to);
                (dir < 4 ? g.rook_rays : g.bishop_rays)[sq] |= bit(to);
            }
        }
        for (int s = 0; s < N_SYMMETRIES; s++) {
            int f = file_of(sq), r = rank_of(sq);
            if (s & 1) f = 7 - f;
            if (s & 2) r = 7 - r;
            // The swap must follow the mirrors: symmetry 5 takes b1 to g1, then to a7, while
            // swapping first would give h2.
            if (s & 4) {
                int t = f;
                f = r;
                r = t;
            }
            g.symmetry[s][sq] = uint8_t(make_square(f, r));
        }
    }
    return g;
}

}  // namespace

constinit const Geometry GEOMETRY = build();

bool attacks(int piece, int from, int to, Bitboard occupied) {
    const Geometry& g = geometry();
    switch (type_of(piece)) {
    case KING: return (g.king[from] & bit(to)) != 0;
    case KNIGHT: return (g.knight[from] & bit(to)) != 0;
    case PAWN: return (g.pawn_attacks[colour_of(piece)][from] & bit(to)) != 0;
    case BISHOP:
        return (g.bishop_rays[from] & bit(to)) && !(g.between[from][to] & occupied);
    case ROOK:
        return (g.rook_rays[from] & bit(to)) && !(g.between[from][to] & occupied);
    case QUEEN:
        return ((g.bishop_rays[from] | g.rook_rays[from]) & bit(to)) && !(g.between[from][to] & occupied);
    default: return false;
    }
}

}  // namespace egbb
