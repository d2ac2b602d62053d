#include "services/printing/completion.h"

#include <QCoro/QCoroSignal>

void Completion::finish()
{
    if (_done) return;
    _done = true;
    emit finished();
}

QCoro::Task<> Completion::wait()
{
    if (_done) co_return;
    co_await qCoro(this, &Completion::finished);
}

QCoro::Task<AsyncMutex::Guard> AsyncMutex::lock()
{
    if (!_locked) {
        _locked = true;
        co_return Guard(this);
    }
    auto ticket = std::make_shared<Completion>();
    _waiters.push_back(ticket);
    co_await ticket->wait();
    co_return Guard(this);
}

void AsyncMutex::_unlock()
{
    if (_waiters.empty()) {
        _locked = false;
        return;
    }
    // Hand the lock over directly, from the event loop, so the next holder never runs inside
    // the previous holder's stack.
    auto next = _waiters.front();
    _waiters.pop_front();
    QMetaObject::invokeMethod(
        next.get(), [next] { next->finish(); }, Qt::QueuedConnection);
}
