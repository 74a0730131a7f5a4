/*
 * CRecordingSink turns each event into one text line, keeps it under a mutex and wakes every
 * waiter after each line. Tests read Lines or Count, or block in WaitFor until a line has appeared
 * often enough. CRecordingWaiter stores the latest payment answer, counts the answers and sets its
 * event for each one.
 */
#include "SessionTestSupport.h"

#include <algorithm>
#include <chrono>

namespace velodar::test {

void CRecordingSink::AddLog(const std::string& text, int kind) {
    Add("log " + std::to_string(kind) + " " + text);
}

void CRecordingSink::OnSessionProgress(int step, int status) {
    Add("progress " + std::to_string(step) + " " + std::to_string(status));
}

// Only which is recorded, so the lines do not depend on the socket error.
void CRecordingSink::OnSessionLost(int, int which) {
    Add("lost " + std::to_string(which));
}

void CRecordingSink::Add(std::string line) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.push_back(std::move(line));
    }
    // Notified after the lock is released, so a woken waiter can take the lock at once.
    m_changed.notify_all();
}

std::vector<std::string> CRecordingSink::Lines() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines;
}

std::size_t CRecordingSink::Count(const std::string& line) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<std::size_t>(std::count(m_lines.begin(), m_lines.end(), line));
}

// Returns false when the timeout passes first; because the count is checked under the lock, lines
// added before the call count as well.
bool CRecordingSink::WaitFor(const std::string& line, std::size_t times, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return static_cast<std::size_t>(std::count(m_lines.begin(), m_lines.end(), line)) >= times;
    });
}

void CRecordingWaiter::OnPointCheckAnswer(std::int8_t s) {
    status = s;
    ++answers;
    // The fields are stored before the event is set, so a test woken by it reads this answer's
    // values.
    answered.Set();
}

void CRecordingWaiter::OnPaymentAnswer(std::int8_t s, std::uint32_t points, std::int64_t balance) {
    status = s;
    pointsReceived = points;
    newBalance = balance;
    ++answers;
    answered.Set();
}

} // namespace velodar::test
