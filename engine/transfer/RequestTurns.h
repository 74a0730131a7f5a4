#pragma once
// Serves the transfer commands one at a time, in the order they arrive. A
// command keeps its turn across the questions it asks the user, so a command
// that arrives meanwhile waits; the manager lock itself is never held across
// a question.
//
// Any thread. A thread that already holds the turn (a command called from
// inside the answer to a question) goes straight on instead of waiting for
// itself; the commands decide again under the manager lock after every
// question, so that stays sound.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace velodar {

class CRequestTurns {
public:
    // Holds a turn for its lifetime.
    class CTurn {
    public:
        explicit CTurn(CRequestTurns& turns) : m_turns(turns) { m_turns.Take(); }
        ~CTurn() { m_turns.Release(); }
        CTurn(const CTurn&) = delete;
        CTurn& operator=(const CTurn&) = delete;

    private:
        CRequestTurns& m_turns;
    };

    // Blocks until every earlier caller has released its turn.
    void Take();
    void Release();
    // Callers waiting for their turn now.
    int Waiting() const;

private:
    mutable std::mutex m_lock; // guards everything below
    std::condition_variable m_changed;
    std::uint64_t m_nextTicket = 0; // handed to the next caller
    std::uint64_t m_serving = 0;    // the ticket whose turn it is
    std::thread::id m_holder;
    int m_depth = 0; // Take calls of the holder not yet released
};

} // namespace velodar
