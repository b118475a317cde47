// Shared pieces of the board tests: table set-up, heap searchers and the
// test-data readers.
#pragma once

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine_setup.h"
#include "tests/data_files.h"
#include "search/thread.h"

namespace board_test {

using testsetup::init_tables;

// A POSITION holds the whole game history and a SEARCHER a few hundred
// kilobytes more: keep both off the stack.
inline std::unique_ptr<POSITION> make_position(const char* fen = start_fen) {
    init_tables();
    auto p = std::make_unique<POSITION>();
    p->set_board(fen);
    return p;
}

// a position with the ply stack, for what the search thread adds to it
inline std::unique_ptr<SEARCHER> make_searcher(const char* fen = start_fen) {
    init_tables();
    auto s = std::make_unique<SEARCHER>();
    s->set_board(fen);
    return s;
}

struct PERFT_CASE {
    std::string fen;          // six fields
    std::vector<long long> counts;  // counts[d - 1] = perft(d)
};

inline std::vector<PERFT_CASE> read_perft(const std::string& name) {
    std::vector<PERFT_CASE> out;
    for (const std::string& line : test_data::lines(name)) {
        auto semi = line.find(" ;");
        if (semi == std::string::npos) continue;
        PERFT_CASE c;
        c.fen = line.substr(0, semi);
        std::istringstream ops(line.substr(semi));
        std::string tok;
        while (ops >> tok) {
            if (tok.size() > 2 && tok[0] == ';' && tok[1] == 'D') {
                long long n;
                ops >> n;
                c.counts.push_back(n);
            }
        }
        out.push_back(c);
    }
    return out;
}

// EPD lines with hmvc/fmvn operations, as six-field FENs
inline std::vector<std::string> read_epd_fens(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& line : test_data::lines(name)) {
        std::istringstream ss(line);
        std::string f[4];
        if (!(ss >> f[0] >> f[1] >> f[2] >> f[3])) continue;
        std::string hm = "0", fm = "1", tok;
        while (ss >> tok) {
            if (tok == "hmvc") ss >> hm;
            else if (tok == "fmvn") ss >> fm;
        }
        if (!hm.empty() && hm.back() == ';') hm.pop_back();
        if (!fm.empty() && fm.back() == ';') fm.pop_back();
        out.push_back(f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " " + hm + " " + fm);
    }
    return out;
}

inline std::string fen_of(const POSITION& p) {
    char buf[128];
    p.get_fen(buf);
    return buf;
}
inline std::string fen_of(const SEARCHER& s) { return fen_of(s.pos); }

// Everything of the board part that make/unmake must keep or restore.
struct BOARD_STATE {
    int squares[128];
    int player, opponent, castle, epsquare, fifty, hply;
    int pawn_c[2], piece_c[2], man_c[15], all_man_c;
    BITBOARD all_bb, pieces_bb[2], pawns_bb[2];
    u64 hash_key, pawn_hash_key;
    SCORE pcsq_score[2];
    std::vector<int> lists[15];

    explicit BOARD_STATE(const POSITION& s) {
        for (int sq = 0; sq < 128; sq++) squares[sq] = s.board[sq];
        player = s.player, opponent = s.opponent, castle = s.castle, epsquare = s.epsquare;
        fifty = s.fifty, hply = s.hply;
        for (int c = 0; c < 2; c++) {
            pawn_c[c] = s.pawn_c[c], piece_c[c] = s.piece_c[c];
            pieces_bb[c] = s.pieces_bb[c], pawns_bb[c] = s.pawns_bb[c];
            pcsq_score[c] = s.pcsq_score[c];
        }
        for (int i = 0; i < 15; i++) man_c[i] = s.man_c[i];
        all_man_c = s.all_man_c, all_bb = s.all_bb;
        hash_key = s.hash_key, pawn_hash_key = s.pawn_hash_key;
        for (int code = 0; code < 15; code++)
            for (const LIST* n = s.plist[code]; n; n = n->next) lists[code].push_back(n->sq);
    }

    explicit BOARD_STATE(const SEARCHER& s) : BOARD_STATE(s.pos) {}

    // the derived data only: what init_data recomputes (list order aside)
    std::string derived_diff(const BOARD_STATE& o) const {
        std::ostringstream d;
        if (hash_key != o.hash_key) d << " hash_key";
        if (pawn_hash_key != o.pawn_hash_key) d << " pawn_hash_key";
        if (all_bb != o.all_bb) d << " all_bb";
        for (int c = 0; c < 2; c++) {
            if (pieces_bb[c] != o.pieces_bb[c]) d << " pieces_bb" << c;
            if (pawns_bb[c] != o.pawns_bb[c]) d << " pawns_bb" << c;
            if (pawn_c[c] != o.pawn_c[c]) d << " pawn_c" << c;
            if (piece_c[c] != o.piece_c[c]) d << " piece_c" << c;
            if (!(pcsq_score[c] == o.pcsq_score[c])) d << " pcsq_score" << c;
        }
        for (int i = 0; i < 15; i++)
            if (man_c[i] != o.man_c[i]) d << " man_c" << i;
        if (all_man_c != o.all_man_c) d << " all_man_c";
        for (int code = 0; code < 15; code++) {
            auto a = lists[code], b = o.lists[code];
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (a != b) d << " list" << code;
        }
        return d.str();
    }

    std::string diff(const BOARD_STATE& o) const {
        std::ostringstream d;
        d << derived_diff(o);
        if (std::memcmp(squares, o.squares, sizeof squares)) d << " board";
        if (player != o.player || opponent != o.opponent) d << " side";
        if (castle != o.castle) d << " castle";
        if (epsquare != o.epsquare) d << " epsquare";
        if (fifty != o.fifty) d << " fifty";
        if (hply != o.hply) d << " hply";
        for (int code = 0; code < 15; code++)
            if (lists[code] != o.lists[code]) d << " order" << code;
        return d.str();
    }
};

// Piece-square values are zero until the evaluation fills them; a test that
// wants to see the incremental sums move fills them with noise and puts the
// table back afterwards.
class NOISY_PCSQ {
public:
    NOISY_PCSQ() {
        std::memcpy(saved_, pcsq, sizeof saved_);
        std::mt19937 rng(12345);
        for (auto& row : pcsq)
            for (int& v : row) v = int(rng() % 401) - 200;
    }
    ~NOISY_PCSQ() { std::memcpy(pcsq, saved_, sizeof saved_); }

private:
    int saved_[14][128];
};

// the move of the list of `s` whose coordinate text is `text`, or 0
inline u32 find_move(SEARCHER& s, const char* text) {
    s.pstack->count = 0;
    s.gen_all();
    for (int i = 0; i < s.pstack->count; i++) {
        char buf[16];
        mov_strx(s.pstack->move_st[i], buf);
        if (std::strcmp(buf, text) == 0) return s.pstack->move_st[i];
    }
    return 0;
}

}  // namespace board_test
