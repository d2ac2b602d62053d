#pragma once

// Awaiting one emission of a Qt signal, safe against the sender going away.
//
// QCoro's own signal awaiter is connected in queued mode with the sender as context: when the
// sender deletes itself right after emitting (a dialog with WA_DeleteOnClose, a page that closes),
// the queued resumption is dropped and the coroutine never wakes. This one records the emission
// directly and resumes the coroutine from the application's event queue, so the sender may be gone
// by then; a sender destroyed without emitting resumes it with no value.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

namespace signal_wait_detail {

template <typename... A>
struct EmissionValue {
    using type = std::tuple<std::decay_t<A>...>;
};
template <typename A>
struct EmissionValue<A> {
    using type = std::decay_t<A>;
};
template <>
struct EmissionValue<> {
    using type = std::monostate;
};

template <typename Value>
struct EmissionState {
    std::optional<Value> value;
    std::coroutine_handle<> waiter;
    QMetaObject::Connection fired;
    QMetaObject::Connection gone;
    bool done = false;

    static void finish(const std::shared_ptr<EmissionState>& state)
    {
        if (state->done) return;
        state->done = true;
        QObject::disconnect(state->fired);
        QObject::disconnect(state->gone);
        if (!state->waiter) return;
        // Resumed from the event queue: the emitter's own code is still on the stack right now.
        if (auto* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app, [state] { std::exchange(state->waiter, {}).resume(); }, Qt::QueuedConnection);
        }
    }
};

} // namespace signal_wait_detail

// The awaitable of nextEmission(). Connected on construction, so an emission between creating it
// and awaiting it is not lost.
template <typename Value>
class Emission {
public:
    using State = signal_wait_detail::EmissionState<Value>;

    explicit Emission(std::shared_ptr<State> state) : _state(std::move(state)) {}

    bool await_ready() const noexcept { return _state->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { _state->waiter = waiter; }
    // The signal's argument (a tuple for several, std::monostate for none), or nothing when the
    // sender was destroyed first.
    std::optional<Value> await_resume() { return std::move(_state->value); }

private:
    std::shared_ptr<State> _state;
};

template <typename Sender, typename SignalOwner, typename... A>
auto nextEmission(Sender* sender, void (SignalOwner::*signal)(A...))
{
    using Value = typename signal_wait_detail::EmissionValue<A...>::type;
    using State = signal_wait_detail::EmissionState<Value>;
    auto state = std::make_shared<State>();
    if (!sender) {
        state->done = true;
        return Emission<Value>(state);
    }
    std::weak_ptr<State> weak = state;
    state->fired = QObject::connect(
        sender, signal, sender,
        [weak](const std::decay_t<A>&... args) {
            auto s = weak.lock();
            if (!s || s->done) return;
            if constexpr (sizeof...(A) == 0) s->value.emplace();
            else if constexpr (sizeof...(A) == 1) s->value.emplace(args...);
            else s->value.emplace(std::make_tuple(args...));
            State::finish(s);
        },
        Qt::DirectConnection);
    state->gone = QObject::connect(sender, &QObject::destroyed, [weak] {
        if (auto s = weak.lock()) State::finish(s);
    });
    return Emission<Value>(state);
}
