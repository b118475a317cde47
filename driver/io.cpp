// Console and log input and output: the output sink the engine prints
// through, the input lines, the log file.
#include "driver/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/output.h"
#include "driver/commands.h"

FILE* log_file = nullptr;
static int log_error = 0;   // why no log file could be created
char log_name[256];
int korvane_start_time = 0;
bool in_search_poll = false;
bool egbb_loader_started = false;
bool input_ended = false;
bool quit_requested = false;

bool log_on = false;

namespace io {
int pipe = 1;
int inh = 0;
}

PROTOCOL protocol = PROTO_CONSOLE;

void (*console_capture)(const char* text, size_t len) = nullptr;
void (*end_hook)(int status) = nullptr;

namespace {
// UCI output is whole lines; a print that stopped mid-line leaves this false
bool at_line_start = true;
char uci_text[8192];

void console_out(const char* text, size_t n) {
    if (console_capture) console_capture(text, n);
    else fwrite(text, 1, n, stdout);
}

void write_out(const char* text, size_t n) {
    console_out(text, n);
    if (log_on && log_file) fwrite(text, 1, n, log_file);
}

// the text of a print in UCI mode: every line an "info string", empty ones dropped
void write_as_info(const char* text) {
    static const char prefix[] = "info string ";
    while (*text) {
        const char* end = strchr(text, '\n');
        const size_t n = end ? size_t(end - text) : strlen(text);
        if (n > 0) {
            if (at_line_start) write_out(prefix, sizeof prefix - 1);
            write_out(text, n);
            at_line_start = false;
        }
        if (!end) break;
        if (!at_line_start) write_out("\n", 1);
        at_line_start = true;
        text = end + 1;
    }
}
}  // namespace

// The sink every print goes through (under lock_io): the console, and the
// log with logging on; in UCI mode console text becomes "info string" lines.
static void console_and_log(const char* text, size_t len, unsigned where) {
    if (!(where & TO_CONSOLE)) {
        if (log_on && log_file) fwrite(text, 1, len, log_file);
    } else if (protocol == PROTO_UCI && (where & TO_LOG)) {
        write_as_info(text);
    } else {
        console_out(text, len);
        if ((where & TO_LOG) && log_on && log_file) fwrite(text, 1, len, log_file);
    }
    fflush(stdout);
    if (log_file) fflush(log_file);
}

void send_line(const char* format, ...) {
    va_list ap;
    l_lock(lock_io);
    if (!at_line_start) write_out("\n", 1);
    va_start(ap, format);
    vsnprintf(uci_text, sizeof uci_text, format, ap);
    va_end(ap);
    write_out(uci_text, strlen(uci_text));
    write_out("\n", 1);
    at_line_start = true;
    fflush(stdout);
    if (log_file) fflush(log_file);
    l_unlock(lock_io);
}

// Log file choice, made when logging is first turned on, so a session
// without logging, or one that fails to start, touches no log: the first
// free number; when all are taken the oldest file is reused, the only one
// overwritten, and its first line says so. A free name is taken with
// O_EXCL, so two engines starting at once never share a file.
static void choose_log_file() {
    int fd = -1;
    for (int i = 0; i < MAX_LOG_FILES && fd < 0; i++) {
        snprintf(log_name, sizeof log_name, "./log/log%03d.txt", i);
        fd = open(log_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;   // no folder, no right to write: no log
    }
    bool reused = false;
    if (fd < 0 && errno == EEXIST) {
        int oldest = 0;
        time_t oldest_time = 0;
        for (int i = 0; i < MAX_LOG_FILES; i++) {
            char name[sizeof log_name];
            snprintf(name, sizeof name, "./log/log%03d.txt", i);
            struct stat st;
            if (stat(name, &st) != 0) continue;
            if (i == 0 || st.st_mtime < oldest_time) oldest = i, oldest_time = st.st_mtime;
        }
        snprintf(log_name, sizeof log_name, "./log/log%03d.txt", oldest);
        fd = open(log_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        reused = true;
    }
    if (fd < 0) {
        log_error = errno;
        return;
    }
    log_error = 0;
    log_file = fdopen(fd, "w");
    if (!log_file) {
        log_error = errno;
        close(fd);
        return;
    }
    setvbuf(log_file, nullptr, _IONBF, 0);
    if (reused)
        fprintf(log_file, "Log file reused: all %d numbers were taken and %s was the oldest\n", MAX_LOG_FILES,
                log_name + 6);
}

std::string error_text(int err) {
    std::string text = strerror(err);
    if (!text.empty()) text[0] = char(tolower((unsigned char)text[0]));
    return text;
}

void set_logging(bool on) {
    log_on = on;
    if (on && !log_file) choose_log_file();
    // log_on stays set: "log off" is what the front end's check box shows
    if (on && !log_file) {
        print("Error (cannot create log file, logging off): %s: %s\n", log_name, error_text(log_error).c_str());
    }
}

void init_io() {
    set_output_sink(console_and_log);
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stdin, nullptr, _IONBF, 0);
    signal(SIGINT, SIG_IGN);
    srand(unsigned(time(nullptr)));
    (void)rand();
    io::inh = STDIN_FILENO;
    io::pipe = isatty(io::inh) ? 0 : 1;
    print("feature done=0\n");
    korvane_start_time = get_time();
}

#ifdef KORVANE_COVERAGE
// _exit would skip writing the coverage counts
extern "C" void __gcov_dump();
#endif

void end_program(int status) {
    if (end_hook) end_hook(status);
    fflush(stdout);
    l_lock(lock_io);
    if (log_file) fflush(log_file);
#ifdef KORVANE_COVERAGE
    __gcov_dump();
#endif
    _exit(status);
}
