/*
 * Frames outgoing packets into a circular send ring and reassembles incoming ones over a socket
 * that is only read or written without waiting. SendPacket and SendPacketWaiting scramble each
 * packet, copy it into the ring under m_ringLock and raise the wake. That wake ends a thread's
 * wait in RecvPollFor. FlushSend then sends ring bytes as fast as the socket accepts them.
 * RecvPollFor waits for input, for room or for the wake, and ReadStep assembles one packet at a
 * time and hands it to OnPacket. Failures leave their cause in m_lossError.
 */
#include "engine/net/BufferedSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/EngineTiming.h"

namespace velodar {

namespace {

// One send that never waits: bytes accepted, 0 when it would block, -1 on
// an error (its errno in `error`).
long SendNow(SOCKET s, const std::uint8_t* data, int size, int& error) {
    // Retry repeats the same send; WouldBlock reports 0, so the caller keeps the bytes in the
    // ring.
    for (;;) {
        long n = SockSend(s, data, static_cast<std::size_t>(size), MSG_DONTWAIT);
        switch (SockCheck(n, &error)) {
        case SockStatus::Ok:
            return n;
        case SockStatus::Retry:
            continue;
        case SockStatus::WouldBlock:
            return 0;
        case SockStatus::Error:
            return -1;
        }
    }
}

// One receive that never waits: bytes read, 0 when nothing is there yet,
// -1 when the peer closed (`error` kLossPeerClosed) or the receive failed
// (its errno in `error`).
long RecvNow(SOCKET s, std::uint8_t* data, int size, int& error) {
    for (;;) {
        long n = SockRecv(s, data, static_cast<std::size_t>(size), MSG_DONTWAIT);
        switch (SockCheck(n, &error)) {
        case SockStatus::Ok:
            // A zero-byte read is the peer's close, returned as -1 with kLossPeerClosed so that it
            // is not confused with the 0 of "nothing yet".
            if (n == 0) {
                error = kLossPeerClosed;
                return -1;
            }
            return n;
        case SockStatus::Retry:
            continue;
        case SockStatus::WouldBlock:
            return 0;
        case SockStatus::Error:
            return -1;
        }
    }
}

} // namespace

CBufferedSocket::~CBufferedSocket() {
    SetWakeOnQueue(false);
}

int CBufferedSocket::SetWakeOnQueue(bool on) {
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    if (!on) {
        m_wake.Close();
        return 0;
    }
    return m_wake.Open() ? 0 : -1;
}

int CBufferedSocket::AllocSendRing(int size) {
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    // Replacing the ring also clears the counts and any partly assembled receive packet, and it
    // wakes waiters so they re-check; a size of 0 or less leaves no ring and returns -1.
    m_ring.reset();
    m_capacity = m_readPos = m_count = 0;
    m_assembled = 0;
    m_ringChanged.notify_all();
    if (size <= 0)
        return -1;
    m_ring.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
    if (!m_ring)
        return -1;
    m_capacity = size;
    return 0;
}

void CBufferedSocket::FreeSendRing() {
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    m_ring.reset();
    m_capacity = m_readPos = m_count = 0;
    m_ringChanged.notify_all();
}

void CBufferedSocket::ResetSendRing() {
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    m_readPos = m_count = 0;
    m_ringChanged.notify_all();
}

void CBufferedSocket::ResetReceive() {
    m_assembled = 0;
    m_lossError = kLossPeerClosed;
}

void CBufferedSocket::OpenRingWaits() {
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    m_ringWaitsOpen = true;
}

void CBufferedSocket::CloseRingWaits() {
    std::unique_lock<std::recursive_mutex> lock(m_ringLock);
    m_ringWaitsOpen = false;
    m_ringChanged.notify_all();
    // Each waiter notifies when it leaves its wait, so the last one to leave releases this wait.
    m_ringChanged.wait(lock, [this] { return m_ringWaiters == 0; });
}

int CBufferedSocket::SendRingCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    return m_count;
}

