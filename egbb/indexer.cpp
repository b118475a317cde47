/*
 * Gives each position of one table a number and turns numbers back into squares. encode looks up
 * the king pair, which yields its canonical number and the symmetries that lead there, then
 * numbers the other men under each of those symmetries and keeps the smallest. The result is king
 * number * men_size_ + men number, which decode splits again. The king and pair tables are shared
 * by the indexers and built on first use.
 */
#include "egbb/indexer.h"

#include <vector>

namespace egbb {

struct KingPairs {
    // For each raw pair of king squares: its canonical number and the
    // symmetries that carry it there (more than one only when both kings are
    // on the a1-h8 diagonal). -1: kings touch.
    int16_t index[64][64];
    uint8_t symmetries[64][64];
    std::vector<uint16_t> pairs;  // wk | bk << 8 by number
};

namespace {

bool in_triangle(int sq) { return file_of(sq) <= 3 && rank_of(sq) <= file_of(sq); }
bool below_diagonal(int sq) { return rank_of(sq) <= file_of(sq); }

KingPairs build(bool pawns) {
    const Geometry& g = geometry();
    KingPairs k;
    int16_t canon[64][64];
    for (int w = 0; w < 64; w++)
        for (int b = 0; b < 64; b++) canon[w][b] = -1;
    for (int w = 0; w < 64; w++)
        for (int b = 0; b < 64; b++) {
            if (kings_touch(w, b)) continue;
            // With the white king on the diagonal, swapping files and ranks leaves it in place, so
            // the black king must also be on or below the diagonal; otherwise two mirror images
            // would both be canonical.
            bool ok = pawns ? file_of(w) <= 3
                            : in_triangle(w) && (rank_of(w) != file_of(w) || below_diagonal(b));
            if (!ok) continue;
            canon[w][b] = int16_t(k.pairs.size());
            k.pairs.push_back(uint16_t(w | b << 8));
        }
    int n_sym = pawns ? 2 : N_SYMMETRIES;
    for (int w = 0; w < 64; w++)
        for (int b = 0; b < 64; b++) {
            k.index[w][b] = -1;
            k.symmetries[w][b] = 0;
            for (int s = 0; s < n_sym; s++) {
                int c = canon[g.symmetry[s][w]][g.symmetry[s][b]];
                if (c < 0) continue;
                k.index[w][b] = int16_t(c);
                // For kings on a1 and c3 both symmetry 0 and symmetry 4 lead to the same pair, so
                // two bits are set.
                k.symmetries[w][b] |= uint8_t(1 << s);
            }
        }
    return k;
}

}  // namespace

const KingPairs& king_pairs(bool pawns) {
    static const KingPairs plain = build(false), with_pawns = build(true);
    return pawns ? with_pawns : plain;
}

// a < b packed as b * (b - 1) / 2 + a
struct PairTable {
    std::vector<uint16_t> pairs;
    explicit PairTable(int n) {
        for (int b = 1; b < n; b++)
            for (int a = 0; a < b; a++) pairs.push_back(uint16_t(a | b << 8));
    }
};

const PairTable& pair_table(bool pawns) {
    // Alike men in a table with pawns can only be two pawns, so 48 squares are enough there.
    static const PairTable p48(48), p64(64);
    return pawns ? p48 : p64;
}

Indexer::Indexer(const TableShape& shape)
    : kings_(&king_pairs(shape.pawns)), pairs_(&pair_table(shape.pawns)), n_(shape.n) {
    same_ = shape.n == 4 && shape.piece[2] == shape.piece[3];
    for (int i = 2; i < n_; i++) radix_[i] = type_of(shape.piece[i]) == PAWN ? 48 : 64;
    // Two alike men need only unordered pairs: 64 * 63 / 2 = 2016 for queens, 48 * 47 / 2 = 1128
    // for pawns.
    if (same_) men_size_ = radix_[2] * (radix_[2] - 1) / 2;
    else
        for (int i = 2; i < n_; i++) men_size_ *= radix_[i];
    size_ = uint32_t(kings_->pairs.size()) * men_size_;
}

uint32_t Indexer::men_index(const uint8_t* squares, int symmetry) const {
    const Geometry& g = geometry();
    uint32_t v[MAX_MEN];
    for (int i = 2; i < n_; i++) {
        int sq = g.symmetry[symmetry][squares[i]];
        if (radix_[i] == 48) {
            // Pawn squares 8..55 become 0..47; decode adds the 8 back.
            if (sq < 8 || sq >= 56) return NO_INDEX;
            sq -= 8;
        }
        v[i] = uint32_t(sq);
    }
    if (same_) {
        uint32_t a = v[2], b = v[3];
        if (a > b) std::swap(a, b);
        if (a == b) return NO_INDEX;
        // Squares 3 and 5 give 5 * 4 / 2 + 3 = 13, the place of that pair in PairTable, which
        // decode relies on.
        return b * (b - 1) / 2 + a;
    }
    uint32_t x = 0;
    for (int i = 2; i < n_; i++) x = x * radix_[i] + v[i];
    return x;
}

uint32_t Indexer::encode(const uint8_t* squares) const {
    const KingPairs& k = *kings_;
    int kk = k.index[squares[0]][squares[1]];
    if (kk < 0) return NO_INDEX;
    unsigned syms = k.symmetries[squares[0]][squares[1]];
    uint32_t best = NO_INDEX;
    for (int s = 0; syms; s++, syms >>= 1) {
        if (!(syms & 1)) continue;
        uint32_t m = men_index(squares, s);
        // NO_INDEX is the largest uint32_t, so any real number replaces it. Taking the smallest
        // gives both mirror images one number: with the kings on a1 and c3, a lone queen on a2 (8)
        // or b1 (1) gets 1.
        if (m < best) best = m;
    }
    if (best == NO_INDEX) return NO_INDEX;
    return uint32_t(kk) * men_size_ + best;
}

void Indexer::decode(uint32_t index, uint8_t* squares) const {
    const KingPairs& k = *kings_;
    uint16_t kk = k.pairs[index / men_size_];
    squares[0] = uint8_t(kk & 0xff);
    squares[1] = uint8_t(kk >> 8);
    uint32_t m = index % men_size_;
    if (same_) {
        int offset = radix_[2] == 48 ? 8 : 0;
        uint16_t p = pairs_->pairs[m];
        squares[2] = uint8_t((p & 0xff) + offset);
        squares[3] = uint8_t((p >> 8) + offset);
        return;
    }
    // The last man is the lowest digit in men_index, so it is split off first.
    for (int i = n_ - 1; i >= 2; i--) {
        uint32_t v = m % radix_[i];
        m /= radix_[i];
        squares[i] = uint8_t(v + (radix_[i] == 48 ? 8 : 0));
    }
}

}  // namespace egbb
