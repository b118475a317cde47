// The net trainer: reads `FEN | score | result` lines, trains the
// (768 -> H) x 2 -> 1 net and writes the quantised net file after every
// epoch. `train --help` lists the options.
#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tune/train_data.h"
#include "tune/train_loop.h"
#include "tune/train_net.h"

namespace {

// Counts the CPUs in this process's affinity mask, not those of the machine, so a run pinned to 4
// of 64 cores starts 4 threads by default. If the mask can't be read, one thread is the fallback.
int usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return 1;
}

// The steady clock has an arbitrary zero, so only the difference of two calls means anything; a
// change of the system time doesn't disturb it.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void usage(FILE* f) {
    std::fprintf(f,
                 "usage: train --data FILE [--data FILE...] --out NET [options]\n"
                 "  --data FILE         a data file, `FEN | score | result` a line, White's view (repeatable)\n"
                 "  --out FILE          the net file, written after every epoch\n"
                 "  --best FILE         also the net of the lowest held-out loss so far\n"
                 "  --hidden H          hidden neurons a side, a multiple of 16 from 16 to 2048 (256)\n"
                 "  --epochs N          passes over the training positions (10)\n"
                 "  --batch N           positions a step (16384)\n"
                 "  --lr X              Adam's learning rate at the start (0.001)\n"
                 "  --lr-end X          at the end of the last epoch, reached by a cosine (0.00001)\n"
                 "  --lambda X          target = (1 - X) * sigmoid(score / 400) + X * result (0.5)\n"
                 "  --threads N         training and reading threads (the cores this process may use)\n"
                 "  --seed N            seed of the weights, the shuffles and the held-out choice (1)\n"
                 "  --holdout X         share of the positions held out to measure the loss (0.01)\n"
                 "  --max-positions N   read no more than N positions (0: all)\n"
                 "  --rounding on|off   train the net with the file's steps, so it scores as the\n"
                 "                      quantised net does (on)\n"
                 "  --help              this list\n");
}

// The whole string must be a number: an empty one leaves end at s, and "0.1x" leaves end on the x.
// strtod also accepts "inf" and "nan" and turns 1e999 into infinity; isfinite refuses all three.
bool number(const char* s, double& out) {
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end != s && *end == 0 && std::isfinite(out);
}

