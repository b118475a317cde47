// The position: piece tables, piece lists, FEN in and out, printing, colour
// flip, copying and the rebuild of all derived data.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attack.h"
#include "base/output.h"
#include "board/position.h"

// set_board clamps the move counters: the move number so hply stays below
// MAX_GAME_PLY (the driver refuses such FENs anyway), the fifty counter to
// the same range, which keeps both within any history scan's reach.
constexpr int MAX_FEN_MOVE_NUMBER = MAX_GAME_PLY / 2;
constexpr int MAX_FEN_FIFTY = MAX_GAME_PLY;

const char piece_name[] = "_KQRBNPkqrbnpZ";
const char file_name[] = "abcdefgh";
const char rank_name[] = "12345678";
bool chess960 = false;
const char start_fen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

const int pic_tab[16] = {0, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 13, 0, 0};
const int piece_cv[16] = {0, 0, 9, 5, 3, 3, 1, 0, 9, 5, 3, 3, 1, 0, 0, 0};
const int piece_see_v[16] = {0, 9900, 900, 500, 300, 300, 100, 9900, 900, 500, 300, 300, 100, 0, 0, 0};
const int piece_mask[16] = {0, 1, 2, 4, 8, 16, 32, 1, 2, 4, 8, 16, 64, 0, 0, 0};
const int pawn_dir[2] = {16, -16};

#define UB(r, f) (1ULL << ((r) * 8 + (f)))
#define UB_ROW(r)                                                                              \
    UB(r, 0), UB(r, 1), UB(r, 2), UB(r, 3), UB(r, 4), UB(r, 5), UB(r, 6), UB(r, 7), ~UB(r, 0), \
        ~UB(r, 1), ~UB(r, 2), ~UB(r, 3), ~UB(r, 4), ~UB(r, 5), ~UB(r, 6), ~UB(r, 7)
BITBOARD __unit_bb[128] = {UB_ROW(0), UB_ROW(1), UB_ROW(2), UB_ROW(3),
                           UB_ROW(4), UB_ROW(5), UB_ROW(6), UB_ROW(7)};
#undef UB_ROW
#undef UB

int pcsq[14][128];

POSITION::POSITION() {
    board = board_buf + 36;
    for (int i = 0; i < 192; i++) board_buf[i] = 13;
    for (int sq = 0; sq < 128; sq++) {
        if (on_board(sq)) board[sq] = 0;
        list[sq] = new LIST{sq, nullptr, nullptr};
    }
    for (int i = 0; i < 15; i++) plist[i] = nullptr;
    player = white;
    opponent = black;
    castle = 0;
    epsquare = 0;
    fifty = 0;
    hply = 0;
    hstack[-1] = HIST_STACK{};
    cst = CASTLING{};
    castle_setup();
}

POSITION::~POSITION() {
    for (int sq = 0; sq < 128; sq++) delete list[sq];
}

void POSITION::pcAdd(int pc, int sq, LIST* after) {
    LIST* n = list[sq];
    LIST*& head = plist[pc];
    if (!head) {
        n->prev = nullptr;
        n->next = nullptr;
        head = n;
    } else if (!after) {
        n->prev = nullptr;
        n->next = head;
        head->prev = n;
        head = n;
    } else {
        n->prev = after;
        n->next = after->next;
        if (after->next) after->next->prev = n;
        after->next = n;
    }
}

void POSITION::pcRemove(int pc, int sq, LIST*& prev) {
    LIST* n = list[sq];
    prev = n->prev;
    if (n->next) n->next->prev = n->prev;
    if (n->prev) n->prev->next = n->next;
    else plist[pc] = n->next;
}

// Reads a non-negative decimal number of at most a few digits; anything else
// reads as `fallback`. The pointer is left after the token.
static int read_counter(const char*& p, int fallback) {
    while (*p == ' ') p++;
    if (*p < '0' || *p > '9') return fallback;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < 100000) v = v * 10 + (*p - '0');
        p++;
    }
    return int(v);
}

static void skip_token(const char*& p) {
    while (*p && *p != ' ') p++;
    while (*p == ' ') p++;
}

