// The trainer's net: the file the engine reads, the integer arithmetic it
// runs, the gradient the training follows, and a short training run on the
// shipped sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/data_files.h"
#include "tune/train_loop.h"

namespace {

std::string temp_path(const char* name) { return ::testing::TempDir() + name; }

// Fills a net with values that depend on the position in the array, so a swapped index or a
// shifted block shows up in a comparison. Features are stored input by input, weight (j, i) at j *
// h + i, and run from -500 to 500: (0, 0) is -500, (1, 0) is -469, (0, 1) is -493. The negative
// output bias tests that the sign survives the file.
QUANT_NET numbered_net(int h) {
    QUANT_NET q;
    q.hidden = h;
    for (int j = 0; j < NET_INPUTS; j++)
        for (int i = 0; i < h; i++) q.feature.push_back(int16_t((j * 31 + i * 7) % 1001 - 500));
    for (int i = 0; i < h; i++) q.feature_bias.push_back(int16_t(i - 100));
    for (int i = 0; i < 2 * h; i++) q.output.push_back(int16_t(i % 255 - 127));
    q.output_bias = -123456;
    return q;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Copies instead of casting the pointer, so the offset needs no alignment. The caller must make
// sure four bytes are there; nothing checks the range.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

int16_t i16_at(const std::vector<uint8_t>& b, size_t at) {
    int16_t v;
    std::memcpy(&v, &b[at], 2);
    return v;
}

// EXPECT, since ASSERT can't be used in a function that returns a value. A bad line is reported as
// a failure, but the caller still gets a position.
TRAIN_POS position(const char* line) {
    TRAIN_POS p{};
    EXPECT_TRUE(train_parse_line(line, std::strlen(line), p)) << line;
    return p;
}

// Reads the shipped sample and requires that no line is skipped and that at least the known number
// of positions arrives, so the training tests can't run on a shrunken set unnoticed.
TRAIN_DATA sample_data(double holdout) {
    TRAIN_DATA d;
    std::string error;
    TRAIN_READ opt;
    opt.holdout = holdout;
    opt.threads = 2;
    EXPECT_TRUE(train_read({test_data::path("train-sample.txt")}, opt, d, error)) << error;
    EXPECT_EQ(d.skipped, 0u);
    EXPECT_GE(d.train.size() + d.held.size(), test_data::known_lines("train-sample.txt"));
    return d;
}

}  // namespace

TEST(TrainNet, FileLayout) {
    const int h = 32;
    const QUANT_NET q = numbered_net(h);
    const std::string path = temp_path("layout.nnue");
    uint64_t hash = 0;
    std::string error;
    ASSERT_TRUE(net_write(q, path, hash, error)) << error;
    const std::vector<uint8_t> b = file_bytes(path);
    // For h = 32 this is 48 + 49152 + 64 + 128 + 4 = 49396 bytes. The header's 48 are 4 of magic,
    // seven 4-byte words, the 8-byte hash and 8 reserved bytes.
    ASSERT_EQ(b.size(), 48 + 2 * 768 * size_t(h) + 2 * size_t(h) + 4 * size_t(h) + 4);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "KVNN");
    const uint32_t header[] = {1, 768, uint32_t(h), 1, 255, 64, 400};
    for (size_t k = 0; k < 7; k++) EXPECT_EQ(u32_at(b, 4 + 4 * k), header[k]) << "header word " << k;
    // 64-bit FNV-1a over what follows the header. The header itself is not hashed, so damage there
    // has to be caught by checks on its fields.
    uint64_t fnv = 14695981039346656037ULL;
    for (size_t i = 48; i < b.size(); i++) fnv = (fnv ^ b[i]) * 1099511628211ULL;
    uint64_t stored, reserved;
    std::memcpy(&stored, &b[32], 8);
    std::memcpy(&reserved, &b[40], 8);
    EXPECT_EQ(stored, fnv);
    EXPECT_EQ(hash, fnv);
    EXPECT_EQ(reserved, 0u);
    // input j to hidden i, then the biases, the output weights, the output bias
    for (int j : {0, 1, 383, 767})
        for (int i : {0, 5, h - 1}) EXPECT_EQ(i16_at(b, 48 + 2 * size_t(j * h + i)), q.feature[size_t(j * h + i)]);
    // With h = 32 the biases start at 49200 and the output weights at 49264; the 2 * h output
    // weights take 4 * h bytes, which puts the output bias at 49392.
    const size_t biases = 48 + 2 * 768 * size_t(h), outputs = biases + 2 * size_t(h);
    for (int i : {0, h - 1}) EXPECT_EQ(i16_at(b, biases + 2 * size_t(i)), q.feature_bias[size_t(i)]);
    for (int i : {0, h, 2 * h - 1}) EXPECT_EQ(i16_at(b, outputs + 2 * size_t(i)), q.output[size_t(i)]);
    // The helper reads unsigned, and the cast brings -123456 back.
    EXPECT_EQ(int32_t(u32_at(b, outputs + 4 * size_t(h))), q.output_bias);

