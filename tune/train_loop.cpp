// The training loop. Each thread runs its share of a batch through the net
// and sums the gradient into its own buffer (only the columns of the men on
// the board are touched); then every thread adds up one slice of the
// parameters over all buffers, clears them and takes the Adam step there.
#include "tune/train_loop.h"

#include <barrier>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// The accumulators are walked in tiles that stay in registers while the
// columns of all the men are added: the widest tile that divides the hidden
// size (every size is a multiple of 16); 64 runs about 2.5 times as fast as 16.

constexpr float ADAM_B1 = 0.9f, ADAM_B2 = 0.999f, ADAM_EPS = 1e-8f;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint64_t next_random(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

inline float clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }

// Builds both accumulators (side to move's first) and returns the output.
template <int TILE>
float forward(const float* __restrict w, int h, const uint16_t* own, const uint16_t* their, int n,
              float* __restrict acc) {
    const float* fw = w;
    const float* fb = w + size_t(NET_INPUTS) * size_t(h);
    const float* ow = fb + h;
    float part[TILE] = {};
    for (int v = 0; v < 2; v++) {
        const uint16_t* idx = v ? their : own;
        float* a = acc + v * h;
        const float* o = ow + v * h;
        for (int i0 = 0; i0 < h; i0 += TILE) {
            float r[TILE];
            for (int l = 0; l < TILE; l++) r[l] = fb[i0 + l];
            for (int k = 0; k < n; k++) {
                const float* col = fw + size_t(idx[k]) * size_t(h) + size_t(i0);
                for (int l = 0; l < TILE; l++) r[l] += col[l];
            }
            for (int l = 0; l < TILE; l++) {
                a[i0 + l] = r[l];
                const float c = clamp01(r[l]);
                part[l] += c * c * o[i0 + l];
            }
        }
    }
    float out = ow[2 * h];
    for (int l = 0; l < TILE; l++) out += part[l];
    return out;
}

// Adds the gradient of the loss for one position, whose output's gradient is g.
template <int TILE>
void backward(const float* __restrict w, int h, const uint16_t* own, const uint16_t* their, int n,
              const float* __restrict acc, float g, float* __restrict grad) {
    float* gfw = grad;
    float* gfb = grad + size_t(NET_INPUTS) * size_t(h);
    float* gow = gfb + h;
    const float* ow = w + size_t(NET_INPUTS) * size_t(h) + size_t(h);
    gow[2 * h] += g;
    for (int i0 = 0; i0 < h; i0 += TILE) {
        float d[2][TILE];
        for (int v = 0; v < 2; v++) {
            const float* a = acc + v * h + i0;
            for (int l = 0; l < TILE; l++) {
                const float c = clamp01(a[l]);
                gow[v * h + i0 + l] += g * c * c;
                // the slope is zero outside the bend: clamp01 leaves a[l] there only inside
                d[v][l] = (a[l] > 0.0f && a[l] < 1.0f) ? 2.0f * g * c * ow[v * h + i0 + l] : 0.0f;
            }
        }
        for (int l = 0; l < TILE; l++) gfb[i0 + l] += d[0][l] + d[1][l];
        for (int v = 0; v < 2; v++) {
            const uint16_t* idx = v ? their : own;
            for (int k = 0; k < n; k++) {
                float* col = gfw + size_t(idx[k]) * size_t(h) + size_t(i0);
                for (int l = 0; l < TILE; l++) col[l] += d[v][l];
            }
        }
    }
}

inline float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// Loss of one position, and with grad the gradient (times scale) added.
template <int TILE>
float position_loss_tiled(const float* w, int h, const TRAIN_POS& p, float lambda, float* acc, float* grad,
                          float scale) {
    uint16_t own[MAX_MEN], their[MAX_MEN];
    const int n = train_features(p, own, their);
    const float out = forward<TILE>(w, h, own, their, n, acc);
    const float pred = sigmoid(out);
    const float target = (1.0f - lambda) * sigmoid(float(p.score) / NET_SCALE) + lambda * 0.5f * float(p.result);
    const float e = pred - target;
    if (grad) backward<TILE>(w, h, own, their, n, acc, 2.0f * e * pred * (1.0f - pred) * scale, grad);
    return e * e;
}

