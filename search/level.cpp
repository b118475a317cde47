// The playing levels' node limits and their pick among the root lines.
#include "search/level.h"

#include <algorithm>
#include <cmath>

#include "search/rules.h"

namespace {

// Measured against Stockfish at its own UCI_Elo (bench/levels.sh): the node
// limit is NODES_AT_MIDDLE at MIDDLE_ELO and doubles every ELO_PER_DOUBLING
// below it. Above it a doubling is worth less on that scale: full strength
// at 10 s + 0.1 s (about 600,000 nodes a move, four doublings up) scored
// 29 % against 2400, about 2250, so the limit doubles every 64 there, and
// the top of the scale is that full strength.
constexpr double MIDDLE_ELO = 2000;
constexpr double NODES_AT_MIDDLE = 40000;
constexpr double ELO_PER_DOUBLING = 116, ELO_PER_DOUBLING_ABOVE = 64;
// the pick's error, LOWEST_SPREAD at the lowest level, falls to none at
// SPREAD_END: above it the level is the node limit alone, on one line
constexpr double LOWEST_SPREAD = 100;
constexpr double SPREAD_END = 2000;
constexpr double LOWEST_MAX_LOSS = 250, HIGHEST_MAX_LOSS = 40;

// 0 at the lowest level, 1 at the highest
double height(int elo) {
    return double(std::clamp(elo, LEVEL_ELO_MIN, LEVEL_ELO_MAX) - LEVEL_ELO_MIN) / (LEVEL_ELO_MAX - LEVEL_ELO_MIN);
}

}  // namespace

u64 level_nodes(int elo) {
    const int e = std::clamp(elo, LEVEL_ELO_MIN, LEVEL_ELO_MAX);
    const double per_doubling = e > MIDDLE_ELO ? ELO_PER_DOUBLING_ABOVE : ELO_PER_DOUBLING;
    return u64(NODES_AT_MIDDLE * std::exp2((e - MIDDLE_ELO) / per_doubling));
}

int level_spread(int elo) {
    const double share = (SPREAD_END - std::clamp(elo, LEVEL_ELO_MIN, LEVEL_ELO_MAX)) / (SPREAD_END - LEVEL_ELO_MIN);
    return int(std::lround(LOWEST_SPREAD * std::max(share, 0.0)));
}

int level_lines(int elo) { return level_spread(elo) > 0 ? LEVEL_LINES : 1; }

int level_max_loss(int elo) {
    return int(std::lround(LOWEST_MAX_LOSS + (HIGHEST_MAX_LOSS - LOWEST_MAX_LOSS) * height(elo)));
}

u64 level_mix(u64 x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

int level_pick(const int* scores, int n, int elo, u64 random) {
    if (n <= 1 || scores[0] > rules::MATE_DISPLAY_LIMIT) return 0;
    const int spread = level_spread(elo), max_loss = level_max_loss(elo);
    if (spread <= 0) return 0;
    // a worse line is taken in proportion to exp(-loss / spread)
    double weights[LEVEL_LINES * 16];
    n = std::min(n, int(sizeof weights / sizeof weights[0]));
    double total = 0;
    for (int i = 0; i < n; i++) {
        const int loss = scores[0] - scores[i];
        weights[i] = loss <= max_loss ? std::exp(-double(loss) / spread) : 0;
        total += weights[i];
    }
    double r = double(random >> 11) * 0x1p-53 * total;
    for (int i = 0; i < n; i++) {
        if (r < weights[i]) return i;
        r -= weights[i];
    }
    return 0;
}
