// How a search reports at the console and to an xboard front end: thinking
// lines "depth score time nodes pv" and the summary after each search.
#include <cstdio>
#include <cstring>

#include "base/output.h"
#include "search/thread.h"
#include "driver/commands.h"
#include "driver/scores.h"
#include "search/report.h"
#include "search/rules.h"

bool xboard_scores = false;
std::atomic<bool> post_thinking{true};

namespace {

constexpr int LINE_SIZE = 4096;

// Appends text to a line buffer, never past its end.
void append(char* line, size_t& len, const char* text) {
    const size_t n = strlen(text);
    if (len + n >= LINE_SIZE) return;
    memcpy(line + len, text, n + 1);
    len += n;
}

void append_moves(char* line, size_t& len, const u32* moves, int n) {
    for (int i = 0; i < n; i++) {
        char mv[16], piece[20];
        mov_str(moves[i], mv);
        snprintf(piece, sizeof piece, " %s", mv);
        append(line, len, piece);
    }
}

void thinking_line(const PV_REPORT& r) {
    // the protocol has no words for a bound, and analysis wants lines that hold
    if (r.bound != BOUND_EXACT) return;
    print_log("[%d] ", r.failed_low);
    char line[LINE_SIZE];
    const int shown = xboard_scores ? xboard_score(r.score) : rules::display_score(r.score);
    snprintf(line, sizeof line, "%d %d %d %lld ", r.depth, shown, r.time_ms / 10, (long long)r.nodes);
    size_t len = strlen(line);
    append_moves(line, len, r.moves, r.length);
    // the table's continuation goes to the console only
    char tail[LINE_SIZE];
    size_t tail_len = 0;
    tail[0] = 0;
    append_moves(tail, tail_len, r.tail, r.tail_length);
    print_log("%s\n", line);
    if (!post_thinking) return;
    l_lock(lock_io);
    fputs(line, stdout);
    fputs(tail, stdout);
    fputc('\n', stdout);
    fflush(stdout);
    l_unlock(lock_io);
}

void root_move(u32, int, int) {}

void summary(const SEARCH_SUMMARY& s) {
    const float secs = float(s.time_ms) / 1000.0f;
    const int nps = int(float(s.nodes) / secs);
    if (SEARCHER::pv_print_style == 1) {
        print(" %20lld %8.2f %10d %8d %8d\n", (long long)s.nodes, secs, nps, s.splits, s.bad_splits);
    } else {
        const int qshare = s.nodes > 0 ? int(float(s.qnodes) / (float(s.nodes) / 100.0f)) : 0;
        print("nodes = %lld <%d qnodes> time = %dms nps = %d\n", (long long)s.nodes, qshare, s.time_ms, nps);
        print("splits = %d badsplits = %d egbb_probes = %d tbhits = %d\n", s.splits, s.bad_splits, s.egbb_probes,
              s.tb_hits);
    }
}

void no_moves() { print("no moves\n"); }

}  // namespace

const SEARCH_REPORTER xboard_reporter = {thinking_line, root_move, summary, no_moves};
