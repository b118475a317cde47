/*
 * Packs a solved table into a file image and opens such an image in place. pack_table lays out a
 * header and, for each side, bit-packed dictionary codes followed by padding; write_file puts the
 * bytes on disk. map_file maps a file and hands it to open_image, which checks the header against
 * the shape and the data against the checksum. Header is copied byte for byte both ways, so a
 * change to its fields or to the packing changes the format and needs a new VERSION.
 */
#include "egbb/table_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "egbb/indexer.h"

namespace egbb {

namespace {

constexpr char MAGIC[8] = {'K', 'V', 'E', 'G', 'B', 'B', '\r', '\n'};
constexpr uint32_t VERSION = 1;
constexpr size_t PADDING = 8;  // a whole word can be read at the last entry

struct SideHeader {
    uint64_t offset;
    uint64_t bytes;
    uint32_t bits;
    uint32_t n_codes;
    uint8_t codes[256];
};

// The fields fall on their natural alignment, so the struct takes 592 bytes without gaps. Side
// offsets count from the start of the file.
struct Header {
    char magic[8];
    uint32_t version;
    uint32_t entries;
    char name[8];
    SideHeader side[2];
    uint64_t checksum;  // of everything after the header
};

uint64_t checksum(const uint8_t* p, size_t n) {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
        // Multiplication carries changes only upwards; the shift brings the high bits back down
        // into the next round.
        h ^= h >> 29;
    }
    for (; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

std::string file_name(const TableShape& shape) {
    std::string s = shape.name;
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s + FILE_SUFFIX;
}

std::vector<uint8_t> pack_table(const TableShape& shape, const std::vector<uint8_t> value[2]) {
    Indexer ix(shape);
    Header h{};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.version = VERSION;
    h.entries = ix.size();
    std::snprintf(h.name, sizeof h.name, "%s", shape.name.c_str());
    std::vector<uint8_t> file(sizeof(Header), 0);
    for (int s = 0; s < 2; s++) {
        const std::vector<uint8_t>& v = value[s];
        uint64_t seen[256] = {};
        for (uint8_t x : v)
            if (x != V_NONE) seen[x]++;
        SideHeader& sh = h.side[s];
        int code_of[256];
        std::fill(code_of, code_of + 256, -1);
        // most frequent first, so unused numbers get the commonest code 0
        std::vector<int> order;
        for (int x = 0; x < 256; x++)
            if (seen[x]) order.push_back(x);
        if (order.empty()) order.push_back(V_DRAW);
        // Equal counts keep ascending value order, so the same table always packs to the same
        // bytes.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return seen[a] > seen[b]; });
        for (size_t i = 0; i < order.size(); i++) {
            sh.codes[i] = uint8_t(order[i]);
            code_of[order[i]] = int(i);
        }
        sh.n_codes = uint32_t(order.size());
        // The fewest bits that can number the dictionary: 5 values need 3 bits, a single value
        // needs none and leaves only the padding as data.
        sh.bits = 0;
        while ((1u << sh.bits) < sh.n_codes) sh.bits++;
        sh.offset = file.size();
        // For 1000 entries of 3 bits this gives 375 bytes of codes and 383 with the padding.
        sh.bytes = (uint64_t(v.size()) * sh.bits + 7) / 8 + PADDING;
        size_t start = file.size();
        file.resize(start + sh.bytes, 0);
        // Taken after resize, which may move the buffer. The new bytes are zero, as the OR below
        // requires.
        uint8_t* out = file.data() + start;
        for (uint64_t i = 0; i < v.size(); i++) {
            uint64_t code = v[i] == V_NONE ? 0 : uint64_t(code_of[v[i]]);
            uint64_t at = i * sh.bits;
            // With 3 bits, entry 5 starts at bit 15: code 5 shifted by 7 is 0x280, so 0x80 goes
            // into byte 1 and 0x02 into byte 2.
            uint32_t shifted = uint32_t(code) << (at & 7);  // at most 15 bits: two bytes
            out[at >> 3] |= uint8_t(shifted);
            out[(at >> 3) + 1] |= uint8_t(shifted >> 8);
        }
    }
    h.checksum = checksum(file.data() + sizeof h, file.size() - sizeof h);
    std::memcpy(file.data(), &h, sizeof h);
    return file;
}

// Writes beside the target and renames at the end, so a failed write leaves an existing table as
// it was.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return fail(error, "cannot create " + tmp);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that it runs even after a short write; it also
    // reports errors from the final flush.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return fail(error, "cannot write " + path);
    }
    return true;
}

bool open_image(const uint8_t* base, size_t length, const TableShape& shape, TableMap* map, std::string* error) {
    Header h;
    if (length < sizeof h) return fail(error, "too short");
    std::memcpy(&h, base, sizeof h);
    if (std::memcmp(h.magic, MAGIC, sizeof MAGIC) != 0 || h.version != VERSION) return fail(error, "not a table file");
    // The stored name may fill all 8 bytes without a terminator, hence strnlen.
    if (std::string(h.name, strnlen(h.name, sizeof h.name)) != shape.name) return fail(error, "holds another table");
    Indexer ix(shape);
    if (h.entries != ix.size()) return fail(error, "wrong size");
    uint64_t end = sizeof h;
    for (int s = 0; s < 2; s++) {
        const SideHeader& sh = h.side[s];
        // bits is bounded before it is used as a shift count. Offsets and sizes must equal the
        // computed ones, which rules out gaps and overlaps; together with the length test below,
        // this keeps lookups inside the image.
        if (sh.bits > 8 || sh.n_codes < 1 || sh.n_codes > (1u << sh.bits) || sh.offset != end ||
            sh.bytes != (uint64_t(h.entries) * sh.bits + 7) / 8 + PADDING)
            return fail(error, "damaged header");
        end += sh.bytes;
    }
    if (end != length) return fail(error, "wrong length");
    if (checksum(base + sizeof h, length - sizeof h) != h.checksum) return fail(error, "checksum mismatch");
    map->base = base;
    map->length = length;
    for (int s = 0; s < 2; s++) {
        const SideHeader& sh = h.side[s];
        PackedSide& p = map->side[s];
        p.data = base + sh.offset;
        p.bits = sh.bits;
        // Zero bits give mask 0, so get returns codes[0] for every index.
        p.mask = (1u << sh.bits) - 1;
        // the dictionary is read from the mapped header, which outlives the map
        p.codes = base + offsetof(Header, side) + s * sizeof(SideHeader) + offsetof(SideHeader, codes);
        // The checksum starts after the header, so the dictionary's unused tail is tested here:
        // pack_table leaves it zero.
        for (uint32_t c = sh.n_codes; c < 256; c++)
            if (sh.codes[c] != 0) return fail(error, "damaged dictionary");
    }
    return true;
}

bool map_file(const std::string& path, const TableShape& shape, TableMap* map, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error, "cannot open " + path);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, path + ": not a regular file");
    }
    if (st.st_size <= 0) {
        ::close(fd);
        return fail(error, path + ": empty");
    }
    size_t length = size_t(st.st_size);
    // The mapping stays valid after the descriptor is closed. MAP_POPULATE reads the pages in now
    // rather than at the first probes.
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return fail(error, "cannot map " + path);
    std::string why;
    if (!open_image(static_cast<const uint8_t*>(p), length, shape, map, &why)) {
        ::munmap(p, length);
        return fail(error, path + ": " + why);
    }
    return true;
}

}  // namespace egbb
