#include "widgets/snack_bar.h"

#include "widgets/theme.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace {

// The areas messages keep clear of, in every window; entries of areas gone are dropped as found.
QList<QPointer<QWidget>>& keptClear()
{
    static QList<QPointer<QWidget>> areas;
    areas.removeAll(QPointer<QWidget>());
    return areas;
}

} // namespace

QWidget* overlayHost(QWidget* anyWidgetInWindow)
{
    if (!anyWidgetInWindow) return nullptr;
    QWidget* window = anyWidgetInWindow->window();
    // A dialog is a window of its own; its messages belong to the window it was opened over.
    while (qobject_cast<QDialog*>(window) && window->parentWidget()) window = window->parentWidget()->window();
    return window;
}

SnackBar::SnackBar(QWidget* window, const QString& text, Kind kind, int durationMs)
    : QFrame(window), _kind(kind), _duration(durationMs)
{
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    QColor background = Theme::inverseSurface;
    QColor foreground = Theme::inverseOnSurface;
    switch (kind) {
    case Error:
        background = Theme::error;
        foreground = Theme::onMessage;
        break;
    case Warning:
        background = Theme::warning;
        foreground = Theme::onMessage;
        break;
    case Success:
        background = Theme::success;
        foreground = Theme::onMessage;
        break;
    case Default: break;
    }
    _setColors(background, foreground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    _label = new QLabel(text, this);
    _label->setObjectName(QStringLiteral("snackBarText"));
    _label->setWordWrap(true);
    _label->setTextFormat(Qt::PlainText);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_label);

    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &SnackBar::dismiss);
    window->installEventFilter(this);
    // An area that shows, hides, moves or resizes while the bar is up (a page opened or closed
    // under it) moves the bar with it.
    for (QWidget* area : keptClear())
        if (area->window() == window) area->installEventFilter(this);
}

void SnackBar::keepClear(QWidget* area)
{
    if (area && !keptClear().contains(area)) keptClear().append(area);
}

SnackBar* SnackBar::show(QWidget* anyWidgetInWindow, const QString& text, Kind kind, int durationMs)
{
    QWidget* window = overlayHost(anyWidgetInWindow);
    if (!window) return nullptr;
    if (auto* previous = current(window)) previous->dismiss();
    auto* bar = new SnackBar(window, text, kind, durationMs);
    bar->_place();
    bar->show();
    bar->raise();
    bar->_timer->start(qMax(0, durationMs));
    return bar;
}

void SnackBar::_setColors(const QColor& background, const QColor& foreground)
{
    _background = background;
    setStyleSheet(QStringLiteral("#snackBar { background: %1; border-radius: 12px; }"
                                 "#snackBar QLabel { color: %2; background: transparent; }")
                      .arg(Theme::cssColor(background), Theme::cssColor(foreground)));
}

SnackBar* SnackBar::showTinted(QWidget* anyWidgetInWindow, const QString& text, const QColor& background,
                               int durationMs)
{
    SnackBar* bar = show(anyWidgetInWindow, text, Default, durationMs);
    if (bar) bar->_setColors(background, Theme::onMessage);
    return bar;
}

SnackBar* SnackBar::error(QWidget* anyWidgetInWindow, const QString& text, int durationMs)
{
    return show(anyWidgetInWindow, text, Error, durationMs);
}

SnackBar* SnackBar::warning(QWidget* anyWidgetInWindow, const QString& text, int durationMs)
{
    return show(anyWidgetInWindow, text, Warning, durationMs);
}

SnackBar* SnackBar::success(QWidget* anyWidgetInWindow, const QString& text, int durationMs)
{
    return show(anyWidgetInWindow, text, Success, durationMs);
}

SnackBar* SnackBar::current(QWidget* anyWidgetInWindow)
{
    QWidget* window = overlayHost(anyWidgetInWindow);
    if (!window) return nullptr;
    const auto bars = window->findChildren<SnackBar*>(Qt::FindDirectChildrenOnly);
    for (auto* bar : bars)
        if (!bar->_dismissed) return bar;
    return nullptr;
}

QString SnackBar::text() const
{
    return _label->text();
}

void SnackBar::dismiss()
{
    if (_dismissed) return;
    _dismissed = true;
    if (auto* window = parentWidget()) window->removeEventFilter(this);
    for (QWidget* area : keptClear()) area->removeEventFilter(this);
    _timer->stop();
    hide();
    deleteLater();
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (watched == parentWidget()
            ? type == QEvent::Resize
            : type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize)
        _place();
    return QFrame::eventFilter(watched, event);
}

void SnackBar::_place()
{
    QWidget* window = parentWidget();
    const int margin = 16;
    const int width = qMin(window->width() - 2 * margin, 560);
    _label->setMinimumWidth(0);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    int bottom = window->height() - margin;
    for (QWidget* area : keptClear()) {
        if (area->window() != window || !area->isVisible()) continue;
        bottom = qMin(bottom, area->mapTo(window, QPoint(0, 0)).y() - margin);
    }
    setGeometry((window->width() - width) / 2, bottom - height, width, height);
    raise();
}
