#pragma once

// Runs a coroutine to completion from a test, on the test thread's event loop.
// QCoro::waitFor never returns when the task throws, so the task is driven by a wrapper that
// catches everything; a task still running after the time-out fails the test instead of hanging.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace test {

template <typename T>
struct AwaitState {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<> driveTask(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value.emplace(true);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop) state->loop->quit();
}

// Returns the task's value or rethrows its exception; throws std::runtime_error on time-out.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    auto state = std::make_shared<AwaitState<T>>();
    // The driver lives on the heap: on a time-out it is still suspended and must not be destroyed.
    auto* driver = new QCoro::Task<>(driveTask<T>(std::move(task), state));
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done) throw std::runtime_error("task did not finish in time");
    delete driver;
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// Lets queued events run for a while (for fire-and-forget work started by a widget).
inline void processEvents(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace test
