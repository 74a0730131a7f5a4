// How often a page may put up a script box.

#include <gtest/gtest.h>

#include <vector>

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

// The person's gesture lifts a page's quiet, never the count: at most three
// boxes in any ten seconds however often the person clicks.
TEST(ScriptBoxRule, AGestureLiftsTheQuietButNeverTheCount) {
    CScriptBoxRule rule;
    EXPECT_EQ(rule.Ask(0, 5), EVerdict::Show);
    EXPECT_EQ(rule.Ask(10, 5), EVerdict::Show);
    EXPECT_EQ(rule.Ask(20, 5), EVerdict::Show);
    // The person clicked the page: still no fourth box within ten seconds.
    EXPECT_EQ(rule.Ask(30, 6), EVerdict::AnswerAndTell);
    EXPECT_EQ(rule.Ask(40, 6), EVerdict::Answer);
    EXPECT_EQ(rule.Ask(5000, 7), EVerdict::AnswerAndTell) << "told again after the next gesture";
    EXPECT_EQ(rule.Ask(9999, 7), EVerdict::Answer);
    // Quiet until the next gesture, even once the ten seconds have passed.
    EXPECT_EQ(rule.Ask(10000, 7), EVerdict::Answer);
    EXPECT_EQ(rule.Ask(10000, 8), EVerdict::Show);
    EXPECT_EQ(rule.Ask(10005, 9), EVerdict::AnswerAndTell) << "the boxes at 10 and 20 ms still count";
    EXPECT_EQ(rule.Ask(20010, 10), EVerdict::Show);
}

// Clicks between boxes never let more than three come within ten seconds:
// a box every 2 s with a click before each gives three in any ten seconds.
TEST(ScriptBoxRule, ClicksBetweenBoxesKeepThreeInAnyTenSeconds) {
    CScriptBoxRule rule;
    std::vector<std::int64_t> shown;
    for (int i = 0; i < 8; ++i)
        if (rule.Ask(i * 2000, static_cast<std::uint64_t>(i)) == EVerdict::Show)
            shown.push_back(i * 2000);
    for (std::size_t i = 3; i < shown.size(); ++i)
        EXPECT_GE(shown[i] - shown[i - 3], CScriptBoxRule::kWindowMs) << i;
    EXPECT_EQ(shown.size(), 6u);
}

} // namespace
} // namespace velodar
