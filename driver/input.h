// The one reader of standard input, for every protocol: a thread of its own
// reads whole lines into a queue, so no search ever reads input, and the
// interpreter takes the lines in the order they came.
#pragma once

#include <atomic>
#include <cstddef>

// starts the reader thread; lines read before it are none
void start_reader();

// Instead of the reader thread (an in-process driver, never with the
// thread running): the queue becomes the lines of `text`, and the input
// ends after them.
void input_from_text(const char* text, size_t len);

// The next line into `buffer` (INPUT_BUFFER characters), waiting for one;
// false once the input has ended and every line is taken. A line too long
// for the protocol is refused whole: an error line, and `buffer` is empty.
bool read_line(char* buffer);

enum class INPUT { LINE, DONE, ENDED, TIMEOUT };
// As read_line, but returns DONE as soon as `done` is set (and wake_input
// called), ENDED when the input has ended with no line left, and TIMEOUT
// after `timeout_ms` (-1: never).
INPUT read_line_until(char* buffer, const std::atomic<bool>& done, int timeout_ms = -1);
// Waits until `done` is set and wake_input called.
void wait_until(const std::atomic<bool>& done);
// wakes whoever waits in read_line_until or wait_until
void wake_input();
