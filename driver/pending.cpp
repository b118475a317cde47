// Stand-ins for what the interpreter calls before the owning folder has built
// it. Each does the least harmful thing. Whoever builds the real function
// deletes its stand-in here (and the whole group once it is empty).
#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/attack.h"
#include "board/searcher.h"
#include "driver/commands.h"
#include "smp/processor.h"

// ---- board/: position and FEN ----
const char piece_name[] = "_KQRBNPkqrbnpZ";
const char file_name[] = "abcdefgh";
const char rank_name[] = "12345678";
const char start_fen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

SEARCHER::SEARCHER() {
    board = board_buf + 36;
    for (int& b : board_buf) b = elephant;
    for (int sq = 0; sq < 128; sq++) {
        if (on_board(sq)) board[sq] = blank;
        list[sq] = nullptr;
    }
    pstack = stack;
    player = white;
    opponent = black;
    castle = epsquare = fifty = hply = ply = 0;
    hash_key = pawn_hash_key = 0;
    nodes = qnodes = time_check = 0;
    stop_flag = 0;
    used = false;
    processor_id = 0;
    master = nullptr;
    n_workers = 0;
    for (HIST_STACK& h : hstack_buf) h = HIST_STACK{};
}
SEARCHER::~SEARCHER() {}

void SEARCHER::set_board(const char* fen) {
    snprintf(HIST_STACK::start_fen, sizeof HIST_STACK::start_fen, "%s", fen);
    for (int sq = 0; sq < 128; sq++)
        if (on_board(sq)) board[sq] = blank;
    const char* p = fen;
    for (int r = 7; r >= 0; r--) {
        for (int f = 0; f < 8 && *p;) {
            if (isdigit((unsigned char)*p)) f += *p - '0';
            else {
                const char* c = strchr(piece_name, *p);
                if (c && *p) board[SQ(r, f)] = int(c - piece_name);
                f++;
            }
            p++;
        }
        if (*p) p++;
    }
    if (*p == 'w' || *p == 'W') player = white;
    else if (*p == 'b' || *p == 'B') player = black;
    opponent = invert(player);
    while (*p && *p != ' ') p++;
    while (*p == ' ') p++;
    castle = 0;
    for (; *p && *p != ' '; p++) {
        const char* c = strchr("KQkq", *p);
        if (c && *p) castle |= 1 << (c - "KQkq");
    }
    while (*p == ' ') p++;
    epsquare = 0;
    if (*p >= 'a' && *p <= 'h' && p[1] >= '1' && p[1] <= '8') epsquare = SQ(p[1] - '1', p[0] - 'a');
    while (*p && *p != ' ') p++;
    int move_number = 1;
    fifty = 0;
    if (*p) sscanf(p, "%d %d", &fifty, &move_number);
    hply = 2 * (move_number - 1) + (player == black);
    init_data();
}

void SEARCHER::init_data() {
    ply = 0;
    pstack = stack;
    all_man_c = 0;
    for (int sq = 0; sq < 128; sq++)
        if (on_board(sq) && board[sq] != blank) all_man_c++;
    first_search = 1;
    last_book_move = hply;
}

void SEARCHER::new_board() { set_board(start_fen); }

void SEARCHER::get_fen(char* out) const {
    for (int r = 7; r >= 0; r--) {
        int empty = 0;
        for (int f = 0; f < 8; f++) {
            int pc = board[SQ(r, f)];
            if (pc == blank) { empty++; continue; }
            if (empty) *out++ = char('0' + empty);
            empty = 0;
            *out++ = piece_name[pc];
        }
        if (empty) *out++ = char('0' + empty);
        if (r) *out++ = '/';
    }
    *out++ = ' ';
    *out++ = player == white ? 'w' : 'b';
    *out++ = ' ';
    if (!castle) *out++ = '-';
    for (int i = 0; i < 4; i++)
        if (castle & (1 << i)) *out++ = "KQkq"[i];
    *out++ = ' ';
    if (epsquare) { *out++ = file_name[file_of(epsquare)]; *out++ = rank_name[rank_of(epsquare)]; }
    else *out++ = '-';
    sprintf(out, " %d %d", fifty, (hply - (player == black)) / 2 + 1);
}

