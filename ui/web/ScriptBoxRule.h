#pragma once
// How often a page may put up script boxes (alert, confirm, prompt): at
// most kMaxBoxes within any kWindowMs. A page whose box would pass that is
// answered at once from then on, told once in the event log, until the
// person next clicks or types on that page; the person's gesture lifts the
// quiet, never the count. No window; any thread, one object per page.

#include <cstdint>
#include <deque>

namespace velodar {

class CScriptBoxRule {
public:
    static constexpr int kMaxBoxes = 3;
    static constexpr std::int64_t kWindowMs = 10000;

    enum class EVerdict {
        Show,          // the box is put up
        Answer,        // answered at once, nothing said
        AnswerAndTell, // answered at once, and the event log says why (once)
    };

    // A box asked for at nowMs (a steady clock); gestures is the page's count
    // of the person's clicks and keys so far.
    EVerdict Ask(std::int64_t nowMs, std::uint64_t gestures);
    bool Quiet() const { return m_quiet; }

private:
    // When the boxes of the last kWindowMs were shown.
    std::deque<std::int64_t> m_shown;
    std::uint64_t m_gestures = 0;
    bool m_quiet = false;
};

} // namespace velodar
