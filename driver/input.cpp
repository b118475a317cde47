// The reader thread and the queue of the lines it has read.
#include "driver/input.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/output.h"
#include "driver/io.h"

namespace {
std::mutex queue_lock;
std::condition_variable queue_changed;
struct LINE {
    std::string text;
    bool overlong;   // longer than any protocol's line: the rest was dropped
};
std::deque<LINE> lines;
bool ended = false;

// A line longer than any protocol's keeps this much; the rest is dropped.
// The protocol's own limit is applied when the line is taken: lines are read
// ahead of the command that may change the protocol.
constexpr size_t KEPT = MAX_UCI_LINE;

// the whole lines of `n` characters into `got`; `line` keeps the unended rest
void split(const char* text, size_t n, std::string& line, bool& overlong, std::vector<LINE>& got) {
    for (size_t i = 0; i < n; i++) {
        if (text[i] != '\n') {
            if (line.size() < KEPT) line.push_back(text[i]);
            else overlong = true;
            continue;
        }
        got.push_back({std::move(line), overlong});
        line.clear();
        overlong = false;
    }
}

void reader() {
    std::string line;
    bool overlong = false;
    char chunk[4096];
    std::vector<LINE> got;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        split(chunk, size_t(n), line, overlong, got);
        // the lines of one chunk join the queue together, as they came
        if (got.empty()) continue;
        std::lock_guard<std::mutex> hold(queue_lock);
        for (LINE& l : got) lines.push_back(std::move(l));
        got.clear();
        queue_changed.notify_all();
    }
    std::lock_guard<std::mutex> hold(queue_lock);
    // a last line without its line end still counts
    if (!line.empty() || overlong) lines.push_back({std::move(line), overlong});
    ended = true;
    queue_changed.notify_all();
}

// the front line into buffer, logged, or refused when too long for the protocol
void take(LINE& line, char* buffer) {
    const int limit = protocol == PROTO_UCI ? MAX_UCI_LINE : MAX_LINE;
    if (line.overlong || line.text.size() > size_t(limit) - 1) {
        line.text.resize(size_t(limit) - 1);
        print_log("<%012d>%s...\n", get_time() - korvane_start_time, line.text.c_str());
        print("Error (line too long): more than %d characters\n", limit - 1);
        buffer[0] = 0;
        return;
    }
    memcpy(buffer, line.text.c_str(), line.text.size() + 1);
    print_log("<%012d>%s\n", get_time() - korvane_start_time, buffer);
}

// waits for a line, the end of input, `done` or the time-out
INPUT next(std::unique_lock<std::mutex>& hold, char* buffer, const std::atomic<bool>* done, int timeout_ms) {
    const auto ready = [&] { return !lines.empty() || ended || (done && *done); };
    if (timeout_ms < 0) queue_changed.wait(hold, ready);
    else if (!queue_changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), ready)) return INPUT::TIMEOUT;
    if (!lines.empty()) {
        LINE line = std::move(lines.front());
        lines.pop_front();
        hold.unlock();
        take(line, buffer);
        return INPUT::LINE;
    }
    // the end comes first, even to a search that has just ended: no line
    // can stop what would follow it
    if (ended) {
        input_ended = true;
        return INPUT::ENDED;
    }
    return INPUT::DONE;
}
}  // namespace

void start_reader() { std::thread(reader).detach(); }

void input_from_text(const char* text, size_t len) {
    std::lock_guard<std::mutex> hold(queue_lock);
    lines.clear();
    std::string line;
    bool overlong = false;
    std::vector<LINE> got;
    split(text, len, line, overlong, got);
    for (LINE& l : got) lines.push_back(std::move(l));
    if (!line.empty() || overlong) lines.push_back({std::move(line), overlong});
    ended = true;
    input_ended = false;
}

bool read_line(char* buffer) {
    std::unique_lock<std::mutex> hold(queue_lock);
    return next(hold, buffer, nullptr, -1) == INPUT::LINE;
}

INPUT read_line_until(char* buffer, const std::atomic<bool>& done, int timeout_ms) {
    std::unique_lock<std::mutex> hold(queue_lock);
    return next(hold, buffer, &done, timeout_ms);
}

void wait_until(const std::atomic<bool>& done) {
    std::unique_lock<std::mutex> hold(queue_lock);
    queue_changed.wait(hold, [&] { return bool(done); });
}

void wake_input() {
    std::lock_guard<std::mutex> hold(queue_lock);
    queue_changed.notify_all();
}
