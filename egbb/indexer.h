// Position numbering of one table. Pawnless tables use all eight board
// symmetries (the white king in the a1-d1-d4 triangle), tables with pawns
// only the file mirror (the white king on files a-d). Identical men share
// one combined number, kings never stand next to each other.
#pragma once

#include <cstdint>

#include "egbb/material.h"

namespace egbb {

constexpr uint32_t NO_INDEX = 0xffffffffu;

struct KingPairs;
struct PairTable;

class Indexer {
public:
    explicit Indexer(const TableShape& shape);

    uint32_t size() const { return size_; }

    // Number of a position in table orientation (see orient), NO_INDEX when
    // the kings touch or stand on one square, a pawn is on an end rank or
    // two alike men share a square. A man on another man's square may still
    // get a number: legality is the caller's.
    uint32_t encode(const uint8_t* squares) const;

    // Squares of a number. Numbers that encode does not return (a mirror
    // image of a smaller one) decode to positions whose encode differs.
    void decode(uint32_t index, uint8_t* squares) const;

private:
    uint32_t men_index(const uint8_t* squares, int symmetry) const;

    const KingPairs* kings_;
    const PairTable* pairs_;
    int n_;
    bool same_;  // men 2 and 3 are alike
    uint32_t radix_[MAX_MEN] = {1, 1, 1, 1};
    uint32_t men_size_ = 1;
    uint32_t size_ = 0;
};

}  // namespace egbb
