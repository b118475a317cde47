// "runsearch": a normal root search on every position of an EPD file, under
// the current limits. The game position is replaced and left at the start.
#include <cstdio>
#include <cstring>

#include "base/output.h"
#include "board/epd.h"
#include "driver/commands.h"
#include "driver/io.h"
#include "driver/uci.h"
#include "driver/game.h"
#include "search/processor.h"

namespace {

// The search needs both kings, and the side that just moved must not be in check.
bool searchable(const POSITION& p) {
    if (p.man_c[wking] != 1 || p.man_c[bking] != 1) return false;
    const int opp_king = p.plist[COMBINE(p.opponent, king)]->sq;
    return !p.attacks(p.player, opp_king);
}

}  // namespace

void cmd_runsearch(const char* file) {
    // its figures are the engine's own, whatever front end is attached
    const bool protocol_scores = xboard_scores;
    xboard_scores = false;
    // the input is answered around the whole walk, not search by search
    bool read = false;
    run_long_command("runsearch", [&] {
        read = walk_epd(file, SEARCHER::pv_print_style == 1, [](const char* fen, int n) {
            game.set_board(fen);
            if (!searchable(game.pos)) {
                print("Error (illegal position): line %d\n", n);
                return;
            }
            PROCESSOR::clear_hash_tables();
            main_searcher->set_root(game.pos);
            // each protocol reports a search in its own way; the console as xboard
            main_searcher->find_best(protocol == PROTO_UCI ? uci_reporter : xboard_reporter);
            if (SEARCHER::pv_print_style != 1) print("********** %d ************\n", n);
        }, long_command_stop());
    });
    if (read) game.set_board(start_fen);
    xboard_scores = protocol_scores;
}
