// What the command interpreter calls in other folders. Until a folder builds
// its part, driver/pending.cpp answers in its place; whoever builds one of
// these removes its stand-in there.
#pragma once

#include <string>

#include "board/searcher.h"

// the interpreter (driver/commands.cpp): false means stop
bool parse_commands(char** commands);

// console and log (driver/io.cpp)
bool read_line(char* buffer);   // buffer of INPUT_BUFFER characters (driver/io.h)
// tokens has room for `capacity` entries: at most capacity - 2 tokens are
// kept, then the null entry, and the caller may store a second null after it
int tokenize(char* text, char** tokens, const char* delimiters = " =\n\r\t", int capacity = 256);
int get_time();
int bios_key();

// hash table sizes in megabytes; each prints its line (search/hash.cpp)
void cmd_ht(int mb);
void cmd_pht(int mb);
void cmd_eht(int mb);

// search threads (smp/)
void init_smp(int n);
int get_number_of_cpus();

// opening book (book/)
void load_book(const std::string& folder);  // start-up: opens the folder's book.dat
void cmd_book(const char* argument); // "book" with "on", "off" or nothing (nullptr)
bool cmd_book_file(const char* path); // another book file; false (and the book off) when it cannot be used
void cmd_build(char** arguments);    // tokens after "build", null-terminated
void cmd_merge(char** arguments);    // tokens after "merge", null-terminated

// test commands
void cmd_perft(int depth);             // board/
void cmd_score();                      // eval/
void cmd_runeval(const char* file);    // eval/
void cmd_runsearch(const char* file);  // search/

// endgame bitbases (eval/)
void start_egbb_loader();              // start-up step: the loading thread
void reload_egbb();                    // loads the library and tables again, on this thread
void wait_for_egbb_loader();           // returns once the loading thread has ended
void cmd_egbb_path(const char* path);
void cmd_egbb_cache_size(int mb);
void cmd_egbb_load_type(int type);
extern std::atomic<bool> egbb_thread_stoped;

// search settings read by the search (defined in driver/globals.cpp)
extern int use_iid;
extern int futility_margin;
extern int use_singular;
extern int singular_margin;
extern int use_abdada;   // parallel search kind: 0 YBW, 1 ABDADA, 2 SHT
extern int ponder;
extern int result;       // 0 none, 1 white won, 2 black won, 3 draw
extern bool log_on;
extern bool xboard_scores;    // thinking lines show mates as an xboard front end expects them
extern bool post_thinking;   // thinking lines on ("post") or off ("nopost")
extern bool book_loaded;
