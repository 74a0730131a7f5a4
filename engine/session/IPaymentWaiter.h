#pragma once
// What waits for the cash server's answer about one payment ticket: the
// serving side of a paid download, which asked the cash server to check or
// to settle the downloader's ticket and now waits, bounded, for the answer.
//
// Threads: the cash session's thread calls these while it holds the lock of
// the wait map in which the waiter is entered, so an implementation only
// stores the values and wakes its own thread (sets an event): no blocking,
// no other lock that is ever held while a wait map's lock is taken, no call
// back into the engine.

#include <cstdint>

namespace velodar {

class IPaymentWaiter {
public:
    virtual ~IPaymentWaiter() = default;

    // The answer to a point check: status < 0 means the ticket is not good.
    virtual void OnPointCheckAnswer(std::int8_t status) = 0;

    // The answer to a payment: status < 0 means it was refused; otherwise
    // the points that reached the own account and the own new balance as the
    // cash server reports it.
    virtual void OnPaymentAnswer(std::int8_t status, std::uint32_t pointsReceived, std::int64_t newBalance) = 0;
};

} // namespace velodar
