// The net file loader: any bytes are refused with a one-line reason or read
// into a net whose kernels agree with each other on every position tried.
// Each input is also tried with its hash made right, so the fields behind
// the hash are reached too.
#include <cstring>
#include <string>
#include <vector>

#include "eval/nnue/nnue.h"
#include "fuzz_common.h"

namespace {
const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

void try_bytes(const std::vector<u8>& bytes) {
    NNUE_NET net;
    std::string reason;
    if (!nnue_read(bytes.data(), bytes.size(), net, reason)) {
        if (reason.empty() || reason.find('\n') != std::string::npos) abort();
        return;
    }
    if (net.hidden <= 0 || net.hidden > NNUE_MAX_HIDDEN || net.hidden % NNUE_HIDDEN_STEP) abort();
    static std::vector<i16> buf(4 * NNUE_MAX_HIDDEN + 32);
    // 64-byte aligned rows for the vector kernels
    i16* base = reinterpret_cast<i16*>((reinterpret_cast<uintptr_t>(buf.data()) + 63) & ~uintptr_t(63));
    i16* const a[2] = {base, base + NNUE_MAX_HIDDEN};
    i16* const b[2] = {base + 2 * NNUE_MAX_HIDDEN, base + 3 * NNUE_MAX_HIDDEN};
    for (const char* fen : POSITIONS) {
        game.set_board(fen);
        nnue_refresh(net, game.pos, a);
        nnue_refresh_portable(net, game.pos, b);
        for (int v = 0; v < 2; v++)
            if (std::memcmp(a[v], b[v], sizeof(i16) * net.hidden)) abort();
        if (nnue_output(net, a, game.pos.player) != nnue_output_portable(net, a, game.pos.player)) abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::init_engine();
    std::vector<u8> bytes(data, data + size);
    try_bytes(bytes);
    if (size >= NNUE_HEADER_SIZE) {
        const u64 h = nnue_fnv1a(bytes.data() + NNUE_HEADER_SIZE, size - NNUE_HEADER_SIZE);
        for (int i = 0; i < 8; i++) bytes[32 + i] = u8(h >> (8 * i));
        try_bytes(bytes);
    }
    // through a file as the settings read it
    const std::string path = fuzz::scratch_file("net.nnue", data, size);
    NNUE_NET net;
    std::string reason;
    if (!nnue_read_file(path.c_str(), net, reason) && reason.empty()) abort();
    remove(path.c_str());
    return 0;
}
