#pragma once
// Scripted answers to the engine's questions and a sink that records the
// event log, for the queue and worker tests.

#include "support/WaitFor.h"
#include "engine/core/EventSink.h"
#include "engine/core/IUserQuestions.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velodar::test {

class ScriptedQuestions : public IUserQuestions {
public:
    EAnswer Ask(const std::string& text, EButtons buttons) override {
        std::lock_guard lock(m_mutex);
        asked.push_back(text);
        if (answers.empty())
            return buttons == EButtons::Ok ? EAnswer::Ok : EAnswer::No;
        EAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<EAnswer> answers;
    std::vector<std::string> asked;

private:
    std::mutex m_mutex;
};

class LogSink : public IEventSink {
public:
    void AddLog(const std::string& text, int kind) override {
        std::lock_guard lock(m_mutex);
        logs.emplace_back(kind, text);
    }
    void OnTransferJobDone() override { ++jobsDone; }
    std::vector<std::pair<int, std::string>> Logs() {
        std::lock_guard lock(m_mutex);
        return logs;
    }
    bool HasLog(int kind, const std::string& part) {
        for (auto& [k, t] : Logs())
            if (k == kind && t.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::atomic<int> jobsDone{0};

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> logs;
};


} // namespace velodar::test
