// How much a book record weighs before the random term.
#include <gtest/gtest.h>

#include "book/probe.h"

namespace {

TEST(BookWeight, Sortv) {
    // The weight is share times score times learn, each as a percentage. For the first case 10 of
    // 40 games is 25, (7 + 2 / 2) / 10 is 80, and together they give 20; learn 400 makes it 80.
    // The case without games must yield 0 although its score would divide by zero.
    struct Case {
        const char* what;
        int learn, wins, losses, draws, sum, sortv;
    } cases[] = {
        {"share 10 of 40 games, 80 percent", 100, 7, 1, 2, 40, 20},
        {"learn 0 is never playable", 0, 7, 1, 2, 40, 0},
        {"only losses is never playable", 100, 0, 5, 0, 5, 0},
        {"only draws scores 50 percent", 100, 0, 0, 4, 4, 50},
        {"learn scales the weight", 400, 7, 1, 2, 40, 80},
        {"a small share truncates to 0", 100, 0, 1, 1, 1000, 0},
        {"all wins of all games", 100, 3, 0, 0, 3, 100},
        {"no games", 100, 0, 0, 0, 10, 0},
        {"saturated record", 65535, 65535, 65535, 65535, 196605, 32767},
    };
    for (auto& c : cases) {
        BOOK_E e;
        e.learn = u16(c.learn);
        e.wins = u16(c.wins);
        e.losses = u16(c.losses);
        e.draws = u16(c.draws);
        EXPECT_EQ(book_sortv(e, c.sum), c.sortv) << c.what;
    }
}

}  // namespace
