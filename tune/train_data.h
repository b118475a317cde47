// Training positions for the net trainer: the text lines
// `FEN | score | result` (White's view) read into a packed form that holds
// what the net sees (the men, the side to move) and the two targets, turned
// to the side to move's view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One position in 32 bytes, so 20 million take 640 MB.
struct TRAIN_POS {
    uint64_t occupied;   // a bit per square with a man on it, a1 = 0, h8 = 63
    uint8_t men[16];     // the men in square order, two a byte (low nibble first): colour * 6 + type
    int16_t score;       // side to move's view, centipawns
    uint8_t result;      // side to move's view: 0 loss, 1 draw, 2 win
    uint8_t black;       // 1 when Black is to move
    uint32_t unused;
};
static_assert(sizeof(TRAIN_POS) == 32);

// The net's inputs, one per (own/their, type, square).
constexpr int NET_INPUTS = 768;
constexpr int MAX_MEN = 32;

// Fills own[] and their[] with the input indices of the side to move's and
// the other side's view; returns the number of men.
int train_features(const TRAIN_POS& p, uint16_t* own, uint16_t* their);

// One data line into `out`; false for a line that is not `FEN | score | result`
// with a legal-looking board (eight ranks of eight squares, one king a side, no
// pawn on the first or last rank, at most 32 men), side `w`/`b`, an integer
// score and a result spelt 1.0, 0.5 or 0.0.
bool train_parse_line(const char* line, size_t length, TRAIN_POS& out);

struct TRAIN_DATA {
    std::vector<TRAIN_POS> train, held;
    uint64_t lines = 0;     // lines read, skipped ones included
    uint64_t skipped = 0;   // lines that did not parse
    uint64_t hash = 0;      // FNV-1a 64 of the bytes read (the files one after another): names the data
};

struct TRAIN_READ {
    double holdout = 0.01;        // share of the positions held out of training
    uint64_t seed = 1;
    uint64_t max_positions = 0;   // stop after this many readable lines; 0 = all
    int threads = 1;
};

// Reads the files in order, parsing in threads. A run of HOLD_RUN positions
// in a row goes to `held` or `train` as a whole, chosen by a hash of the
// seed and the run's number: the positions of one game are mostly next to
// each other, so few games are split between the two. False with `error`
// set when a file cannot be opened.
constexpr uint64_t HOLD_RUN = 64;
bool train_read(const std::vector<std::string>& files, const TRAIN_READ& opt, TRAIN_DATA& data,
                std::string& error);

