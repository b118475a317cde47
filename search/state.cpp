// The search's process-wide state and settings.
#include "search/thread.h"
#include "search/clock.h"
#include "search/parallel.h"
#include "search/params.h"
#include "search/processor.h"

alignas(CACHE_LINE) std::atomic<int> SEARCHER::abort_search{0};
int SEARCHER::analysis_mode = 0;
int SEARCHER::pv_print_style = 0;
int SEARCHER::first_search = 1;
int SEARCHER::last_book_move = 0;
std::atomic<int> SEARCHER::root_score{0};
std::atomic<int> SEARCHER::root_failed_low{0};
int SEARCHER::search_depth = 0;
int SEARCHER::start_time = 0;
unsigned SEARCHER::poll_nodes = 5000;
CHESS_CLOCK SEARCHER::chess_clock;
int SEARCHER::multi_pv = 1;
int SEARCHER::probe_depth = 0;
int SEARCHER::in_egbb = 0;
u32 SEARCHER::search_moves[MAX_MOVES];
int SEARCHER::search_moves_count = 0;
alignas(CACHE_LINE) std::atomic<int> SEARCHER::history[14][64];
alignas(CACHE_LINE) std::atomic<u32> SEARCHER::refutation[14][64];

SEARCH_PARAMS search_params;
// read at split points, written only while no helper thread runs
alignas(CACHE_LINE) PARALLEL_HOOKS parallel_hooks;

SEARCHER searcher;
SEARCHER* main_searcher = nullptr;
