// The trainer's net, (768 -> H) x 2 -> 1 with the squared clipped ReLU:
// float weights while training, and the quantised net file the engine loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tune/train_data.h"

constexpr int NET_QA = 255, NET_QB = 64, NET_SCALE = 400;
constexpr int NET_MIN_HIDDEN = 16, NET_MAX_HIDDEN = 2048;
// every weight and bias stays within this while training, so the quantised
// output weights fit |w| <= 127 and no accumulator can leave int16
constexpr float NET_CLIP = 1.98f;
constexpr size_t NET_HEADER = 48;

// All parameters in one array in the file's order: feature weights
// (input-major, [768][H]), feature biases [H], output weights [2H] (the side
// to move's accumulator first), output bias. One array lets the optimiser
// and the gradient sums walk them as one.
//
// `w` is what the net computes with. Trained with the file's steps, `w` is
// `master` rounded to them (1/255 for the feature layer, 1/64 for the output
// weights, 1/16320 for the output bias) after every step, while the small
// steps of the optimiser go to `master`: the float net then scores as the
// quantised one does, up to the integer divisions. Without `master` the
// optimiser moves `w` itself.
struct TRAIN_NET {
    int hidden = 0;
    std::vector<float> w, master;
    const float* feature() const { return w.data(); }
    const float* feature_bias() const { return w.data() + size_t(NET_INPUTS) * size_t(hidden); }
    const float* output() const { return feature_bias() + hidden; }
    float output_bias() const { return w.back(); }
};

inline size_t net_parameters(int hidden) { return size_t(NET_INPUTS + 3) * size_t(hidden) + 1; }

// Small random feature weights and output weights from the seed, zero biases.
void net_init(TRAIN_NET& net, int hidden, uint64_t seed);

// The float net's output for the side to move, in sigmoid units: the score in
// centipawns is NET_SCALE times it.
float net_forward(const TRAIN_NET& net, const TRAIN_POS& p);

struct QUANT_NET {
    int hidden = 0;
    std::vector<int16_t> feature, feature_bias, output;
    int32_t output_bias = 0;
};

void net_quantise(const TRAIN_NET& net, QUANT_NET& q);
// Rounds w[lo, hi) to the file's steps, from `from` (the master weights, or w itself).
void net_round(TRAIN_NET& net, const float* from, size_t lo, size_t hi);
// The file's bytes, header and hash included.
std::vector<uint8_t> net_file_bytes(const QUANT_NET& q);
uint64_t net_hash(const uint8_t* body, size_t size);
// Written to a temporary name and renamed, so a reader never sees half a net.
bool net_write(const QUANT_NET& q, const std::string& path, uint64_t& hash, std::string& error);
// Reads and checks a net file (as strictly as the engine does) for the tests and --check.
bool net_read(const std::string& path, QUANT_NET& q, std::string& error);
// The quantised net's score in centipawns for the side to move, in the
// integer arithmetic the engine uses.
int net_quant_eval(const QUANT_NET& q, const TRAIN_POS& p);
