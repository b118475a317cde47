// The tables: every ending of the two kings and at most two other men, with
// the colours the right way round (White holds the stronger men) and the
// men in a fixed order.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "egbb/position.h"

namespace egbb {

struct TableShape {
    int id = 0;
    std::string name;  // "KQKR": White's men, then Black's
    int n = 2;
    uint8_t piece[MAX_MEN] = {WKING, BKING, 0, 0};  // men 2, 3 by ascending piece code
    bool pawns = false;                             // any pawn: only the file mirror is a symmetry
    bool en_passant = false;                        // a pawn on each side
};

// Every 3- and 4-man table (bare kings have none: always a draw).
const std::vector<TableShape>& catalogue();

const TableShape* find_shape(const std::string& name);

// Puts a position into its table's orientation: colours swapped when the
// table holds the men the other way round, the men sorted. Returns the
// table id, or -1 for bare kings or a material with no table.
int orient(const Position& in, Position& out);

// The table's men on random squares, random side to move: may be illegal.
inline Position random_placement(std::mt19937& rng, const TableShape& s) {
    Position p;
    p.n = s.n;
    p.side = int(rng() & 1);
    for (int i = 0; i < s.n; i++) {
        p.piece[i] = s.piece[i];
        p.square[i] = uint8_t(rng() % 64);
    }
    return p;
}

// The tables a table's captures and promotions lead to.
std::vector<int> dependencies(const TableShape& shape);

}  // namespace egbb
