#include "widgets/dialogs.h"

#include "widgets/scroll_column.h"
#include "widgets/signal_wait.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextCharFormat>
#include <QVBoxLayout>

QCoro::Task<int> showDialog(QDialog* dialog)
{
    if (!dialog) co_return QDialog::Rejected;
    auto finished = nextEmission(dialog, &QDialog::finished);
    dialog->open();
    const auto result = co_await std::move(finished);
    co_return result ? *result : int(QDialog::Rejected);
}

namespace {

// Hands the keyboard to its dialog when it shows and when the window below is activated.
class KeyboardTaker : public QObject {
public:
    explicit KeyboardTaker(QDialog* dialog) : QObject(dialog), _dialog(dialog), _watchedDialog(dialog)
    {
        dialog->installEventFilter(this);
        if (QWidget* below = dialog->parentWidget()) {
            _below = below->window();
            _below->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared as plain objects: the filter also sees the dialog's events while it is destroyed.
        const bool shown = event->type() == QEvent::Show && watched == _watchedDialog;
        const bool belowActivated = event->type() == QEvent::WindowActivate && watched == _below.data();
        // Later in this turn: the activation under way (the show, the click below) finishes first.
        if ((shown || belowActivated) && _dialog && _dialog->isVisible())
            QMetaObject::invokeMethod(
                this, [this] { _take(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void _take()
    {
        if (!_dialog || !_dialog->isVisible()) return;
        _dialog->raise();
        _dialog->activateWindow();
        if (_dialog->isAncestorOf(QApplication::focusWidget())) return;
        // The default button when there is one (Enter presses it anyway), else the first control.
        QWidget* target = nullptr;
        for (QPushButton* button : _dialog->findChildren<QPushButton*>())
            if (button->isDefault() && button->isVisibleTo(_dialog)) target = button;
        for (QWidget* next = _dialog->nextInFocusChain(); !target && next && next != _dialog;
             next = next->nextInFocusChain())
            if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisibleTo(_dialog)) target = next;
        (target ? target : static_cast<QWidget*>(_dialog.data()))->setFocus(Qt::ActiveWindowFocusReason);
    }

    QPointer<QDialog> _dialog;
    const QObject* _watchedDialog;
    QPointer<QWidget> _below;
};

} // namespace

void takeKeyboardWhenShown(QDialog* dialog)
{
    if (dialog) new KeyboardTaker(dialog);
}

QCoro::Task<bool> confirmDialog(QWidget* parent, QString title, QString text, QString cancelText, QString confirmText,
                                ConfirmStyle style)
{
    QPointer<AppDialog> dialog = new AppDialog(parent, title);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setText(text);
    dialog->addAction(cancelText, QDialog::Rejected)->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* confirm = dialog->addAction(confirmText, QDialog::Accepted);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    // Enter confirms; where the confirm destroys, Enter keeps the safe answer instead.
    if (style == ConfirmStyle::Destructive) {
        Theme::setButtonVariant(confirm, Theme::ButtonVariant::DangerText);
        dialog->setDefaultAction(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    } else {
        dialog->setDefaultAction(confirm);
    }
    const int result = co_await showDialog(dialog.data());
    if (dialog) dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<> messageDialog(QWidget* parent, QString title, QString text, QString okText)
{
    QPointer<AppDialog> dialog = new AppDialog(parent, title);
    dialog->setObjectName(QStringLiteral("messageDialog"));
    dialog->setText(text);
    QPushButton* ok = dialog->addAction(okText, QDialog::Accepted);
    ok->setObjectName(QStringLiteral("okButton"));
    dialog->setDefaultAction(ok);
    co_await showDialog(dialog.data());
    if (dialog) dialog->deleteLater();
}

AppDialog::AppDialog(QWidget* parent, const QString& title) : QDialog(parent)
{
    setWindowTitle(title);
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);

    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("dialogTitle"));
    Theme::setTextRole(_title, Theme::TextRole::Title);
    _title->setWordWrap(true);
    _title->setVisible(!title.isEmpty());
    layout->addWidget(_title);

    // The title and the actions stay in view; what lies between scrolls when the window is lower
    // than the content (a small screen at a large scale).
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("dialogContent"));
    _body = new ScrollBody(_content, this);
    layout->addWidget(_body, 1);

    _actions = new QWidget(this);
    auto* actions = new QHBoxLayout(_actions);
    actions->setContentsMargins(0, 8, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    layout->addWidget(_actions);
    _actions->hide();
}

bool AppDialog::event(QEvent* event)
{
    // Before it shows, and whenever its content changes while it shows (a list filled in later).
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) _leaveEnterToDefault();
    const bool handled = QDialog::event(event);
    // A line shown while the dialog is open (a message under a field, wrapped texts) needs room the
    // dialog's minimum size does not ask for: it grows to its content at its width, as far as the
    // room allows, rather than squeezing the texts above.
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        const int needed = qMin(_heightFor(width()), maximumHeight());
        if (needed > height()) resize(width(), needed);
    }
    return handled;
}

void AppDialog::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // Sized here rather than by Qt's own adjustment, which keeps the layout's minimum even
        // where that is taller than the window: the dialog stays within the window's room (and
        // within a maximum of the caller's own, a preview at most 400 wide) and its body scrolls.
        if (!_ownMaximum) _ownMaximum = maximumSize();
        setMaximumSize(_ownMaximum->boundedTo(room()));
        const QSize most = maximumSize();
        if (testAttribute(Qt::WA_Resized)) {
            resize(size().boundedTo(most));
        } else {
            const int width = qMin(qMax(sizeHint().width(), minimumSizeHint().width()), most.width());
            resize(width, qMin(_heightFor(width), most.height()));
        }
    }
    QDialog::setVisible(visible);
}