int CBufferedSocket::SendRingFree() const {
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    return m_capacity - m_count;
}

int CBufferedSocket::SendRingReadPos() const {
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    return m_readPos;
}

int CBufferedSocket::QueueLocked(std::uint16_t length, std::uint16_t code, const void* payload) {
    const int total = length + kPacketHeaderSize;
    // A packet that does not fit whole is refused; nothing is ever queued in part.
    if (!m_ring || m_capacity - m_count < total)
        return -1;
    WriteU16(m_staging.data(), length);
    WriteU16(m_staging.data() + 2, code);
    if (length > 0)
        std::memcpy(m_staging.data() + kPacketHeaderSize, payload, length);
    // Scrambled here once, so the ring holds wire bytes that FlushSend sends unchanged.
    ScramblePacket(m_staging.data());

    // Example: capacity 100, read position 90, count 5, a 12-byte packet: writePos is 95, the
    // first 5 bytes go to 95..99 and the other 7 to the ring's start; count becomes 17.
    const int writePos = (m_readPos + m_count) % m_capacity;
    const int first = std::min(total, m_capacity - writePos);
    std::memcpy(m_ring.get() + writePos, m_staging.data(), static_cast<std::size_t>(first));
    std::memcpy(m_ring.get(), m_staging.data() + first, static_cast<std::size_t>(total - first));
    m_count += total;
    m_wake.Raise();
    return 0;
}

int CBufferedSocket::SendPacket(std::uint16_t length, std::uint16_t code, const void* payload) {
    // Oversized payloads, or a missing payload for a non-empty one, are refused before the lock is
    // taken.
    if (length > kMaxPacketPayload || (length > 0 && !payload))
        return -1;
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    return QueueLocked(length, code, payload);
}

int CBufferedSocket::SendPacketWaiting(std::uint16_t length, std::uint16_t code, const void* payload, int waitMs) {
    if (length > kMaxPacketPayload || (length > 0 && !payload))
        return -1;
    const int total = length + kPacketHeaderSize;
    std::unique_lock<std::recursive_mutex> lock(m_ringLock);
    // Waits only when a ring exists, the packet could ever fit, it does not fit now, waits are
    // open and a positive wait was given; otherwise there is a single queue try.
    if (m_ring && total <= m_capacity && m_capacity - m_count < total && m_ringWaitsOpen && waitMs > 0) {
        ++m_ringWaiters;
        m_ringChanged.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
            return !m_ring || m_capacity - m_count >= total || !m_ringWaitsOpen;
        });
        --m_ringWaiters;
        // After a timeout the queue try below can still return -1 if room never came.
        const bool closed = !m_ringWaitsOpen;
        m_ringChanged.notify_all(); // CloseRingWaits may wait for the last waiter
        if (closed)
            return -1;
    }
    return QueueLocked(length, code, payload);
}

int CBufferedSocket::FlushSend() {
    std::lock_guard<std::recursive_mutex> lock(m_ringLock);
    if (!m_ring || m_count == 0)
        return 0;
    const SOCKET s = Handle();
    // A zero timeout only checks whether the socket accepts bytes right now.
    const int ready = SockWait(s, POLLOUT, 0);
    if (ready < 0) {
        // A wait fails on a socket that is no longer open.
        m_lossError = EBADF;
        return -1;
    }
    // Whatever is left after this flush waits for the socket's room.
    m_sendBlocked = true;
    if (ready == 0)
        return 0;

    auto consume = [this](long sent) {
        m_readPos = static_cast<int>((m_readPos + sent) % m_capacity);
        m_count -= static_cast<int>(sent);
        if (sent > 0)
            m_ringChanged.notify_all();
    };
    // Example: capacity 100, read position 90, count 17: the first send offers the 10 bytes up to
    // the ring's end; if all go, the read position wraps to 0 and the remaining 7 are offered from
    // the start.
    const int first = std::min(m_count, m_capacity - m_readPos);
    long sent = SendNow(s, m_ring.get() + m_readPos, first, m_lossError);
    if (sent < 0)
        return -1;
    consume(sent);
    // A short send means the socket is full; m_sendBlocked then makes RecvPollFor also wait for
    // POLLOUT until the rest is gone.
    if (sent < first || m_count == 0) {
        m_sendBlocked = m_count > 0;
        return 0;
    }
    // The contents wrapped: the first part left the ring above, whatever
    // happens to the rest.
    sent = SendNow(s, m_ring.get(), m_count, m_lossError);
    if (sent < 0)
        return -1;
    consume(sent);
    m_sendBlocked = m_count > 0;
    return 0;
}