// The first character must be a digit because strtoull itself skips spaces and takes a sign, and
// would wrap "-1" round to a huge value.
bool whole(const char* s, uint64_t& out) {
    if (*s < '0' || *s > '9') return false;
    char* end = nullptr;
    out = std::strtoull(s, &end, 10);
    return *end == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    std::string out, best;
    int hidden = 256;
    TRAIN_OPTIONS opt;
    // Set before the arguments are read, so that --threads replaces it.
    opt.threads = usable_cores();
    TRAIN_READ read;
    // The default end rate depends on the final --lr, which may come after any other option, so it
    // is worked out only when the loop is over.
    bool lr_end_given = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "train: %s needs a value (train --help)\n", a.c_str());
            return 2;
        }
        const char* val = argv[++i];
        double x = 0;
        uint64_t n = 0;
        bool ok = true;
        // In the branches below the comma operator stores the value even when its check failed.
        // That does no harm because !ok ends the program before anything uses it, so a new option
        // must keep its check in ok. For example, --hidden 100 is a whole number in range, but 100
        // % 16 is 4, so it is refused.
        if (a == "--data") files.push_back(val);
        else if (a == "--out") out = val;
        else if (a == "--best") best = val;
        else if (a == "--hidden") ok = whole(val, n) && n >= NET_MIN_HIDDEN && n <= NET_MAX_HIDDEN && n % 16 == 0, hidden = int(n);
        else if (a == "--epochs") ok = whole(val, n) && n <= 100000, opt.epochs = int(n);
        else if (a == "--batch") ok = whole(val, n) && n >= 1 && n <= (1u << 24), opt.batch = int(n);
        else if (a == "--lr") ok = number(val, x) && x > 0, opt.lr = x;
        else if (a == "--lr-end") ok = number(val, x) && x >= 0, opt.lr_end = x, lr_end_given = true;
        else if (a == "--lambda") ok = number(val, x) && x >= 0 && x <= 1, opt.lambda = x;
        else if (a == "--threads") ok = whole(val, n) && n >= 1 && n <= 1024, opt.threads = int(n);
        else if (a == "--seed") ok = whole(val, n), opt.seed = n;
        else if (a == "--holdout") ok = number(val, x) && x >= 0 && x < 1, read.holdout = x;
        else if (a == "--max-positions") ok = whole(val, n), read.max_positions = n;
        else if (a == "--rounding") ok = !std::strcmp(val, "on") || !std::strcmp(val, "off"), opt.rounded = !std::strcmp(val, "on");
        else {
            std::fprintf(stderr, "train: unknown option %s (train --help)\n", a.c_str());
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "train: bad value for %s: %s (train --help)\n", a.c_str(), val);
            return 2;
        }
    }
    // Exit code 2 means the command line doesn't fit; 1 means that reading, training or writing
    // failed.
    if (files.empty() || out.empty()) {
        std::fprintf(stderr, "train: --data and --out are needed (train --help)\n");
        return 2;
    }
    // Checked before the data is read, so this mistake doesn't cost a long read first.
    if (!best.empty() && read.holdout == 0) {
        std::fprintf(stderr, "train: --best needs held-out positions (--holdout)\n");
        return 2;
    }
    // Keeps the end rate at a hundredth of the start: --lr 0.01 alone ends at 0.0001.
    if (!lr_end_given) opt.lr_end = opt.lr / 100;
    // One seed and one thread count serve both the reading and the training.
    read.seed = opt.seed;
    read.threads = opt.threads;

    const double t0 = now();
    TRAIN_DATA data;
    std::string error;
    if (!train_read(files, read, data, error)) {
        std::fprintf(stderr, "train: %s\n", error.c_str());
        return 1;
    }
    std::printf("data: %zu files, %llu lines, %llu skipped (unreadable), %zu training + %zu held out, "
                "hash %016llx, read in %.1f s\n",
                files.size(), (unsigned long long)data.lines, (unsigned long long)data.skipped, data.train.size(),
                data.held.size(), (unsigned long long)data.hash, now() - t0);
    if (data.train.empty()) {
        std::fprintf(stderr, "train: no training positions\n");
        return 1;
    }
    TRAIN_NET net;
    net_init(net, hidden, opt.seed);
    std::printf("net: (768 -> %d) x 2 -> 1, SCReLU, %zu parameters; epochs %d, batch %d, lr %g -> %g (cosine), "
                "lambda %g, threads %d, seed %llu, rounding %s\n",
                hidden, net.w.size(), opt.epochs, opt.batch, opt.lr, opt.lr_end, opt.lambda, opt.threads,
                (unsigned long long)opt.seed, opt.rounded ? "on" : "off");
    // Output to a pipe or file is buffered, so without the flush a log would stay empty while the
    // training runs.
    std::fflush(stdout);

    // A share above zero can still hold out no position when the data is small, which shows only
    // after reading.
    if (!best.empty() && data.held.empty()) {
        std::fprintf(stderr, "train: --best needs held-out positions (--holdout)\n");
        return 2;
    }
    // Set by the callback when a write fails, so that main can tell this from a normal end of
    // training.
    bool failed = false;
    uint64_t hash = 0;
    double best_loss = 0;
    int best_epoch = 0;
    // Epoch 0 only reports the loss before training and writes nothing. Each later epoch quantises
    // the net it is handed once, and the same result goes to --out and, when it is the best so
    // far, to --best.
    train_run(net, data, opt, [&](const EPOCH_REPORT& r, const TRAIN_NET& n) {
        if (r.epoch == 0) {
            std::printf("epoch 0: held-out loss %.6f\n", r.held_loss);
            std::fflush(stdout);
            return true;
        }
        QUANT_NET q;
        net_quantise(n, q);
        if (!net_write(q, out, hash, error)) {
            std::fprintf(stderr, "train: %s\n", error.c_str());
            failed = true;
            return false;
        }
        std::string also;
        // best_epoch 0 means no best yet, so the first epoch is taken whatever its loss. After
        // that the loss must be strictly lower: with 0.09, 0.08, 0.08 the file is written after
        // epochs 1 and 2, and epoch 2 stays the best.
        if (!best.empty() && (best_epoch == 0 || r.held_loss < best_loss)) {
            // A hash of its own, so that `hash` goes on describing the --out file.
            uint64_t h = 0;
            if (!net_write(q, best, h, error)) {
                std::fprintf(stderr, "train: %s\n", error.c_str());
                failed = true;
                return false;
            }
            // Recorded only once the file is written, so the closing line never names an epoch
            // that isn't on disk.
            best_loss = r.held_loss;
            best_epoch = r.epoch;
            also = ", and " + best;
        }
        std::printf("epoch %d/%d: train loss %.6f, held-out loss %.6f, lr %.3g, %.0f positions/s, %.1f s, "
                    "elapsed %.1f s, %s %016llx%s\n",
                    r.epoch, opt.epochs, r.train_loss, r.held_loss, r.lr, r.positions_per_second, r.seconds,
                    r.elapsed, out.c_str(), (unsigned long long)hash, also.c_str());
        std::fflush(stdout);
        return true;
    });
    if (failed) return 1;
    // The callback writes only from epoch 1 on; with --epochs 0 the freshly initialised net is
    // written here instead.
    if (opt.epochs == 0) {
        QUANT_NET q;
        net_quantise(net, q);
        if (!net_write(q, out, hash, error)) {
            std::fprintf(stderr, "train: %s\n", error.c_str());
            return 1;
        }
    }
    // how far the integer net the engine runs strays from the float one
    QUANT_NET q;
    net_quantise(net, q);
    // Held-out positions are preferred; without them the training ones, known not to be empty by
    // now, stand in. At most the first 20000 are compared.
    const std::vector<TRAIN_POS>& sample = data.held.empty() ? data.train : data.held;
    const size_t checked = std::min<size_t>(sample.size(), 20000);
    double total = 0, worst = 0;
    for (size_t i = 0; i < checked; i++) {
        // The float output is multiplied by NET_SCALE to bring it to the integer net's units
        // before the two are subtracted.
        const double d = std::fabs(double(net_quant_eval(q, sample[i])) - NET_SCALE * double(net_forward(net, sample[i])));
        total += d;
        worst = std::max(worst, d);
    }
    std::printf("quantised against float on %zu positions: mean %.2f cp, worst %.1f cp\n", checked,
                checked ? total / double(checked) : 0.0, worst);
    if (!data.held.empty()) {
        // The rounding goes into a copy, so the first loss below is still measured on the net as
        // training left it. The last two losses change only lambda: for a won game with score 0
        // the target is 0.75 at lambda 0.5, 1 at 1.0 (the result alone) and 0.5 at 0.0 (the score
        // alone).
        TRAIN_NET stepped = net;
        stepped.master.clear();
        net_round(stepped, net.w.data(), 0, net.w.size());
        std::printf("held-out loss: float %.6f, quantised %.6f; against the results alone %.6f, the scores alone %.6f\n",
                    train_loss(net, data.held, opt.lambda, opt.threads),
                    train_loss(stepped, data.held, opt.lambda, opt.threads), train_loss(stepped, data.held, 1.0, opt.threads),
                    train_loss(stepped, data.held, 0.0, opt.threads));
    }
    // Stays 0 unless --best was given and an epoch's net was saved there.
    if (best_epoch)
        std::printf("best held-out loss %.6f after epoch %d: %s\n", best_loss, best_epoch, best.c_str());
    std::printf("net %s hash %016llx, %.1f s in all\n", out.c_str(), (unsigned long long)hash, now() - t0);
    return 0;
}
