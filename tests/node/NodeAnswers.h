#pragma once
// The answers to the engine's questions, from the script: "answer yes|no|
// ok|cancel" queues one; a question takes the oldest queued answer, or No
// (Ok where Ok is the only button) when none is queued. Each question and
// its answer are printed. Any thread; never blocks.

#include <deque>
#include <mutex>

#include "engine/core/IUserQuestions.h"

namespace velodar::node {

class CNodeAnswers : public IUserQuestions {
public:
    EAnswer Ask(const std::string& text, EButtons buttons) override;
    void Queue(EAnswer answer);

private:
    std::mutex m_lock; // guards m_answers
    std::deque<EAnswer> m_answers;
};

} // namespace velodar::node
