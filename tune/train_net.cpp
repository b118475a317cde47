// The trainer's net: initialisation, the float forward pass, quantisation and the file.
#include "tune/train_net.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

// Keeps the net as one flat float array (feature weights, feature biases, output weights, output
// bias) and carries it from a random start to a file and back. net_round snaps the floats to the
// steps the integers can hold, net_quantise makes those integers, and net_write and net_read move
// them through a hashed file. net_forward and net_quant_eval evaluate the net in floats and in
// integers, so a change to the layout or the scales has to reach all of these.
static_assert(std::endian::native == std::endian::little, "the net file is written as memory holds it");

namespace {

constexpr uint64_t FNV_BASIS = 14695981039346656037ULL;
constexpr uint64_t FNV_PRIME = 1099511628211ULL;

uint64_t next_random(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The top 53 bits give a value in [0, 1), stretched to [-1, 1) and then to the limit: a draw of
// 0.25 with limit 0.1 gives -0.05.
float uniform(uint64_t& state, float limit) {
    return float((double(next_random(state) >> 11) * 0x1.0p-53 * 2 - 1) * limit);
}

float screlu(float x) {
    const float c = x < 0 ? 0 : x > 1 ? 1 : x;
    return c * c;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

void put64(std::vector<uint8_t>& b, uint64_t v) {
    for (int i = 0; i < 8; i++) b.push_back(uint8_t(v >> (8 * i)));
}

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

// Two bytes per weight and feature bias, four for the output bias. Hidden size 16 gives 24576 + 32
// + 64 + 4 = 24676 bytes after the header.
size_t file_size(int hidden) {
    return NET_HEADER + 2 * size_t(NET_INPUTS) * size_t(hidden) + 2 * size_t(hidden) + 4 * size_t(hidden) + 4;
}

}  // namespace

void net_init(TRAIN_NET& net, int hidden, uint64_t seed) {
    net.hidden = hidden;
    net.w.assign(net_parameters(hidden), 0.0f);
    uint64_t state = seed ^ 0x6e6e75652d6e6574ULL;
    // about 30 men feed an accumulator: these keep it mostly inside the
    // activation's bend at the start
    const size_t features = size_t(NET_INPUTS) * size_t(hidden);
    for (size_t i = 0; i < features; i++) net.w[i] = uniform(state, 0.1f);
    const float out_limit = 1.0f / std::sqrt(float(2 * hidden));
    // Skips the feature biases, which stay zero like the output bias. The limit shrinks as more
    // weights are summed: 128 hidden units give 1 / sqrt(256) = 0.0625.
    for (int i = 0; i < 2 * hidden; i++) net.w[features + size_t(hidden) + size_t(i)] = uniform(state, out_limit);
}

float net_forward(const TRAIN_NET& net, const TRAIN_POS& p) {
    const int h = net.hidden;
    uint16_t idx[2][MAX_MEN];
    const int n = train_features(p, idx[0], idx[1]);
    std::vector<float> acc(size_t(2 * h));
    for (int v = 0; v < 2; v++) {
        float* a = acc.data() + v * h;
        std::memcpy(a, net.feature_bias(), sizeof(float) * size_t(h));
        for (int k = 0; k < n; k++) {
            const float* col = net.feature() + size_t(idx[v][k]) * size_t(h);
            for (int i = 0; i < h; i++) a[i] += col[i];
        }
    }
    double out = net.output_bias();
    for (int i = 0; i < 2 * h; i++) out += double(screlu(acc[size_t(i)])) * net.output()[i];
    return float(out);
}

// Writes w from lo up to but not including hi and nothing else, so threads can round separate
// slices at once.
void net_round(TRAIN_NET& net, const float* from, size_t lo, size_t hi) {
    const size_t h = size_t(net.hidden);
    // the three steps' regions: feature layer, output weights, output bias
    const size_t ends[3] = {size_t(NET_INPUTS + 1) * h, size_t(NET_INPUTS + 3) * h, net.w.size()};
    const float steps[3] = {float(NET_QA), float(NET_QB), float(NET_QA * NET_QB)};
    size_t start = 0;
    for (int r = 0; r < 3; r++) {
        const float k = steps[r], inv = 1.0f / k;
        // The part of the slice inside this region. With 16 hidden units the regions end at 12304,
        // 12336 and 12337, so lo = 12288 and hi = 12320 use NET_QA for the first 16 values and
        // NET_QB for the other 16.
        for (size_t i = std::max(lo, start), end = std::min(hi, ends[r]); i < end; i++)
            net.w[i] = std::round(from[i] * k) * inv;
        start = ends[r];
    }
}

void net_quantise(const TRAIN_NET& net, QUANT_NET& q) {
    const int h = net.hidden;
    const size_t features = size_t(NET_INPUTS) * size_t(h);
    q.hidden = h;
    q.feature.resize(features);
    q.feature_bias.resize(size_t(h));
    q.output.resize(size_t(2 * h));
    for (size_t i = 0; i < features; i++) q.feature[i] = int16_t(std::lround(net.feature()[i] * NET_QA));
    for (int i = 0; i < h; i++) q.feature_bias[size_t(i)] = int16_t(std::lround(net.feature_bias()[i] * NET_QA));
    for (int i = 0; i < 2 * h; i++) q.output[size_t(i)] = int16_t(std::lround(net.output()[i] * NET_QB));
    // An output term is an activation in steps of 1/NET_QA times a weight in steps of 1/NET_QB, so
    // the bias added to it carries both factors.
    q.output_bias = int32_t(std::lround(double(net.output_bias()) * NET_QA * NET_QB));
}

uint64_t net_hash(const uint8_t* body, size_t size) {
    uint64_t h = FNV_BASIS;
    for (size_t i = 0; i < size; i++) h = (h ^ body[i]) * FNV_PRIME;
    return h;
}

std::vector<uint8_t> net_file_bytes(const QUANT_NET& q) {
    std::vector<uint8_t> b;
    b.reserve(file_size(q.hidden));
    b.insert(b.end(), {'K', 'V', 'N', 'N'});
    // net_read takes these fields from fixed offsets, 4 to 28, so their order is part of the
    // format.
    for (uint32_t v : {1u, uint32_t(NET_INPUTS), uint32_t(q.hidden), 1u, uint32_t(NET_QA), uint32_t(NET_QB),
                       uint32_t(NET_SCALE)})
        put32(b, v);
    put64(b, 0);  // the hash, filled in below
    put64(b, 0);
    auto put16s = [&b](const std::vector<int16_t>& v) {
        const size_t at = b.size();
        b.resize(at + 2 * v.size());
        std::memcpy(b.data() + at, v.data(), 2 * v.size());
    };
    put16s(q.feature);
    put16s(q.feature_bias);
    put16s(q.output);
    put32(b, uint32_t(q.output_bias));
    const uint64_t h = net_hash(b.data() + NET_HEADER, b.size() - NET_HEADER);
    // The hash follows the magic and seven 32-bit fields, 4 + 28 = 32. It covers the body alone,
    // so filling it in does not change it.
    for (int i = 0; i < 8; i++) b[32 + size_t(i)] = uint8_t(h >> (8 * i));
    return b;
}

// Writes beside the target and renames at the end, so a failed write leaves the file at path as it
// was. hash is set before the file is opened, so it has a value on failure too.
bool net_write(const QUANT_NET& q, const std::string& path, uint64_t& hash, std::string& error) {
    const std::vector<uint8_t> b = net_file_bytes(q);
    hash = get64(b.data() + 32);
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        error = "cannot write " + tmp;
        return false;
    }
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose stands first so that the file is closed in either case; its result counts because
    // buffered bytes may be written there.
    if (std::fclose(f) != 0 || !ok) {
        std::remove(tmp.c_str());
        error = "cannot write " + tmp;
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        error = "cannot rename " + tmp + " to " + path;
        return false;
    }
    return true;
}

// q is changed after the last check, so a refused file leaves it alone. The checks build on each
// other: length before header fields, hidden size before the expected size, exact size before
// copying.
bool net_read(const std::string& path, QUANT_NET& q, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> b;
    uint8_t buf[65536];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) b.insert(b.end(), buf, buf + got);
    std::fclose(f);
    if (b.size() < NET_HEADER) {
        error = "shorter than the header";
        return false;
    }
    if (std::memcmp(b.data(), "KVNN", 4) != 0) {
        error = "not a net file (magic)";
        return false;
    }
    const uint32_t version = get32(&b[4]), inputs = get32(&b[8]), hidden = get32(&b[12]),
                   activation = get32(&b[16]);
    if (version != 1 || inputs != uint32_t(NET_INPUTS) || activation != 1 || get32(&b[20]) != uint32_t(NET_QA) ||
        get32(&b[24]) != uint32_t(NET_QB) || get32(&b[28]) != uint32_t(NET_SCALE)) {
        error = "another format or architecture";
        return false;
    }
    if (hidden < uint32_t(NET_MIN_HIDDEN) || hidden > uint32_t(NET_MAX_HIDDEN) || hidden % 16) {
        error = "hidden size out of range";
        return false;
    }
    const int h = int(hidden);
    if (b.size() != file_size(h)) {
        error = "size " + std::to_string(b.size()) + " where " + std::to_string(file_size(h)) + " is due";
        return false;
    }
    if (get64(&b[32]) != net_hash(b.data() + NET_HEADER, b.size() - NET_HEADER)) {
        error = "wrong hash";
        return false;
    }
    q.hidden = h;
    q.feature.resize(size_t(NET_INPUTS) * size_t(h));
    q.feature_bias.resize(size_t(h));
    q.output.resize(size_t(2 * h));
    const uint8_t* p = b.data() + NET_HEADER;
    for (std::vector<int16_t>* v : {&q.feature, &q.feature_bias, &q.output}) {
        std::memcpy(v->data(), p, 2 * v->size());
        p += 2 * v->size();
    }
    q.output_bias = int32_t(get32(p));
    return true;
}

// NET_QA plays the part of 1.0 in the clipping. Each term carries NET_QA twice and NET_QB once;
// dividing the sum by NET_QA brings it to the bias's scale, and the last step trades NET_QA *
// NET_QB for NET_SCALE. Both divisions cut towards zero.
int net_quant_eval(const QUANT_NET& q, const TRAIN_POS& p) {
    const int h = q.hidden;
    uint16_t idx[2][MAX_MEN];
    const int n = train_features(p, idx[0], idx[1]);
    int64_t sum = 0;
    for (int v = 0; v < 2; v++) {
        for (int i = 0; i < h; i++) {
            int32_t a = q.feature_bias[size_t(i)];
            for (int k = 0; k < n; k++) a += q.feature[size_t(idx[v][k]) * size_t(h) + size_t(i)];
            const int32_t c = a < 0 ? 0 : a > NET_QA ? NET_QA : a;
            sum += int64_t(c * q.output[size_t(v * h + i)]) * c;
        }
    }
    const int64_t out = sum / NET_QA + q.output_bias;
    return int(out * NET_SCALE / (NET_QA * NET_QB));
}
