// Shared set-up of the libFuzzer targets: the process-wide tables once, and a
// scratch file for the readers that take a file name.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "board/attack.h"
#include "search/thread.h"
#include "search/processor.h"
#include "driver/game.h"

namespace fuzz {

inline void init_engine() {
    static const bool done = [] {
        initmagicmoves();
        init_in_between();
        init_processors();
        pre_calculate();
        game.set_board(start_fen);
        return true;
    }();
    (void)done;
}

// The input as text, cut at its first NUL as a C string reader would see it.
inline std::string text(const uint8_t* data, size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    return s.substr(0, s.find('\0'));
}

// A file of this process holding exactly the input.
inline std::string scratch_file(const char* tag, const uint8_t* data, size_t size) {
    const std::string path = "/tmp/korvane-fuzz-" + std::to_string(getpid()) + "-" + tag;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    return path;
}

}  // namespace fuzz