float position_loss(const float* w, int h, const TRAIN_POS& p, float lambda, float* acc, float* grad, float scale) {
    if (h % 64 == 0) return position_loss_tiled<64>(w, h, p, lambda, acc, grad, scale);
    if (h % 32 == 0) return position_loss_tiled<32>(w, h, p, lambda, acc, grad, scale);
    return position_loss_tiled<16>(w, h, p, lambda, acc, grad, scale);
}

// Runs job(t) on threads 0..threads-1, the caller being thread 0.
template <class JOB>
void in_threads(int threads, const JOB& job) {
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; t++) pool.emplace_back(job, t);
    job(0);
    for (auto& th : pool) th.join();
}

}  // namespace

double train_loss(const TRAIN_NET& net, const std::vector<TRAIN_POS>& positions, double lambda, int threads) {
    if (positions.empty()) return 0;
    threads = std::max(1, threads);
    std::vector<double> sums(size_t(threads), 0.0);
    in_threads(threads, [&](int t) {
        std::vector<float> acc(size_t(2 * net.hidden));
        const size_t lo = positions.size() * size_t(t) / size_t(threads);
        const size_t hi = positions.size() * size_t(t + 1) / size_t(threads);
        double s = 0;
        for (size_t i = lo; i < hi; i++)
            s += position_loss(net.w.data(), net.hidden, positions[i], float(lambda), acc.data(), nullptr, 0);
        sums[size_t(t)] = s;
    });
    double s = 0;
    for (double x : sums) s += x;
    return s / double(positions.size());
}

void train_gradient(const TRAIN_NET& net, const std::vector<TRAIN_POS>& positions, double lambda,
                    std::vector<float>& grad) {
    grad.assign(net.w.size(), 0.0f);
    std::vector<float> acc(size_t(2 * net.hidden));
    for (const TRAIN_POS& p : positions)
        position_loss(net.w.data(), net.hidden, p, float(lambda), acc.data(), grad.data(),
                      1.0f / float(positions.size()));
}

