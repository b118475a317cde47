// Training the net: sparse forward and backward passes in threads, Adam, a
// cosine learning-rate schedule.
#pragma once

#include <functional>

#include "tune/train_data.h"
#include "tune/train_net.h"

struct TRAIN_OPTIONS {
    int epochs = 10;
    int batch = 16384;
    int threads = 1;
    double lr = 0.001;       // at the start
    double lr_end = 0.00001; // at the end of the last epoch
    double lambda = 0.5;     // the result's share of the target
    uint64_t seed = 1;
    bool rounded = true;     // train the net with the file's steps (TRAIN_NET)
};

struct EPOCH_REPORT {
    int epoch = 0;            // 0: before training
    double train_loss = 0;    // mean over the epoch's batches, each before its step
    double held_loss = 0;     // after the epoch; 0 without held-out positions
    double lr = 0;            // at the epoch's end
    double seconds = 0;       // the epoch's training time
    double elapsed = 0;       // since training started
    double positions_per_second = 0;
};

// The mean loss of the net over the positions: (sigmoid(out) - target)^2.
double train_loss(const TRAIN_NET& net, const std::vector<TRAIN_POS>& positions, double lambda, int threads);

// The gradient of that mean loss, one thread, into grad (resized to the net's size).
void train_gradient(const TRAIN_NET& net, const std::vector<TRAIN_POS>& positions, double lambda,
                    std::vector<float>& grad);

// Trains `net` (set up by net_init) on data.train; `each_epoch` sees the
// report and the net after every epoch (and once before the first, epoch 0)
// and may stop the run by returning false.
void train_run(TRAIN_NET& net, const TRAIN_DATA& data, const TRAIN_OPTIONS& opt,
               const std::function<bool(const EPOCH_REPORT&, const TRAIN_NET&)>& each_epoch);
