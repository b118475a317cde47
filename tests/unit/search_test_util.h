// Shared set-up of the search tests: tables built once, processor 0 with its
// hash tables, searches on main_searcher under a fixed depth and with the
// compact output style, and a brute-force mate finder as an independent oracle.
#pragma once

#include <gtest/gtest.h>

#include "engine_setup.h"
#include "base/output.h"
#include "book/probe.h"
#include "search/clock.h"
#include "search/params.h"
#include "search/run.h"
#include "smp/thread.h"
#include "search/rules.h"
#include "search/processor.h"
#include "search/report.h"

namespace searchtest {

using testsetup::init_engine;

// Searches run quietly at a fixed depth; the settings come back afterwards.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_engine();
        saved_clock_ = search_run.chess_clock;
        saved_style_ = SEARCHER::pv_print_style;
        saved_book_ = book_loaded;
        SEARCHER::pv_print_style = 1;
        book_loaded = false;
        PROCESSOR::clear_hash_tables();
    }
    void TearDown() override {
        search_run.chess_clock = saved_clock_;
        SEARCHER::pv_print_style = saved_style_;
        book_loaded = saved_book_;
    }
    SEARCHER& position(const char* fen) {
        main_searcher->set_board(fen);
        return *main_searcher;
    }
    // fixed-depth search of a FEN; the root entry holds the result afterwards
    u32 search(const char* fen, int depth) {
        search_run.chess_clock.max_sd = depth;
        search_run.chess_clock.max_st = 16777216;
        search_run.chess_clock.infinite = 0;
        PROCESSOR::clear_hash_tables();
        return position(fen).find_best(silent_reporter);
    }
    int root_score() const { return main_searcher->stack[0].best_score; }

private:
    CHESS_CLOCK saved_clock_;
    int saved_style_ = 0;
    bool saved_book_ = false;
};

inline int king_sq(const SEARCHER& s, int col) { return s.pos.plist[COMBINE(col, king)]->sq; }

// Legal moves of the position, into the current entry's list.
inline int legal_moves(SEARCHER& s, u32* out) {
    s.pstack->count = 0;
    s.gen_all();
    const int generated = s.pstack->count;
    u32 list[MAX_MOVES];
    for (int i = 0; i < generated; i++) list[i] = s.pstack->move_st[i];
    int n = 0;
    for (int i = 0; i < generated; i++) {
        s.PUSH_MOVE(list[i]);
        if (!s.pos.attacks(s.pos.player, king_sq(s, s.pos.opponent))) out[n++] = list[i];
        s.POP_MOVE();
    }
    return n;
}

inline bool mates_in(SEARCHER& s, int n);

// The move mates at once, or every reply is mated in n - 1 more moves.
inline bool mating_move(SEARCHER& s, u32 move, int n) {
    s.PUSH_MOVE(move);
    u32 replies[MAX_MOVES];
    const int r = legal_moves(s, replies);
    bool forced = true;
    if (r == 0) {
        forced = s.pos.attacks(s.pos.opponent, king_sq(s, s.pos.player)) != 0;   // mate, not stalemate
    } else {
        for (int j = 0; j < r && forced; j++) {
            s.PUSH_MOVE(replies[j]);
            forced = mates_in(s, n - 1);
            s.POP_MOVE();
        }
    }
    s.POP_MOVE();
    return forced;
}

// Full-width check that the side to move mates in at most n moves: slow, simple,
// and sharing nothing with the search but move generation.
inline bool mates_in(SEARCHER& s, int n) {
    if (n <= 0) return false;
    u32 mine[MAX_MOVES];
    const int count = legal_moves(s, mine);
    for (int i = 0; i < count; i++)
        if (mating_move(s, mine[i], n)) return true;
    return false;
}

}  // namespace searchtest
