// Playing: the engine's own moves, pondering, analysis, resignation and draw offers.
#include <gtest/gtest.h>

#include <cstring>

#include "driver_session.h"

using namespace e2e;

namespace {

bool is_move_line(const std::string& l) { return l.rfind("move ", 0) == 0; }

// "Ng8-f6", "e4xd5", "e7-e8=Q" -> "g8f6", "e4d5", "e7e8q"
std::string coordinates(const std::string& long_move) {
    std::string s = long_move;
    if (!s.empty() && isupper((unsigned char)s[0])) s.erase(0, 1);
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '-' || s[i] == 'x') continue;
        if (s[i] == '=' && i + 1 < s.size()) {
            out += char(tolower((unsigned char)s[i + 1]));
            break;
        }
        out += s[i];
    }
    return out;
}

// the move inside "pondering after move [...]"
std::string pondered(const std::string& line) {
    size_t a = line.find('['), b = line.find(']');
    return coordinates(line.substr(a + 1, b - a - 1));
}

// the root move count of a "stat01:" line, or -1
int stat_count(const std::string& line) {
    int t, depth, left, count;
    long long nodes;
    char move[32];
    if (sscanf(line.c_str(), "stat01: %d %lld %d %d %d %31s", &t, &nodes, &depth, &left, &count, move) != 6)
        return -1;
    return count;
}

// a thinking line: depth, score, time, nodes, then the principal variation
bool is_thinking_line(const std::string& l) {
    int depth, score, t;
    long long nodes;
    return !l.empty() && isdigit((unsigned char)l[0]) &&
           sscanf(l.c_str(), "%d %d %d %lld", &depth, &score, &t, &nodes) == 4;
}

constexpr int THINK_MS = 30000;   // generous: the tests wait for a move, never time it

}  // namespace

TEST(Play, EngineAnswersAMove) {
    TempDir dir("sd 3\n");
    auto e = started(dir);
    e->send("new");
    e->send("e2e4");
    auto m = e->wait_for(is_move_line, THINK_MS);
    ASSERT_TRUE(m);
    // the answer is made on the game position: white is to move again
    auto fen = fen_of(*e);
    EXPECT_NE(fen.find("/4P3/"), std::string::npos) << fen;
    EXPECT_NE(fen.find(" w "), std::string::npos) << fen;
}

TEST(Play, GoPlaysTheSideToMoveAndForceNeverThinks) {
    TempDir dir("sd 2\n");
    auto e = started(dir);
    e->send("new force e2e4 e7e5 g1f3");
    auto quiet = e->drain(500);
    for (auto& l : quiet) EXPECT_FALSE(is_move_line(l)) << l;
    e->send("go");
    ASSERT_TRUE(e->wait_for(is_move_line, THINK_MS));
    EXPECT_NE(fen_of(*e).find(" w "), std::string::npos);
    // the engine now plays black... and moves again after white's move
    e->send("d2d4");
    ASSERT_TRUE(e->wait_for(is_move_line, THINK_MS));
}

TEST(Play, MoveNowAndStatusWhileThinking) {
    TempDir dir("st 1000\n");
    auto e = started(dir);
    // nothing to report while no search runs
    EXPECT_TRUE(e->ask(".").empty());
    e->send("go");
    e->send(".");
    auto stat = e->wait_for_prefix("stat01: ", THINK_MS);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat_count(*stat), 20) << *stat;
    // table sizes and the parallel mode wait for the search to end, and
    // then take effect in the order they came
    for (const char* cmd : {"ht 2", "smp_type SHT", "smp_depth 2", "ht 1"}) e->send(cmd);
    auto before = e->drain(300);
    for (auto& l : before) EXPECT_EQ(l.find("MB"), std::string::npos) << l;
    e->send("?");
    ASSERT_TRUE(e->wait_for(is_move_line, THINK_MS));
    ASSERT_TRUE(e->wait_for_prefix("ht 131072 X 16 = 2.0 MB", THINK_MS));
    ASSERT_TRUE(e->wait_for_prefix("ht 65536 X 16 = 1.0 MB", THINK_MS));
}

