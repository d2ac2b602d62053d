#pragma once

#include <QString>

// A tooltip that shows stored text (a branch, category or menu name) as it stands: Qt renders a
// tooltip that looks like markup as rich text, so "<b>" would be drawn bold, or an image loaded.
QString plainToolTip(const QString& text);
