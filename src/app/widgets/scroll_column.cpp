#include "widgets/scroll_column.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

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

namespace {

// However little room there is, the body shows this much of its content (a line or two).
constexpr int kLeastBodyHeight = 64;

} // namespace

ScrollBody::ScrollBody(QWidget* content, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("scrollBody"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
    content->installEventFilter(this);
}

int ScrollBody::contentHeightFor(int width) const
{
    const QWidget* content = widget();
    if (!content) return 0;
    const int atWidth = qMax(width, content->minimumSizeHint().width());
    const int height = content->hasHeightForWidth() ? content->heightForWidth(atWidth) : content->sizeHint().height();
    return qMax(height, _leastContentHeight(atWidth));
}

int ScrollBody::_leastContentHeight(int width) const
{
    const QWidget* content = widget();
    const QLayout* layout = content->layout();
    // With a wrapped line in it, the content's least height depends on its width.
    const int least = content->minimumSizeHint().height();
    if (layout && layout->hasHeightForWidth()) return qMax(least, layout->totalMinimumHeightForWidth(width));
    return least;
}

QSize ScrollBody::sizeHint() const
{
    const QWidget* content = widget();
    if (!content) return QScrollArea::sizeHint();
    const QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint());
    const int width = isVisible() ? viewport()->width() : hint.width();
    return {hint.width(), contentHeightFor(width)};
}

QSize ScrollBody::minimumSizeHint() const
{
    const QWidget* content = widget();
    if (!content) return QScrollArea::minimumSizeHint();
    // Room for the scroll bar beside the content at its narrowest, so the content is never cut at
    // the side when the body scrolls.
    const int width = qMax(content->minimumSizeHint().width(), content->minimumWidth())
                      + verticalScrollBar()->sizeHint().width();
    return {width, qMin(contentHeightFor(width), kLeastBodyHeight)};
}

bool ScrollBody::eventFilter(QObject* watched, QEvent* event)
{
    // Qt fits content whose height depends on its width to its preferred height for the width,
    // which can be less than its least (the lines of a list that takes what is left): the least
    // for the width it got is made its minimum, which the scroll area keeps.
    if (watched == widget() && event->type() == QEvent::Resize) {
        const bool handled = QScrollArea::eventFilter(watched, event);
        QWidget* content = widget();
        const int least = _leastContentHeight(content->width());
        if (least != content->minimumHeight()) content->setMinimumHeight(least);
        return handled;
    }
    // The content is fitted again too: grown under its new minimum it would be squeezed.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    return QScrollArea::eventFilter(watched, event);
}
