// The book the build puts into the runtime folder, as a new user meets it.
#include <gtest/gtest.h>

#include <cstdio>

#include "driver_session.h"

using namespace e2e;

namespace {

const char* const TABLE_HEADER = "  Move   Played     +        -        =     Learn  Sortv";

std::string runtime_book() { return (fs::path(KORVANE_BINARY).parent_path() / "run" / "book.dat").string(); }

TEST(DefaultBook, RuntimeFolderBookAnswersTheOpening) {
    ASSERT_TRUE(fs::exists(runtime_book())) << "the build makes " << runtime_book();
    TempDir dir;
    fs::copy_file(runtime_book(), dir.path() / "book.dat");
    auto e = started(dir);
    e->send("force");
    // both sides' sections: the start position and the one after 1.e4
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"}) {
        e->send(std::string("setboard ") + fen);
        auto out = e->ask("book");
        ASSERT_FALSE(out.empty()) << fen;
        EXPECT_EQ(out[0], TABLE_HEADER) << fen;
        int playable = 0;
        for (size_t i = 1; i < out.size(); i++) {
            char move[16];
            int played, learn, sortv;
            double w, l, d;
            ASSERT_EQ(sscanf(out[i].c_str(), "%15s %d %lf%% %lf%% %lf%% %d %d", move, &played, &w, &l, &d, &learn,
                             &sortv),
                      7)
                << out[i];
            EXPECT_GT(played, 0);
            if (sortv > 0) playable++;
        }
        EXPECT_GE(playable, 3) << "a real choice of moves at " << fen;
    }
}

}  // namespace
