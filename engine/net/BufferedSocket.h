#pragma once
// A non-blocking framed socket for the long-lived sessions: any thread
// queues packets into a send ring, and the session's own thread flushes the
// ring and assembles incoming packets, handing each complete one to
// OnPacket. Sending never blocks; one receive poll waits at most
// g_Timing.sessionPollMs (10 ms by default), or as long as RecvPollFor is
// told.
//
// Threads: SendPacket and the ring functions from any thread (the ring lock
// serialises them). RecvPoll, FlushSend and OnPacket on the session thread
// only; the receive assembly belongs to that thread.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/net/LinkLoss.h"
#include "engine/net/Packet.h"
#include "engine/net/TcpSocket.h"
#include "platform/sync/WakeCounter.h"

namespace velodar {

class CBufferedSocket : public CTcpSocket {
public:
    // Capacity the central sessions give their send ring.
    static constexpr int kCentralRingSize = 2048;

    CBufferedSocket() = default;
    ~CBufferedSocket() override;

    // Frees any previous ring and allocates size bytes; empties the ring and
    // the receive assembly. 0, or -1 when size is not positive or the
    // allocation fails (no ring afterwards).
    int AllocSendRing(int size);
    void FreeSendRing();
    void ResetSendRing();
    // Session thread (or while no session thread runs).
    void ResetReceive();

    // Any thread. Scrambles the packet and queues all length + 4 bytes, or
    // nothing: -1 when the ring's free space is smaller than that (or there
    // is no ring, the length exceeds 16380, the payload is missing). Nothing
    // is sent here; FlushSend sends.
    int SendPacket(std::uint16_t length, std::uint16_t code, const void* payload);

    // Any thread but the session thread. As SendPacket, but when the ring
    // has too little free space it waits up to waitMs for FlushSend to make
    // room. -1 as SendPacket, or when the wait ends without room (time-out,
    // or the waits were closed: the session stopped).
    int SendPacketWaiting(std::uint16_t length, std::uint16_t code, const void* payload, int waitMs);

    // Session thread. Sends what the socket takes now without waiting; every
    // byte a send accepted leaves the ring, also when the part after the
    // ring's wrap-around then would block. 0, or -1 on a send error.
    int FlushSend();

    // Session thread. Waits up to g_Timing.sessionPollMs for data (with
    // SetWakeOnQueue, also until a packet is queued) and reads
    // at most one packet step; a completed packet is unscrambled and passed
    // to OnPacket. With SetDispatchAllWaiting(true) it goes on reading
    // without waiting and dispatches every complete packet already there.
    // 0 (nothing more to do now), or -1 when the peer closed, a receive
    // failed, the length exceeds 16382 or OnPacket was negative.
    int RecvPoll();
    // As RecvPoll, but the wait lasts up to waitMs (negative: until
    // something happens). While the ring holds bytes the socket did not take
    // yet (the last FlushSend found it full), room to send them ends the
    // wait as well, so FlushSend can go on.
    // A shutdown of the socket (a stop) ends it at once.
    int RecvPollFor(int waitMs);

    // Session thread, after RecvPoll or FlushSend failed: why, found at the
    // failing call itself: the errno of a failed socket call, or one of the
    // kLoss values of LinkLoss.h.
    int LossError() const { return m_lossError; }

    // Bytes queued, free space, and where the next send starts.
    int SendRingCount() const;
    int SendRingFree() const;
    int SendRingReadPos() const;

protected:
    // Session thread: one complete, unscrambled packet is in the receive
    // buffer. A negative result ends the connection. The base returns 0.
    virtual int OnPacket();

    // Session thread: the longest wait of the session loop before OnIdle
    // is due again. The base keeps the fixed g_Timing.sessionPollMs period;
    // a session whose idle work is timed (keep-alives) returns the time
    // until the next of it, so at rest its thread sleeps until then. Only
    // used while queued packets wake the wait (SetWakeOnQueue).
    virtual int IdleWaitMs() const;
    // Milliseconds from now until `due` (0 once it passed), for IdleWaitMs.
    static int MsUntil(std::chrono::steady_clock::time_point due);
    // One wait of a session loop: with SetWakeOnQueue up to IdleWaitMs(),
    // otherwise the plain RecvPoll.
    int RecvPollIdle() { return WakesOnQueue() ? RecvPollFor(IdleWaitMs()) : RecvPoll(); }

    // Before the session thread runs. Off (the default): one packet per
    // poll.
    void SetDispatchAllWaiting(bool on) { m_dispatchAll = on; }

    // Before the session thread runs. On: a packet queued from any thread
    // ends a RecvPoll that is waiting, so the session thread flushes it at
    // once instead of a poll period later. 0, or -1 when the wake cannot
    // be made (the socket then keeps the plain poll).
    int SetWakeOnQueue(bool on);
    bool WakesOnQueue() const { return m_wake.IsOpen(); }

    // Senders may wait for ring room (open) or not (closed). Closing wakes
    // every waiting sender (each fails) and returns once none is left, so
    // the object can go away afterwards. Open from the start.
    void OpenRingWaits();
    void CloseRingWaits();

    std::uint16_t RecvLength() const { return ReadU16(m_recv.data()); }
    std::uint16_t RecvCode() const { return ReadU16(m_recv.data() + 2); }
    const std::uint8_t* RecvPayload() const { return m_recv.data() + kPacketHeaderSize; }

private:
    // Caller holds m_ringLock. Queues the packet when it fits; -1 otherwise.
    int QueueLocked(std::uint16_t length, std::uint16_t code, const void* payload);
    // One packet step without waiting: -1 failure, 0 no complete packet,
    // 1 a packet was dispatched.
    int ReadStep();

    mutable std::recursive_mutex m_ringLock; // guards the ring fields, m_staging and the waits
    std::condition_variable_any m_ringChanged; // room was made, the ring changed or the waits closed
    bool m_ringWaitsOpen = true;
    int m_ringWaiters = 0;
    bool m_dispatchAll = false;
    bool m_sendBlocked = false; // the last flush left bytes the socket refused
    CWakeCounter m_wake{false}; // counts queued packets while open
    std::unique_ptr<std::uint8_t[]> m_ring;
    int m_capacity = 0;
    int m_readPos = 0;
    int m_count = 0;
    std::array<std::uint8_t, kPacketHeaderSize + kMaxPacketPayload> m_staging{};

    // Receive assembly: session thread only.
    std::uint16_t m_assembled = 0;
    int m_lossError = kLossPeerClosed;
    std::array<std::uint8_t, kPacketHeaderSize + kMaxBufferedPayload> m_recv{};
};

} // namespace velodar