void train_run(TRAIN_NET& net, const TRAIN_DATA& data, const TRAIN_OPTIONS& opt,
               const std::function<bool(const EPOCH_REPORT&, const TRAIN_NET&)>& each_epoch) {
    const int threads = std::max(1, opt.threads);
    const int h = net.hidden;
    const size_t params = net.w.size();
    const size_t count = data.train.size();
    const size_t batch = size_t(std::max(1, opt.batch));
    const size_t batches_per_epoch = (count + batch - 1) / batch;
    const double total_steps = double(std::max<size_t>(1, batches_per_epoch * size_t(std::max(0, opt.epochs))));
    const double start = now();

    if (opt.rounded && net.master.empty()) {
        net.master = net.w;
        net_round(net, net.master.data(), 0, params);
    } else if (!opt.rounded && !net.master.empty()) {
        net.w = net.master;
        net.master.clear();
    }
    EPOCH_REPORT report;
    report.held_loss = train_loss(net, data.held, opt.lambda, threads);
    report.lr = opt.lr;
    if (!each_epoch(report, net) || count == 0) return;

    std::vector<std::vector<float>> grads(size_t(threads), std::vector<float>(params, 0.0f));
    std::vector<float> m(params, 0.0f), v(params, 0.0f);
    // a cache line of room on each side, so no two threads write one line
    std::vector<std::vector<float>> accs(size_t(threads), std::vector<float>(size_t(2 * h + 32)));
    std::vector<double> losses(size_t(threads), 0.0);
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; i++) order[i] = uint32_t(i);

    // shared between the phases of a batch
    size_t batch_lo = 0, batch_hi = 0;
    float step_size = 0;
    bool quit = false;
    std::barrier sync(threads);
    uint64_t step = 0;

    // slices start on a cache line, so no two threads write one
    auto slice_start = [&](int t) {
        return t >= threads ? params : (params * size_t(t) / size_t(threads)) & ~size_t(15);
    };
    auto share = [&](int t) {
        const size_t n = batch_hi - batch_lo;
        const size_t lo = batch_lo + n * size_t(t) / size_t(threads);
        const size_t hi = batch_lo + n * size_t(t + 1) / size_t(threads);
        const float scale = 1.0f / float(n);
        float* grad = grads[size_t(t)].data();
        float* acc = accs[size_t(t)].data() + 16;
        double loss = 0;
        for (size_t i = lo; i < hi; i++)
            loss += position_loss(net.w.data(), h, data.train[order[i]], float(opt.lambda), acc, grad, scale);
        losses[size_t(t)] += loss;
    };
    auto adam = [&](int t) {
        float* w = net.master.empty() ? net.w.data() : net.master.data();
        const size_t lo = slice_start(t), hi = slice_start(t + 1);
        for (size_t i = lo; i < hi; i++) {
            float g = 0;
            for (int u = 0; u < threads; u++) {
                g += grads[size_t(u)][i];
                grads[size_t(u)][i] = 0.0f;
            }
            m[i] = ADAM_B1 * m[i] + (1.0f - ADAM_B1) * g;
            v[i] = ADAM_B2 * v[i] + (1.0f - ADAM_B2) * g * g;
            const float x = w[i] - step_size * m[i] / (std::sqrt(v[i]) + ADAM_EPS);
            w[i] = x > NET_CLIP ? NET_CLIP : x < -NET_CLIP ? -NET_CLIP : x;
        }
        if (!net.master.empty()) net_round(net, w, lo, hi);
    };
    // a batch: every thread its share of the positions, then its slice of the step
    auto run_batch = [&](int t) {
        sync.arrive_and_wait();
        if (quit) return false;
        share(t);
        sync.arrive_and_wait();
        adam(t);
        sync.arrive_and_wait();
        return true;
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; t++)
        pool.emplace_back([&run_batch, t] {
            while (run_batch(t)) {
            }
        });

    uint64_t shuffle_state = opt.seed ^ 0x73687566666c65ULL;
    for (int epoch = 1; epoch <= opt.epochs; epoch++) {
        const double epoch_start = now();
        // Fisher-Yates from the seeded generator
        for (size_t i = count - 1; i > 0; i--) {
            const size_t j = size_t((unsigned __int128)next_random(shuffle_state) * (i + 1) >> 64);
            std::swap(order[i], order[j]);
        }
        for (double& l : losses) l = 0;
        double lr = opt.lr;
        for (size_t b = 0; b < batches_per_epoch; b++) {
            batch_lo = b * batch;
            batch_hi = std::min(count, batch_lo + batch);
            // cosine from lr to lr_end over the whole run
            const double progress = double(step) / total_steps;
            lr = opt.lr_end + (opt.lr - opt.lr_end) * 0.5 * (1.0 + std::cos(M_PI * progress));
            step++;
            const double correction = std::sqrt(1.0 - std::pow(double(ADAM_B2), double(step))) /
                                      (1.0 - std::pow(double(ADAM_B1), double(step)));
            step_size = float(lr * correction);
            run_batch(0);
        }
        const double seconds = now() - epoch_start;
        double loss = 0;
        for (double l : losses) loss += l;
        report.epoch = epoch;
        report.train_loss = loss / double(count);
        report.held_loss = train_loss(net, data.held, opt.lambda, threads);
        report.lr = lr;
        report.seconds = seconds;
        report.elapsed = now() - start;
        report.positions_per_second = double(count) / seconds;
        if (!each_epoch(report, net)) break;
    }
    quit = true;
    run_batch(0);
    for (auto& th : pool) th.join();
}
