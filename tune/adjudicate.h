// When a self-play game may stop before its end on the board: the search's
// scores, White's view, one a ply. Kept apart from the game loop so the
// rules can be tested on made-up score sequences.
#pragma once

#include <cstdlib>

// a game's result, White's view
enum class RESULT { NONE, WHITE_WINS, DRAW, BLACK_WINS };

constexpr const char* result_text(RESULT r) {
    return r == RESULT::WHITE_WINS ? "1.0" : r == RESULT::BLACK_WINS ? "0.0" : "0.5";
}

struct ADJUDICATION {
    int win_score = 2000;   // at least this, for the same side,
    int win_plies = 4;      // this many plies in a row
    int draw_score = 5;     // at most this in size,
    int draw_plies = 12;    // this many plies in a row,
    int draw_from_ply = 80; // counted from the 41st move on

    int win_run = 0;   // > 0 White ahead, < 0 Black ahead
    int draw_run = 0;

    void reset() { win_run = draw_run = 0; }

    // The score the search gave the position at game ply `hply`.
    RESULT add(int white_score, int hply) {
        if (white_score >= win_score) win_run = win_run > 0 ? win_run + 1 : 1;
        else if (white_score <= -win_score) win_run = win_run < 0 ? win_run - 1 : -1;
        else win_run = 0;
        if (win_run >= win_plies) return RESULT::WHITE_WINS;
        if (win_run <= -win_plies) return RESULT::BLACK_WINS;

        draw_run = hply >= draw_from_ply && std::abs(white_score) <= draw_score ? draw_run + 1 : 0;
        return draw_run >= draw_plies ? RESULT::DRAW : RESULT::NONE;
    }
};