void POSITION::set_board(const char* fen) {
    std::snprintf(HIST_STACK::start_fen, sizeof(HIST_STACK::start_fen), "%s", fen);

    for (int sq = 0; sq < 128; sq++)
        if (on_board(sq)) board[sq] = 0;

    // Board field. Every loop is bounded by the 64 squares or the text's end.
    const char* p = fen;
    for (int r = 7; r >= 0 && *p; r--) {
        int f = 0;
        while (f < 8 && *p) {
            char c = *p++;
            if (c >= '1' && c <= '8') {
                f += c - '0';
                continue;
            }
            const char* hit = std::strchr(piece_name, c);
            int code = (c && hit) ? int(hit - piece_name) : 0;
            // the blocker code is no man: never put it on a playing square
            if (code >= wking && code <= bpawn) board[SQ(r, f)] = code;
            f++;
        }
        if (*p) p++;
    }
    while (*p == ' ') p++;

    if (*p == 'w' || *p == 'W') player = white;
    else if (*p == 'b' || *p == 'B') player = black;
    opponent = invert(player);
    skip_token(p);

    // X-FEN letters (KQkq: the outermost rook on that side of the king) and
    // Shredder-FEN files (HAha: the rook on that file) both name a rook on
    // the back rank; a right without its king and rook there is dropped.
    castle = 0;
    if (*p != '-') {
        for (; *p && *p != ' '; p++) {
            const char c = *p;
            const int col = (c >= 'a' && c <= 'z') ? black : white;
            const char u = col == black ? char(c - 'a' + 'A') : c;
            if (u != 'K' && u != 'Q' && (u < 'A' || u > 'H')) break;
            const int rank = col == white ? 0 : 7;
            const int kc = COMBINE(col, king), rc = COMBINE(col, rook);
            int kf = -1;
            for (int f = 0; f < 8; f++)
                if (board[SQ(rank, f)] == kc) kf = f;
            if (kf < 0) continue;
            int rf = -1;
            if ((u == 'K' || u == 'Q') && !chess960) {
                const int corner = u == 'K' ? 7 : 0;
                if (kf == 4 && board[SQ(rank, corner)] == rc) rf = corner;
            } else if (u == 'K') {
                for (int f = 7; f > kf && rf < 0; f--)
                    if (board[SQ(rank, f)] == rc) rf = f;
            } else if (u == 'Q') {
                for (int f = 0; f < kf && rf < 0; f++)
                    if (board[SQ(rank, f)] == rc) rf = f;
            } else if (board[SQ(rank, u - 'A')] == rc && u - 'A' != kf) {
                rf = u - 'A';
            }
            if (rf < 0) continue;
            const int i = 2 * col + (rf > kf ? 0 : 1);
            castle |= 1 << i;
            cst.rook[i] = SQ(rank, rf);
        }
    }
    skip_token(p);

    epsquare = 0;
    if (p[0] >= 'a' && p[0] <= 'h' && p[1] >= '1' && p[1] <= '8') epsquare = (p[0] - 'a') + 16 * (p[1] - '1');
    skip_token(p);

    fifty = read_counter(p, 0);
    int move_number = read_counter(p, 1);
    if (fifty > MAX_FEN_FIFTY) fifty = MAX_FEN_FIFTY;
    if (move_number < 1) move_number = 1;
    if (move_number > MAX_FEN_MOVE_NUMBER) move_number = MAX_FEN_MOVE_NUMBER;
    hply = 2 * (move_number - 1) + (player == black ? 1 : 0);
    castle_setup();

    // An en-passant square needs the pawn that has just passed it, or
    // the capture would remove a man that does not exist.
    if (epsquare) {
        int want_rank = player == white ? 5 : 2;
        int pawn_sq = epsquare - pawn_dir[player];
        int origin = epsquare + pawn_dir[player];
        if (rank_of(epsquare) != want_rank || board[pawn_sq] != COMBINE(opponent, pawn) || board[epsquare] ||
            board[origin])
            epsquare = 0;
    }

    // Records below the root belong to no game: clear them so repetition
    // scans never match a previous game's keys.
    std::memset(static_cast<void*>(hstack - 1), 0, sizeof(HIST_STACK) * size_t(hply + 1));

    init_data();
    set_root_check();
}

