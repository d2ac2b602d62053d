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

// The body of a sheet, a dialog or a side panel: it asks for its content's whole height, takes the
// room there is, and scrolls where that is less than the content's minimum instead of drawing the
// content's controls over each other. The content keeps its minimum width; nothing scrolls sideways.
class ScrollBody : public QScrollArea {
    Q_OBJECT
public:
    ScrollBody(QWidget* content, QWidget* parent);

    // The content's whole height at this width of the body.
    int contentHeightFor(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int _leastContentHeight(int width) const;
};
