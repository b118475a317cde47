// The net file: little-endian fields read one by one, so the loader does not
// depend on the machine's byte order or on the alignment of the bytes given.
#include "eval/nnue/net.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Converts a net between its file bytes and the aligned arrays the kernels read. Reading checks
// the header, the exact size and the hash before it decodes anything, and builds a separate net
// that replaces the caller's only at the very end. Writing lays out the same fields in the same
// order and computes the hash last. The reader, the writer and the size formula describe one
// layout, so they have to change together.
u32 get_u32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u64 get_u64(const u8* p) { return u64(get_u32(p)) | u64(get_u32(p + 4)) << 32; }
i16 get_i16(const u8* p) { return i16(u16(p[0] | p[1] << 8)); }
void put_u32(u8* p, u32 v) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; i++) p[i] = u8(v >> (8 * i));
}
void put_u64(u8* p, u64 v) {
    put_u32(p, u32(v));
    put_u32(p + 4, u32(v >> 32));
}
void put_i16(u8* p, i16 v) {
    p[0] = u8(u16(v));
    p[1] = u8(u16(v) >> 8);
}

// Returns zeroed memory that must go back through free_i16, which passes the same alignment. For n
// = 40 the 80 bytes are rounded up to 128.
i16* alloc_i16(size_t n) {
    // a whole number of cache lines, so the vector loads never leave it
    const size_t bytes = (n * sizeof(i16) + 63) / 64 * 64;
    void* p = ::operator new(bytes ? bytes : 64, std::align_val_t(64));
    std::memset(p, 0, bytes);
    return static_cast<i16*>(p);
}
void free_i16(i16* p) {
    if (p) ::operator delete(p, std::align_val_t(64));
}

// Reads four bytes at offset, so the caller must have checked the length first. It writes reason
// only on a mismatch.
bool expect(const u8* data, size_t offset, u32 want, const char* field, std::string& reason) {
    const u32 v = get_u32(data + offset);
    if (v == want) return true;
    reason = std::string(field) + " " + std::to_string(v) + ", expected " + std::to_string(want);
    return false;
}

// splitmix64: a fixed sequence from a seed on every machine
u64 next_random(u64& s) {
    u64 z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
// Both ends are included: for -40 to 40 the remainder is taken by 81, giving 0 to 80 before lo is
// added.
int random_in(u64& s, int lo, int hi) { return lo + int(next_random(s) % u64(hi - lo + 1)); }

}  // namespace

NNUE_NET::~NNUE_NET() {
    free_i16(ft_weights);
    free_i16(ft_bias);
    free_i16(out_weights);
}

// Both move operations rest on this, so a new field has to be exchanged here too or a move loses
// it. After a move assignment the source holds the target's old arrays, and its destructor frees
// them.
void NNUE_NET::swap(NNUE_NET& o) noexcept {
    std::swap(hidden, o.hidden);
    std::swap(hash, o.hash);
    std::swap(ft_weights, o.ft_weights);
    std::swap(ft_bias, o.ft_bias);
    std::swap(out_weights, o.out_weights);
    std::swap(out_bias, o.out_bias);
}

// Builds the arrays in a temporary and swaps at the end, so if an allocation throws, this net
// keeps its old contents. The old arrays go with the temporary; the hash and output bias return to
// 0.
void NNUE_NET::resize(int h) {
    NNUE_NET fresh;
    fresh.hidden = h;
    fresh.ft_weights = alloc_i16(size_t(NNUE_INPUTS) * h);
    fresh.ft_bias = alloc_i16(h);
    fresh.out_weights = alloc_i16(2 * size_t(h));
    swap(fresh);
}

u64 nnue_fnv1a(const void* data, size_t n) {
    const u8* p = static_cast<const u8*>(data);
    u64 h = 14695981039346656037ULL;
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 1099511628211ULL;
    }
    return h;
}

size_t nnue_file_size(int h) {
    // Header, input weights, input biases, output weights, then the 4-byte output bias. For h =
    // 16: 48 + 24576 + 32 + 64 + 4 = 24724.
    return NNUE_HEADER_SIZE + 2 * size_t(NNUE_INPUTS) * h + 2 * size_t(h) + 4 * size_t(h) + 4;
}

