// One table's file: per side to move a small dictionary of the values that
// occur and every position's dictionary code packed in as few bits as the
// dictionary needs. Loaded by mapping the file; nothing is unpacked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "egbb/material.h"
#include "egbb/value.h"

namespace egbb {

constexpr char FILE_SUFFIX[] = ".kbb";

std::string file_name(const TableShape& shape);  // "kqkr.kbb"

struct PackedSide {
    const uint8_t* data = nullptr;
    uint32_t bits = 0;
    uint32_t mask = 0;
    const uint8_t* codes = nullptr;

    uint8_t get(uint32_t index) const {
        uint64_t at = uint64_t(index) * bits;
        uint64_t word;
        std::memcpy(&word, data + (at >> 3), sizeof word);
        return codes[(word >> (at & 7)) & mask];
    }
};

struct TableMap {
    const uint8_t* base = nullptr;
    size_t length = 0;
    PackedSide side[2];
};

// The file image of a solved table; positions holding V_NONE take whatever
// code is cheapest.
std::vector<uint8_t> pack_table(const TableShape& shape, const std::vector<uint8_t> value[2]);

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// Checks an image (header, sizes, checksum) and points `map` into it.
bool open_image(const uint8_t* base, size_t length, const TableShape& shape, TableMap* map, std::string* error);

// Maps a table file read-only and opens it; the map is never released.
bool map_file(const std::string& path, const TableShape& shape, TableMap* map, std::string* error);

}  // namespace egbb
