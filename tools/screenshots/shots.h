#pragma once

// The screens, sheets and dialogs the screenshots draw, each shown in a window against the local
// back end's demo restaurant: tavelo-screenshots draws them, the layout tests check them.

#include "models/branch.h"
#include "models/customer.h"
#include "models/employee.h"
#include "models/menu_item.h"

#include <functional>
#include <optional>
#include <vector>

class PageStack;

struct Demo {
    int userId = 0;
    std::optional<Branch> branch;
    Employee employee;
    std::optional<MenuItem> menuItem; // one with stock kept, for its stock history
    std::vector<MenuItem> menu;
    std::optional<Customer> member;
};

// Who is signed in while a screen is built: the screens read it as they load.
enum class As { Nobody, Owner, Employee };

struct Shot {
    const char* name;
    As as;
    // Shows the screen in the window (clearAndPush, then any taps that lead to the view).
    std::function<void(PageStack&, const Demo&)> show;
};

// Records `as` as signed in (the screens read it as they load).
void signIn(As as, const Demo& demo);

// The demo owner's account, branch, employee, menu and member from the local back end.
Demo loadDemo();

// Every shot, by name.
std::vector<Shot> shots();

// Waits until no load of the window runs (no spinner turns) and no sheet slides; false when one
// still does after the time-out.
bool waitUntilSettled(PageStack& window);