TEST(Play, CommandsDuringThinkingTakeEffect) {
    TempDir dir("st 1000\n");
    auto e = started(dir);
    e->send("go");
    e->send("force");
    e->send("?");
    // the search stopped, but the engine no longer plays white: no move
    auto out = e->ask("d");
    for (auto& l : out) EXPECT_FALSE(is_move_line(l)) << l;
    EXPECT_EQ(out.back(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST(Play, QuitWhileThinking) {
    TempDir dir("st 1000\n");
    auto e = started(dir);
    e->send("go");
    e->send("quit");
    EXPECT_TRUE(e->wait_for_prefix("Bye Bye", THINK_MS));
    EXPECT_EQ(e->wait_exit(THINK_MS), 0);
}

TEST(Play, DrawOfferBeforeTheMoveThatDraws) {
    TempDir dir("sd 4\n");
    auto e = started(dir);
    // the only legal move takes the queen and leaves king and knight against king
    e->send("setboard 7k/6Q1/8/8/8/N7/8/K7 b - - 0 1");
    e->send("go");
    auto offer = e->wait_for_prefix("offer draw", THINK_MS);
    ASSERT_TRUE(offer);
    EXPECT_EQ(e->line(THINK_MS).value_or(""), "move h8g7");
    EXPECT_EQ(e->line(THINK_MS).value_or(""), "1/2-1/2 {Draw by insufficent material}");
}

TEST(Play, ResignsOnTheThirdHopelessMove) {
    TempDir dir("sd 3\n");
    auto e = started(dir);
    e->send("setboard 4k3/8/8/8/8/8/QQ6/4K3 b - - 0 1");
    e->send("go");
    ASSERT_TRUE(e->wait_for(is_move_line, THINK_MS));
    e->send("b2b3");
    ASSERT_TRUE(e->wait_for(is_move_line, THINK_MS));
    e->send("b3b4");
    auto r = e->wait_for([](const std::string& l) { return l == "resign" || is_move_line(l); }, THINK_MS);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "resign");
}

TEST(Play, AMoveAboveTheThresholdResetsTheCount) {
    TempDir dir("sd 3\n");
    auto e = started(dir);
    auto answer = [&]() {
        auto r = e->wait_for([](const std::string& l) { return l == "resign" || is_move_line(l); }, THINK_MS);
        return r.value_or("");
    };
    // the queens shuffle up their files, guarding each other; no position repeats
    e->send("setboard 4k3/8/8/8/8/8/QQ6/4K3 b - - 0 1");
    e->send("go");
    EXPECT_TRUE(is_move_line(answer()));   // 1
    e->send("a2a3");
    EXPECT_TRUE(is_move_line(answer()));   // 2
    e->send("resign 30000");
    e->send("b2b3");
    EXPECT_TRUE(is_move_line(answer()));   // not hopeless by this measure: back to 0
    e->send("resign 600");
    e->send("a3a4");
    EXPECT_TRUE(is_move_line(answer()));   // 1
    e->send("b3b4");
    EXPECT_TRUE(is_move_line(answer()));   // 2
    e->send("a4a5");
    EXPECT_EQ(answer(), "resign");         // 3
}

TEST(Play, PonderHitAndMiss) {
    for (bool hit : {true, false}) {
        TempDir dir("st 1\n");
        auto e = started(dir);
        e->send("hard");
        e->send("go");
        ASSERT_TRUE(e->wait_for(is_move_line, THINK_MS));
        auto p = e->wait_for_prefix("pondering after move [", THINK_MS);
        ASSERT_TRUE(p);
        std::string expected = pondered(*p);
        std::string reply = hit ? expected : (expected == "a7a6" ? "h7h6" : "a7a6");
        e->send(reply);
        auto answer = e->wait_for_prefix(hit ? "ponder hit" : "ponder miss", THINK_MS);
        ASSERT_TRUE(answer) << reply;
        ASSERT_TRUE(e->wait_for(is_move_line, THINK_MS)) << reply;
        e->send("easy");
        e->send("quit");
        e->wait_exit(THINK_MS);
    }
}

// In the shared-table modes the root calls its helpers in through the stop
// word at every iteration's end; the input thread once took that for the
// search's end, stopped reading, and a ponder search then ran for ever.
TEST(Ponder, ChangesOfTheGameEndItInEveryThreadMode) {
    for (int mode : {0, 1, 2}) {
        for (int round = 0; round < 3; round++) {
            TempDir dir("mt 2\nsmp_type " + std::to_string(mode) + "\nmultipv 2\nst 0.3\n");
            auto e = started(dir);
            e->send("xboard");
            e->send("hard");
            e->send("go");
            ASSERT_TRUE(e->wait_for(is_move_line, THINK_MS)) << "mode " << mode;
            ASSERT_TRUE(e->wait_for_prefix("pondering after move [", THINK_MS)) << "mode " << mode;
            e->send("force");
            e->send("new");
            e->send("sd 1");
            e->send("go");
            EXPECT_TRUE(e->wait_for(is_move_line, THINK_MS)) << "mode " << mode << ", round " << round;
            e->send("quit");
            e->wait_exit(THINK_MS);
        }
    }
}

TEST(Analysis, RestartsOnEveryNewPositionAndExitStops) {
    TempDir dir("");
    auto e = started(dir);
    e->send("analyze");
    e->send(".");
    auto first = e->wait_for_prefix("stat01: ", THINK_MS);
    ASSERT_TRUE(first);
    EXPECT_EQ(stat_count(*first), 20) << *first;
    e->send("e2e4");
    e->send("e7e5");
    e->send(".");
    auto second = e->wait_for_prefix("stat01: ", THINK_MS);
    ASSERT_TRUE(second);
    EXPECT_EQ(stat_count(*second), 29) << *second;
    e->send("exit");
    // waiting again: the position is the analysed one and nothing is played
    auto out = e->ask("d");
    EXPECT_EQ(out.back().rfind("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq", 0), 0u) << out.back();
    for (auto& l : e->drain(500)) EXPECT_FALSE(is_move_line(l)) << l;
}

TEST(Analysis, EndedByItselfWaitsInAnalysisMode) {
    TempDir dir("sd 2\n");
    auto e = started(dir);
    e->send("analyze");
    e->drain(1000);
    // a move starts a new analysis (thinking lines), undo does not
    e->send("e2e4");
    auto think = e->wait_for(is_thinking_line, THINK_MS);
    EXPECT_TRUE(think);
    e->drain(1000);
    e->send("undo");
    for (auto& l : e->drain(1000)) EXPECT_FALSE(is_thinking_line(l)) << l;
    e->send("exit");
    EXPECT_EQ(fen_of(*e), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST(Ponder, PredictedReplyComesFromTheSearchedLine) {
    // A timed search stops inside an iteration; the reply to ponder on must
    // still come from the last complete line, not from a second search.
    for (int i = 0; i < 3; i++) {
        TempDir dir("book off\n");
        auto e = started(dir);
        e->send("new");
        e->send("hard");
        e->send("st 1");
        e->send("go");
        auto move = e->wait_for([](const std::string& l) { return is_move_line(l); }, THINK_MS);
        ASSERT_TRUE(move);
        auto next = e->wait_for([](const std::string& l) {
            return l.rfind("pondering after move [", 0) == 0 || l.rfind("Pondering for opponent", 0) == 0;
        }, THINK_MS);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->rfind("pondering after move [", 0), 0u) << *next;
        e->send("quit");
    }
}
