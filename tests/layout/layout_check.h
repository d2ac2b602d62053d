#pragma once

// What a person can see and touch in a window and the dialogs over it: no two controls that take
// input drawn over each other, each control and text whole where it can be reached (inside the
// window, or inside a scroll area that brings it into view), and no text cut short.

#include <QSize>
#include <QStringList>

class QWidget;

// The faults of `window` and of every other visible top-level window (dialogs, drop-down lists),
// which must fit within `room` (the window's size on a screen that small). Empty when whole.
QStringList layoutFaults(QWidget* window, QSize room);
