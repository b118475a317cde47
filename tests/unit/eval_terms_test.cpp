// The list of evaluation terms: every term reachable by one unique name,
// values read and written through it with their bounds, and a written value
// reaching the evaluation.
#include <cctype>
#include <set>
#include <string>

#include "eval/terms.h"
#include "eval_test_util.h"

using namespace evaltest;

namespace {

TEST(EvalTermList, NamesAreUniqueUpperCaseAndFindable) {
    std::set<std::string> seen;
    for (const TERM& t : term_list()) {
        ASSERT_NE(t.name, nullptr);
        const std::string name = t.name;
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
        for (char ch : name) EXPECT_TRUE(std::isupper(ch) || std::isdigit(ch) || ch == '_') << name;
        EXPECT_GT(t.size, 0) << name;
        EXPECT_EQ(find_term(t.name), &t) << name;
    }
    EXPECT_EQ(find_term("NO_SUCH_TERM"), nullptr);
}

// the list points at the variables the evaluation reads, with their sizes
TEST(EvalTermList, EntriesMatchTheirVariables) {
    struct Case {
        const char* name;
        TERM_KIND kind;
        const void* data;
        int values;
    } cases[] = {
        {"PAWN_DOUBLED", TERM_KIND::score, &terms::PAWN_DOUBLED, 2},
        {"QUEEN_MOBILITY", TERM_KIND::score, terms::QUEEN_MOBILITY, 56},
        {"KING_PCSQ", TERM_KIND::number, terms::KING_PCSQ, 128},
        {"PASSED_UNSTOPPABLE", TERM_KIND::number, &terms::PASSED_UNSTOPPABLE, 1},
        {"KING_ATTACK_DIV", TERM_KIND::divisor, &terms::KING_ATTACK_DIV, 1},
        {"WIN_SCALE_OPPOSITE_BISHOPS", TERM_KIND::number, &terms::WIN_SCALE_OPPOSITE_BISHOPS, 1},
    };
    for (const Case& c : cases) {
        const TERM* t = find_term(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->kind, c.kind) << c.name;
        EXPECT_EQ(t->data, c.data) << c.name;
        EXPECT_EQ(t->values(), c.values) << c.name;
    }
    // pairs: even values are middle game, odd ones end game
    EXPECT_EQ(term_get(*find_term("PAWN_WEAK_ON_OPEN"), 0), 12);
    EXPECT_EQ(term_get(*find_term("PAWN_WEAK_ON_OPEN"), 1), 8);
    EXPECT_EQ(term_get(*find_term("BISHOP_MOBILITY"), 2 * 13 + 1), 35);
    EXPECT_EQ(term_get(*find_term("PASSED_BONUS"), 6), 113);
}

TEST(EvalTermList, SetRefusesWhatIsOutOfRange) {
    const TERM& pair = *find_term("ROOK_BEHIND_PASSER");
    const TERM& number = *find_term("SEVENTH_RANK");
    const TERM& divisor = *find_term("PASSED_BLOCKED_DIV");
    struct Case {
        const TERM* t;
        int i, v;
    } refused[] = {
        {&pair, -1, 5}, {&pair, 2, 5}, {&pair, 0, 40000}, {&pair, 1, -40000},
        {&number, 24, 5}, {&divisor, 0, 3}, {&divisor, 1, 4},   // divisors are fixed
    };
    for (const Case& c : refused) {
        const int before = term_get(*c.t, c.i < 0 ? 0 : c.i);
        EXPECT_FALSE(term_set(*c.t, c.i, c.v)) << c.t->name << " " << c.i << " " << c.v;
        EXPECT_EQ(term_get(*c.t, c.i < 0 ? 0 : c.i), before) << c.t->name;
    }
    EXPECT_EQ(terms::ROOK_BEHIND_PASSER, SCORE(10, 20));
    EXPECT_EQ(terms::PASSED_BLOCKED_DIV, 2);
}

// what a loader does: write a value, clear the caches, evaluate again
TEST(EvalTermList, WrittenValuesReachTheEvaluation) {
    clear_tables();
    const char* fen = "4k3/8/8/8/8/P7/P7/4K3 w - -";   // doubled a-pawns
    const EVAL_TERMS before = evaltest::terms(fen);
    const TERM& doubled = *find_term("PAWN_DOUBLED");
    ASSERT_TRUE(term_set(doubled, 1, 10 + 7));
    clear_tables();
    const EVAL_TERMS after = evaltest::terms(fen);
    ASSERT_TRUE(term_set(doubled, 1, 10));
    clear_tables();
    EXPECT_EQ(after.pawns.mid, before.pawns.mid);
    EXPECT_EQ(after.pawns.end, before.pawns.end - 2 * 7);   // both pawns of the file pay it
    EXPECT_EQ(evaltest::terms(fen).pawns, before.pawns);

    // piece values feed the piece-square table, rebuilt on request
    const TERM& end_value = *find_term("MATERIAL_END");
    ASSERT_TRUE(term_set(end_value, 6, 130));
    pre_calculate();
    const int pawn_end = pcsq[wpawn][A2 + 8];
    ASSERT_TRUE(term_set(end_value, 6, 100));
    pre_calculate();
    EXPECT_EQ(pawn_end, 130);
    EXPECT_EQ(pcsq[wpawn][A2 + 8], 100);
}

}  // namespace
