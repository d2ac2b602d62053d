// The life of a kept write in memory: which events each state allows, and where they lead.
#include "services/write_activity.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace write_activity_cases {

using A = WriteActivity;
using E = WriteEvent;

struct Case {
    A from;
    E event;
    std::optional<A> to; // nothing: refused
};

TEST(WriteActivity, AllowsAndRefusesEvents)
{
    const std::vector<Case> cases{
        // An owner sends it: at most one send at a time, beside a look-up or its follow-ups.
        {A::Idle, E::Send, A::Sending},
        {A::LookedUp, E::Send, A::SendingLookedUp},
        {A::LookedUpCompleting, E::Send, A::SendingLookedUpCompleting},
        {A::Sending, E::Send, std::nullopt},
        {A::SendingLookedUpCompleting, E::Send, std::nullopt},
        {A::SendingLookedUp, E::SendEnds, A::LookedUp},
        {A::Idle, E::SendEnds, std::nullopt},
        {A::LookedUpCompleting, E::SendEnds, std::nullopt},
        // A look-up takes only a write that nothing else has, and never one twice.
        {A::Idle, E::LookUp, A::LookedUp},
        {A::LookedUp, E::LookUp, std::nullopt},
        {A::Sending, E::LookUp, std::nullopt},
        {A::Completing, E::LookUp, std::nullopt},
        {A::SendingLookedUp, E::LookUpEnds, A::Sending},
        {A::LookedUpCompleting, E::LookUpEnds, A::Completing},
        {A::Sending, E::LookUpEnds, std::nullopt},
        // Its follow-ups run once at a time.
        {A::Idle, E::Complete, A::Completing},
        {A::LookedUp, E::Complete, A::LookedUpCompleting},
        {A::Completing, E::Complete, std::nullopt},
        {A::SendingLookedUpCompleting, E::Complete, std::nullopt},
        {A::SendingLookedUpCompleting, E::CompleteEnds, A::SendingLookedUp},
        {A::Completing, E::CompleteEnds, A::Idle},
        {A::LookedUp, E::CompleteEnds, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextActivity(c.from, c.event), c.to)
            << activityName(c.from).toStdString() << " + " << eventName(c.event).toStdString();
}

TEST(WriteActivity, EveryStateSaysWhatRunsAndIsLeftByItsEnds)
{
    const std::vector<A> all{A::Idle,
                             A::Sending,
                             A::LookedUp,
                             A::Completing,
                             A::SendingLookedUp,
                             A::SendingCompleting,
                             A::LookedUpCompleting,
                             A::SendingLookedUpCompleting};
    for (A state : all) {
        SCOPED_TRACE(activityName(state).toStdString());
        // Ending everything that runs, in any state, comes back to idle; ending what does not run
        // changes nothing.
        A ended = state;
        endActivity(ended, E::CompleteEnds, QStringLiteral("k"));
        EXPECT_FALSE(isCompleting(ended));
        EXPECT_EQ(isSending(ended), isSending(state));
        endActivity(ended, E::SendEnds, QStringLiteral("k"));
        endActivity(ended, E::LookUpEnds, QStringLiteral("k"));
        EXPECT_EQ(ended, A::Idle);
        endActivity(ended, E::LookUpEnds, QStringLiteral("k"));
        EXPECT_EQ(ended, A::Idle);
    }
}

TEST(WriteActivity, PaymentWhileALookUpCompletesIt)
{
    // A look-up finds the sale stored and sends its follow-ups; the cashier pays the same draft
    // meanwhile, and is answered first.
    A activity = A::Idle;
    const QString key = QStringLiteral("sale-1");
    for (E event : {E::LookUp, E::Complete, E::Send, E::SendEnds, E::CompleteEnds, E::LookUpEnds})
        moveActivity(activity, event, key);
    EXPECT_EQ(activity, A::Idle);
}

} // namespace write_activity_cases
