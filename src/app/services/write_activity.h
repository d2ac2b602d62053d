#pragma once

// What a kept write is doing right now, as one state: its owner sending it (a payment, a sheet's
// press), a look-up of the machine's writes having it, its follow-ups being sent. These can overlap
// (a payment of the same draft goes while a look-up completes it), so each overlap is a state of its
// own. Every change is an event sent through moveActivity(): an event the state does not allow is
// refused, said, and leaves the state as it was.

#include <QString>

#include <optional>

enum class WriteActivity {
    Idle,
    Sending,
    LookedUp,
    Completing,
    SendingLookedUp,
    SendingCompleting,
    LookedUpCompleting,
    SendingLookedUpCompleting,
};

enum class WriteEvent {
    Send,    // its owner sends it (or asks again by sending it)
    SendEnds,
    LookUp,  // a look-up takes it: only one nobody sends or completes
    LookUpEnds,
    Complete, // its follow-ups start
    CompleteEnds,
};

// Where `event` moves `from`, or nothing when the event is not allowed there.
std::optional<WriteActivity> nextActivity(WriteActivity from, WriteEvent event);

bool isSending(WriteActivity activity);
bool isLookedUp(WriteActivity activity);
bool isCompleting(WriteActivity activity);

QString activityName(WriteActivity activity);
QString eventName(WriteEvent event);

// Moves the write with `key` by `event`; a refused event is said, and stops a debug build (and any
// build once refusedMovesAreFatal()).
void moveActivity(WriteActivity& activity, WriteEvent event, const QString& key);
// Sends `ends` (SendEnds, LookUpEnds, CompleteEnds) only while what it ends runs.
void endActivity(WriteActivity& activity, WriteEvent ends, const QString& key);

// Tests stop at the first refused event.
void refusedMovesAreFatal();
