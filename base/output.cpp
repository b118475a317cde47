/*
 * Turns a message into finished text and hands it to one replaceable sink while holding lock_io,
 * so lines from different threads do not mix. The printf-style calls share write_formatted, which
 * differs between them only in the destination bits; print_console skips formatting and passes its
 * text straight on. The sink alone decides what each destination bit means, and the default one
 * writes and flushes standard output.
 */
#include "base/output.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

SPINLOCK lock_io;

namespace {

void console_sink(const char* text, size_t len, unsigned where) {
    if (!(where & TO_CONSOLE)) return;
    fwrite(text, 1, len, stdout);
    fflush(stdout);
}

OUTPUT_SINK sink = console_sink;

// Formats into a stack buffer, or the heap for the rare long line.
void write_formatted(unsigned where, const char* format, va_list ap) {
    char small[2048];
    va_list copy;
    // vsnprintf uses up the list it is given, so the measuring pass takes a copy and ap stays
    // fresh for the heap pass.
    va_copy(copy, ap);
    const int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return;
    char* text = small;
    // n leaves out the terminating null: 2047 characters still fit in small, 2048 need the heap.
    if (size_t(n) >= sizeof small) {
        text = static_cast<char*>(std::malloc(size_t(n) + 1));
        if (!text) return;
        vsnprintf(text, size_t(n) + 1, format, ap);
    }
    l_lock(lock_io);
    sink(text, size_t(n), where);
    l_unlock(lock_io);
    if (text != small) std::free(text);
}

}  // namespace

void set_output_sink(OUTPUT_SINK s) { sink = s ? s : console_sink; }

void print(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    write_formatted(TO_CONSOLE | TO_LOG, format, ap);
    va_end(ap);
}

void print_log(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    write_formatted(TO_LOG, format, ap);
    va_end(ap);
}

void print_console(const char* text) {
    size_t len = 0;
    while (text[len]) len++;
    l_lock(lock_io);
    sink(text, len, TO_CONSOLE);
    l_unlock(lock_io);
}

int get_time() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    // only differences are used, so wrapping in 32 bits is harmless
    return int(u32(i64(tv.tv_sec) * 1000 + tv.tv_usec / 1000));
}
