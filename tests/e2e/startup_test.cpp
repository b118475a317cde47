#include <gtest/gtest.h>

#include "engine_process.h"

using namespace e2e;

TEST(Startup, MissingIniEndsTheProgram) {
    TempDir dir("", /*with_ini=*/false);
    Engine e(dir.str());
    auto out = e.drain(2000);
    EXPECT_EQ(e.wait_exit(5000), 0);
}
