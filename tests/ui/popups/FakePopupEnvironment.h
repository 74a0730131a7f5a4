#pragma once
// A clock and a pointer the test sets by hand.

#include "ui/popups/SlideMotion.h"

namespace velodar::test {

class FakePopupEnvironment : public IPopupEnvironment {
public:
    std::int64_t NowMs() const override { return now; }
    CPopupPoint CursorPos() const override { return cursor; }

    std::int64_t now = 0;
    CPopupPoint cursor{-1000, -1000};
};

// Moves the clock to `t` and runs every step due by then.
inline void RunTo(CSlideMotion& motion, FakePopupEnvironment& env, std::int64_t t) {
    env.now = t;
    motion.Advance();
}

} // namespace velodar::test
