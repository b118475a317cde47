// Console and log output. Every line is written whole under lock_io, so lines
// from several search threads never interleave.
#include <cstdarg>
#include <cstdio>

#include "board/searcher.h"
#include "driver/commands.h"

FILE* log_file = nullptr;

void print(const char* format, ...) {
    va_list ap;
    l_lock(lock_io);
    va_start(ap, format);
    vfprintf(stdout, format, ap);
    va_end(ap);
    fflush(stdout);
    if (log_on && log_file) {
        va_start(ap, format);
        vfprintf(log_file, format, ap);
        va_end(ap);
        fflush(log_file);
    }
    l_unlock(lock_io);
}

void print_log(const char* format, ...) {
    if (!log_on || !log_file) return;
    va_list ap;
    l_lock(lock_io);
    va_start(ap, format);
    vfprintf(log_file, format, ap);
    va_end(ap);
    fflush(log_file);
    l_unlock(lock_io);
}
