// Small helpers shared by the driver's end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace e2e {

// An engine in `dir` that has finished its start-up banner.
inline std::unique_ptr<Engine> started(const TempDir& dir, const std::vector<std::string>& args = {}) {
    auto e = std::make_unique<Engine>(dir.str(), args);
    EXPECT_TRUE(e->wait_for_prefix("feature done=0")) << "no start-up banner";
    // the bitbase loader reports once, before any command is read
    EXPECT_TRUE(e->wait_for_prefix("loading_time = ")) << "no bitbase loader report";
    return e;
}

// The FEN line of "d" (its last line).
inline std::string fen_of(Engine& e) {
    auto out = e.ask("d");
    return out.empty() ? "" : out.back();
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (auto& l : lines)
        if (l == line) return true;
    return false;
}

// `line` starts with `prefix` and then holds exactly `hex` hexadecimal digits
inline bool prefix_then_hex(const std::string& line, const std::string& prefix, size_t hex) {
    if (line.rfind(prefix, 0) != 0 || line.size() != prefix.size() + hex) return false;
    for (size_t i = prefix.size(); i < line.size(); i++)
        if (!isxdigit((unsigned char)line[i]) || isupper((unsigned char)line[i])) return false;
    return true;
}

}  // namespace e2e
