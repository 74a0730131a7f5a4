#pragma once
// What a test makes one server do wrong on purpose. Every server owns one;
// tests change it at any time from any thread (one mutex inside). The server
// consults it for each packet it sends and for each connection it accepts.
//
// Answer rules are keyed by the code of the packet the server sends, and
// apply to every connection of that server. `times` counts how many packets
// a rule still applies to; -1 means for ever.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace velodar::testservice {

class FaultScript {
public:
    enum class Action { Send, Withhold, Delay, Oversize };

    struct Decision {
        Action action = Action::Send;
        int delayMs = 0;          // Delay: wait this long, then send
        uint16_t length = 0;      // Oversize: the length field announced instead
    };

    // The next packets with this code are never sent.
    void WithholdAnswer(uint16_t code, int times = -1);
    // The next packets with this code are sent after `ms` milliseconds. The
    // connection's later packets wait behind them, so order is kept.
    void DelayAnswer(uint16_t code, int ms, int times = -1);
    // The next packet with this code announces `length` in its header (the
    // real code and payload follow as they are), e.g. 16383 to make a client
    // refuse an over-long packet.
    void OversizeAnswer(uint16_t code, uint16_t length, int times = 1);
    void ClearAnswerRules();

    // Every packet is written in segments of `segment` bytes with `gapMs`
    // between them (0 turns splitting off). The socket has Nagle's delay off,
    // so each segment leaves as its own write.
    void SplitWrites(size_t segment, int gapMs = 2);
    // The next `count` packets that one connection sends go out in a single
    // write (the first connection to send takes the whole rule). Packets
    // gathered but not yet written when the connection ends are lost.
    void MergeNextWrites(int count);
    // Connections accepted from now on are closed when they have received
    // their `packets`-th packet, before it is answered. `connections` limits
    // the rule to that many new connections (-1: all). 0 packets: the
    // connection is closed right after it was accepted.
    void DropAfterPackets(int packets, int connections = -1);
    // Everything back to normal.
    void Clear();

    // Server side.
    Decision Decide(uint16_t code);
    size_t SplitSegment(int* gapMs) const;
    int TakeMerge();
    // -1 when the new connection is not to be dropped.
    int TakeDropRule();

private:
    struct Rule {
        Decision decision;
        int times = -1;
    };

    mutable std::mutex m_mutex; // protects everything below
    std::map<uint16_t, Rule> m_rules;
    size_t m_segment = 0;
    int m_gapMs = 0;
    int m_merge = 0;
    int m_dropPackets = -1;
    int m_dropConnections = 0;
};

} // namespace velodar::testservice
