// "score" and "runeval" on a position.
#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "eval/eval.h"
#include "search/processor.h"
#include "eval_test_util.h"

using namespace evaltest;

namespace {

// The text that comes back always carries the two move counters, so a board set from "... w - -"
// reads "... w - - 0 1" in the comparisons below.
std::string fen_of(const POSITION& p) {
    char fen[256];
    p.get_fen(fen);
    return fen;
}

// Owns a file on disk for one test: the constructor writes and closes it, so the text is flushed
// before runeval opens it by name, and the destructor removes it.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& text) {
        char name[] = "/tmp/korvane_epd_XXXXXX";
        const int fd = mkstemp(name);
        // Copied only after mkstemp, which replaces the XXXXXX in the array with the name it
        // really created.
        path = name;
        FILE* f = fdopen(fd, "w");
        fputs(text.c_str(), f);
        fclose(f);
    }
    ~TempFile() { unlink(path.c_str()); }
};

std::string run(POSITION& p, const std::string& file) {
    testing::internal::CaptureStdout();
    cmd_runeval(p, caches(), file.c_str(), false);
    return testing::internal::GetCapturedStdout();
}

TEST(EvalCommands, ScorePrintsTheEvaluationForTheSideToMove) {
    const POSITION& p = position("4k3/8/8/8/8/8/8/R3K3 b - -");
    const int expect = full(p);
    testing::internal::CaptureStdout();
    cmd_score(p, caches());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "score = " + std::to_string(expect) + "\n");
    // White has the extra rook and black is to move, so a score from white's view would fail here.
    EXPECT_LT(expect, 0);
}

TEST(EvalCommands, RunevalReportsEveryPositionAndSkipsLinesWithoutOne) {
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id \"start\";\n";
    TempFile epd(start + "\n" + "8/8 w\n" + "4k3/8/8/8/8/8/8/R3K3 w - -\n" + "4k3/8/8/8/8/8/8/R3K3 w - -");
    POSITION& p = position("4k3/8/8/8/8/8/8/R3K3 w - -");
    const int rook_up = full(p);
    p.set_board("4k3/8/8/8/8/8/8/R3K3 b - -");
    const std::string out = run(p, epd.path);
    const std::string expect = "******************************************\n*1* 0\n*4* " + std::to_string(rook_up) +
                               "\n*5* " + std::to_string(rook_up) + "\n";
    EXPECT_EQ(out, expect);
    // A completed run leaves the board at the start position, neither the caller's position nor
    // the last one in the file.
    EXPECT_EQ(fen_of(p), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST(EvalCommands, RunevalShowsAnAsymmetryAsAWrongResultBlock) {
    // An entry left by an earlier test could otherwise answer for the unmirrored position and
    // change sc.
    clear_tables();
    // plant a wrong score for the mirrored position, which is what runeval evaluates second
    POSITION& p = position("4k3/8/8/8/8/8/8/R3K3 w - -");
    const int sc = full(p);
    p.mirror();
    caches().record_eval(eval_hash_key(p), 123);
    TempFile epd("4k3/8/8/8/8/8/8/R3K3 w - -\n");
    char expect[256];
    snprintf(expect, sizeof expect,
             "******************************************\n*****WRONG RESULT*****\n"
             "[ 4k3/8/8/8/8/8/8/R3K3 w - -  ] \nsc = %6d sc1 = %6d\n**********************\n",
             sc, -123);   // the planted entry is white's view, black is to move
    EXPECT_EQ(run(p, epd.path), expect);
}

TEST(EvalCommands, RunevalStoppedReadsNoFurtherLine) {
    TempFile epd("4k3/8/8/8/8/8/8/R3K3 w - -\n4k3/8/8/8/8/8/8/R3K3 b - -\n");
    POSITION& p = position("4k3/8/8/8/8/8/8/R3K3 w - -");
    const std::atomic<int> stop{1};
    testing::internal::CaptureStdout();
    // The result is true because the file was opened; the preset stop flag suppresses the
    // positions but not the header line.
    EXPECT_TRUE(cmd_runeval(p, caches(), epd.path.c_str(), false, &stop));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "******************************************\n");
}

TEST(EvalCommands, RunevalWithAMissingFileChangesNothing) {
    POSITION& p = position("4k3/8/8/8/8/8/8/R3K3 w - -");
    EXPECT_FALSE(cmd_runeval(p, caches(), "/nonexistent/korvane.epd", false));
    EXPECT_EQ(run(p, "/nonexistent/korvane.epd"), "epd file not found!\n");
    // The board is replaced only once the file has opened, so the caller's position survives both
    // failed calls.
    EXPECT_EQ(fen_of(p), "4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
}

}  // namespace
