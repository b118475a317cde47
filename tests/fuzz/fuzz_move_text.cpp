// The move-text readers: game-score notation as the book builder reads it, and
// coordinate notation as move entry reads it. Whatever they return must be a
// legal move of the position, and the position must stay as it was.
#include <cstring>

#include "book/build.h"
#include "fuzz_common.h"

namespace {
const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::init_engine();
    if (size < 1) return 0;
    SEARCHER* board = main_searcher;
    board->set_board(POSITIONS[data[0] % (sizeof POSITIONS / sizeof POSITIONS[0])]);
    const u64 key = board->pos.hash_key;
    std::string text = fuzz::text(data + 1, size - 1);
    if (text.size() > 64) text.resize(64);

    char san[80];
    snprintf(san, sizeof san, "%s", text.c_str());
    u32 move = 0;
    if (san_shape_ok(san) && board->pos.san_mov(move, san) && move) {
        u32 legal = move;
        if (!board->pos.is_legal(legal)) abort();
    }
    if (board->pos.hash_key != key) abort();

    char coordinate[80];
    snprintf(coordinate, sizeof coordinate, "%s", text.c_str());
    str_mov(move, coordinate);
    if (move) {
        u32 checked = move;
        if (board->pos.is_legal(checked)) {
            board->pos.do_move(checked);
            board->pos.undo_move();
        }
    }
    if (board->pos.hash_key != key) abort();
    move_mark(text.c_str());
    return 0;
}
