// Playing levels: a weaker search by a node limit that falls with the level,
// and a pick among the best root lines that may take a worse one, by chance
// and never by more than the level allows.
#pragma once

#include "base/types.h"

constexpr int LEVEL_ELO_MIN = 1320;
constexpr int LEVEL_ELO_MAX = 2250;   // full strength at 10 s + 0.1 s (search/level.cpp)
// root lines searched with exact scores for the pick, where it can err
constexpr int LEVEL_LINES = 4;

// The level of one search; elo 0 is full strength.
struct PLAY_LEVEL {
    int elo = 0;
    u64 seed = 0;   // with the position's key, the pick's chance
};

// nodes a search at the level may take
u64 level_nodes(int elo);
// the root lines it searches: one where the pick never errs
int level_lines(int elo);
// centipawns: the scale of the error the pick makes, and the most it may lose
int level_spread(int elo);
int level_max_loss(int elo);

// The line to play of `n` lines whose scores stand best first; `random` is
// any 64 bits. Lines more than level_max_loss below the best are never taken,
// and a mate found is always played.
int level_pick(const int* scores, int n, int elo, u64 random);

// 64 well mixed bits of x
u64 level_mix(u64 x);
