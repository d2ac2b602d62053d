#include "widgets/bottom_sheet.h"

#include "widgets/page_stack.h"
#include "widgets/scroll_column.h"
#include "widgets/signal_wait.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

constexpr int maxPanelWidth = 640;
constexpr int slideMs = 200;

} // namespace

BottomSheet::BottomSheet(QWidget* anyWidgetInWindow, const QString& title) : QWidget(overlayHost(anyWidgetInWindow))
{
    setObjectName(QStringLiteral("bottomSheet"));
    setFocusPolicy(Qt::StrongFocus);
    hide();

    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("bottomSheetPanel"));
    _panel->setAttribute(Qt::WA_StyledBackground, true);
    _panel->installEventFilter(this);
    auto* layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(24, 12, 24, 24);
    layout->setSpacing(12);

    auto* handle = new QWidget(_panel);
    handle->setObjectName(QStringLiteral("bottomSheetHandle"));
    handle->setAttribute(Qt::WA_StyledBackground, true);
    handle->setFixedSize(32, 4);
    layout->addWidget(handle, 0, Qt::AlignHCenter);

    _title = new QLabel(title, _panel);
    _title->setObjectName(QStringLiteral("bottomSheetTitle"));
    Theme::setTextRole(_title, Theme::TextRole::Title);
    _title->setVisible(!title.isEmpty());
    layout->addWidget(_title);

    // Below the content's height the sheet scrolls: at 90 % of a low window a squeezed layout
    // would draw rows of buttons over each other, and a tap could land on the wrong one.
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("bottomSheetContent"));
    _body = new ScrollBody(_content, _panel);
    layout->addWidget(_body, 1);

    _animation = new QPropertyAnimation(_panel, "geometry", this);
    _animation->setDuration(slideMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);

    if (parentWidget()) parentWidget()->installEventFilter(this);

    // The sheet lives over the window, not inside the page that opened it: it goes when that page
    // leaves the stack (logout from a sheet, a page cleared under it).
    for (QWidget* w = anyWidgetInWindow; w; w = w->parentWidget()) {
        if (auto* page = qobject_cast<Page*>(w)) {
            connect(page, &Page::closed, this, [this] { close(); });
            connect(page, &QObject::destroyed, this, [this] { close(); });
            break;
        }
    }
}

void BottomSheet::setTitle(const QString& title)
{
    _title->setText(title);
    _title->setVisible(!title.isEmpty());
}

void BottomSheet::setHeightFactor(double factor)
{
    _heightFactor = qBound(0.0, factor, 1.0);
    if (isVisible()) _layoutPanel();
}

QCoro::Task<QVariant> BottomSheet::open()
{
    auto finishedSignal = nextEmission(this, &BottomSheet::finished);
    if (!_opened && parentWidget()) {
        _opened = true;
        setGeometry(parentWidget()->rect());
        show();
        raise();
        setFocus();
        const QRect target = _panelGeometry();
        _animation->stop();
        _animation->setStartValue(target.translated(0, target.height()));
        _animation->setEndValue(target);
        _animation->start();
    }
    // Nothing of the sheet is touched after this: it deletes itself once closed.
    const auto result = co_await std::move(finishedSignal);
    co_return result ? *result : QVariant();
}

void BottomSheet::close(const QVariant& result)
{
    if (_closing) return;
    _closing = true;
    emit finished(result);
    const QRect from = _panel->geometry();
    _animation->stop();
    _animation->setStartValue(from);
    _animation->setEndValue(from.translated(0, from.height()));
    connect(_animation, &QPropertyAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    _animation->start();
}

void BottomSheet::dismiss()
{
    if (_dismissible) close();
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        _layoutPanel();
    }
    // A sheet as tall as its content follows it as rows show and hide (a payment method without
    // the cash rows), so no gap opens between the rows that stay.
    if (watched == _panel && event->type() == QEvent::LayoutRequest && _heightFactor <= 0 && isVisible()
        && _animation->state() != QAbstractAnimation::Running)
        QMetaObject::invokeMethod(
            this, [this] { _layoutPanel(); }, Qt::QueuedConnection);
    // Presses on the panel (outside its controls) must not reach the scrim behind it.
    if (watched == _panel && event->type() == QEvent::MouseButtonPress) return true;
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!_panel->geometry().contains(event->position().toPoint())) dismiss();
}

void BottomSheet::setActions(QLayout* actions)
{
    auto* layout = static_cast<QVBoxLayout*>(_panel->layout());
    layout->addLayout(actions);
}

bool BottomSheet::isSliding() const
{
    return _animation->state() == QAbstractAnimation::Running;
}

void BottomSheet::setDefaultButton(QAbstractButton* button)
{
    _defaultButton = button;
}

void BottomSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !_closing && _defaultButton && _defaultButton->isVisible() && _defaultButton->isEnabled()) {
        event->accept();
        _defaultButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BottomSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::scrim);
}

QRect BottomSheet::_panelGeometry() const
{
    const QWidget* window = parentWidget();
    const int width = qMin(window->width(), maxPanelWidth);
    const int maxHeight = int(window->height() * 0.9);
    int height = 0;
    if (_heightFactor > 0) {
        height = int(window->height() * _heightFactor);
    } else {
        // The panel's own rows (handle, title, margins) and the content's whole height at this width.
        const QMargins margins = _panel->layout()->contentsMargins();
        const int chrome = _panel->layout()->sizeHint().height() - _body->sizeHint().height();
        height = chrome + _body->contentHeightFor(width - margins.left() - margins.right());
    }
    height = qMin(height, maxHeight);
    return QRect((window->width() - width) / 2, window->height() - height, width, height);
}

void BottomSheet::_layoutPanel()
{
    if (_closing) return;
    _animation->stop();
    _panel->setGeometry(_panelGeometry());
}