bool nnue_read(const void* bytes, size_t size, NNUE_NET& net, std::string& reason) {
    const u8* data = static_cast<const u8*>(bytes);
    // Has to come first, as the checks below read fields throughout the 48 header bytes.
    if (size < NNUE_HEADER_SIZE) {
        reason = "truncated: " + std::to_string(size) + " bytes, shorter than the header";
        return false;
    }
    if (std::memcmp(data, "KVNN", 4)) {
        reason = "not a net file (no KVNN magic)";
        return false;
    }
    if (!expect(data, 4, NNUE_VERSION, "format version", reason)) return false;
    if (!expect(data, 8, NNUE_INPUTS, "inputs", reason)) return false;
    const u32 h = get_u32(data + 12);
    // Zero needs its own test because it passes as a multiple of the step. The range is settled
    // before h is used to compute a size or allocate.
    if (h == 0 || h > u32(NNUE_MAX_HIDDEN) || h % NNUE_HIDDEN_STEP) {
        reason = "hidden size " + std::to_string(h) + ", expected a multiple of " +
                 std::to_string(NNUE_HIDDEN_STEP) + " up to " + std::to_string(NNUE_MAX_HIDDEN);
        return false;
    }
    if (!expect(data, 16, NNUE_SCRELU, "activation", reason)) return false;
    if (!expect(data, 20, NNUE_QA, "QA", reason)) return false;
    if (!expect(data, 24, NNUE_QB, "QB", reason)) return false;
    if (!expect(data, 28, NNUE_SCALE, "SCALE", reason)) return false;
    const size_t want = nnue_file_size(int(h));
    // An exact match is required, so the decoding loops below end precisely at the last byte
    // given.
    if (size != want) {
        reason = std::string(size < want ? "truncated" : "too long") + ": " + std::to_string(size) +
                 " bytes, expected " + std::to_string(want) + " for hidden size " + std::to_string(h);
        return false;
    }
    const u64 stored = get_u64(data + 32);
    // Covers only what follows the header, which is why the header fields are checked one by one.
    const u64 hash = nnue_fnv1a(data + NNUE_HEADER_SIZE, size - NNUE_HEADER_SIZE);
    if (stored != hash) {
        char text[96];
        std::snprintf(text, sizeof text, "wrong hash: %016llx in the header, %016llx of the weights",
                      (unsigned long long)stored, (unsigned long long)hash);
        reason = text;
        return false;
    }
    if (get_u64(data + 40) != 0) {
        reason = "reserved header field not 0";
        return false;
    }

    NNUE_NET n{int(h)};
    const u8* p = data + NNUE_HEADER_SIZE;
    // p runs on through all three loops and ends at the output bias, so their order is the file's
    // order.
    for (size_t i = 0; i < size_t(NNUE_INPUTS) * h; i++, p += 2) n.ft_weights[i] = get_i16(p);
    for (size_t i = 0; i < h; i++, p += 2) n.ft_bias[i] = get_i16(p);
    for (size_t i = 0; i < 2 * size_t(h); i++, p += 2) n.out_weights[i] = get_i16(p);
    n.out_bias = i32(get_u32(p));
    // the output layer multiplies in 16 bits first (README.md)
    for (int i = 0; i < 2 * int(h); i++)
        if (n.out_weights[i] > 127 || n.out_weights[i] < -127) {
            reason = "output weight " + std::to_string(n.out_weights[i]) + " beyond +-127";
            return false;
        }
    n.hash = hash;
    // The swap inside hands the caller's former arrays to n, which frees them on return.
    net = std::move(n);
    return true;
}

bool nnue_read_file(const char* path, NNUE_NET& net, std::string& reason) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        reason = "cannot open";
        return false;
    }
    // a file far longer than the largest net is refused before it is read
    const size_t limit = nnue_file_size(NNUE_MAX_HIDDEN) + 1;
    std::vector<u8> bytes;
    u8 buf[1 << 16];
    size_t got;
    // Reading stops once more than limit bytes are held, and the chunk just read is dropped. What
    // is held is already too long for any net, so nnue_read refuses it, though the size it reports
    // may be less than the file's.
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= limit)
        bytes.insert(bytes.end(), buf, buf + got);
    // fread returns 0 at the end of the file and on an error alike; the stream must be asked
    // before it is closed.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        reason = "read error";
        return false;
    }
    return nnue_read(bytes.data(), bytes.size(), net, reason);
}

std::vector<u8> nnue_bytes(NNUE_NET& net) {
    const int h = net.hidden;
    std::vector<u8> out(nnue_file_size(h));
    u8* d = out.data();
    std::memcpy(d, "KVNN", 4);
    put_u32(d + 4, NNUE_VERSION);
    put_u32(d + 8, NNUE_INPUTS);
    put_u32(d + 12, u32(h));
    put_u32(d + 16, NNUE_SCRELU);
    put_u32(d + 20, NNUE_QA);
    put_u32(d + 24, NNUE_QB);
    put_u32(d + 28, NNUE_SCALE);
    put_u64(d + 40, 0);
    u8* p = d + NNUE_HEADER_SIZE;
    for (size_t i = 0; i < size_t(NNUE_INPUTS) * h; i++, p += 2) put_i16(p, net.ft_weights[i]);
    for (int i = 0; i < h; i++, p += 2) put_i16(p, net.ft_bias[i]);
    for (int i = 0; i < 2 * h; i++, p += 2) put_i16(p, net.out_weights[i]);
    put_u32(p, u32(net.out_bias));
    // The weights must all be in place by now, since the hash is taken over the finished bytes and
    // then written into the header.
    net.hash = nnue_fnv1a(d + NNUE_HEADER_SIZE, out.size() - NNUE_HEADER_SIZE);
    put_u64(d + 32, net.hash);
    return out;
}

bool nnue_write_file(const char* path, NNUE_NET& net) {
    const std::vector<u8> bytes = nnue_bytes(net);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write. Its result counts because
    // buffered bytes may fail only when flushed. A failed write can leave a partial file.
    return std::fclose(f) == 0 && ok;
}

void nnue_random(NNUE_NET& net, int hidden, u64 seed) {
    net.resize(hidden);
    u64 s = seed;
    // small enough that no accumulator leaves int16 and no output sum int32
    for (size_t i = 0; i < size_t(NNUE_INPUTS) * hidden; i++) net.ft_weights[i] = i16(random_in(s, -40, 40));
    // All draws share one state, so changing their order or ranges changes the net a seed gives.
    // With 32 men an accumulator stays within 32 * 40 + 120 = 1400.
    for (int i = 0; i < hidden; i++) net.ft_bias[i] = i16(random_in(s, -20, 120));
    // At the largest hidden size the sum is at most 4096 * 255 * 255 * 3 = 799027200, inside 32
    // bits.
    for (int i = 0; i < 2 * hidden; i++) net.out_weights[i] = i16(random_in(s, -3, 3));
    net.out_bias = random_in(s, -20000, 20000);
    nnue_bytes(net);   // sets the hash
}
