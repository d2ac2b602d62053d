#pragma once

#include "widgets/page_stack.h"

// The home screen of a signed-in account; a stand-in until the real home screen lands.
class DashboardScreen : public Page {
    Q_OBJECT
public:
    explicit DashboardScreen(int userId, QWidget* parent = nullptr);

    int userId() const { return _userId; }

private:
    int _userId;
};
