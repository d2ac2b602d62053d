#pragma once

// A request whose answer a test gives by hand, so that a test decides what happens first: the
// answer, the closing of the screen that waits for it, or the screen's deletion.

#include "widgets/signal_wait.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <stdexcept>

class FakeRequest : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Completes with the answer; throws when the request fails.
    QCoro::Task<int> wait()
    {
        auto answer = nextEmission(this, &FakeRequest::answered);
        const auto value = co_await std::move(answer);
        if (!value) throw std::runtime_error("request abandoned");
        if (*value < 0) throw std::runtime_error("request failed");
        co_return *value;
    }

    void answer(int value) { emit answered(value); }

signals:
    void answered(int value);
};
