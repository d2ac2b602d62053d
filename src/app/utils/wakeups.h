#pragma once

// Coroutines that wait for something to change: each wakes once, in a later turn of the event
// loop, at the next notify() or when its time-out passes, whichever comes first.
//
// Awaiting a signal of one's own (qCoro(object, &Object::signal)) is not safe for this: its slot is
// queued, one call per emission, and a second emission before the first call runs reaches an
// awaiter that the first call's resumption has already destroyed.

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

class Wakeups {
public:
    // Waits for the next notify(), or at most `timeout` (negative: no time-out).
    auto next(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
    {
        struct Awaiter {
            Wakeups* wakeups;
            std::chrono::milliseconds timeout;

            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                auto woken = std::make_shared<bool>(false);
                wakeups->_waiters.push_back({handle, woken});
                if (timeout.count() >= 0)
                    QTimer::singleShot(timeout, QCoreApplication::instance(), [handle, woken] {
                        if (!std::exchange(*woken, true)) handle.resume();
                    });
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{this, timeout};
    }

    // Wakes every coroutine waiting now.
    void notify()
    {
        for (Waiter& waiter : std::exchange(_waiters, {})) {
            if (*waiter.woken) continue; // its time-out came first
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [waiter] {
                    if (!std::exchange(*waiter.woken, true)) waiter.handle.resume();
                },
                Qt::QueuedConnection);
        }
    }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        std::shared_ptr<bool> woken;
    };
    std::vector<Waiter> _waiters;
};
