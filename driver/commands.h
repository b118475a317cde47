// The driver's own calls shared between its files: the interpreter, the
// console input, and the input poll it installs into the search.
#pragma once

#include <atomic>
#include <functional>

#include "search/report.h"
#include "search/run.h"
#include "search/thread.h"

// the interpreter (driver/commands.cpp): false means stop; `one_command`
// runs only the first command of the tokens (a front end's input line)
bool parse_commands(char** commands, bool one_command = false);
// one input line: after "xboard" or "uci" a line is one command
bool parse_line(char** commands);

// Every input line through the protocol's interpreter, until the input
// ends or a command says stop
void command_loop();

// "Bye Bye" outside UCI, and the end
[[noreturn]] void quit_program();

// Runs root.find_best() under `limits` on a thread of its own and answers
// the input meanwhile (driver/poll.cpp); the search's move
u32 run_search(SEARCHER& root, const SEARCH_LIMITS& limits = SEARCH_LIMITS());

// A long command (perft, bench, runsearch, runeval, build, merge): `work`
// runs on a thread of its own while this one answers the input as during a
// search. "?", "stop", "quit" and (xboard) "ping" stop it through the stop
// word its loops look at; the ping is answered once it has ended, every
// other line waits for its end. A stopped command ends with one line
// saying so (none after "quit"). False when a line stopped it.
bool run_long_command(const char* name, const std::function<void()>& work);
// Set once a line has stopped the long command that runs: a loop of searches
// looks at it between them (each search clears the search's stop word)
const std::atomic<int>* long_command_stop();
// such a command runs: the lines that arrive wait, but for the stop words
extern bool in_long_command;

// "weights": a file, "default" or "save FILE"; false when refused (the errors are printed)
bool cmd_weights(const char* argument, const char* file = nullptr);
const char* weights_source();   // the file last read, or "default"
// "use_nnue on|off", "nnue_file FILE|default": false when refused (the error is printed)
bool cmd_use_nnue(bool on);
bool cmd_nnue_file(const char* file);
const char* nnue_file_source();   // the file the net came from, or "default"

extern bool log_on;
extern bool xboard_scores;    // thinking lines show mates as an xboard front end expects them
// thinking lines on ("post") or off ("nopost"); set while a search prints them
extern std::atomic<bool> post_thinking;

// how a search reports at the console and in xboard (driver/thinking.cpp)
extern const SEARCH_REPORTER xboard_reporter;

// "bench": the signature (total nodes) of fixed-depth searches of a fixed set
// of positions under fixed settings, printed with the speed; every setting
// and the game are as before afterwards
constexpr int BENCH_DEPTH = 11;
u64 cmd_bench(int depth);
// "perft": each legal root move's count, then the total
u64 cmd_perft_split(int depth);
// "d": the board and its FEN, as lines of their own in every protocol
void show_board();

// "runsearch": fixed-limit searches of every position of an EPD file
void cmd_runsearch(const char* file);
