// Files of positions in EPD, one a line, as the test commands walk them.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/input_file.h"
#include "base/output.h"
#include "base/text.h"
#include "board/position.h"

namespace epd_detail {
constexpr int LINE = 256;   // a longer line is read in pieces, each taken as a line
constexpr int FEN_FIELDS = 4;
}  // namespace epd_detail

// Prints the header of a walk over `file` (node_table: the column heads of the
// node-count rows a search prints in its pvstyle 1, else a row of stars), then calls position(fen, n) for
// each line n (from 1) whose four position fields the position checker
// accepts; a line it refuses gets "Error (illegal position): line n", one
// with fewer fields is skipped. False, after "epd file not found!", when the
// file cannot be read. Once `stop` is set no further line is read.
template <class F>
bool walk_epd(const char* file, bool node_table, F position, const std::atomic<int>* stop = nullptr) {
    using namespace epd_detail;
    std::string why = "is missing";
    FILE* f = file ? open_input_file(file, "r", NO_SIZE_LIMIT, why) : nullptr;
    if (!f) {
        if (why == "is missing") print("epd file not found!\n");
        else print("Error (EPD file refused): %s\n", input_file_problem(file, why).c_str());
        return false;
    }
    if (node_table)
        print("\n\t\tNodes     Time      NPS      splits     bad\n"
              "\t\t=====     ====      ===      ======     ===\n");
    else
        print("******************************************\n");

    char line[LINE];
    for (int n = 1; !(stop && stop->load(std::memory_order_relaxed)) && fgets(line, sizeof line, f); n++) {
        // only a real line end is dropped: the last line or a piece of a long one may have none
        const size_t len = strlen(line);
        if (len && line[len - 1] == '\n') line[len - 1] = 0;
        char* tokens[LINE];
        tokenize(line, tokens, " =\n\r\t", LINE);
        int fields = 0;
        while (fields < FEN_FIELDS && tokens[fields]) fields++;
        if (fields < FEN_FIELDS) continue;
        char fen[FEN_FIELDS * LINE];
        snprintf(fen, sizeof fen, "%s %s %s %s ", tokens[0], tokens[1], tokens[2], tokens[3]);
        // the board takes any text, pawns on an end rank included, which
        // neither evaluation nor search can: only what the checker passes
        if (!POSITION::fen_ok(fen)) {
            print("Error (illegal position): line %d\n", n);
            continue;
        }
        position(static_cast<const char*>(fen), n);
    }
    fclose(f);
    return true;
}
