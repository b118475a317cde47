// "runsearch": a normal root search on every position of an EPD file, under
// the current limits. The game position is replaced and left at the start.
#include <cstdio>
#include <cstring>

#include "base/output.h"
#include "base/text.h"
#include "driver/commands.h"
#include "search/processor.h"

namespace {

constexpr int EPD_LINE = 256;   // a longer line is read in pieces, each taken as a line
constexpr int FEN_FIELDS = 4;

// The search needs both kings, and the side that just moved must not be in check.
bool searchable(const SEARCHER& sb) {
    if (sb.man_c[wking] != 1 || sb.man_c[bking] != 1) return false;
    const int opp_king = sb.plist[COMBINE(sb.opponent, king)]->sq;
    return !sb.attacks(sb.player, opp_king);
}

}  // namespace

void cmd_runsearch(const char* file) {
    FILE* f = file ? fopen(file, "r") : nullptr;
    if (!f) {
        print("epd file not found!\n");
        return;
    }
    if (SEARCHER::pv_print_style == 1)
        print("\n\t\tNodes     Time      NPS      splits     bad\n"
              "\t\t=====     ====      ===      ======     ===\n");
    else
        print("******************************************\n");

    // its figures are the engine's own, whatever front end is attached
    const bool protocol_scores = xboard_scores;
    xboard_scores = false;
    char line[EPD_LINE];
    int n = 0;
    while (fgets(line, sizeof line, f)) {
        n++;
        // only a real line end is dropped: the last line or a piece of a long one may have none
        const size_t len = strlen(line);
        if (len && line[len - 1] == '\n') line[len - 1] = 0;
        char* tokens[EPD_LINE];
        tokenize(line, tokens, " =\n\r\t", EPD_LINE);
        // a line without the four position fields is no position: skipped
        int fields = 0;
        while (fields < FEN_FIELDS && tokens[fields]) fields++;
        if (fields < FEN_FIELDS) continue;
        char fen[4 * EPD_LINE];
        fen[0] = 0;
        for (int i = 0; i < FEN_FIELDS; i++) {
            strcat(fen, tokens[i]);
            strcat(fen, " ");
        }
        // the position checker first: the board takes any text, pawns on an
        // end rank included, which the evaluation cannot
        if (!SEARCHER::fen_ok(fen)) {
            print("Error (illegal position): line %d\n", n);
            continue;
        }
        searcher.set_board(fen);
        if (!searchable(searcher)) {
            print("Error (illegal position): line %d\n", n);
            continue;
        }
        PROCESSOR::clear_hash_tables();
        main_searcher->COPY(&searcher);
        main_searcher->find_best();
        if (SEARCHER::pv_print_style != 1) print("********** %d ************\n", n);
    }
    searcher.set_board(start_fen);
    xboard_scores = protocol_scores;
    fclose(f);
}