void POSITION::init_data() {
    pcsq_score[white].zero();
    pcsq_score[black].zero();
    pawn_c[white] = pawn_c[black] = 0;
    piece_c[white] = piece_c[black] = 0;
    for (int i = 0; i < 15; i++) man_c[i] = 0;
    all_man_c = 0;
    all_bb = 0;
    pieces_bb[white] = pieces_bb[black] = 0;
    pawns_bb[white] = pawns_bb[black] = 0;
    hash_key = 0;
    pawn_hash_key = 0;
    for (int i = 0; i < 15; i++) plist[i] = nullptr;

    for (int sq = 0; sq < 128; sq++) {
        if (!on_board(sq)) continue;
        LIST* n = list[sq];
        n->sq = sq;
        n->prev = n->next = nullptr;
        int p = board[sq];
        if (!p) continue;
        int c = PCOLOR(p);
        int s64 = SQ64(sq);
        pcAdd(p, sq, nullptr);
        hash_key ^= piece_hkey[p][s64];
        if (PIECE(p) == pawn) {
            pawn_hash_key ^= piece_hkey[p][s64];
            pawns_bb[c] |= __unit_bb[sq];
            pawn_c[c]++;
        } else {
            pieces_bb[c] |= __unit_bb[sq];
            piece_c[c] += piece_cv[p];
        }
        all_bb |= __unit_bb[sq];
        pcsq_score[c].add(pcsq[p][sq], pcsq[p][sq + 8]);
        man_c[p]++;
        all_man_c++;
    }
    if (epsquare) hash_key ^= ep_hkey[file_of(epsquare)];
    hash_key ^= cast_hkey[castle];
}

void POSITION::castle_setup() {
    for (int sq = 0; sq < 128; sq++) cst.keep[sq] = 15;
    for (int i = 0; i < 4; i++) {
        cst.empty[i] = cst.path[i] = 0;
        cst.shield[i] = false;
        if (!(castle & (1 << i))) continue;
        const int col = i >> 1, is_short = !(i & 1);
        const int rank = col == white ? 0 : 7;
        int k = -1;
        for (int f = 0; f < 8; f++)
            if (board[SQ(rank, f)] == COMBINE(col, king)) k = SQ(rank, f);
        const int r = cst.rook[i];
        const int kt = SQ(rank, is_short ? 6 : 2), rt = SQ(rank, is_short ? 5 : 3);
        auto span = [](int a, int b) {
            BITBOARD m = 0;
            for (int s = a < b ? a : b; s <= (a < b ? b : a); s++) m |= __unit_bb[s];
            return m;
        };
        const BITBOARD men = __unit_bb[k] | __unit_bb[r];
        cst.empty[i] = (span(k, kt) | span(r, rt)) & ~men;
        // the destination even when the king stays there: the rook leaving
        // may open the rank to it
        cst.path[i] = (span(k, kt) & ~__unit_bb[k]) | __unit_bb[kt];
        // a rook inside the rank may stand between the path and an attacker
        cst.shield[i] = file_of(r) != (is_short ? 7 : 0);
        cst.keep[k] &= u8(~(3 << (2 * col)));
        cst.keep[r] &= u8(~(1 << i));
    }
}

void POSITION::get_fen(char* out) const {
    char* o = out;
    for (int r = 7; r >= 0; r--) {
        int empty = 0;
        for (int f = 0; f < 8; f++) {
            int p = board[SQ(r, f)];
            if (!p) {
                empty++;
                continue;
            }
            if (empty) *o++ = char('0' + empty);
            empty = 0;
            *o++ = piece_name[p];
        }
        if (empty) *o++ = char('0' + empty);
        if (r) *o++ = '/';
    }
    *o++ = ' ';
    *o++ = player == white ? 'w' : 'b';
    *o++ = ' ';
    // KQkq where set_board reads them back as the same rook (standard
    // chess always), the rook's file otherwise
    if (!castle) *o++ = '-';
    for (int i = 0; i < 4; i++) {
        if (!(castle & (1 << i))) continue;
        const int col = i >> 1, is_short = !(i & 1);
        const int r = cst.rook[i];
        bool outermost = true;
        for (int s = r + (is_short ? 1 : -1); on_board(s) && rank_of(s) == rank_of(r); s += is_short ? 1 : -1)
            if (board[s] == COMBINE(col, rook)) outermost = false;
        if (!chess960)
            outermost = file_of(r) == (is_short ? 7 : 0) && board[SQ(rank_of(r), 4)] == COMBINE(col, king);
        const char letter = outermost ? "KQ"[i & 1] : char('A' + file_of(r));
        *o++ = col == white ? letter : char(letter - 'A' + 'a');
    }
    *o++ = ' ';
    if (epsquare) {
        *o++ = file_name[file_of(epsquare)];
        *o++ = rank_name[rank_of(epsquare)];
    } else {
        *o++ = '-';
    }
    std::sprintf(o, " %d %d", fifty, (hply - (player == black ? 1 : 0)) / 2 + 1);
}

void POSITION::new_board() { set_board(start_fen); }

void POSITION::print_board() const {
    char line[16];
    print("\n");
    for (int r = 7; r >= 0; r--) {
        line[0] = '\t';
        for (int f = 0; f < 8; f++) line[1 + f] = piece_name[board[SQ(r, f)]];
        line[9] = 0;
        print("%s\n", line);
    }
    char fen[128];
    get_fen(fen);
    print("%s\n", fen);
}

