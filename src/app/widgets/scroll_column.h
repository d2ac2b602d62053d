#pragma once

// The page scaffold of a screen that scrolls: a frameless scroll area that resizes its content,
// around one column of widgets with the screen's margins and spacing, optionally centred at a
// maximum width (a form, the sign-in pages).

#include <QMargins>
#include <QScrollArea>

class QVBoxLayout;

struct ScrollColumnLook {
    QMargins margins{16, 16, 16, 16};
    int spacing = -1; // -1: the style's
    // 0: the column fills the width; otherwise it is centred, at most this wide.
    int maximumWidth = 0;
    int minimumWidth = 0;
    // The centred column's own margins: false keeps none, true the style's.
    bool styleColumnMargins = false;
};

class ScrollColumn : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollColumn(QWidget* parent = nullptr, const ScrollColumnLook& look = {});
    // A column that fills `page` (a page's body) edge to edge, as its only child.
    static ScrollColumn* fill(QWidget* page, const ScrollColumnLook& look = {});

    // The column's widget (the parent of what is added) and its layout.
    QWidget* content() const { return _content; }
    QVBoxLayout* column() const { return _column; }

private:
    QWidget* _content = nullptr;
    QVBoxLayout* _column = nullptr;
};

// A frameless scroll area that resizes `content` to its width (a receipt preview, a strip of chips).
QScrollArea* scrollAround(QWidget* content, QWidget* parent);
