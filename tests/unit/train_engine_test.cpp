// A net the trainer writes, loaded by the engine: the engine's integer
// evaluation gives the scores the trainer's float net gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "eval/nnue/nnue.h"
#include "tests/data_files.h"
#include "tests/unit/board_helpers.h"
#include "tests/unit/engine_setup.h"
#include "tune/train_loop.h"

TEST(TrainEngine, EngineScoresTheTrainedNetAsTheTrainerDoes) {
    testsetup::init_engine();
    TRAIN_DATA data;
    std::string error;
    TRAIN_READ read;
    read.holdout = 0.1;
    read.threads = 2;
    ASSERT_TRUE(train_read({test_data::path("train-sample.txt")}, read, data, error)) << error;
    const std::vector<std::string> lines = test_data::lines("train-sample.txt");

    TRAIN_OPTIONS opt;
    opt.epochs = 3;
    opt.batch = 512;
    opt.threads = 2;
    opt.lr = 0.003;
    // both hidden sizes the engine's vector path walks differently
    for (const int hidden : {32, 256}) {
        TRAIN_NET net;
        net_init(net, hidden, 11);
        train_run(net, data, opt, [](const EPOCH_REPORT&, const TRAIN_NET&) { return true; });
        QUANT_NET q;
        net_quantise(net, q);
        const std::string path = ::testing::TempDir() + "trained.nnue";
        uint64_t hash = 0;
        ASSERT_TRUE(net_write(q, path, hash, error)) << error;
        std::string reason;
        ASSERT_TRUE(nnue_load_file(path.c_str(), reason)) << reason;
        EXPECT_EQ(nnue_net().hash, hash);
        EXPECT_EQ(nnue_net().hidden, hidden);

        double total = 0, worst = 0;
        int checked = 0, exact = 0, far = 0;
        for (size_t i = 0; i < lines.size(); i += 7) {
            TRAIN_POS p{};
            ASSERT_TRUE(train_parse_line(lines[i].data(), lines[i].size(), p));
            const std::string fen = lines[i].substr(0, lines[i].find('|'));
            const int engine = nnue_evaluate(*board_test::make_position(fen.c_str()));
            const double trainer = NET_SCALE * double(net_forward(net, p));
            if (std::fabs(trainer) > NNUE_SCORE_LIMIT - 100) continue;   // the engine clamps there
            far += std::abs(engine) >= 50;
            const double d = std::fabs(engine - trainer);
            total += d;
            worst = std::max(worst, d);
            exact += engine == net_quant_eval(q, p);
            checked++;
        }
        // a net that scores positions apart, not one near zero everywhere
        EXPECT_GT(far, checked / 10) << "hidden " << hidden;
        // the trainer's own integer arithmetic is the engine's, position by position
        EXPECT_EQ(exact, checked) << "hidden " << hidden;
        EXPECT_LT(total / checked, 1.0) << "hidden " << hidden;
        EXPECT_LE(worst, 1.5) << "hidden " << hidden;
        std::remove(path.c_str());
    }
    nnue_load_builtin();
}
