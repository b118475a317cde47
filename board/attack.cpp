// Square geometry: 0x88 difference tables, squares between, leaper tables,
// bit scans and the magic-bitboard slider databases, and the attack test.
// Everything but the two databases and in_between is built at compile time.
#include "board/attack.h"

namespace {

// 0x88 difference d = target - attacker; every line step and its multiples.
constexpr int LINE_STEPS[8] = {1, -1, 16, -16, 15, -15, 17, -17};

// Packs into one byte which pieces could attack across difference d on an empty board: 1 king, 2
// queen, 4 rook, 8 bishop, 16 knight, 32 white pawn, 64 black pawn. For i = 143, d is 15, one
// diagonal step up the board, giving 8 + 2 + 1 + 32 = 43. For d = 32, two ranks straight up, it is
// 4 + 2 = 6.
constexpr u8 sqatt_pieces_at(int i) {
    // Differences between two board squares lie in -119..119, so adding 128 keeps every index
    // inside the 256 entries.
    int d = i - 128;
    for (int s = 0; s < 8; s++) {
        for (int k = 1; k <= 7; k++) {
            if (d != k * LINE_STEPS[s]) continue;
            bool straight = s < 4;
            int v = straight ? (4 | 2) : (8 | 2);
            if (k == 1) v |= 1;
            if (d == 15 || d == 17) v |= 32;
            if (d == -15 || d == -17) v |= 64;
            return u8(v);
        }
    }
    // The eight knight jumps; none of them is a multiple of a line step, so they cannot clash with
    // the loop above.
    if (d == 14 || d == -14 || d == 18 || d == -18 || d == 31 || d == -31 || d == 33 || d == -33) return 16;
    return 0;
}

// The step that leads from attacker to target along a line, or 0 when they share no line or are
// the same square. A difference of 34 gives 17.
constexpr i8 sqatt_step_at(int i) {
    int d = i - 128;
    for (int s = 0; s < 8; s++)
        for (int k = 1; k <= 7; k++)
            if (d == k * LINE_STEPS[s]) return i8(LINE_STEPS[s]);
    return 0;
}

constexpr BITBOARD leaper_at(int sq64, const int (*offsets)[2], int n) {
    BITBOARD b = 0;
    int r = sq64 >> 3, f = sq64 & 7;
    for (int i = 0; i < n; i++) {
        int rr = r + offsets[i][0], ff = f + offsets[i][1];
        // Rank and file are checked separately so that a jump cannot wrap round the board edge. A
        // knight on a1 keeps only c2 (bit 10) and b3 (bit 17).
        if (rr >= 0 && rr < 8 && ff >= 0 && ff < 8) b |= 1ULL << (rr * 8 + ff);
    }
    return b;
}
constexpr int KNIGHT_JUMPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int KING_STEPS[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr BITBOARD knight_at(int sq64) { return leaper_at(sq64, KNIGHT_JUMPS, 8); }
constexpr BITBOARD king_at(int sq64) { return leaper_at(sq64, KING_STEPS, 8); }

// Lowest set bit of a byte, with 8 standing for no bit at all; last_bit_at gives the highest. For
// 40 (bits 3 and 5) they return 3 and 5.
constexpr u8 first_bit_at(int v) {
    for (int i = 0; i < 8; i++)
        if (v >> i & 1) return u8(i);
    return 8;
}
constexpr u8 last_bit_at(int v) {
    for (int i = 7; i >= 0; i--)
        if (v >> i & 1) return u8(i);
    return 8;
}

constexpr u64 DEBRUIJN = 0x021C9A5EDD467E2BULL;
// Multiplying by a single bit shifts DEBRUIJN left, and the top six bits then identify that bit.
// This inverts the mapping and returns a 0x88 square: bit 8 (a2) shifts the constant by 8, the top
// six bits read 7, so entry 7 is 0x10.
constexpr int debruijn_square_at(int idx) {
    for (int b = 0; b < 64; b++)
        if (int(((1ULL << b) * DEBRUIJN) >> 58) == idx) return SQ8864(b);
    return 0;
}

// relevant occupancy: the rays without the edge square of each ray
constexpr BITBOARD ray_mask(int sq64, bool rook) {
    BITBOARD m = 0;
    int r = sq64 >> 3, f = sq64 & 7;
    const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    // The first four directions are the rook's, the last four the bishop's.
    for (int d = rook ? 0 : 4; d < (rook ? 4 : 8); d++) {
        int rr = r + dirs[d][0], ff = f + dirs[d][1];
        // Tests the square after the current one, so the last square of each ray is left out: a
        // man there cannot shorten the ray. A rook on a1 gets a2 to a7 and b1 to g1, 12 bits.
        while (rr + dirs[d][0] >= 0 && rr + dirs[d][0] < 8 && ff + dirs[d][1] >= 0 && ff + dirs[d][1] < 8) {
            m |= 1ULL << (rr * 8 + ff);
            rr += dirs[d][0];
            ff += dirs[d][1];
        }
    }
    return m;
}
constexpr BITBOARD rook_mask_at(int sq64) { return ray_mask(sq64, true); }
constexpr BITBOARD bishop_mask_at(int sq64) { return ray_mask(sq64, false); }
// Leaves as many index bits as the mask has squares. For the rook on a1 that is 64 - 12 = 52, so
// its index runs 0..4095.
constexpr int rook_shift_at(int sq64) { return 64 - __builtin_popcountll(rook_mask_at(sq64)); }
constexpr int bishop_shift_at(int sq64) { return 64 - __builtin_popcountll(bishop_mask_at(sq64)); }

// each square's slice starts where the previous squares' slices end
constexpr int rook_offset_at(int sq64) {
    // Adds up the slice sizes of all lower squares: a1 takes 4096 entries, so the slice of b1
    // starts at 4096.
    int o = 0;
    for (int s = 0; s < sq64; s++) o += 1 << (64 - rook_shift_at(s));
    return o;
}
constexpr int bishop_offset_at(int sq64) {
    int o = 0;
    for (int s = 0; s < sq64; s++) o += 1 << (64 - bishop_shift_at(s));
    return o;
}

constexpr int ROOK_DB_SIZE = 102400;
constexpr int BISHOP_DB_SIZE = 5248;
// The last slice must end exactly at the end of its database. For rooks h8 starts at 98304 and
// takes 4096 entries, which makes 102400. A changed mask or shift stops the build here instead of
// moving slices out of bounds.
static_assert(rook_offset_at(63) + (1 << (64 - rook_shift_at(63))) == ROOK_DB_SIZE);
static_assert(bishop_offset_at(63) + (1 << (64 - bishop_shift_at(63))) == BISHOP_DB_SIZE);

}  // namespace

// These expand to F applied to consecutive numbers, which lets a constexpr function fill a plain
// array initialiser in index order.
#define T8(F, b) F((b) + 0), F((b) + 1), F((b) + 2), F((b) + 3), F((b) + 4), F((b) + 5), F((b) + 6), F((b) + 7)
#define T64(F, b) T8(F, (b) + 0), T8(F, (b) + 8), T8(F, (b) + 16), T8(F, (b) + 24), \
                  T8(F, (b) + 32), T8(F, (b) + 40), T8(F, (b) + 48), T8(F, (b) + 56)
#define T256(F) T64(F, 0), T64(F, 64), T64(F, 128), T64(F, 192)

const u8 t_sqatt_pieces[256] = {T256(sqatt_pieces_at)};
const i8 t_sqatt_step[256] = {T256(sqatt_step_at)};
// Points at the middle of the table so that a negative difference can be used as an index:
// _sqatt_pieces[-17] is t_sqatt_pieces[111].
const u8* const _sqatt_pieces = t_sqatt_pieces + 128;
const i8* const _sqatt_step = t_sqatt_step + 128;

// All zero until init_in_between has run; until then every line would look free of blockers to
// POSITION::attacks.
BITBOARD in_between[64][64];
const BITBOARD knight_magics[64] = {T64(knight_at, 0)};
const BITBOARD king_magics[64] = {T64(king_at, 0)};
const u8 first_bit[256] = {T256(first_bit_at)};
const u8 last_bit[256] = {T256(last_bit_at)};
const int table[64] = {T64(debruijn_square_at, 0)};

const BITBOARD magicmoves_r_mask[64] = {T64(rook_mask_at, 0)};
const BITBOARD magicmoves_b_mask[64] = {T64(bishop_mask_at, 0)};
const int magicmoves_r_shift[64] = {T64(rook_shift_at, 0)};
const int magicmoves_b_shift[64] = {T64(bishop_shift_at, 0)};

// Multipliers found by random trial over sparse numbers, each checked
// against every occupancy of its mask.
const BITBOARD magicmoves_r_magics[64] = {
    0x0080001020400080ULL, 0x50C0001000412004ULL, 0x0880100080082002ULL, 0x2280100208000480ULL,
    0x0200208804820010ULL, 0x0300040001002802ULL, 0x0880020001000080ULL, 0x0200002211008444ULL,
    0x0000800B68844000ULL, 0x4010400050002000ULL, 0x0126004310220080ULL, 0x0280808008001000ULL,
    0x0468800800040081ULL, 0x1882001004090200ULL, 0x0003010200040100ULL, 0x0001002484410012ULL,
    0x0040008000402080ULL, 0x0490004000200042ULL, 0x4001010020001040ULL, 0x080042000A002012ULL,
    0x0072110005000800ULL, 0x4085010002840008ULL, 0x0000010100020004ULL, 0x0044020004004081ULL,
    0x2000C00880008B62ULL, 0x0380400280200480ULL, 0x0080100080802000ULL, 0x0010000900210013ULL,
    0xA188020040400400ULL, 0x1200020080040080ULL, 0x4021002100220004ULL, 0x50000B8200204403ULL,
    0x0440002058800080ULL, 0x0810004000402000ULL, 0x0204200084801000ULL, 0x0010080480801001ULL,
    0x0001001005000801ULL, 0x110A001102000408ULL, 0x0010080104002290ULL, 0x040201008600004CULL,
    0x0020954000608004ULL, 0x0810002000544000ULL, 0x0020002010008080ULL, 0x0813C00822020011ULL,
    0x3200040008008080ULL, 0x042C001008020200ULL, 0x0000900108040042ULL, 0x28010041A302000CULL,
    0x0410800040002080ULL, 0x0400400080200080ULL, 0x0100801000200080ULL, 0x0000201001020900ULL,
    0x0400080004008080ULL, 0x8005000802040100ULL, 0x0202012870020400ULL, 0x980004B400410200ULL,
    0x0481024214208005ULL, 0x0009034021820412ULL, 0x9001000840102001ULL, 0x040010000500A109ULL,
    0x00D20024A8201102ULL, 0x0102008401081002ULL, 0x8200020081300804ULL, 0x00E0008C01012442ULL,};

// One multiplier per square, in 0..63 order. It is tied to the mask and shift of that square: two
// occupancies with different attack sets must not reach the same index, so none of the three can
// change alone.
const BITBOARD magicmoves_b_magics[64] = {
    0x0002020202020200ULL, 0x210204210A020000ULL, 0x2C24080595000400ULL, 0x0008084101603040ULL,
    0x2402021000803003ULL, 0x000101201000A004ULL, 0x8004A41008041100ULL, 0x3000404050082000ULL,
    0x0680050410040108ULL, 0x0020103000908284ULL, 0x0200840802144444ULL, 0x0400840400844480ULL,
    0x480402021040440CULL, 0x0040051108400000ULL, 0x201200420220220AULL, 0x0003090080900800ULL,
    0x6020034102021204ULL, 0x2010800810411040ULL, 0x8150000204041420ULL, 0x020C0384C0408000ULL,
    0x000410C202020000ULL, 0x0802020410420804ULL, 0x0410A80044100802ULL, 0x1800A21344040464ULL,
    0x2028243020051004ULL, 0x0089202204381224ULL, 0x8020900302040014ULL, 0x011004000B401020ULL,
    0x410B0044A1004000ULL, 0x0002008188080102ULL, 0x420404000080B402ULL, 0x0044011408268200ULL,
    0x4430020804220812ULL, 0x2100B00400110C04ULL, 0x0004044801210200ULL, 0x8240400A00002200ULL,
    0x0808020400001100ULL, 0x0002480600004040ULL, 0x0102808200090800ULL, 0x0000811200050080ULL,
    0x0002101008000410ULL, 0x000C881402001002ULL, 0x1096010848008100ULL, 0x0020032011020800ULL,
    0x0404080100400401ULL, 0x0202201041000880ULL, 0x04C9100400480080ULL, 0x8412081200300080ULL,
    0x0002010420060406ULL, 0x80C1084710280440ULL, 0x8610030041501800ULL, 0x8100080022881009ULL,
    0x0600004008220200ULL, 0x05200A1041020024ULL, 0x1020080200A400A0ULL, 0x8048414132060080ULL,
    0x1002020601410804ULL, 0x0004010058020800ULL, 0x0008006C240E0800ULL, 0x0000C02DA0840400ULL,
    0x00806A0008102400ULL, 0x4400002242C20200ULL, 0x01006020020A0050ULL, 0x22400204144A8900ULL,};

BITBOARD magicmovesrdb[ROOK_DB_SIZE];
BITBOARD magicmovesbdb[BISHOP_DB_SIZE];

#define R_SLICE(s) magicmovesrdb + rook_offset_at(s)
#define B_SLICE(s) magicmovesbdb + bishop_offset_at(s)
// Start of each square's slice. The element type is const for readers; only fill_database casts
// that away to write.
const BITBOARD* magicmoves_r_indices[64] = {T64(R_SLICE, 0)};
const BITBOARD* magicmoves_b_indices[64] = {T64(B_SLICE, 0)};
#undef R_SLICE
#undef B_SLICE
#undef T256
#undef T64
#undef T8

// Spreads the low n bits of index over the listed squares, so counting index from 0 to 2^n - 1
// visits every subset of a mask once. Squares 1, 2, 3 with index 5 give squares 1 and 3.
static BITBOARD initmagicmoves_occ(const int* squares, int n, int index) {
    BITBOARD occ = 0;
    for (int i = 0; i < n; i++)
        if (index >> i & 1) occ |= 1ULL << squares[i];
    return occ;
}

// Walks each ray to the board edge, unlike ray_mask, because the edge squares are attacked too.
static BITBOARD slide(int sq64, BITBOARD occ, const int (*dirs)[2]) {
    BITBOARD a = 0;
    int r = sq64 >> 3, f = sq64 & 7;
    for (int d = 0; d < 4; d++) {
        int rr = r + dirs[d][0], ff = f + dirs[d][1];
        while (rr >= 0 && rr < 8 && ff >= 0 && ff < 8) {
            BITBOARD bit = 1ULL << (rr * 8 + ff);
            a |= bit;
            // The blocker's square is already in the set when the ray stops. Colour is not known
            // here, so the result can include men of the slider's own side.
            if (occ & bit) break;
            rr += dirs[d][0];
            ff += dirs[d][1];
        }
    }
    return a;
}

static BITBOARD initmagicmoves_Rmoves(int sq64, BITBOARD occ) {
    static const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    return slide(sq64, occ, dirs);
}

static BITBOARD initmagicmoves_Bmoves(int sq64, BITBOARD occ) {
    static const int dirs[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    return slide(sq64, occ, dirs);
}

// Computes the attack set for every occupancy of every mask by walking the rays, and stores it
// where the multiply and shift will look it up.
template <typename MOVES>
static void fill_database(const BITBOARD* mask, const BITBOARD* magic, const int* shift, const BITBOARD** slice,
                          MOVES moves) {
    for (int sq = 0; sq < 64; sq++) {
        // Twelve is the largest mask, a rook's in a corner; a bishop's mask has at most nine
        // squares.
        int squares[12];
        int n = 0;
        // b &= b - 1 clears the lowest set bit, so the squares come out in rising order.
        for (BITBOARD b = mask[sq]; b; b &= b - 1) squares[n++] = __builtin_ctzll(b);
        BITBOARD* out = const_cast<BITBOARD*>(slice[sq]);
        for (int j = 0; j < (1 << n); j++) {
            BITBOARD occ = initmagicmoves_occ(squares, n, j);
            // Several occupancies may share an index as long as their attack sets are equal; the
            // later write then stores the same value again.
            out[(occ * magic[sq]) >> shift[sq]] = moves(sq, occ);
        }
    }
}

// Has to run before the slider databases are read. The two calls write separate arrays, so their
// order does not matter.
void initmagicmoves() {
    fill_database(magicmoves_b_mask, magicmoves_b_magics, magicmoves_b_shift, magicmoves_b_indices,
                  initmagicmoves_Bmoves);
    fill_database(magicmoves_r_mask, magicmoves_r_magics, magicmoves_r_shift, magicmoves_r_indices,
                  initmagicmoves_Rmoves);
}

// Stores the squares strictly between a and b, for both orders of the pair. For a1 and d1 the step
// is 1 and the set is b1 and c1, 0x06. Neighbours and squares that share no line get an empty set.
void init_in_between() {
    for (int a = 0; a < 64; a++) {
        for (int b = 0; b < 64; b++) {
            BITBOARD bb = 0;
            int a88 = SQ8864(a), b88 = SQ8864(b);
            int s = _sqatt_step[b88 - a88];
            // Step 0 covers a == b and unaligned pairs; the walk below would not advance with it.
            if (s)
                for (int c = a88 + s; c != b88; c += s) bb |= __unit_bb[c];
            in_between[a][b] = bb;
        }
    }
}

// Returns 1 when a man of colour col attacks the 0x88 square sq, whatever stands on sq; a col
// other than white or black gives 0. It stops at the first attacker found, starting with pawns,
// which need just two board reads.
int POSITION::attacks(int col, int sq) const {
    if (col == white) {
        // Looks back from the target to where a pawn would stand: for e4 (0x34) these are f3
        // (0x25) and d3 (0x23). The index can leave the board, as far as -17 for a1, so board must
        // be readable there and hold no pawn code.
        if (board[sq - 15] == wpawn || board[sq - 17] == wpawn) return 1;
    } else if (col == black) {
        if (board[sq + 17] == bpawn || board[sq + 15] == bpawn) return 1;
    } else {
        return 0;
    }
    // in_between is indexed by 0..63 squares, while the difference table needs the 0x88 ones, so
    // both forms are in use below.
    const int s64 = SQ64(sq);
    // plist holds one null-ended list per piece code; COMBINE(black, knight) is 6 + 5 = 11, the
    // code bknight. Knights jump, so no blocker test follows.
    for (const LIST* c = plist[COMBINE(col, knight)]; c; c = c->next)
        if (_sqatt_pieces[sq - c->sq] & 16) return 1;
    // The byte lookup discards bishops not on a diagonal with sq; only the rest need the test for
    // men in between. Both end squares are outside in_between, so attacker and target do not count
    // as blockers.
    for (const LIST* c = plist[COMBINE(col, bishop)]; c; c = c->next)
        if ((_sqatt_pieces[sq - c->sq] & 8) && !(in_between[SQ64(c->sq)][s64] & all_bb)) return 1;
    for (const LIST* c = plist[COMBINE(col, rook)]; c; c = c->next)
        if ((_sqatt_pieces[sq - c->sq] & 4) && !(in_between[SQ64(c->sq)][s64] & all_bb)) return 1;
    // Bit 2 is set on straight and diagonal lines alike, so one test covers both queen directions.
    for (const LIST* c = plist[COMBINE(col, queen)]; c; c = c->next)
        if ((_sqatt_pieces[sq - c->sq] & 2) && !(in_between[SQ64(c->sq)][s64] & all_bb)) return 1;
    const LIST* k = plist[COMBINE(col, king)];
    // Looks at the head of the list only, as a side has one king; the null test allows a board
    // without it.
    if (k && (_sqatt_pieces[sq - k->sq] & 1)) return 1;
    return 0;
}