    QUANT_NET back;
    ASSERT_TRUE(net_read(path, back, error)) << error;
    EXPECT_EQ(back.feature, q.feature);
    EXPECT_EQ(back.feature_bias, q.feature_bias);
    EXPECT_EQ(back.output, q.output);
    EXPECT_EQ(back.output_bias, q.output_bias);
    std::remove(path.c_str());
}

// Each case does one kind of damage and names a word the error must contain, so the test also
// fixes which check reports it. A changed hidden size, for one, must be reported as that and not
// as a wrong file size.
TEST(TrainNet, DamagedFilesAreRefused) {
    const std::vector<uint8_t> good = net_file_bytes(numbered_net(16));
    const struct {
        const char* what;
        size_t at;      // byte to change, or the size to cut to / grow to
        int kind;       // 0 flip a byte, 1 cut, 2 add a byte
        const char* reason;
    } cases[] = {
        {"magic", 0, 0, "magic"},          {"version", 4, 0, "format"},
        {"inputs", 8, 0, "format"},        {"hidden", 12, 0, "hidden"},
        {"activation", 16, 0, "format"},   {"QB", 24, 0, "format"},
        {"a weight", 1000, 0, "hash"},     {"the output bias", good.size() - 1, 0, "hash"},
        {"the stored hash", 33, 0, "hash"}, {"cut", good.size() - 2, 1, "size"},
        {"header only", 40, 1, "header"},  {"a byte more", 0, 2, "size"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b = good;
        // XOR with a nonzero value changes the byte whatever it held: the hidden size 16 becomes
        // 49, the 64 at offset 24 becomes 97.
        if (c.kind == 0) b[c.at] ^= 0x21;
        if (c.kind == 1) b.resize(c.at);
        if (c.kind == 2) b.push_back(0);
        const std::string path = temp_path("damaged.nnue");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        QUANT_NET q;
        std::string error;
        EXPECT_FALSE(net_read(path, q, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        std::remove(path.c_str());
    }
}

TEST(TrainNet, QuantisedArithmetic) {
    // every hidden value 0.5 (128 quantised), every output weight +-0.25 (16):
    // 32 * 128^2 * 16 = 8388608, / 255 truncates to 32896, * 400 / 16320 to 806
    const struct {
        // In the net's own units, so a bias of -2/400 takes 2 off the score: 806 becomes 804.
        float output, bias;
        int cp;
    } cases[] = {{0.25f, 0.0f, 806}, {-0.25f, 0.0f, -806}, {0.25f, -2.0f / 400, 804}, {0.0f, 1.0f, 400}};
    const TRAIN_POS p = position("4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 0 | 0.5");
    for (const auto& c : cases) {
        TRAIN_NET net;
        net_init(net, 16, 1);
        // With the feature weights at zero, the hidden values are the biases alone and the
        // position plays no part.
        std::fill(net.w.begin(), net.w.end(), 0.0f);
        // The flat array holds 768 * 16 feature weights, then 16 biases, then 32 output weights
        // from 769 * 16 on, and the output bias last.
        for (int i = 0; i < 16; i++) net.w[size_t(768 * 16 + i)] = 0.5f;
        for (int i = 0; i < 32; i++) net.w[size_t(769 * 16 + i)] = c.output;
        net.w.back() = c.bias;
        QUANT_NET q;
        net_quantise(net, q);
        EXPECT_EQ(net_quant_eval(q, p), c.cp) << c.output << " " << c.bias;
        // The float net gives 400 * 32 * 0.25 * 0.25 = 800 where the integer one gives 806,
        // because 0.5 is stored as 128/255, a little more than a half. So each is held to its own
        // expected value.
        EXPECT_NEAR(NET_SCALE * net_forward(net, p), 400 * (32 * 0.25f * c.output + c.bias), 1e-3);
    }
}

// Compares the analytic gradient with central differences of the loss, one parameter at a time.
// The gradient is taken once, before any weight is moved, and each weight is put back before the
// next is tried; otherwise the two sides would describe different nets.
TEST(TrainNet, GradientMatchesFiniteDifferences) {
    const std::vector<TRAIN_POS> ps = {
        position("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4 | 35 | 1.0"),
        position("8/5pk1/6p1/3Pp3/1p2P3/1P3PK1/8/8 b - - 0 40 | -120 | 0.0"),
        position("2r3k1/1q3ppp/p3p3/1p1nP3/3Q4/P4N2/1P3PPP/3R2K1 w - - 0 25 | 210 | 0.5"),
    };
    // sizes whose hidden layer is walked in several tiles of each width
    for (const int h : {48, 96, 128}) {
        TRAIN_NET net;
        net_init(net, h, 3);
        // biases inside the activation's bend, so most units pass a slope
        for (int i = 0; i < h; i++) net.w[size_t(768 * h + i)] = 0.4f;
        net.w.back() = 0.1f;
        std::vector<float> grad;
        train_gradient(net, ps, 0.3, grad);
        // parameters of every kind: feature weights of men on the boards of
        // both views, biases, output weights, the output bias
        std::vector<size_t> which;
        uint16_t own[MAX_MEN], their[MAX_MEN];
        const int n = train_features(ps[1], own, their);
        // Only features of men on the board can have a gradient, so the indices come from a real
        // position, odd men from one view and even men from the other. The three hidden units lie
        // at the start, inside and at the very end of the layer.
        for (int k = 0; k < n; k++)
            for (int i : {0, 17, h - 1}) which.push_back(size_t((k % 2 ? own : their)[k]) * size_t(h) + size_t(i));
        for (int i = 0; i < h; i += 5) which.push_back(size_t(768 * h + i));
        for (int i = 0; i < 2 * h; i += 5) which.push_back(size_t(769 * h + i));
        which.push_back(net.w.size() - 1);
        int off = 0, nonzero = 0;
        for (size_t at : which) {
            const float keep = net.w[at], eps = 1e-3f;
            net.w[at] = keep + eps;
            const double up = train_loss(net, ps, 0.3, 1);
            net.w[at] = keep - eps;
            const double down = train_loss(net, ps, 0.3, 1);
            net.w[at] = keep;
            // The slope over a step of eps to each side. It is compared with a tolerance of 3 %
            // plus 2e-5, the fixed part being there for slopes near zero, where a relative limit
            // would leave no room for rounding.
            const double fd = (up - down) / (2 * eps);
            if (std::fabs(fd) > 1e-5) nonzero++;
            // a unit within eps of a bend of the activation may disagree
            if (std::fabs(grad[at] - fd) > 2e-5 + 0.03 * std::fabs(fd)) off++;
        }
        // About one in fifty may disagree. For h = 48 there are 30 + 10 + 20 + 1 = 61 parameters,
        // and 61 / 50 allows one.
        EXPECT_LE(off, int(which.size()) / 50) << "of " << which.size() << ", hidden " << h;
        // Zero agrees with zero, so a net whose units pass no slope would match everywhere and
        // prove nothing.
        EXPECT_GT(nonzero, int(which.size()) / 2) << "hidden " << h;
    }
}

TEST(TrainNet, TrainingOnTheSampleLowersTheHeldOutLoss) {
    const TRAIN_DATA data = sample_data(0.2);
    ASSERT_GT(data.held.size(), 200u);
    TRAIN_OPTIONS opt;
    opt.epochs = 6;
    opt.batch = 256;
    opt.threads = 2;
    opt.lr = 0.003;
    opt.lr_end = 0.0003;
    opt.lambda = 0.3;
    std::vector<EPOCH_REPORT> reports;
    TRAIN_NET net;
    net_init(net, 64, 1);
    train_run(net, data, opt, [&](const EPOCH_REPORT& r, const TRAIN_NET&) {
        reports.push_back(r);
        return true;
    });
    // Six epochs give seven reports: reports[0] is the baseline for the held-out loss, and the
    // training loss is compared from reports[1] on.
    ASSERT_EQ(reports.size(), 7u);
    for (const EPOCH_REPORT& r : reports)
        std::printf("epoch %d: train %.5f held-out %.5f\n", r.epoch, r.train_loss, r.held_loss);
    EXPECT_LT(reports.back().held_loss, 0.9 * reports[0].held_loss);
    EXPECT_LT(reports.back().train_loss, reports[1].train_loss);
    // The last report must describe the net that train_run leaves behind, so its loss is worked
    // out again from that net.
    EXPECT_NEAR(reports.back().held_loss, train_loss(net, data.held, opt.lambda, 2), 1e-6);

    // trained on the file's steps, the float net and the integer one the
    // engine runs differ only by the integer divisions' truncation
    QUANT_NET q;
    net_quantise(net, q);
    double total = 0, worst = 0;
    for (const TRAIN_POS& p : data.held) {
        const double d = std::fabs(net_quant_eval(q, p) - NET_SCALE * double(net_forward(net, p)));
        total += d;
        worst = std::max(worst, d);
    }
    EXPECT_LT(total / double(data.held.size()), 1.0);
    EXPECT_LE(worst, 1.5);

    // the same seed and threads give the same net
    opt.epochs = 1;
    // Both start from the same seed and run with the same options, two threads included.
    TRAIN_NET first, again;
    net_init(first, 64, 1);
    net_init(again, 64, 1);
    train_run(first, data, opt, [](const EPOCH_REPORT&, const TRAIN_NET&) { return true; });
    train_run(again, data, opt, [](const EPOCH_REPORT&, const TRAIN_NET&) { return true; });
    // Exact equality, with no tolerance. Float addition depends on order, so the threads'
    // contributions must be combined in the same order on each run.
    EXPECT_EQ(first.w, again.w);
}

TEST(TrainNet, WeightsStayClipped) {
    // a step far too long would throw weights out of int16's reach without the clip
    const TRAIN_DATA data = sample_data(0.0);
    for (const bool rounded : {true, false}) {
        TRAIN_OPTIONS opt;
        opt.epochs = 1;
        opt.batch = 64;
        opt.threads = 2;
        opt.lr = opt.lr_end = 1.0;
        opt.rounded = rounded;
        TRAIN_NET net;
        net_init(net, 16, 5);
        train_run(net, data, opt, [](const EPOCH_REPORT&, const TRAIN_NET&) { return true; });
        // The master copy exists only in rounded mode. There the clip is checked on it, since the
        // weights in net.w may be rounded to a step just beyond the limit.
        EXPECT_EQ(net.master.empty(), !rounded);
        float most = 0;
        for (float w : rounded ? net.master : net.w) most = std::max(most, std::fabs(w));
        EXPECT_LE(most, NET_CLIP) << rounded;
        // Shows that some weight really was pushed up to the limit; without this the test would
        // pass on a run that never needed the clip.
        EXPECT_GT(most, 1.9f) << rounded;
        QUANT_NET q;
        net_quantise(net, q);
        int feature = 0, output = 0;
        for (int16_t w : q.feature) feature = std::max(feature, std::abs(int(w)));
        for (int16_t w : q.feature_bias) feature = std::max(feature, std::abs(int(w)));
        for (int16_t w : q.output) output = std::max(output, std::abs(int(w)));
        // The three limits all come from a weight of about 1.98: times 255 is 504.9, rounded to
        // 505; times 64 is 126.7, rounded to 127; times 255 * 64 = 16320 is 32313.6, rounded to
        // 32314. The first two fit int16 and the output weights even a signed byte.
        EXPECT_LE(feature, 505) << rounded;
        EXPECT_LE(output, 127) << rounded;
        EXPECT_LE(std::abs(q.output_bias), 32314) << rounded;
    }
}
