// The FEN reader: the checker must refuse whatever set_board cannot take, and
// a position it accepts must survive every legal move made and taken back.
#include <cstring>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::init_engine();
    const std::string fen = fuzz::text(data, size);
    if (!POSITION::fen_ok(fen.c_str())) return 0;
    SEARCHER* board = main_searcher;
    board->set_board(fen.c_str());
    char back[128];
    board->pos.get_fen(back);
    // what the board writes it must read again, to the same position
    if (!POSITION::fen_ok(back)) abort();
    const u64 key = board->pos.hash_key;
    board->set_board(back);
    if (board->pos.hash_key != key) abort();
    board->pstack->count = 0;
    board->gen_all();
    const int n = board->pstack->count;
    u32 moves[256];
    memcpy(moves, board->pstack->move_st, sizeof(u32) * size_t(n < 256 ? n : 256));
    for (int i = 0; i < n && i < 256; i++) {
        board->pos.do_move(moves[i]);
        board->pos.undo_move();
        if (board->pos.hash_key != key) abort();
    }
    // the staged picker and plain generation must count the same tree
    if (board->perft(2, false) != board->pos.perft_gen_all(2)) abort();
    return 0;
}
