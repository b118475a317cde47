// Endgame bitbases: an outside library loaded by name at start-up in a thread
// of its own, and probed by every search thread.
#pragma once

#include <atomic>
#include <string>

#include "board/position.h"

// the library's two calls, C linkage
typedef void (*PLOAD_EGBB)(char* path, int cache_size, int load_type);
typedef int (*PPROBE_EGBB)(int side, int white_king, int black_king, int piece1, int square1,
                           int piece2, int square2, int piece3, int square3);

// the library's "no answer"
constexpr int EGBB_NO_ANSWER = 99999;
// longest folder setting accepted; the library name is appended to it
constexpr int EGBB_PATH_MAX = 255;

extern char egbb_path[EGBB_PATH_MAX + 1];
extern int egbb_cache_size;
extern PPROBE_EGBB probe_egbb;
// the library and its tables are loaded; which tables it keeps in memory
extern int egbb_is_loaded;
extern int egbb_load_type;

// The library's score of the position for the side to move; false when it has
// none (more than five men, an en-passant capture on the board, no table).
bool probe_bitbases(const POSITION& p, int& score);

// The file the loader opens for a folder setting: a separator is added unless
// the setting is empty or already ends in one.
void egbb_library_name(const char* path, char* out, size_t size);

// Why the library file at `path` must not be handed to the system's loader,
// or empty when it may be (an absent file is left to the loader).
std::string egbb_library_fault(const char* path);

// The loading thread's body; prints its lines and sets egbb_thread_stoped.
void LoadEgbbLibrary();

// start-up step: the loading thread, once the configuration is read
void start_egbb_loader();
// loads the library and tables again, on this thread
void reload_egbb();
// returns once the loading thread has ended
void wait_for_egbb_loader();
void cmd_egbb_path(const char* path);
void cmd_egbb_cache_size(int mb);
void cmd_egbb_load_type(int type);
extern std::atomic<bool> egbb_thread_stoped;
