/*
 * Hands engine questions the script's queued answers, oldest first, under m_lock, and prints each
 * question on one line with the answer it got.
 */
#include "node/NodeAnswers.h"

#include "node/NodeOutput.h"

namespace velodar::node {
namespace {
const char* Name(EAnswer a) {
    switch (a) {
    case EAnswer::Ok: return "ok";
    case EAnswer::Yes: return "yes";
    case EAnswer::No: return "no";
    case EAnswer::Cancel: return "cancel";
    }
    return "no";
}
} // namespace

EAnswer CNodeAnswers::Ask(const std::string& text, EButtons buttons) {
    // With nothing queued, No is the default, or Ok when Ok is the only button.
    EAnswer answer = buttons == EButtons::Ok ? EAnswer::Ok : EAnswer::No;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
        }
    }
    PrintLine("question " + OneLine(text) + " -> " + Name(answer));
    return answer;
}

void CNodeAnswers::Queue(EAnswer answer) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_answers.push_back(answer);
}

} // namespace velodar::node
