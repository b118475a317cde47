// The test data in tests/data. A file that is missing, empty or shorter than
// it is known to be fails the test that reads it, naming the file: a suite
// that loops over the lines of a lost file must not pass by testing nothing.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace test_data {

inline std::string path(const std::string& name) { return std::string(KORVANE_DATA_DIR) + "/" + name; }

// Lines each file has today; a file cut short is as bad as a lost one.
inline size_t known_lines(const std::string& name) {
    static const struct {
        const char* name;
        size_t lines;
    } files[] = {
        {"perft.epd", 163},      {"perft-random.epd", 1072}, {"quiet-positions.epd", 500},
        {"chess960-perft.epd", 150},
        {"endgames.epd", 701},   {"bench-positions.epd", 352}, {"wac.epd", 300},
        {"wac-revised.epd", 300}, {"arasan2024.epd", 200},    {"ecm-gcp.epd", 183},
        {"eet.epd", 100},        {"bt2630.epd", 30},          {"bk.epd", 24},
        {"train-sample.txt", 4000},
    };
    for (const auto& f : files)
        if (name == f.name) return f.lines;
    return 1;
}

// Every EPD file of tests/data, for the checks that run over all of them.
inline std::vector<std::string> epd_files() {
    return {"perft.epd",   "perft-random.epd", "quiet-positions.epd", "endgames.epd",
            "bench-positions.epd", "wac.epd", "wac-revised.epd", "arasan2024.epd",
            "ecm-gcp.epd", "eet.epd",          "bt2630.epd",          "bk.epd"};
}

// The file's lines; a failure of the running test when it cannot be read, is
// empty or has fewer lines than it is known to have.
inline std::vector<std::string> lines(const std::string& name) {
    const std::string p = path(name);
    std::vector<std::string> out;
    std::ifstream in(p);
    if (!in) {
        ADD_FAILURE() << "test data file " << p << " cannot be read";
        return out;
    }
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    if (out.empty())
        ADD_FAILURE() << "test data file " << p << " is empty";
    else if (out.size() < known_lines(name))
        ADD_FAILURE() << "test data file " << p << " has " << out.size() << " lines, expected at least "
                      << known_lines(name);
    return out;
}

}  // namespace test_data
