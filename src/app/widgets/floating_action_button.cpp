/*
 * Keeps a tool button at its host's bottom-right corner, kMargin in from both edges. An event
 * filter on the host re-places it on resize, layout requests and added children, and showing it
 * places it again.
 */
#include "widgets/floating_action_button.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QEvent>

namespace {

constexpr int kMargin = 16;

} // namespace

FloatingActionButton::FloatingActionButton(QWidget* host, const QString& text, const QString& iconName)
    : QToolButton(host)
{
    setIcon(Icons::icon(iconName, Theme::onPrimaryContainer, 24));
    setIconSize(QSize(24, 24));
    setCursor(Qt::PointingHandCursor);
    if (text.isEmpty()) {
        setFixedSize(56, 56);
    } else {
        setText(text);
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setFixedHeight(56);
    }
    setToolTip(text.isEmpty() ? QStringLiteral("Tambah") : text);
    setProperty("iconOnly", text.isEmpty());
    Theme::setLook(this, "fab");
    host->installEventFilter(this);
    _place();
}

bool FloatingActionButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()
        && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest
            || event->type() == QEvent::ChildAdded))
        _place();
    return QToolButton::eventFilter(watched, event);
}

void FloatingActionButton::showEvent(QShowEvent* event)
{
    QToolButton::showEvent(event);
    _place();
}

void FloatingActionButton::_place()
{
    QWidget* host = parentWidget();
    if (!host) return;
    // Only the extended button follows its size hint's width; the icon-only one stays fixed at 56
    // by 56.
    if (toolButtonStyle() == Qt::ToolButtonTextBesideIcon) resize(sizeHint().width(), height());
    // For a 400 by 600 host and a 56 by 56 button this moves it to (328, 528); raise keeps it
    // above children added later.
    move(host->width() - width() - kMargin, host->height() - height() - kMargin);
    raise();
}
