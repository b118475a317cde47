// Reference answers for the legality and picker tests: moves by text, and
// the legal moves found the slow way (generate everything, make each move,
// ask whether the own king is attacked).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board_helpers.h"

namespace legal_test {

inline std::vector<u32> pseudo_moves(const POSITION& s) {
    u32 list[MAX_MOVES];
    return std::vector<u32>(list, s.gen_all(list));
}

inline int king_sq(const POSITION& s, int col) { return s.plist[COMBINE(col, king)]->sq; }

inline bool leaves_king_attacked(POSITION& s, u32 m) {
    s.do_move(m);
    const bool bad = s.attacks(s.player, king_sq(s, s.opponent));
    s.undo_move();
    return bad;
}

inline std::vector<u32> legal_moves(POSITION& s) {
    std::vector<u32> out;
    for (u32 m : pseudo_moves(s))
        if (!leaves_king_attacked(s, m)) out.push_back(m);
    return out;
}

inline std::string text(u32 m) {
    char buf[16];
    mov_strx(m, buf);
    return buf;
}

inline std::vector<std::string> texts(const std::vector<u32>& ms) {
    std::vector<std::string> out;
    for (u32 m : ms) out.push_back(text(m));
    return out;
}

// The pseudo-legal move of the position written as in "e7e8Q"; 0 if none.
inline u32 find_move(const POSITION& s, const std::string& t) {
    for (u32 m : pseudo_moves(s))
        if (text(m) == t) return m;
    return 0;
}

inline std::vector<u32> sorted(std::vector<u32> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The perft-random trees run shallower under the sanitizers;
// KORVANE_PERFT_FULL=1 asks for the full depth anyway.
inline bool reduced_run() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const char* full = std::getenv("KORVANE_PERFT_FULL");
    return !(full && std::strcmp(full, "1") == 0);
#else
    return false;
#endif
}

}  // namespace legal_test
