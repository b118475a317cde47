// Every line the engine writes goes through print, print_log or
// print_console, whole and under lock_io, into the sink the driver installs
// (console and log). Without one, console text goes to standard output and
// log-only text is dropped: what a library user or a test sees.
#pragma once

#include "base/spinlock.h"

// where a piece of text goes
enum : unsigned { TO_CONSOLE = 1, TO_LOG = 2 };

// Writes `text` (`len` characters) to the places named in `where`; called
// under lock_io.
typedef void (*OUTPUT_SINK)(const char* text, size_t len, unsigned where);
void set_output_sink(OUTPUT_SINK sink);

void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// the console only: text not worth a place in the log
void print_console(const char* text);

// held while a line is written; whoever ends the process takes it last
extern SPINLOCK lock_io;

// milliseconds of a wall clock; only differences mean anything (it wraps)
int get_time();
