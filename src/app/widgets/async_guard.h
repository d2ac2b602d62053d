#pragma once

// The two guards of the screen pattern.
//
// LoadGeneration: of overlapping loads only the newest applies its result.
// SingleFlight:   a save or delete ignores presses while its request runs, so a second press never
//                 stores twice; the busy state can drive a BusyButton.
//
// Example (a screen with a list and a save button):
//
//     QCoro::Task<> MenuPage::_loadData()
//     {
//         const auto generation = _loads.next();
//         QPointer self(this);
//         try {
//             auto items = co_await ApiService::getMenuItemsByUserId(_userId);
//             if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
//             _items = std::move(items);
//             _render();
//         } catch (const std::exception& e) {
//             if (::isMounted(self)) SnackBar::error(this, errorText(e));
//         }
//     }
//
//     QCoro::Task<> MenuPage::_save()
//     {
//         auto busy = _saving.tryStart();   // _saving.attach(_saveButton) in the constructor
//         if (!busy) co_return;             // a press while the request runs
//         QPointer self(this);
//         try {
//             co_await ApiService::updateMenuItem(_item);
//             if (!::isMounted(self)) co_return;
//             close(true);
//         } catch (const std::exception& e) {
//             if (::isMounted(self)) SnackBar::error(this, errorText(e));
//         }
//     }                                     // busy released here, also when the screen is gone

#include "widgets/page_stack.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class LoadGeneration {
public:
    using Ticket = std::uint64_t;
    // Starts a load; every earlier ticket stops being current.
    Ticket next() { return ++_current; }
    bool isCurrent(Ticket ticket) const { return ticket == _current; }
    // Makes every running load stale without starting a new one (e.g. the filter was cleared).
    void invalidate() { ++_current; }

private:
    Ticket _current = 0;
};

class SingleFlight {
    // Shared with the tokens: a token may outlive the screen that owns the guard.
    struct State {
        bool busy = false;
        std::vector<std::pair<QPointer<QObject>, std::function<void(bool)>>> listeners;

        void set(bool value)
        {
            busy = value;
            // A copy: a listener may attach another one while it runs.
            auto listeners_ = listeners;
            for (auto& [context, listener] : listeners_)
                if (context) listener(value);
        }
    };

public:
    class Token {
    public:
        Token() = default;
        Token(Token&& other) noexcept : _state(std::exchange(other._state, {})) {}
        Token& operator=(Token&& other) noexcept
        {
            if (this != &other) {
                release();
                _state = std::exchange(other._state, {});
            }
            return *this;
        }
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token() { release(); }

        explicit operator bool() const { return static_cast<bool>(_state); }
        // Ends the busy state early (before the token goes out of scope).
        void release()
        {
            if (auto state = std::exchange(_state, {})) state->set(false);
        }

    private:
        friend class SingleFlight;
        explicit Token(std::shared_ptr<State> state) : _state(std::move(state)) {}
        std::shared_ptr<State> _state;
    };

    SingleFlight() : _state(std::make_shared<State>()) {}
    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;
    ~SingleFlight() { _state->listeners.clear(); }

    // An empty token when a flight already runs; otherwise the flight lasts as long as the token.
    [[nodiscard]] Token tryStart()
    {
        if (_state->busy) return Token();
        _state->set(true);
        return Token(_state);
    }
    bool isBusy() const { return _state->busy; }

    // Calls `listener(busy)` on every change while `context` lives.
    void onBusyChanged(QObject* context, std::function<void(bool)> listener)
    {
        _state->listeners.emplace_back(QPointer<QObject>(context), std::move(listener));
    }
    // Any widget with a setBusy(bool) (BusyButton) follows the busy state.
    template <typename W>
    void attach(W* widget)
    {
        onBusyChanged(widget, [widget](bool busy) { widget->setBusy(busy); });
    }

private:
    std::shared_ptr<State> _state;
};
