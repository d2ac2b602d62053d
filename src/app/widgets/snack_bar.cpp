/*
 * Shows short message bars as child frames over a top-level window, or over the dialog in front of
 * it. The static entry points find a host through overlayHost. _showIn then dismisses the bars
 * already showing there, builds the new bar, places it and starts its single-shot timer. Each bar
 * filters events of its host and of the kept-clear areas of that window, and re-runs _place when
 * they change, so bars that stay until dismissed stack upward. dismiss() drops the filters, hides
 * the bar, schedules its deletion and re-places the others, and a bar over a dialog that hides
 * moves to the window below.
 */
#include "widgets/snack_bar.h"

#include "widgets/theme.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {

// The areas messages keep clear of, in every window; entries of areas gone are dropped as found.
QList<QPointer<QWidget>>& keptClear()
{
    // One list shared by every window; each SnackBar compares an area's window() with its own host
    // to pick the entries that concern it.
    static QList<QPointer<QWidget>> areas;
    // A QPointer turns null when its widget is destroyed; dropping those here lets every caller
    // dereference each entry it gets.
    areas.removeAll(QPointer<QWidget>());
    return areas;
}

// The dialog open in front of `window`, if any: messages about it show over it.
QWidget* dialogInFront(QWidget* window)
{
    QWidget* modal = QApplication::activeModalWidget();
    // Only a visible QDialog that is the active modal widget counts, and never the window itself.
    if (!modal || modal == window || !modal->isVisible() || !qobject_cast<QDialog*>(modal)) return nullptr;
    // A modal dialog that belongs to another main window yields nullptr, so messages never jump to
    // a different window.
    return overlayHost(modal) == window ? modal : nullptr;
}

} // namespace

QWidget* overlayHost(QWidget* anyWidgetInWindow)
{
    // A null widget has no host; every caller then returns nullptr and shows nothing.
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
    // Default keeps the inverse-surface pair. The other kinds take their own background with the
    // shared message text colour.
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
    // Plain text, so a message holding markup characters shows them as written.
    _label->setTextFormat(Qt::PlainText);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_label, 1);
    // A negative duration means the bar stays until dismissed; only such a bar gets a close
    // button, and its timer is never started.
    if (durationMs < 0) {
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("snackBarDismiss"));
        close->setText(QStringLiteral("Tutup"));
        close->setCursor(Qt::PointingHandCursor);
        connect(close, &QToolButton::clicked, this, &SnackBar::dismiss);
        layout->addWidget(close, 0, Qt::AlignVCenter);
    }

    // Single-shot: it fires once and dismisses the bar. _showIn starts it, so a bar built here
    // alone never times out.
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &SnackBar::dismiss);
    // `window` may be a dialog here. Its events reach eventFilter, which re-places the bar on
    // resize and moves it off the dialog when the dialog hides.
    window->installEventFilter(this);
    // An area that shows, hides, moves or resizes while the bar is up (a page opened or closed
    // under it) moves the bar with it.
    for (QWidget* area : keptClear())
        if (area->window() == window) area->installEventFilter(this);
}

void SnackBar::keepClear(QWidget* area)
{
    // Null and duplicate areas are ignored; the list holds each area once.
    if (area && !keptClear().contains(area)) keptClear().append(area);
}

SnackBar* SnackBar::show(QWidget* anyWidgetInWindow, const QString& text, Kind kind, int durationMs)
{
    QWidget* window = overlayHost(anyWidgetInWindow);
    if (!window) return nullptr;
    return _showIn(window, text, kind, durationMs);
}

SnackBar* SnackBar::showOnTop(QWidget* anyWidgetInWindow, const QString& text, Kind kind, int durationMs)
{
    QWidget* window = overlayHost(anyWidgetInWindow);
    if (!window) return nullptr;
    QWidget* dialog = dialogInFront(window);
    return _showIn(dialog ? dialog : window, text, kind, durationMs);
}

QList<SnackBar*> SnackBar::_barsOf(QWidget* host)
{
    QList<SnackBar*> bars;
    if (!host) return bars;
    // Direct children only, in the host's child order, so older bars come before newer ones;
    // _place and current() rely on that order.
    for (auto* bar : host->findChildren<SnackBar*>(Qt::FindDirectChildrenOnly))
        if (!bar->_dismissed) bars.append(bar);
    return bars;
}

SnackBar* SnackBar::_showIn(QWidget* host, const QString& text, Kind kind, int durationMs)
{
    // One message at a time, but what waits to be dismissed stays unless the newer one says it again.
    QWidget* window = overlayHost(host);
    // The bars over the main window are collected, plus those over a dialog: the host itself when
    // it is a dialog, otherwise the dialog in front, if any.
    QList<SnackBar*> showing = _barsOf(window);
    if (QWidget* dialog = host != window ? host : dialogInFront(window)) showing += _barsOf(dialog);
    for (SnackBar* previous : showing)
        if (!previous->staysUntilDismissed() || previous->text() == text) previous->dismiss();
    auto* bar = new SnackBar(host, text, kind, durationMs);
    // Placed before it is shown, so it appears at its final geometry.
    bar->_place();
    // Qualified to call the widget's own show(), not the static overloads of the same name.
    bar->QFrame::show();
    bar->raise();
    // A duration of 0 starts a zero-interval timer, which dismisses the bar on the next pass of
    // the event loop.
    if (durationMs >= 0) bar->_timer->start(durationMs);
    return bar;
}

