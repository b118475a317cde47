// The kernels. Sums wrap as the vector instructions do (16 bits in the
// accumulators, 32 in the output sum), so both forms agree bit for bit even
// on a net that overflows; the trainer's clipping keeps real nets clear of it.
#include "eval/nnue/accum.h"

#include <algorithm>
#include <cstring>

#ifdef KORVANE_AVX2
#include <immintrin.h>
#endif

// Turns moves and positions into the net's numbers. A move becomes a short list of men taken off
// and put on, and an accumulator is the bias plus one weight column per man, so that list is
// enough to carry it to the next position or back. A refresh builds both views from the board, an
// apply changes them by one list, and the output step clips and weighs them into centipawns. The
// accumulators must match the position before the output is taken, and a change to a portable
// kernel needs the same change in its vector twin.
void nnue_move_delta(const POSITION& p, u32 move, NNUE_DELTA& d) {
    (void)p;
    const int from = m_from(move), to = m_to(move);
    const int piece = m_piece(move), capture = m_capture(move), promote = m_promote(move);
    // counted in locals: a store through the u8 fields could alias anything
    int n_sub = 1, n_add = 1;
    if (is_castle(move)) {
        // the king onto its destination, the rook it "takes" onto its own
        const int r = COMBINE(PCOLOR(piece), rook);
        // Here `to` is the rook's own square, so it only says where the rook comes off. Both
        // landing squares come from the castle helpers.
        d.sub[0] = u16(nnue_man(piece, from));
        d.add[0] = u16(nnue_man(piece, castle_king_to(move)));
        d.sub[n_sub++] = u16(nnue_man(r, to));
        d.add[n_add++] = u16(nnue_man(r, castle_rook_to(move)));
    } else {
        d.sub[0] = u16(nnue_man(piece, from));
        // In a promotion the pawn comes off and the new piece goes on, so the two entries differ
        // in type as well as square.
        d.add[0] = u16(nnue_man(promote ? promote : piece, to));
        if (capture) {
            // En passant takes a pawn that is not on the target square but one pawn step behind
            // it, as the mover sees it.
            const int v = is_ep(move) ? to - pawn_dir[PCOLOR(piece)] : to;
            d.sub[n_sub++] = u16(nnue_man(capture, v));
        }
    }
    d.n_sub = u8(n_sub);
    d.n_add = u8(n_add);
}

void nnue_refresh_portable(const NNUE_NET& net, const POSITION& p, i16* const acc[2]) {
    const int h = net.hidden;
    for (int v = white; v <= black; v++) {
        i16* a = acc[v];
        std::memcpy(a, net.ft_bias, sizeof(i16) * h);
        for (int sq = 0; sq < 128; sq++) {
            if (!on_board(sq) || !p.board[sq]) continue;
            // Each man picks one run of h weights. A white pawn on e2 is man 12: white's view
            // reads row 12, black's reads (12 + 384) ^ 56 = 436, an enemy pawn on the mirrored
            // square e7.
            const i16* w = net.ft_weights + size_t(nnue_man_index(v, nnue_man(p.board[sq], sq))) * h;
            for (int i = 0; i < h; i++) a[i] = i16(a[i] + w[i]);
        }
    }
}

void nnue_apply_portable(const NNUE_NET& net, const NNUE_DELTA& d, bool forward, const i16* const from[2],
                         i16* const to[2]) {
    const int h = net.hidden;
    // Taking a move back is the same work with the lists exchanged: what the move put on is
    // subtracted, what it took off is added.
    const int n_add = forward ? d.n_add : d.n_sub, n_sub = forward ? d.n_sub : d.n_add;
    const u16* add = forward ? d.add : d.sub;
    const u16* sub = forward ? d.sub : d.add;
    for (int v = white; v <= black; v++) {
        const i16* f = from[v];
        i16* t = to[v];
        if (t != f) std::memcpy(t, f, sizeof(i16) * h);
        for (int k = 0; k < n_add; k++) {
            const i16* w = net.ft_weights + size_t(nnue_man_index(v, add[k])) * h;
            for (int i = 0; i < h; i++) t[i] = i16(t[i] + w[i]);
        }
        for (int k = 0; k < n_sub; k++) {
            const i16* w = net.ft_weights + size_t(nnue_man_index(v, sub[k])) * h;
            for (int i = 0; i < h; i++) t[i] = i16(t[i] - w[i]);
        }
    }
}

