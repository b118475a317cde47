// The search's process-wide state and settings.
#include "search/run.h"
#include "search/thread.h"
#include "search/clock.h"
#include "search/hooks.h"
#include "search/parallel.h"
#include "search/params.h"
#include "search/processor.h"
#include "search/report.h"

int SEARCHER::analysis_mode = 0;
int SEARCHER::pv_print_style = 0;
int SEARCHER::first_search = 1;
int SEARCHER::last_book_move = 0;
unsigned SEARCHER::poll_nodes = 5000;

HISTORY_TABLES history_tables;
SEARCH_PARAMS search_params;
SEARCH_RUN search_run;
SEARCH_HOOKS search_hooks;

const SEARCH_REPORTER silent_reporter = {[](const PV_REPORT&) {}, [](u32, int, int) {}, [](const SEARCH_SUMMARY&) {},
                                         [] {}};
// read at split points, written only while no helper thread runs
alignas(CACHE_LINE) PARALLEL_HOOKS parallel_hooks;

SEARCHER* main_searcher = nullptr;
