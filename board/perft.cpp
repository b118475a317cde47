// Move-tree count by generate, make and test: the reference the picker's
// count is checked against.
#include "board/position.h"

u64 POSITION::perft_gen_all(int depth) {
    u32 moves[MAX_MOVES];
    const u32* const end = gen_all(moves);
    u64 n = 0;
    for (const u32* m = moves; m != end; m++) {
        do_move(*m);
        if (!attacks(player, plist[COMBINE(opponent, king)]->sq)) n += depth > 1 ? perft_gen_all(depth - 1) : 1;
        undo_move();
    }
    return n;
}