namespace {

// out / QA + b, then into centipawns; 64 bits as the bias may be anything
int to_centipawns(const NNUE_NET& net, i32 sum) {
    // The sum carries QA twice and QB once; one division by QA brings it to the bias's scale. With
    // sum 2550000 and bias 200: 10000 + 200 = 10200, times 400 / 16320 gives 250. Both divisions
    // round towards zero.
    const i64 out = i64(sum / NNUE_QA) + net.out_bias;
    return int(out * NNUE_SCALE / (NNUE_QA * NNUE_QB));
}

}  // namespace

int nnue_output_portable(const NNUE_NET& net, const i16* const acc[2], int stm) {
    const int h = net.hidden;
    u32 sum = 0;
    for (int half = 0; half < 2; half++) {
        // The first half of the output weights belongs to the side to move, so the views are
        // picked by stm and not by colour.
        const i16* a = acc[half ? invert(stm) : stm];
        const i16* w = net.out_weights + half * h;
        for (int i = 0; i < h; i++) {
            // The clip also bounds the 16-bit product below: with weights within +-127 it is at
            // most 255 * 127 = 32385, which still fits.
            const int v = std::clamp(int(a[i]), 0, NNUE_QA);
            // v * w in 16 bits, then times v into 32: the vector path's steps
            sum += u32(i32(i16(v * w[i])) * v);
        }
    }
    return to_centipawns(net, i32(sum));
}

#ifdef KORVANE_AVX2

namespace {

// t = f + the columns wa - the columns ws, A and S of them (0 to 2): the
// counts fixed at compile time keep the inner loop to its loads and adds
template <int A, int S>
void columns(int h, const i16* f, i16* t, const i16* const* wa, const i16* const* ws) {
    // Needs h to be a multiple of 16, and f, t and the columns on 32-byte boundaries, as the
    // aligned loads and stores fault otherwise. Each block is read from f before it is stored to
    // t, so the two may be the same array.
    for (int i = 0; i < h; i += 16) {
        __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(f + i));
        if constexpr (A > 0) x = _mm256_add_epi16(x, _mm256_load_si256(reinterpret_cast<const __m256i*>(wa[0] + i)));
        if constexpr (A > 1) x = _mm256_add_epi16(x, _mm256_load_si256(reinterpret_cast<const __m256i*>(wa[1] + i)));
        if constexpr (S > 0) x = _mm256_sub_epi16(x, _mm256_load_si256(reinterpret_cast<const __m256i*>(ws[0] + i)));
        if constexpr (S > 1) x = _mm256_sub_epi16(x, _mm256_load_si256(reinterpret_cast<const __m256i*>(ws[1] + i)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(t + i), x);
    }
}

// Looks up the columns of view v, then runs the loop built for these counts. Neither count may
// exceed 2, the size of the pointer arrays; slots past a count stay unset, and the chosen loop
// does not read them.
void add_columns(const NNUE_NET& net, int v, int n_add, const u16* add, int n_sub, const u16* sub, const i16* f,
                 i16* t) {
    const int h = net.hidden;
    const i16* wa[2];
    const i16* ws[2];
    for (int k = 0; k < n_add; k++) wa[k] = net.ft_weights + size_t(nnue_man_index(v, add[k])) * h;
    for (int k = 0; k < n_sub; k++) ws[k] = net.ft_weights + size_t(nnue_man_index(v, sub[k])) * h;
    // Two counts from 0 to 2 packed as a base 3 number: a quiet move is 1 * 3 + 1 = 4, a capture
    // 5, the same capture taken back 7, and castling 8, the default.
    switch (n_add * 3 + n_sub) {
    case 0: columns<0, 0>(h, f, t, wa, ws); break;
    case 1: columns<0, 1>(h, f, t, wa, ws); break;
    case 2: columns<0, 2>(h, f, t, wa, ws); break;
    case 3: columns<1, 0>(h, f, t, wa, ws); break;
    case 4: columns<1, 1>(h, f, t, wa, ws); break;
    case 5: columns<1, 2>(h, f, t, wa, ws); break;
    case 6: columns<2, 0>(h, f, t, wa, ws); break;
    case 7: columns<2, 1>(h, f, t, wa, ws); break;
    default: columns<2, 2>(h, f, t, wa, ws); break;
    }
}

}  // namespace

