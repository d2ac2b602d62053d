#pragma once

// Modal dialogs without nested event loops: every dialog is opened with open() and awaited through
// its finished signal.
//
//     auto* dialog = new QDialog(this);          // parented: it goes with the screen at the latest
//     ...
//     const int result = co_await showDialog(dialog);
//     if (!::isMounted(self)) co_return;
//     ... read the dialog's fields ...
//     dialog->deleteLater();

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>

#include <optional>

class QLabel;
class ScrollBody;
class Spinner;

// Opens `dialog` window-modal and completes with its result code (QDialog::Rejected when it is
// destroyed while open). The dialog is not deleted: the caller reads it and disposes of it.
QCoro::Task<int> showDialog(QDialog* dialog);

// For a dialog that opens by itself (a notice of an outcome found later), before it is shown: it
// takes the keyboard when it shows, and again whenever the window below it is activated (the user
// coming back from another program), so that Enter and Escape reach it without a click first.
void takeKeyboardWhenShown(QDialog* dialog);

enum class ConfirmStyle { Normal, Destructive };

// A dialog with a title, a text and two actions; true when the confirm action is pressed. The
// destructive style paints the confirm action red. The dialog is deleted when it closes.
QCoro::Task<bool> confirmDialog(QWidget* parent, QString title, QString text,
                                QString cancelText = QStringLiteral("Batal"),
                                QString confirmText = QStringLiteral("Ya"), ConfirmStyle style = ConfirmStyle::Normal);

// A dialog with a title, a text and one action that closes it (deleted when it closes).
QCoro::Task<> messageDialog(QWidget* parent, QString title, QString text, QString okText = QStringLiteral("OK"));

// The common frame of the application's dialogs: a title, a content area, and actions at the
// bottom right. Buttons added with addAction close the dialog with their result unless told not to.
class AppDialog : public QDialog {
    Q_OBJECT
public:
    explicit AppDialog(QWidget* parent, const QString& title = {});

    void setTitle(const QString& title);
    QLabel* titleLabel() const { return _title; }
    // Where the content goes: set a layout on it, or use setText for a plain message.
    QWidget* content() const { return _content; }
    QLabel* setText(const QString& text);

    // Adds an action button; `result` >= 0 closes the dialog with that code when it is pressed,
    // a negative result leaves the closing to the caller's own handler. The primary action is the
    // dialog's main one: filled, and pressed by Enter wherever the focus is (Escape always
    // cancels). A button of the dialog that has the focus takes Space, never Enter.
    QPushButton* addAction(const QString& text, int result, bool primary = false);
    // Makes `button` the one Enter presses, in the look it has (a confirm drawn as a text button).
    void setDefaultAction(QPushButton* button);

    // The scroll area around content().
    ScrollBody* body() const { return _body; }
    // The most the dialog may take: its window's size within the screen's free area.
    QSize room() const;

    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;

private:
    void _leaveEnterToDefault();
    int _heightFor(int width) const;

    QLabel* _title = nullptr;
    QWidget* _content = nullptr;
    ScrollBody* _body = nullptr;
    std::optional<QSize> _ownMaximum;
    QWidget* _actions = nullptr;
};

// A progress dialog that covers a long operation and cannot be dismissed: Esc, the close button
// and reject() are ignored until the code calls finish().
class BlockingProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit BlockingProgressDialog(QWidget* parent, const QString& text = {});

    // Opens a dialog over `parent`'s window and returns it; finish() closes and deletes it.
    static BlockingProgressDialog* start(QWidget* parent, const QString& text = {});

    void setText(const QString& text);
    // The spinner's colour (the theme green unless told), such as red for a destructive action.
    void setIndicatorColor(const QColor& color);
    void finish();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* _label = nullptr;
    Spinner* _spinner = nullptr;
    bool _finishing = false;
};

// Date pickers: a calendar between `first` and `last`, opened at `initial`. Nothing when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QDate initial, QDate first, QDate last);

struct DateRange {
    QDate start;
    QDate end;
    bool operator==(const DateRange&) const = default;
};
// The first click picks the start, the second the end (a click before the start starts again).
QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget* parent, std::optional<DateRange> initial, QDate first,
                                                    QDate last);

// The dialogs behind the two pickers, for screens and tests that need them directly.
class DatePickerDialog : public AppDialog {
    Q_OBJECT
public:
    DatePickerDialog(QWidget* parent, QDate initial, QDate first, QDate last);
    QDate selectedDate() const;
    class QCalendarWidget* calendar() const { return _calendar; }

private:
    class QCalendarWidget* _calendar = nullptr;
};

class DateRangePickerDialog : public AppDialog {
    Q_OBJECT
public:
    DateRangePickerDialog(QWidget* parent, std::optional<DateRange> initial, QDate first, QDate last);
    std::optional<DateRange> range() const;
    // What a click on a day does: the first sets the start, the second the end.
    void pick(QDate date);
    class QCalendarWidget* calendar() const { return _calendar; }

private:
    void _paintRange();

    class QCalendarWidget* _calendar = nullptr;
    QLabel* _summary = nullptr;
    QPushButton* _save = nullptr;
    QDate _start;
    QDate _end;
    QDate _paintedStart;
    QDate _paintedEnd;
};
