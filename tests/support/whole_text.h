#pragma once

#include <QLabel>

namespace test {

// Whether the label shows all of its text at its present size: the lines it wraps into within its
// height, or its one line within its width.
inline bool showsWholeText(const QLabel& label)
{
    if (label.wordWrap()) return label.heightForWidth(label.width()) <= label.height();
    return label.sizeHint().width() <= label.width();
}

} // namespace test
