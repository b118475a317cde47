// The driver's own console, log and start-up state, shared by its files only.
#pragma once

#include <cstdio>
#include <string>

// Bounds of one console line and of the token arrays built from it. A line
// longer than MAX_LINE - 1 characters is refused whole (driver/input.h); a
// token array of MAX_TOKENS entries holds at most MAX_TOKENS - 2 tokens, so
// the terminating null and the caller's extra null always fit.
enum {
    MAX_LINE = 256,
    MAX_TOKENS = 256,
    MAX_LOG_FILES = 1000,
    // a UCI position line carries the whole game: room for every half-move
    MAX_UCI_LINE = 16384,
    MAX_UCI_TOKENS = MAX_UCI_LINE / 2 + 2,
};

// The session's protocol: the first protocol word read decides it for good.
enum PROTOCOL { PROTO_CONSOLE, PROTO_XBOARD, PROTO_UCI };
extern PROTOCOL protocol;

// One line of the UCI layer's own, written as it is. In UCI mode everything
// else that goes through print() becomes an "info string" line.
void send_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// read_line's buffer must hold this many characters
constexpr int INPUT_BUFFER = MAX_UCI_LINE;

extern FILE* log_file;
extern char log_name[256];
extern int korvane_start_time;

// `pipe` would collide with the POSIX pipe(), hence the namespace
namespace io {
extern int pipe;   // 1 when standard input is not a terminal
extern int inh;    // descriptor of standard input
}

// start-up steps of the console and the log
void init_io();
// "log on|off": the first "on" opens the log file (one line when none can be
// made); "off" stops writing to it and leaves it where it is
void set_logging(bool on);
// strerror's text for messages: xboard reads "No such file" or "Permission
// denied" in an engine's line as a failed start, so it begins in lower case
std::string error_text(int err);

// Ends the process without tearing anything down: helper threads may still be
// spinning on the tables, so no static destructor must run under them.
[[noreturn]] void end_program(int status);

// An in-process driver of the interpreter (the protocol fuzzer) takes the
// console text and the program's end here; unset in the program.
extern void (*console_capture)(const char* text, size_t len);
extern void (*end_hook)(int status);

// true while a search runs and the interpreter answers the lines that
// arrive meanwhile: table sizes and thread counts must not change under it
extern bool in_search_poll;

// set once standard input has ended and every line is taken: a search
// without a time limit stops
extern bool input_ended;

// "quit" came during a search: it ended, the commands read before "quit"
// run without starting a search, then the program ends
extern bool quit_requested;

// the bitbase loader is started once, after the configuration file
extern bool egbb_loader_started;

// korvane.ini: the working folder's, else the user's configuration folder's
// ($XDG_CONFIG_HOME/korvane/, ~/.config/korvane/), else the installed data
// folder's. On success `path` is the file and `folder` the one its relative
// paths are read from ("" for the working folder); otherwise `looked` lists
// every file tried.
bool find_config(std::string& path, std::string& folder, std::string& looked);
std::string installed_data_folder();
std::string user_config_folder();

// the folder of the korvane.ini being run, "" otherwise: a relative path in
// the file is read from there
extern std::string config_folder;
std::string in_config_folder(const char* path);
