// The net the engine evaluates with: which one is loaded (the built-in one
// unless a file was given), whether the search uses it, and the evaluation
// of a position with it. Changed only while no search runs; read by every
// search thread.
#pragma once

#include <string>

#include "board/position.h"
#include "eval/nnue/accum.h"
#include "eval/nnue/net.h"

// the net in use: the built-in one until a file loads
const NNUE_NET& nnue_net();
// Makes the net of a file (or of bytes in memory) the net in use; on a
// fault false with the reason, and the net in use stays.
bool nnue_load_file(const char* path, std::string& reason);
bool nnue_load_memory(const void* data, size_t size, std::string& reason);
// back to the built-in net
void nnue_load_builtin();
// the file the net in use came from, "<built-in>" for the built-in one
const char* nnue_source();
// the built-in net's file bytes, as the build embedded them
const u8* nnue_builtin_bytes(size_t& size);

// Whether the search evaluates with the net (off: the hand-written evaluation).
void nnue_set_on(bool on);
extern bool nnue_on_now;   // read at every move the search makes: nnue_is_on()
inline bool nnue_is_on() { return nnue_on_now; }

// Grows by one at every change of the net in use: accumulators built with
// an older one are rebuilt.
u32 nnue_generation();
// Mixed into eval-hash keys while the net is on, so no score of the other
// evaluation or of another net is ever served.
extern u64 nnue_salt_now;
inline u64 nnue_cache_salt() { return nnue_salt_now; }

// The score of p for the side to move with the net in use, built from
// scratch, within +-NNUE_SCORE_LIMIT.
constexpr int NNUE_SCORE_LIMIT = WIN_SCORE - 1;   // never mistaken for a mate score
int nnue_evaluate(const POSITION& p);
inline int nnue_clamp(int cp) { return cp > NNUE_SCORE_LIMIT ? NNUE_SCORE_LIMIT : cp < -NNUE_SCORE_LIMIT ? -NNUE_SCORE_LIMIT : cp; }

// One search thread's accumulators, one entry a ply. A move made marks the
// next entry with its changes; an evaluation brings its entry up to date from
// the nearest entry below that is (lazily: positions never evaluated cost
// nothing). An entry whose changes are unknown (a new root, a copy from
// another thread) is rebuilt from the position.
struct NNUE_STACK {
    enum : u8 { STALE, DIRTY, READY };
    struct ENTRY {
        u8 state = STALE;
        NNUE_DELTA delta;
        u64 key = 0;   // READY: the hash key of the position it was built for
    };
    ENTRY entry[MAX_PLY + 1];
    i16* buf = nullptr;
    int hidden = 0;
    u32 generation = 0;

    NNUE_STACK() = default;
    ~NNUE_STACK();
    NNUE_STACK(const NNUE_STACK&) = delete;
    NNUE_STACK& operator=(const NNUE_STACK&) = delete;

    // before p makes `move` at ply - 1
    void push(int ply, const POSITION& p, u32 move) {
        entry[ply].state = DIRTY;
        nnue_move_delta(p, move, entry[ply].delta);
    }
    void push_null(int ply) {
        entry[ply].state = DIRTY;
        entry[ply].delta.n_sub = entry[ply].delta.n_add = 0;
    }
    void invalidate(int ply) { entry[ply].state = STALE; }
    i16* acc(int ply, int view) const { return buf + size_t(2 * ply + view) * hidden; }
};

// The accumulators of p at `ply` of the stack, up to date for the net in use.
void nnue_update(NNUE_STACK& st, const POSITION& p, int ply);
// The score at `ply` for the side to move, unclamped.
int nnue_stack_score(NNUE_STACK& st, const POSITION& p, int ply);
