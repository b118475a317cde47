// Retrograde solution of one table, given the solved tables its captures
// and promotions lead to.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "egbb/material.h"
#include "egbb/value.h"

namespace egbb {

// Value of a position of another, already solved table, for its side to
// move; V_DRAW for bare kings.
using Lookup = std::function<uint8_t(const Position&)>;

struct Solution {
    std::vector<uint8_t> value[2];  // by side to move, numbered by Indexer
    int longest[2] = {0, 0};        // deepest decided value, plies
    uint64_t wins[2] = {0, 0}, draws[2] = {0, 0}, losses[2] = {0, 0};
};

Solution solve(const TableShape& shape, const Lookup& smaller);

}  // namespace egbb
