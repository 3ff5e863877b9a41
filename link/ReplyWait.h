#pragma once

#include <cstdint>

namespace dorva
{

// The request that waits for its reply: which reply codes answer what was sent, and how many
// polling ticks are left before it counts as unanswered. At most one request waits at a time.
class ReplyWait
{
public:
    // A request went out; with a positive countdown it waits for one of `answers`. A query sent
    // without waiting may still be answered, so its replies are accepted too.
    void sent (uint32_t answers, int countdownTicks)
    {
        ++requestsSent;
        if (countdownTicks > 0)
        {
            ticksLeft = countdownTicks;
            pending = true;
            awaited = answers;
        }
        else
        {
            awaited |= answers;
        }
    }

    bool accepts (int replyCode) const { return (awaited & (uint32_t (1) << replyCode)) != 0; }
    // The reply came (whatever its status): the wait ends before its completion runs.
    void answered()
    {
        pending = false;
        ticksLeft = 0;
    }
    // After the completion: a reply of this code is stray from now on, unless the completion sent
    // another request (which set up its own wait).
    void consumed (int replyCode, uint32_t requestsBefore)
    {
        if (requestsSent == requestsBefore)
            awaited &= ~(uint32_t (1) << replyCode);
    }
    // One polling tick; true when the countdown ran out with the request still unanswered.
    bool tick() { return ticksLeft > 0 && --ticksLeft == 0 && pending; }

    void stopWaiting() { pending = false; }
    void forgetAwaited() { awaited = 0; }
    void clearCountdown() { ticksLeft = 0; }

    bool isPending() const { return pending; }
    uint32_t awaitedReplies() const { return awaited; } // bit n = reply code n
    int countdown() const { return ticksLeft; }
    uint32_t sentCount() const { return requestsSent; }

private:
    bool pending = false;
    int ticksLeft = 0;
    uint32_t awaited = 0;
    uint32_t requestsSent = 0;
};

} // namespace dorva
