/*
 * The state machine for one kept write. A fixed table lists every allowed move (state, event, next
 * state). nextActivity searches that table, and moveActivity applies the result or reports a
 * refusal. The three isX tests check whether a combined state includes sending, a look-up or
 * completing. endActivity uses them so an end event is sent only while its activity runs. A
 * refused move is warned about, asserts in debug builds, and aborts the process once
 * refusedMovesAreFatal() has set a shared flag.
 */
#include "services/write_activity.h"

#include <QtGlobal>

#include <array>
#include <atomic>

namespace {

using A = WriteActivity;
using E = WriteEvent;

// One row of the table: in state `from`, event `event` leads to state `to`.
struct Move {
    A from;
    E event;
    A to;
};

// Every allowed move; any other is refused.
constexpr std::array moves{
    // Its owner sends it: never twice at once.
    Move{A::Idle, E::Send, A::Sending},
    Move{A::LookedUp, E::Send, A::SendingLookedUp},
    Move{A::Completing, E::Send, A::SendingCompleting},
    Move{A::LookedUpCompleting, E::Send, A::SendingLookedUpCompleting},
    Move{A::Sending, E::SendEnds, A::Idle},
    Move{A::SendingLookedUp, E::SendEnds, A::LookedUp},
    Move{A::SendingCompleting, E::SendEnds, A::Completing},
    Move{A::SendingLookedUpCompleting, E::SendEnds, A::LookedUpCompleting},
    // A look-up takes only a write that nothing else has.
    Move{A::Idle, E::LookUp, A::LookedUp},
    Move{A::LookedUp, E::LookUpEnds, A::Idle},
    Move{A::SendingLookedUp, E::LookUpEnds, A::Sending},
    Move{A::LookedUpCompleting, E::LookUpEnds, A::Completing},
    Move{A::SendingLookedUpCompleting, E::LookUpEnds, A::SendingCompleting},
    // Its follow-ups run once at a time (a second completion waits for the first).
    Move{A::Idle, E::Complete, A::Completing},
    Move{A::Sending, E::Complete, A::SendingCompleting},
    Move{A::LookedUp, E::Complete, A::LookedUpCompleting},
    Move{A::SendingLookedUp, E::Complete, A::SendingLookedUpCompleting},
    Move{A::Completing, E::CompleteEnds, A::Idle},
    Move{A::SendingCompleting, E::CompleteEnds, A::Sending},
    Move{A::LookedUpCompleting, E::CompleteEnds, A::LookedUp},
    Move{A::SendingLookedUpCompleting, E::CompleteEnds, A::SendingLookedUp},
};

// Shared by the whole process: it is set by refusedMovesAreFatal() and read on each refused move.
// It is atomic, so setting and reading it from different threads is not a data race.
std::atomic<bool> fatalRefusals = false;

} // namespace

std::optional<WriteActivity> nextActivity(WriteActivity from, WriteEvent event)
{
    // Each (from, event) pair appears at most once in the table, so the first match is the only
    // one. For example, Sending with Complete gives SendingCompleting, while Sending with Send has
    // no row and answers nothing.
    for (const Move& move : moves)
        if (move.from == from && move.event == event) return move.to;
    return std::nullopt;
}

bool isSending(WriteActivity activity)
{
    return activity == A::Sending || activity == A::SendingLookedUp || activity == A::SendingCompleting
           || activity == A::SendingLookedUpCompleting;
}

bool isLookedUp(WriteActivity activity)
{
    return activity == A::LookedUp || activity == A::SendingLookedUp || activity == A::LookedUpCompleting
           || activity == A::SendingLookedUpCompleting;
}

bool isCompleting(WriteActivity activity)
{
    return activity == A::Completing || activity == A::SendingCompleting || activity == A::LookedUpCompleting
           || activity == A::SendingLookedUpCompleting;
}

QString activityName(WriteActivity activity)
{
    switch (activity) {
    case A::Idle: return QStringLiteral("idle");
    case A::Sending: return QStringLiteral("sending");
    case A::LookedUp: return QStringLiteral("looked up");
    case A::Completing: return QStringLiteral("completing");
    case A::SendingLookedUp: return QStringLiteral("sending, looked up");
    case A::SendingCompleting: return QStringLiteral("sending, completing");
    case A::LookedUpCompleting: return QStringLiteral("looked up, completing");
    case A::SendingLookedUpCompleting: return QStringLiteral("sending, looked up, completing");
    }
    // Reached only for a value outside the listed enumerators, since the switch covers each of
    // them.
    return QStringLiteral("?");
}

QString eventName(WriteEvent event)
{
    switch (event) {
    case E::Send: return QStringLiteral("send");
    case E::SendEnds: return QStringLiteral("send ends");
    case E::LookUp: return QStringLiteral("look-up");
    case E::LookUpEnds: return QStringLiteral("look-up ends");
    case E::Complete: return QStringLiteral("complete");
    case E::CompleteEnds: return QStringLiteral("completion ends");
    }
    return QStringLiteral("?");
}

void moveActivity(WriteActivity& activity, WriteEvent event, const QString& key)
{
    if (const std::optional<WriteActivity> next = nextActivity(activity, event)) {
        activity = *next;
        return;
    }
    // For example: kept write K: "send" refused while sending. The state is left unchanged.
    const QByteArray said = QStringLiteral("kept write %1: \"%2\" refused while %3")
                                .arg(key, eventName(event), activityName(activity))
                                .toUtf8();
    // qFatal ends the process. Without the flag, Q_ASSERT_X stops only debug builds, and release
    // builds just warn.
    if (fatalRefusals) qFatal("%s", said.constData());
    Q_ASSERT_X(false, "moveActivity", said.constData());
    qWarning("%s", said.constData());
}

void endActivity(WriteActivity& activity, WriteEvent ends, const QString& key)
{
    // Any event that is not one of the three end events gives false. For example, CompleteEnds
    // while Sending gives false, because isCompleting(Sending) is false, so nothing moves and
    // nothing is reported.
    const bool runs = ends == E::SendEnds     ? isSending(activity)
                      : ends == E::LookUpEnds ? isLookedUp(activity)
                      : ends == E::CompleteEnds && isCompleting(activity);
    if (runs) moveActivity(activity, ends, key);
}

void refusedMovesAreFatal()
{
    fatalRefusals = true;
}
