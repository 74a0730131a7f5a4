#pragma once
// Scripted answers to the engine's questions and a sink that records the
// event log, for the queue and worker tests.

#include "support/WaitFor.h"
#include "engine/core/EventSink.h"
#include "engine/core/IUserQuestions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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

// Questions that stay open until the test answers them, as a message box
// does: each Ask records its text and thread and waits for its answer.
// ReleaseAll answers every open and later question with No (a failing test
// must still end its threads).
class BlockingQuestions : public IUserQuestions {
public:
    EAnswer Ask(const std::string& text, EButtons buttons) override {
        std::unique_lock lock(m_mutex);
        const std::size_t index = m_asked.size();
        m_asked.push_back({text, std::this_thread::get_id()});
        m_changed.wait(lock, [&] { return m_released || m_answers.size() > index; });
        if (m_answers.size() > index)
            return m_answers[index];
        return buttons == EButtons::Ok ? EAnswer::Ok : EAnswer::No;
    }
    void Answer(EAnswer answer) {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(answer);
        m_changed.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    std::size_t Asked() {
        std::lock_guard lock(m_mutex);
        return m_asked.size();
    }
    std::thread::id AskedBy(std::size_t index) {
        std::lock_guard lock(m_mutex);
        return index < m_asked.size() ? m_asked[index].second : std::thread::id();
    }

private:
    std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, std::thread::id>> m_asked;
    std::vector<EAnswer> m_answers;
    bool m_released = false;
};

class LogSink : public IEventSink {
public:
    void AddLog(const std::string& text, int kind) override {
        std::lock_guard lock(m_mutex);
        logs.emplace_back(kind, text);
    }
    void OnTransferJobDone() override { ++jobsDone; }
    void OnTransferRowsChanged(const std::string&) override { ++rowReports; }
    void OnClientTransfersChanged() override { ++clientReports; }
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
    std::atomic<int> rowReports{0};
    std::atomic<int> clientReports{0};

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> logs;
};


} // namespace velodar::test
