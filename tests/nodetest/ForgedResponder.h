#pragma once
// A raw search responder on 127.0.0.1 that a test lists as a user: every
// query it receives is answered at once with the same set of replies (the
// query's send time echoed), as fast as the socket takes them, whatever
// their number or sizes. One thread until the object goes.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace velodar::nodetest {

class ForgedResponder {
public:
    struct CAnswer {
        std::string name;
        std::string path;
        std::string ext;
        std::uint64_t size = 0;
        std::uint32_t type = 0; // 0 file, 1 folder
    };

    // userId goes into every reply; the texts are sent as they are (ASCII).
    ForgedResponder(std::string userId, std::vector<CAnswer> answers);
    ~ForgedResponder();
    ForgedResponder(const ForgedResponder&) = delete;
    ForgedResponder& operator=(const ForgedResponder&) = delete;

    // Host order; 0 when the socket could not be bound.
    std::uint16_t Port() const { return m_port; }
    // Replies sent so far, and queries answered completely.
    int Sent() const { return m_sent.load(); }
    int Answered() const { return m_answered.load(); }

private:
    void Run();

    std::string m_userId;
    std::vector<CAnswer> m_answers;
    int m_socket = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};

} // namespace velodar::nodetest