void SnackBar::_setColors(const QColor& background, const QColor& foreground)
{
    // Stored for background(), since the colour otherwise lives only inside the style sheet.
    _background = background;
    // Scoped by the object name set in the constructor. A later call replaces the whole sheet,
    // which is how showTinted recolours a bar after show().
    setStyleSheet(QStringLiteral("#snackBar { background: %1; border-radius: 12px; }"
                                 "#snackBar QLabel { color: %2; background: transparent; }"
                                 "#snackBar QToolButton { color: %2; background: transparent; border: none;"
                                 " font-weight: bold; padding: 4px 8px; }")
                      .arg(Theme::cssColor(background), Theme::cssColor(foreground)));
}

SnackBar* SnackBar::showTinted(QWidget* anyWidgetInWindow, const QString& text, const QColor& background,
                               int durationMs)
{
    // Shown as Default, then recoloured; a null result (no host) skips the recolouring.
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
    // A bar over the dialog in front wins over the window's own; last() is the newest by child
    // order.
    const QList<SnackBar*> overDialog = _barsOf(dialogInFront(window));
    if (!overDialog.isEmpty()) return overDialog.last();
    const QList<SnackBar*> bars = _barsOf(window);
    return bars.isEmpty() ? nullptr : bars.last();
}

QString SnackBar::text() const
{
    return _label->text();
}

void SnackBar::dismiss()
{
    // Repeat calls are no-ops, e.g. the timer firing after the close button, or _showIn dismissing
    // a bar that is already going.
    if (_dismissed) return;
    _dismissed = true;
    if (auto* window = parentWidget()) window->removeEventFilter(this);
    // Filters come off every kept-clear area, including those of other windows, where removing a
    // filter never installed does nothing.
    for (QWidget* area : keptClear()) area->removeEventFilter(this);
    _timer->stop();
    hide();
    // Deferred deletion, because dismiss often runs from this bar's own timer or button signal.
    deleteLater();
    // Those stacked above it move down.
    for (SnackBar* other : _barsOf(parentWidget())) other->_place();
}

void SnackBar::_moveTo(QWidget* host)
{
    // The filter must leave the old host, or a later Hide or Resize there would still move this
    // bar.
    if (auto* old = parentWidget()) old->removeEventFilter(this);
    // setParent hides the widget, so it is shown again once placed; the running timer and the
    // filters on kept-clear areas stay as they were.
    setParent(host);
    host->installEventFilter(this);
    _place();
    QFrame::show();
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Over a dialog that closes, the message goes on in the window below.
    if (watched == parentWidget() && type == QEvent::Hide && !_dismissed && qobject_cast<QDialog*>(parentWidget())) {
        // A dialog without a parent is its own host; then the bar stays and goes with the dialog.
        if (QWidget* below = overlayHost(parentWidget()); below && below != parentWidget()) {
            _moveTo(below);
            // Returns at once: the bar is placed already, and parentWidget() now names the new
            // host.
            return QFrame::eventFilter(watched, event);
        }
    }
    // For the host only its size matters. A kept-clear area that shows, hides, moves or resizes
    // changes where the bar's bottom edge may sit.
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
    // Centred with 16 px each side, at most 560 wide. E.g. an 800 px window gives width 560 at x
    // 120; a 400 px window gives width 368 at x 16.
    const int width = qMin(window->width() - 2 * margin, 560);
    _label->setMinimumWidth(0);
    // The height follows the width because the label wraps; sizeHint is the fallback when the
    // layout reports no height-for-width.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    int bottom = window->height() - margin;
    for (QWidget* area : keptClear()) {
        if (area->window() != window || !area->isVisible()) continue;
        // Stops above the top of each visible area of this window. E.g. a 600 px window with the
        // navigation at y 520 gives bottom = min(584, 504) = 504.
        bottom = qMin(bottom, area->mapTo(window, QPoint(0, 0)).y() - margin);
    }
    // Above the older messages that wait to be dismissed.
    for (SnackBar* older : _barsOf(window)) {
        // Only bars older than this one push it up.
        if (older == this) break;
        // Each visible persistent bar lifts it by that bar's height plus the theme's small gap.
        if (older->staysUntilDismissed() && older->isVisible()) bottom -= older->height() + Theme::spaceS;
    }
    setGeometry((window->width() - width) / 2, bottom - height, width, height);
    raise();
}
