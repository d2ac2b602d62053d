#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <utility>

// A one-shot event a coroutine can wait for, whether it fires before or after the wait begins.
// Lets the Bluetooth link turn Qt's many success and error signals into one awaited outcome.
class Completion : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isDone() const { return _done; }
    // The first call wins; later calls are ignored.
    void finish();
    QCoro::Task<> wait();

signals:
    void finished();

private:
    bool _done = false;
};

// Serialises coroutines: a print never interleaves its bytes with another print or a connect.
class AsyncMutex {
public:
    class Guard {
    public:
        explicit Guard(AsyncMutex* mutex) : _mutex(mutex) {}
        Guard(Guard&& other) noexcept : _mutex(std::exchange(other._mutex, nullptr)) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (_mutex) _mutex->_unlock();
        }

    private:
        AsyncMutex* _mutex;
    };

    QCoro::Task<Guard> lock();

private:
    void _unlock();

    bool _locked = false;
    std::deque<std::shared_ptr<Completion>> _waiters;
};
