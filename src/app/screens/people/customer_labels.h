#pragma once

// The label makers of the customers tab and its dialogs.

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QLabel>

inline QLabel* textLabel(const QString& text, Theme::TextRole role, QWidget* parent, const QColor& color = {})
{
    auto* label = new QLabel(text, parent);
    Theme::setTextRole(label, role);
    if (color.isValid()) Theme::setTextColor(label, color);
    return label;
}

inline QLabel* iconLabel(const char* name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(QString::fromLatin1(name), color, size, parent->devicePixelRatioF()));
    return label;
}
