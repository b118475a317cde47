// Shared pieces of the board tests: table set-up, heap searchers and the
// test-data readers.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/searcher.h"

namespace board_test {

inline void init_tables() {
    static bool done = false;
    if (done) return;
    initmagicmoves();
    init_in_between();
    done = true;
}

// A SEARCHER is a few hundred kilobytes: keep it off the stack.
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
    std::ifstream in(std::string(KORVANE_DATA_DIR) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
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
    std::ifstream in(std::string(KORVANE_DATA_DIR) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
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

inline std::string fen_of(const SEARCHER& s) {
    char buf[128];
    s.get_fen(buf);
    return buf;
}

}  // namespace board_test
