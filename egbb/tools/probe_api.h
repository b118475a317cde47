// The library seen from outside: loaded by file name, both calls looked up
// by name, as the engine does.
#pragma once

#include <dlfcn.h>

#include <string>

#include "egbb/egbb.h"
#include "egbb/position.h"

namespace egbb {

struct ProbeApi {
    using LoadFn = int (*)(const char*, int, int);
    using ProbeFn = int (*)(int, int, int, int, int, int, int, int, int);
    LoadFn load = nullptr;
    ProbeFn probe = nullptr;
    std::string error;

    bool open(const std::string& library) {
        void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* e = dlerror();
            error = e ? e : "dlopen failed";
            return false;
        }
        load = reinterpret_cast<LoadFn>(dlsym(h, "load_egbb_5men"));
        probe = reinterpret_cast<ProbeFn>(dlsym(h, "probe_egbb_5men"));
        if (!load || !probe) error = "missing functions";
        return load && probe;
    }

    int operator()(const Position& p) const {
        int pc[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
        for (int i = 2; i < p.n; i++) {
            pc[i - 2] = p.piece[i];
            sq[i - 2] = p.square[i];
        }
        return probe(p.side, p.square[0], p.square[1], pc[0], sq[0], pc[1], sq[1], pc[2], sq[2]);
    }
};

// A probed value as seen by the side that moved into it.
inline int score_back(int s) { return s > 0 ? -s + EGBB_PLY : s < 0 ? -s - EGBB_PLY : 0; }

// The value of a position from its moves, each probed; en passant counted
// when `ep_allowed` and the opponent's pawn may just have made a double
// step. EGBB_NO_ANSWER when some probe has none.
inline int score_from_moves(const ProbeApi& api, const Position& p, bool ep_allowed) {
    Move moves[MAX_MOVES];
    int n = generate_moves(p, moves);
    Move ep;
    bool has_ep = ep_allowed && en_passant_capture(p, &ep);
    if (has_ep) moves[n++] = ep;
    if (n == 0) return king_attacked(p, p.side) ? -EGBB_WIN : 0;
    int best = -EGBB_NO_ANSWER;
    for (int i = 0; i < n; i++) {
        Position c = make_move(p, moves[i]);
        int s = api(c);
        if (s == EGBB_NO_ANSWER) return EGBB_NO_ANSWER;
        if (moves[i].double_push) {
            Move reply;
            if (en_passant_capture(c, &reply)) {
                int e = api(make_move(c, reply));
                if (e == EGBB_NO_ANSWER) return EGBB_NO_ANSWER;
                if (score_back(e) > s) s = score_back(e);
            }
        }
        if (score_back(s) > best) best = score_back(s);
    }
    return best;
}

}  // namespace egbb
