#include "platform/text/LineBreaks.h"

#include <gtest/gtest.h>

#include <string>

namespace velodar {
namespace {

TEST(LineBreaksTest, LfGetsItsCrOnceAndCrLfComesBackToLf) {
    const struct {
        std::string lf, crlf;
    } cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"a\nb", "a\r\nb"},
        {"\n", "\r\n"},
        {"a\n\nb\n", "a\r\n\r\nb\r\n"},
        {"가\n나", "가\r\n나"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lf);
        EXPECT_EQ(CrLfLineBreaks(c.lf), c.crlf);
        EXPECT_EQ(LfLineBreaks(c.crlf), c.lf);
        // Already CR LF: nothing doubles.
        EXPECT_EQ(CrLfLineBreaks(c.crlf), c.crlf);
    }
    // A CR alone is no line break of either form and stays.
    EXPECT_EQ(CrLfLineBreaks("a\rb"), "a\rb");
    EXPECT_EQ(LfLineBreaks("a\rb\r"), "a\rb\r");
    EXPECT_EQ(CrLfLineBreaks("a\r\r\nb"), "a\r\r\nb");
}

} // namespace
} // namespace velodar
