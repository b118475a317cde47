// "exclude" and "include": root moves an analysis leaves out. They belong to
// the position they were given in; another position starts with none.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/output.h"
#include "driver/control.h"
#include "driver/game.h"
#include "driver/interp.h"
#include "search/processor.h"
#include "search/run.h"

namespace {

bool all_out = false;          // "exclude all": `listed` holds the moves taken back in
std::vector<u32> listed;       // otherwise the moves left out
u64 belongs_to = 0;            // fingerprint of the position they belong to

void belong_here() {
    const u64 here = control::game_fingerprint(game.pos);
    if (here == belongs_to) return;
    belongs_to = here;
    all_out = false;
    listed.clear();
}

// "exclude" with out = true, "include" with out = false
OUTCOME change(char** t, int& used, bool out) {
    if (!has_args(t, 1)) return missing_argument(t, used);
    used = 2;
    belong_here();
    if (!strcmp(t[1], "all")) {
        all_out = out;
        listed.clear();
        return GO_ON;
    }
    const u32 move = legal_move(t[1]);
    if (!move) {
        print("Illegal move: %s\n", t[1]);
        return GO_ON;
    }
    // the list holds the exceptions to all_out
    const bool exception = out != all_out;
    auto at = std::find(listed.begin(), listed.end(), move);
    if (exception && at == listed.end()) listed.push_back(move);
    if (!exception && at != listed.end()) listed.erase(at);
    return GO_ON;
}

}  // namespace

OUTCOME on_exclude(char** t, int& used, PARSE_STATE&) { return change(t, used, true); }
OUTCOME on_include(char** t, int& used, PARSE_STATE&) { return change(t, used, false); }

void restrict_analysis_root(SEARCH_LIMITS& limits) {
    belong_here();
    limits.search_moves_count = 0;
    if (!all_out && listed.empty()) return;
    u32 moves[MAX_MOVES];
    const u32* const end = game.pos.gen_all(moves);
    int kept = 0;
    for (const u32* m = moves; m != end; m++) {
        u32 move = *m;
        const bool is_listed = std::find(listed.begin(), listed.end(), move) != listed.end();
        if (is_listed != all_out || !game.pos.is_legal(move)) continue;
        limits.search_moves[kept++] = move;
    }
    // every move left out: no legal move can match a null entry
    if (kept == 0) limits.search_moves[kept++] = 0;
    limits.search_moves_count = kept;
}