// Nodes are owned per position, so a list pointer is mapped to this
// position's node on the square the source's node is on now: the two lists
// hold the same men in the same order, so the nodes correspond one to one.
namespace {
LIST* own_node(LIST* const* list, const LIST* node) { return node ? list[node->sq] : nullptr; }
}  // namespace

void POSITION::copy_from(const POSITION& from) {
    std::memcpy(board_buf, from.board_buf, sizeof(board_buf));
    for (int pc = 0; pc < 15; pc++) {
        LIST* prev = nullptr;
        plist[pc] = nullptr;
        for (const LIST* n = from.plist[pc]; n; n = n->next) {
            LIST* mine = list[n->sq];
            mine->prev = prev;
            if (prev) prev->next = mine;
            else plist[pc] = mine;
            prev = mine;
        }
        if (prev) prev->next = nullptr;
    }
    player = from.player;
    opponent = from.opponent;
    castle = from.castle;
    cst = from.cst;
    epsquare = from.epsquare;
    fifty = from.fifty;
    hply = from.hply;
    for (int c = 0; c < 2; c++) {
        pawn_c[c] = from.pawn_c[c];
        piece_c[c] = from.piece_c[c];
        pieces_bb[c] = from.pieces_bb[c];
        pawns_bb[c] = from.pawns_bb[c];
        pcsq_score[c] = from.pcsq_score[c];
    }
    std::memcpy(man_c, from.man_c, sizeof(man_c));
    all_man_c = from.all_man_c;
    all_bb = from.all_bb;
    hash_key = from.hash_key;
    pawn_hash_key = from.pawn_hash_key;

    // history, from the guard record before the first move up to hply; a
    // record's list links are set only for a capture or a promotion, and the
    // record at hply is not written yet
    for (int i = -1; i <= hply; i++) {
        const HIST_STACK& h = from.hstack[i];
        hstack[i] = h;
        const bool made = i >= 0 && i < hply;
        hstack[i].capt_prev = made && m_capture(h.move) ? own_node(list, h.capt_prev) : nullptr;
        hstack[i].prom_prev = made && m_promote(h.move) ? own_node(list, h.prom_prev) : nullptr;
    }
}

void POSITION::mirror() {
    auto flip = [](int p) { return p == 0 ? 0 : (p > 6 ? p - 6 : p + 6); };
    for (int r = 0; r < 4; r++) {
        for (int f = 0; f < 8; f++) {
            int a = SQ(r, f), b = MIRRORR(a);
            int pa = board[a], pb = board[b];
            board[a] = flip(pb);
            board[b] = flip(pa);
        }
    }
    player = invert(player);
    opponent = invert(opponent);
    if (epsquare) epsquare = MIRRORR(epsquare);
    int c = 0;
    if (castle & BSLC_FLAG) c |= WSLC_FLAG;
    if (castle & BLC_FLAG) c |= WLC_FLAG;
    if (castle & WSLC_FLAG) c |= BSLC_FLAG;
    if (castle & WLC_FLAG) c |= BLC_FLAG;
    castle = c;
    const int rooks[4] = {cst.rook[2], cst.rook[3], cst.rook[0], cst.rook[1]};
    for (int i = 0; i < 4; i++) cst.rook[i] = MIRRORR(rooks[i]);
    castle_setup();
    init_data();
    set_root_check();
}

// The fifty-move rule or a repetition.
bool POSITION::draw() const {
    // at fifty after a checking move the position may still be mate
    if (fifty > FIFTY_MOVE_LIMIT || (fifty == FIFTY_MOVE_LIMIT && !hstack[hply - 1].checks)) return true;
    if (hply <= 1) return false;
    for (int i = hply - 2; i >= hply - fifty && i >= 0; i -= 2)
        if (hstack[i].hash_key == hash_key) return true;
    return false;
}

char HIST_STACK::start_fen[128];

int setup_hply() {
    // read back from the set-up text, so every set_board (also those of the
    // test commands) moves the floor
    const char* p = HIST_STACK::start_fen;
    int fields = 0;
    char side = 'w';
    long number = 1;
    while (*p) {
        while (*p == ' ') p++;
        if (!*p) break;
        if (fields == 1) side = *p;
        if (fields == 5) number = strtol(p, nullptr, 10);
        fields++;
        while (*p && *p != ' ') p++;
    }
    long h = 2 * (number - 1) + (side == 'b' || side == 'B');
    return h < 0 ? 0 : h > MAX_GAME_PLY ? MAX_GAME_PLY : int(h);
}
