// The bitbase loaders: a table file image is either refused or every position
// of it can be read, and a library file is either refused or has all of its
// headers and segments inside it.
#include <elf.h>

#include <cstring>

#include "egbb/indexer.h"
#include "egbb/material.h"
#include "egbb/table_file.h"
#include "fuzz_common.h"

// eval/bitbase.h: its names would clash with the library's own header
std::string egbb_library_fault(const char* path);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // the table the header names, so that real files make good seeds;
    // otherwise one picked by the size
    const auto& shapes = egbb::catalogue();
    const egbb::TableShape* shape = &shapes[size % shapes.size()];
    constexpr size_t NAME_AT = 16, NAME_BYTES = 8;
    if (size >= NAME_AT + NAME_BYTES) {
        const std::string name(reinterpret_cast<const char*>(data) + NAME_AT,
                               strnlen(reinterpret_cast<const char*>(data) + NAME_AT, NAME_BYTES));
        for (const auto& s : shapes)
            if (s.name == name) shape = &s;
    }
    // the image as a mapped file would hold it: its own block of memory
    std::vector<uint8_t> image(data, data + size);
    egbb::TableMap map;
    std::string error;
    if (egbb::open_image(image.data(), image.size(), *shape, &map, &error)) {
        egbb::Indexer ix(*shape);
        for (uint32_t i = 0; i < ix.size(); i += 97)
            for (int s = 0; s < 2; s++) (void)map.side[s].get(i);
        if (ix.size()) (void)map.side[1].get(ix.size() - 1);
    }
    // the same bytes as a library file
    const std::string lib = fuzz::scratch_file("lib.so", data, size);
    egbb_library_fault(lib.c_str());
    return 0;
}