QSize AppDialog::room() const
{
    QSize space(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (const QScreen* shown = parentWidget() ? parentWidget()->screen() : screen())
        space = shown->availableGeometry().size();
    // Over the window it belongs to, never larger than it (the window fills a small screen).
    if (const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
        space = space.boundedTo(owner->size());
    return space;
}

int AppDialog::_heightFor(int width) const
{
    // The dialog's rows with the body at its content's whole height for this width.
    const QMargins margins = layout()->contentsMargins();
    const int chrome = layout()->sizeHint().height() - _body->sizeHint().height();
    return chrome + _body->contentHeightFor(width - margins.left() - margins.right());
}

void AppDialog::setTitle(const QString& title)
{
    setWindowTitle(title);
    _title->setText(title);
    _title->setVisible(!title.isEmpty());
}

QLabel* AppDialog::setText(const QString& text)
{
    auto* label = _content->findChild<QLabel*>(QStringLiteral("dialogText"));
    if (!label) {
        auto* layout = _content->layout() ? _content->layout() : new QVBoxLayout(_content);
        layout->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(_content);
        label->setObjectName(QStringLiteral("dialogText"));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        // A message (often an error) can be copied into a report.
        Theme::makeSelectable(label);
        Theme::setTextColor(label, Theme::onSurfaceVariant);
        layout->addWidget(label);
    }
    label->setText(text);
    return label;
}

QPushButton* AppDialog::addAction(const QString& text, int result, bool primary)
{
    auto* button = new QPushButton(text, _actions);
    button->setCursor(Qt::PointingHandCursor);
    if (primary) setDefaultAction(button);
    else Theme::setButtonVariant(button, Theme::ButtonVariant::Text);
    _actions->layout()->addWidget(button);
    _actions->show();
    if (result >= 0) connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

void AppDialog::_leaveEnterToDefault()
{
    // Qt makes every push button in a dialog "auto default": the one with the focus takes Enter,
    // and the focus may well sit on the first ("Share" before "Tutup"). Here Enter presses the
    // dialog's default wherever the focus is; the focused button takes Space.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->autoDefault()) button->setAutoDefault(false);
}

void AppDialog::setDefaultAction(QPushButton* button)
{
    for (QPushButton* other : findChildren<QPushButton*>())
        if (other != button && other->isDefault()) other->setDefault(false);
    if (button) button->setDefault(true);
}

BlockingProgressDialog::BlockingProgressDialog(QWidget* parent, const QString& text) : QDialog(parent)
{
    setObjectName(QStringLiteral("blockingProgressDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setMinimumWidth(260);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    _spinner = new Spinner(this, 32);
    _spinner->setObjectName(QStringLiteral("progressSpinner"));
    layout->addWidget(_spinner);
    _label = new QLabel(text, this);
    _label->setObjectName(QStringLiteral("progressText"));
    _label->setVisible(!text.isEmpty());
    layout->addWidget(_label, 1);
}

BlockingProgressDialog* BlockingProgressDialog::start(QWidget* parent, const QString& text)
{
    auto* dialog = new BlockingProgressDialog(parent, text);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void BlockingProgressDialog::setText(const QString& text)
{
    _label->setText(text);
    _label->setVisible(!text.isEmpty());
}

void BlockingProgressDialog::setIndicatorColor(const QColor& color)
{
    _spinner->setColor(color);
}

void BlockingProgressDialog::finish()
{
    _finishing = true;
    done(QDialog::Accepted);
}

void BlockingProgressDialog::reject()
{
    if (_finishing) QDialog::reject();
}

void BlockingProgressDialog::closeEvent(QCloseEvent* event)
{
    if (_finishing) QDialog::closeEvent(event);
    else event->ignore();
}

void BlockingProgressDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace {

QCalendarWidget* makeCalendar(QWidget* parent, QDate first, QDate last)
{
    auto* calendar = new QCalendarWidget(parent);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    // Weekends in the same ink as the other days, as the Material pickers draw them.
    QTextCharFormat weekend;
    weekend.setForeground(Theme::onSurface);
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    if (first.isValid()) calendar->setMinimumDate(first);
    if (last.isValid()) calendar->setMaximumDate(last);
    return calendar;
}

QDate clampDate(QDate date, QDate first, QDate last)
{
    if (!date.isValid()) date = QDate::currentDate();
    if (first.isValid() && date < first) date = first;
    if (last.isValid() && date > last) date = last;
    return date;
}

} // namespace

DatePickerDialog::DatePickerDialog(QWidget* parent, QDate initial, QDate first, QDate last)
    : AppDialog(parent, QStringLiteral("Select date"))
{
    setObjectName(QStringLiteral("datePickerDialog"));
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    _calendar = makeCalendar(content(), first, last);
    _calendar->setSelectedDate(clampDate(initial, first, last));
    layout->addWidget(_calendar);
    addAction(QStringLiteral("Cancel"), QDialog::Rejected)->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* ok = addAction(QStringLiteral("OK"), QDialog::Accepted);
    ok->setObjectName(QStringLiteral("okButton"));
    setDefaultAction(ok);
    connect(_calendar, &QCalendarWidget::activated, this, [this] { done(QDialog::Accepted); });
}

QDate DatePickerDialog::selectedDate() const
{
    return _calendar->selectedDate();
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QDate initial, QDate first, QDate last)
{
    QPointer<DatePickerDialog> dialog = new DatePickerDialog(parent, initial, first, last);
    const int result = co_await showDialog(dialog.data());
    if (!dialog) co_return std::nullopt;
    const QDate date = dialog->selectedDate();
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return date;
}

DateRangePickerDialog::DateRangePickerDialog(QWidget* parent, std::optional<DateRange> initial, QDate first, QDate last)
    : AppDialog(parent, QStringLiteral("Select range"))
{
    setObjectName(QStringLiteral("dateRangePickerDialog"));
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    _summary = new QLabel(content());
    _summary->setObjectName(QStringLiteral("rangeSummary"));
    Theme::setTextRole(_summary, Theme::TextRole::BodyLarge);
    Theme::setTextColor(_summary, Theme::primary);
    layout->addWidget(_summary);
    _calendar = makeCalendar(content(), first, last);
    layout->addWidget(_calendar);
    addAction(QStringLiteral("Cancel"), QDialog::Rejected)->setObjectName(QStringLiteral("cancelButton"));
    _save = addAction(QStringLiteral("Save"), QDialog::Accepted);
    _save->setObjectName(QStringLiteral("saveButton"));
    setDefaultAction(_save);
    connect(_calendar, &QCalendarWidget::clicked, this, &DateRangePickerDialog::pick);
    if (initial && initial->start.isValid()) {
        _start = clampDate(initial->start, first, last);
        if (initial->end.isValid() && initial->end >= initial->start) _end = clampDate(initial->end, first, last);
        _calendar->setSelectedDate(_start);
    } else {
        _calendar->setSelectedDate(clampDate(QDate(), first, last));
    }
    _paintRange();
}

void DateRangePickerDialog::pick(QDate date)
{
    if (!date.isValid()) return;
    if (!_start.isValid() || _end.isValid() || date < _start) {
        _start = date;
        _end = QDate();
    } else {
        _end = date;
    }
    _paintRange();
}

std::optional<DateRange> DateRangePickerDialog::range() const
{
    if (!_start.isValid()) return std::nullopt;
    // Saving after one click gives a range of that one day.
    return DateRange{_start, _end.isValid() ? _end : _start};
}

void DateRangePickerDialog::_paintRange()
{
    const QTextCharFormat plain;
    if (_paintedStart.isValid()) {
        const QDate paintedEnd = _paintedEnd.isValid() ? _paintedEnd : _paintedStart;
        for (QDate d = _paintedStart; d <= paintedEnd; d = d.addDays(1)) _calendar->setDateTextFormat(d, plain);
    }
    QTextCharFormat inside;
    inside.setBackground(Theme::primaryContainer);
    QTextCharFormat edge;
    edge.setBackground(Theme::primary);
    edge.setForeground(Theme::onPrimary);
    if (_start.isValid()) {
        const QDate end = _end.isValid() ? _end : _start;
        for (QDate d = _start; d <= end; d = d.addDays(1))
            _calendar->setDateTextFormat(d, d == _start || d == end ? edge : inside);
    }
    _paintedStart = _start;
    _paintedEnd = _end;

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto text = [&](QDate d, const char* none) {
        return d.isValid() ? english.toString(d, QStringLiteral("MMM d, yyyy")) : QString::fromLatin1(none);
    };
    _summary->setText(text(_start, "Start date") + QStringLiteral(" – ") + text(_end, "End date"));
    _save->setEnabled(_start.isValid());
}

QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget* parent, std::optional<DateRange> initial, QDate first,
                                                    QDate last)
{
    QPointer<DateRangePickerDialog> dialog = new DateRangePickerDialog(parent, initial, first, last);
    const int result = co_await showDialog(dialog.data());
    if (!dialog) co_return std::nullopt;
    const auto range = dialog->range();
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return range;
}