void SEARCHER::print_board() const {
    char fen[256];
    print("\n");
    for (int r = 7; r >= 0; r--) {
        char row[10];
        for (int f = 0; f < 8; f++) row[f] = piece_name[board[SQ(r, f)]];
        row[8] = 0;
        print("\t%s\n", row);
    }
    get_fen(fen);
    print("%s\n", fen);
}

void SEARCHER::mirror() {
    for (int r = 0; r < 4; r++)
        for (int f = 0; f < 8; f++) {
            int a = SQ(r, f), b = a ^ 0x70;
            int pa = board[a], pb = board[b];
            board[a] = pb ? (pb > 6 ? pb - 6 : pb + 6) : 0;
            board[b] = pa ? (pa > 6 ? pa - 6 : pa + 6) : 0;
        }
    player = invert(player);
    opponent = invert(opponent);
    if (epsquare) epsquare = SQ(7 - rank_of(epsquare), file_of(epsquare));
    castle = ((castle & 3) << 2) | ((castle >> 2) & 3);
    init_data();
}

bool SEARCHER::fen_ok(const char* fen) {
    int kings[2] = {0, 0};
    const char* p = fen;
    for (int r = 7; r >= 0; r--) {
        int f = 0;
        while (*p && *p != '/' && *p != ' ') {
            if (*p >= '1' && *p <= '8') f += *p - '0';
            else {
                const char* c = strchr(piece_name + 1, *p);
                if (!c || *p == 'Z') return false;
                int pc = int(c - piece_name);
                if (pc == wking) kings[white]++;
                if (pc == bking) kings[black]++;
                f++;
            }
            if (f > 8) return false;
            p++;
        }
        if (f != 8) return false;
        if (r && *p++ != '/') return false;
    }
    if (kings[white] != 1 || kings[black] != 1) return false;
    if (*p++ != ' ') return false;
    if (*p != 'w' && *p != 'b') return false;
    if (*++p != ' ') return false;
    p++;
    if (*p == '-') p++;
    else {
        if (!*p || *p == ' ') return false;
        while (*p && *p != ' ')
            if (!strchr("KQkq", *p++)) return false;
    }
    if (*p++ != ' ') return false;
    if (*p == '-') p++;
    else if (*p >= 'a' && *p <= 'h' && (p[1] == '3' || p[1] == '6')) p += 2;
    else return false;
    return *p == 0 || *p == ' ';
}

// ---- board/: moves and generation ----
int SEARCHER::attacks(int, int) const { return 0; }
void SEARCHER::do_move(const u32&) {}
void SEARCHER::undo_move() {}
void SEARCHER::gen_all() {}
void SEARCHER::print_allmoves() {}
int SEARCHER::is_legal(u32&) { return 0; }
void mov_str(const u32& move, char* out) { mov_strx(move, out); }
void mov_strx(const u32& move, char* out) {
    sprintf(out, "%c%c%c%c", file_name[file_of(m_from(move)) & 7], rank_name[rank_of(m_from(move)) & 7],
            file_name[file_of(m_to(move)) & 7], rank_name[rank_of(m_to(move)) & 7]);
}

// ---- board/: attack tables ----
void initmagicmoves() {}
void init_in_between() {}

// ---- eval/ ----
void SEARCHER::pre_calculate() {}
void cmd_score() {}
void cmd_runeval(const char*) {}

// ---- eval/: endgame bitbases ----
void start_egbb_loader() { egbb_thread_stoped = true; }
void cmd_egbb_path(const char*) {}
void cmd_egbb_cache_size(int) {}
void cmd_egbb_load_type(int type) { SEARCHER::egbb_load_type = type; }

// ---- search/ ----
void cmd_runsearch(const char*) {}

// ---- board/: test commands ----
void cmd_perft(int) {}

// ---- book/ ----
void load_book() { book_loaded = false; }
void cmd_book(const char* argument) {
    if (!argument) return;
    if (!strcmp(argument, "on")) book_loaded = true;
    else if (!strcmp(argument, "off")) book_loaded = false;
}
void cmd_build(char**) {}
void cmd_merge(char**) {}
