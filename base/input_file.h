// Opening a file the engine reads whole: only a regular file is read, so a
// folder, a device or a FIFO named by mistake can neither hang a command nor
// feed it without end, and a file larger than its format can need is
// refused before a byte of it is read.
#pragma once

#include <cstdio>
#include <string>

constexpr long long NO_SIZE_LIMIT = -1;

// The file opened for reading ("r" or "rb"), or nullptr with `why` set to a
// short reason such as "is a folder", "is a FIFO", "is larger than 1048576
// bytes" or "cannot be read: permission denied" (ENOENT gives "is missing").
FILE* open_input_file(const char* path, const char* mode, long long max_bytes, std::string& why);

// One phrase for a report: "cannot read PATH: permission denied",
// "PATH is a folder".
std::string input_file_problem(const std::string& path, const std::string& why);

// strerror's text, starting in lower case, for one-line reports
std::string error_words(int err);
