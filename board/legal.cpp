// Legality questions answered on the unchanged board.
#include "board/attack.h"
#include "board/searcher.h"

// The step from col's king towards sq when sq is the only thing between that
// king and an enemy slider on the line, else 0. What stands on sq is not
// looked at: the same call finds own pinned men and own men shielding the
// enemy king from an own slider (discovered-check candidates).
int SEARCHER::pinned_on_king(int sq, int col) const {
    const int K = plist[COMBINE(col, king)]->sq;
    const int d = _sqatt_step[sq - K];
    if (!d || (in_between[SQ64(sq)][SQ64(K)] & all_bb)) return 0;
    int s = sq + d;
    while (!board[s]) s += d;
    const int p = board[s];
    if (on_board(s) && PCOLOR(p) != col && (piece_mask[p] & _sqatt_pieces[s - K])) return d;
    return 0;
}