void nnue_refresh(const NNUE_NET& net, const POSITION& p, i16* const acc[2]) {
    const int h = net.hidden;
    for (int v = white; v <= black; v++) {
        std::memcpy(acc[v], net.ft_bias, sizeof(i16) * h);
        u16 men[2];
        int n = 0;
        for (int sq = 0; sq < 128; sq++) {
            if (!on_board(sq) || !p.board[sq]) continue;
            men[n++] = u16(nnue_man(p.board[sq], sq));
            // Men are added in pairs so that one pass over the accumulator takes in two columns;
            // 32 men need 16 passes. An odd last man is added after the loop.
            if (n == 2) {
                add_columns(net, v, 2, men, 0, nullptr, acc[v], acc[v]);
                n = 0;
            }
        }
        if (n) add_columns(net, v, n, men, 0, nullptr, acc[v], acc[v]);
    }
}

void nnue_apply(const NNUE_NET& net, const NNUE_DELTA& d, bool forward, const i16* const from[2], i16* const to[2]) {
    for (int v = white; v <= black; v++) {
        if (forward) add_columns(net, v, d.n_add, d.add, d.n_sub, d.sub, from[v], to[v]);
        else add_columns(net, v, d.n_sub, d.sub, d.n_add, d.add, from[v], to[v]);
    }
}

int nnue_output(const NNUE_NET& net, const i16* const acc[2], int stm) {
    const int h = net.hidden;
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(NNUE_QA);
    __m256i sum = _mm256_setzero_si256();
    for (int half = 0; half < 2; half++) {
        const i16* a = acc[half ? invert(stm) : stm];
        const i16* w = net.out_weights + half * h;
        for (int i = 0; i < h; i += 16) {
            __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(a + i));
            // The clip must come before the multiplications, since the square is of the clipped
            // value.
            v = _mm256_min_epi16(_mm256_max_epi16(v, zero), top);
            const __m256i vw = _mm256_mullo_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(w + i)));
            // Multiplies by v a second time, giving v * v * w, and adds neighbouring products into
            // eight 32-bit lanes.
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(vw, v));
        }
    }
    // Folds eight lanes to four, then two, then one. Wrapping addition gives the same total in any
    // order, so this equals the portable loop's sum.
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4e));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xb1));
    return to_centipawns(net, _mm_cvtsi128_si32(s));
}

bool nnue_has_vector() { return true; }

#else

void nnue_refresh(const NNUE_NET& net, const POSITION& p, i16* const acc[2]) { nnue_refresh_portable(net, p, acc); }
void nnue_apply(const NNUE_NET& net, const NNUE_DELTA& d, bool forward, const i16* const from[2], i16* const to[2]) {
    nnue_apply_portable(net, d, forward, from, to);
}
int nnue_output(const NNUE_NET& net, const i16* const acc[2], int stm) { return nnue_output_portable(net, acc, stm); }
bool nnue_has_vector() { return false; }

#endif
