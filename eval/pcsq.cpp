// The table pcsq: material plus piece square, by piece and 0x88 square, built
// from the terms of eval/terms/material.h.
#include "eval/eval.h"
#include "eval/terms.h"

namespace {

using namespace terms;

const int* const type_pcsq[7] = {nullptr, KING_PCSQ, QUEEN_PCSQ, ROOK_PCSQ, BISHOP_PCSQ, KNIGHT_PCSQ, PAWN_PCSQ};

}  // namespace

void pre_calculate() {
    // Rows 0 and 13 are never read and keep their zeros.
    for (int pc = wking; pc <= bpawn; pc++) {
        const int type = PIECE(pc);
        const int* t = type_pcsq[type];
        const bool is_black = PCOLOR(pc);
        for (int sq = 0; sq < 128; sq++) {
            const int material = on_board(sq) ? MATERIAL_MID[type] : MATERIAL_END[type];
            pcsq[pc][sq] = material + t[is_black ? MIRRORR(sq) : sq];
        }
    }
}
