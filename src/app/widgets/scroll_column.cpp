#include "widgets/scroll_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ScrollColumn::ScrollColumn(QWidget* parent, const ScrollColumnLook& look) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // In the scroll area before it is filled: moved in once filled, all of it would be styled again.
    auto* canvas = new QWidget;
    setWidget(canvas);
    if (look.maximumWidth <= 0) {
        _content = canvas;
        _column = new QVBoxLayout(canvas);
        _column->setContentsMargins(look.margins);
    } else {
        auto* centring = new QHBoxLayout(canvas);
        centring->setContentsMargins(look.margins);
        _content = new QWidget(canvas);
        _content->setMaximumWidth(look.maximumWidth);
        if (look.minimumWidth > 0) _content->setMinimumWidth(look.minimumWidth);
        centring->addStretch();
        centring->addWidget(_content, 1);
        centring->addStretch();
        _column = new QVBoxLayout(_content);
        if (!look.styleColumnMargins) _column->setContentsMargins(0, 0, 0, 0);
    }
    if (look.spacing >= 0) _column->setSpacing(look.spacing);
}

ScrollColumn* ScrollColumn::fill(QWidget* page, const ScrollColumnLook& look)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ScrollColumn(page, look);
    layout->addWidget(scroll);
    return scroll;
}

QScrollArea* scrollAround(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}
