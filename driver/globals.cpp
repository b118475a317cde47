// Process-wide state shared by every folder.
#include "board/searcher.h"
#include "driver/commands.h"

// send_line holds this for a whole line, and end_program takes it without giving it back, so _exit
// cannot cut such a line.
SPINLOCK lock_io;
SPINLOCK lock_smp;

std::atomic<int> SEARCHER::abort_search{0};
int SEARCHER::korvane = 1;
int SEARCHER::analysis_mode = 0;
int SEARCHER::pv_print_style = 0;
int SEARCHER::resign_value = 600;
int SEARCHER::resign_count = 0;
int SEARCHER::first_search = 1;
int SEARCHER::last_book_move = 0;
u32 SEARCHER::expected_move = 0;
std::atomic<int> SEARCHER::root_score{0};
std::atomic<int> SEARCHER::root_failed_low{0};
int SEARCHER::search_depth = 0;
int SEARCHER::start_time = 0;
unsigned SEARCHER::poll_nodes = 5000;
int SEARCHER::egbb_is_loaded = 0;
int SEARCHER::egbb_load_type = 1;
int SEARCHER::probe_depth = 0;
int SEARCHER::in_egbb = 0;
CHESS_CLOCK SEARCHER::chess_clock;
int SEARCHER::multi_pv = 1;
u32 SEARCHER::search_moves[MAX_MOVES];
int SEARCHER::search_moves_count = 0;
// Static storage starts both tables at zero; atomic elements prevent torn values, though a
// separate load and store can still lose an update.
std::atomic<int> SEARCHER::history[14][64];
std::atomic<u32> SEARCHER::refutation[14][64];

// Room for 127 characters and the terminating null; print_game writes it as the FEN tag.
char HIST_STACK::start_fen[128];

int use_iid = 1;
int futility_margin = 125;
int use_singular = 0;
int singular_margin = 40;
int use_abdada = 0;
int ponder = 0;
int result = 0;
bool log_on = false;
bool xboard_scores = false;
bool post_thinking = true;
bool book_loaded = false;
std::atomic<bool> egbb_thread_stoped{false};

// Its pos is the game position, which on_undo and on_remove change in place after calling
// control::game_changed().
SEARCHER searcher;
SEARCHER* main_searcher = nullptr;
