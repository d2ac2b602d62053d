#pragma once

// The longest the event loop went without a turn, for the test script and the benches: a
// zero-interval timer asks for every turn and notes the gap since the one before. It keeps the loop
// busy while it runs, so nothing in the product's own work uses it.

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

class StallWatch : public QObject {
public:
    StallWatch()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(0);
        connect(&_timer, &QTimer::timeout, this, [this] {
            const Clock::time_point now = Clock::now();
            _longestMs = std::max(_longestMs, _msSince(now));
            _last = now;
        });
    }

    // Starts over from now.
    void start()
    {
        _last = Clock::now();
        _longestMs = 0;
        _timer.start();
    }
    void stop() { _timer.stop(); }

    // The longest gap since start(), the one still open included; 0 when it was never started.
    double longestMs() const { return _timer.isActive() ? std::max(_longestMs, _msSince(Clock::now())) : _longestMs; }

private:
    using Clock = std::chrono::steady_clock;

    double _msSince(Clock::time_point now) const
    {
        return std::chrono::duration<double, std::milli>(now - _last).count();
    }

    QTimer _timer;
    Clock::time_point _last = Clock::now();
    double _longestMs = 0;
};
