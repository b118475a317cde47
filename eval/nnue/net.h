// The net: a perspective network (768 -> H) x 2 -> 1 with squared clipped
// ReLU, its weights in the quantised integers of the net file, and the file
// itself (reading, checking, writing). Layout and arithmetic: README.md.
#pragma once

#include <string>
#include <vector>

#include "base/types.h"

constexpr int NNUE_INPUTS = 768;
constexpr int NNUE_QA = 255;
constexpr int NNUE_QB = 64;
constexpr int NNUE_SCALE = 400;
constexpr int NNUE_MAX_HIDDEN = 2048;
constexpr int NNUE_HIDDEN_STEP = 16;   // the vector path works on 16 lanes
constexpr u32 NNUE_VERSION = 1;
constexpr u32 NNUE_SCRELU = 1;
constexpr size_t NNUE_HEADER_SIZE = 48;

// The weights of one net. Arrays are 64-byte aligned and never change after
// the net is built, so every search thread reads them without a lock.
struct NNUE_NET {
    int hidden = 0;
    u64 hash = 0;              // of the file's bytes after the header
    i16* ft_weights = nullptr; // [NNUE_INPUTS][hidden], input-major
    i16* ft_bias = nullptr;    // [hidden]
    i16* out_weights = nullptr;// [2 * hidden]: side to move's half, then the other's
    i32 out_bias = 0;

    NNUE_NET() = default;
    explicit NNUE_NET(int h) { resize(h); }
    ~NNUE_NET();
    NNUE_NET(const NNUE_NET&) = delete;
    NNUE_NET& operator=(const NNUE_NET&) = delete;
    NNUE_NET(NNUE_NET&& o) noexcept { swap(o); }
    NNUE_NET& operator=(NNUE_NET&& o) noexcept { swap(o); return *this; }
    void swap(NNUE_NET& o) noexcept;
    // zeroed arrays for h hidden units (h a multiple of NNUE_HIDDEN_STEP)
    void resize(int h);
};

// FNV-1a 64 over n bytes: the net file's hash of its weights
u64 nnue_fnv1a(const void* data, size_t n);
// the size of a file of h hidden units
size_t nnue_file_size(int h);

// Reads a net file's bytes into net; on any fault false, net untouched and
// one line in reason (no file name: the caller adds it).
bool nnue_read(const void* data, size_t size, NNUE_NET& net, std::string& reason);
// The same from a file.
bool nnue_read_file(const char* path, NNUE_NET& net, std::string& reason);
// The file's bytes of a net, hash included (net.hash is set to it).
std::vector<u8> nnue_bytes(NNUE_NET& net);
bool nnue_write_file(const char* path, NNUE_NET& net);
// A net of small random weights from seed, the same on every machine: a
// stand-in for tests and for the built-in net before a trained one exists.
void nnue_random(NNUE_NET& net, int hidden, u64 seed);
