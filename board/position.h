// The position: board, piece lists, hash keys, the game history, FEN,
// make/unmake, attacks, generation, legality, perft and the exchange
// evaluator. It knows no search: the ply stack, the picker and everything a
// search thread keeps live in the search thread (search/thread.h), which
// owns a POSITION.
#pragma once

#include "base/output.h"
#include "base/types.h"

// piece-list node
struct LIST {
    int sq;
    LIST* prev;
    LIST* next;
};

// one record per half-move made
struct HIST_STACK {
    u32 move;
    int castle;
    int epsquare;
    int fifty;
    int checks;
    int rev_check;
    LIST* capt_prev;
    LIST* prom_prev;
    SCORE pcsq_score[2];
    BITBOARD all_bb;
    u64 hash_key;
    u64 pawn_hash_key;
    BITBOARD pieces_bb[2];
    BITBOARD pawns_bb[2];
    static char start_fen[128];
};

// piece tables (board/position.cpp)
extern const char piece_name[];
extern const char file_name[];
extern const char rank_name[];
extern const int pic_tab[16];
extern const int piece_cv[16];
extern const int piece_see_v[16];
extern const int piece_mask[16];
extern const int pawn_dir[2];
extern BITBOARD __unit_bb[128];
extern int pcsq[14][128];
extern const u64 piece_hkey[14][64];
extern const u64 cast_hkey[16];
extern const u64 ep_hkey[8];
extern const char start_fen[];

// the hply of the last set-up position (HIST_STACK::start_fen): nothing below
// it belongs to the game
int setup_hply();

inline int PIECE(int p) { return pic_tab[p]; }

// Castling geometry, fixed by the set-up position, by right (the bit index
// of K, Q, k, q): the rook's square, the squares that must be empty but for
// king and rook, the squares the king crosses after its own and its
// destination (also when it stays), whether the rook may hide a rank attack
// on that path; and per square the rights a move from or to it keeps.
struct CASTLING {
    int rook[4];
    BITBOARD empty[4];
    BITBOARD path[4];
    bool shield[4];
    u8 keep[128];
};

// How coordinate text writes castling: the king's two-square step (standard
// chess; the king taking its rook where the step would be no two-square
// step), the king taking its own rook (UCI's Chess960), or O-O / O-O-O
// (xboard's FischerRandom). The driver sets it; the search never reads it.
enum CASTLE_TEXT { CASTLE_KING_STEP, CASTLE_KING_TAKES_ROOK, CASTLE_O_O };
extern int castle_text;

// Chess960 is played: a FEN's K, Q, k, q name the outermost rook on that
// side of the king (X-FEN) instead of a king on the e-file with the corner
// rook, and the book stays shut. Rook files (HAha) read the same either
// way. Set by the driver.
extern bool chess960;

struct POSITION {
    int* board;
    int player;
    int opponent;
    int castle;
    int epsquare;
    int fifty;
    int hply;
    int pawn_c[2];
    int piece_c[2];
    int man_c[15];
    int all_man_c;
    BITBOARD all_bb;
    BITBOARD pieces_bb[2];
    BITBOARD pawns_bb[2];
    u64 hash_key;
    u64 pawn_hash_key;
    SCORE pcsq_score[2];
    CASTLING cst;
    int board_buf[192];
    LIST* list[128];
    LIST* plist[15];
    // hstack[-1] exists: it carries the check status of a position set up
    // from FEN, so "is the side to move in check" is always hstack[hply - 1]
    HIST_STACK hstack_buf[MAX_HSTACK + 1];
    HIST_STACK* const hstack = hstack_buf + 1;

    POSITION();
    ~POSITION();
    POSITION(const POSITION&) = delete;
    POSITION& operator=(const POSITION&) = delete;

    // ---- set-up and FEN (board/position.cpp) ----
    void pcAdd(int pc, int sq, LIST* after);
    void pcRemove(int pc, int sq, LIST*& prev);
    void set_board(const char* fen);
    void init_data();
    void get_fen(char* out) const;
    void new_board();
    void print_board() const;
    void mirror();
    // cst from castle, cst.rook and the kings' squares
    void castle_setup();
    // castling by right i passes no attacked or occupied square (the king
    // is known not to be in check)
    bool castle_path_ok(int i) const;
    // this position made the same as `from`, history included (the
    // parallel search's copies); piece lists keep their own nodes
    void copy_from(const POSITION& from);
    // true when `fen` is a complete, sane position set_board may be given
    // from outside: the driver answers an error instead of setting it
    static bool fen_ok(const char* fen);
    bool draw() const;   // the fifty-move rule or a repetition
    // the record hstack[hply - 1] of a set-up root: its checkers in the form
    // of a move's check status (checks, rev_check, move's to square)
    void set_root_check();

    // ---- attacks, make/unmake, legality, exchange (board/) ----
    int attacks(int col, int sq) const;
    int checks(u32 move, int& rev_check) const;
    void do_move(const u32& move);
    void undo_move();
    void do_null();
    void undo_null();
    int in_check(u32 move) const;
    int pinned_on_king(int sq, int col) const;
    int is_legal_fast(u32 move) const;
    int see(u32 move);
    bool hply_in_check() const { return hstack[hply - 1].checks != 0; }

    // ---- generation (board/move_gen.cpp, board/legal.cpp) ----
    // Each writes its moves from `out` on and returns the end of what it
    // wrote: pseudo-legal moves (evasions: legal ones) in a fixed order that
    // the picker and the perft counts depend on.
    u32* gen_caps(u32* out, bool recap = false) const;   // recap: captures on the last move's square only
    u32* gen_noncaps(u32* out) const;
    u32* gen_all(u32* out) const { return gen_noncaps(gen_caps(out)); }
    u32* gen_checks(u32* out) const;   // quiet moves that give check
    u32* gen_evasions(u32* out);       // in check; lifts the king off all_bb while it tests its steps

    // ---- legal moves, over a list of their own (board/) ----
    void print_allmoves();
    int san_mov(u32& move, char* text);   // the legal move a SAN word names, into move
    int is_legal(u32& move);              // completes move from the legal move it matches
    u64 perft_gen_all(int depth);         // leaves of the legal tree by generate, make and test
};

// move text (board/move_text.cpp)
void mov_str(const u32& move, char* out);
void mov_strx(const u32& move, char* out);
void sq_str(const int& sq, char* out);
void str_sq(const char* text, int& sq);
void str_mov(u32& move, char* text);