int CBufferedSocket::RecvPoll() {
    return RecvPollFor(std::max(0, g_Timing.sessionPollMs.load()));
}

int CBufferedSocket::IdleWaitMs() const {
    return std::max(0, g_Timing.sessionPollMs.load());
}

int CBufferedSocket::MsUntil(std::chrono::steady_clock::time_point due) {
    const auto left = due - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    // Rounded up, so the wait never ends just before the duty is due.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Example: 1.2 ms left gives 2; a count beyond the int range is clamped to its maximum.
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

int CBufferedSocket::RecvPollFor(int waitMs) {
    const SOCKET s = Handle();
    // Bytes the socket refused earlier go out as soon as it has room again.
    bool sendBlocked;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ringLock);
        sendBlocked = m_sendBlocked && m_count > 0;
    }
    // POLLOUT is asked for only while refused bytes remain, so a writable socket does not end
    // every wait at once.
    const short events = static_cast<short>(POLLIN | (sendBlocked ? POLLOUT : 0));
    // A packet queued meanwhile ends the wait; its wake is used up here.
    bool woken = false;
    const int ready = SockWaitOrWake(s, events, m_wake.Fd(), waitMs, &woken);
    if (woken)
        m_wake.Take();
    if (ready < 0) {
        m_lossError = EBADF;
        return -1;
    }
    if (ready == 0)
        return 0;
    // Returns after one packet unless m_dispatchAll is set; then it reads until a step yields 0
    // (incomplete) or -1 (lost).
    for (;;) {
        const int step = ReadStep();
        if (step <= 0)
            return step;
        if (!m_dispatchAll)
            return 0;
    }
}

int CBufferedSocket::ReadStep() {
    const SOCKET s = Handle();
    // The two length bytes are collected first, possibly over several calls, so the packet's size
    // is known before its remaining bytes are read.
    if (m_assembled < 2) {
        long n = RecvNow(s, m_recv.data() + m_assembled, 2 - m_assembled, m_lossError);
        if (n < 0)
            return -1;
        m_assembled = static_cast<std::uint16_t>(m_assembled + n);
        if (m_assembled < 2)
            return 0;
        // A length above kMaxBufferedPayload is rejected as kLossBadData before any payload byte
        // is read.
        if (RecvLength() > kMaxBufferedPayload) {
            m_assembled = 0;
            m_lossError = kLossBadData;
            return -1;
        }
    }
    const int total = RecvLength() + kPacketHeaderSize;
    // Reads only up to this packet's end, so the next packet's bytes stay in the socket.
    long n = RecvNow(s, m_recv.data() + m_assembled, total - m_assembled, m_lossError);
    if (n < 0)
        return -1;
    m_assembled = static_cast<std::uint16_t>(m_assembled + n);
    if (m_assembled < total)
        return 0;
    // Cleared before OnPacket, so the next step starts a new packet whatever OnPacket returns.
    m_assembled = 0;
    UnscramblePacket(m_recv.data());
    if (OnPacket() < 0) {
        m_lossError = kLossBadData;
        return -1;
    }
    return 1;
}

int CBufferedSocket::OnPacket() {
    // The base class accepts every packet and does nothing with it.
    return 0;
}

} // namespace velodar
