// How often a page may put up a script box.

#include <gtest/gtest.h>

#include "ui/web/ScriptBoxRule.h"

namespace velodar {
namespace {

using EVerdict = CScriptBoxRule::EVerdict;

TEST(ScriptBoxRule, MoreThanThreeBoxesInTenSecondsAreAnsweredAtOnceAndToldOnce) {
    CScriptBoxRule rule;
    EXPECT_EQ(rule.Ask(0, 0), EVerdict::Show);
    EXPECT_EQ(rule.Ask(300, 0), EVerdict::Show);
    EXPECT_EQ(rule.Ask(9000, 0), EVerdict::Show);
    EXPECT_EQ(rule.Ask(9300, 0), EVerdict::AnswerAndTell);
    EXPECT_TRUE(rule.Quiet());
    // Quiet stays on however slowly the page asks, until the person's next gesture.
    for (std::int64_t at : {9600, 20000, 60000, 600000})
        EXPECT_EQ(rule.Ask(at, 0), EVerdict::Answer) << at;
    EXPECT_EQ(rule.Ask(600100, 1), EVerdict::Show);
    EXPECT_FALSE(rule.Quiet());
}

TEST(ScriptBoxRule, BoxesSpreadOverMoreThanTenSecondsAreAllShown) {
    CScriptBoxRule rule;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(rule.Ask(i * 3400, 0), EVerdict::Show) << i;
}

TEST(ScriptBoxRule, AGestureStartsTheCountAfresh) {
    CScriptBoxRule rule;
    EXPECT_EQ(rule.Ask(0, 5), EVerdict::Show);
    EXPECT_EQ(rule.Ask(10, 5), EVerdict::Show);
    EXPECT_EQ(rule.Ask(20, 5), EVerdict::Show);
    // The person clicked the page: three more may come.
    EXPECT_EQ(rule.Ask(30, 6), EVerdict::Show);
    EXPECT_EQ(rule.Ask(40, 6), EVerdict::Show);
    EXPECT_EQ(rule.Ask(50, 6), EVerdict::Show);
    EXPECT_EQ(rule.Ask(60, 6), EVerdict::AnswerAndTell);
    EXPECT_EQ(rule.Ask(70, 6), EVerdict::Answer);
    // After the next gesture, and quiet again, it is told again.
    EXPECT_EQ(rule.Ask(80, 7), EVerdict::Show);
    EXPECT_EQ(rule.Ask(90, 7), EVerdict::Show);
    EXPECT_EQ(rule.Ask(95, 7), EVerdict::Show);
    EXPECT_EQ(rule.Ask(99, 7), EVerdict::AnswerAndTell);
}

} // namespace
} // namespace velodar
