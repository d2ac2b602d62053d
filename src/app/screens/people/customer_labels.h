#pragma once

// The icon labels of the customers tab and its dialogs.

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QLabel>

inline QLabel* iconLabel(const char* name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(QString::fromLatin1(name), color, size, parent->devicePixelRatioF()));
    return label;
}
