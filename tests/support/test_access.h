#pragma once

// The steps of a screen that its tests drive are private: the screen names TestAccess<Screen> its
// friend, and the hooks below forward to them, so that hooks(screen)._loadData() reads as the call
// it stands for. A class's hooks are listed once, in tests/support/screen_hooks.h.

#include <QPointer>

#include <utility>

template <typename Screen>
struct TestAccess;

template <typename Screen>
TestAccess<Screen> hooks(Screen* screen)
{
    return TestAccess<Screen>{screen};
}

template <typename Screen>
TestAccess<Screen> hooks(const QPointer<Screen>& screen)
{
    return TestAccess<Screen>{screen.data()};
}

// One forwarding hook: the private method `name` of the screen, with its own parameters and defaults.
#define TAVELO_TEST_HOOK(name)                                                                                         \
    template <typename... Arguments>                                                                                   \
    decltype(auto) name(Arguments&&... arguments)                                                                      \
    {                                                                                                                  \
        return screen->name(std::forward<Arguments>(arguments)...);                                                    \
    }
