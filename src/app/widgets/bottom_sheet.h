#pragma once

// A panel that slides up from the bottom of the main window over a dimmed scrim. Tapping the scrim
// or pressing Esc dismisses it (with no result) unless it is told otherwise; the code closes it with
// a result through close(). Awaitable:
//
//     auto* sheet = new BottomSheet(this);
//     ... fill sheet->content() ...
//     const QVariant picked = co_await sheet->open();   // the sheet deletes itself after closing
//     if (!::isMounted(self)) co_return;

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLayout;
class QPropertyAnimation;
class ScrollBody;

class BottomSheet : public QWidget {
    Q_OBJECT
public:
    // `anyWidgetInWindow` picks the window the sheet covers.
    explicit BottomSheet(QWidget* anyWidgetInWindow, const QString& title = {});

    // Where the content goes: set a layout on it.
    QWidget* content() const { return _content; }
    void setTitle(const QString& title);

    // Dismissible by the scrim and Esc (default true).
    void setDismissible(bool dismissible) { _dismissible = dismissible; }
    bool isDismissible() const { return _dismissible; }
    // The panel's height as a share of the window's (0 = as tall as its content, at most 90 %).
    void setHeightFactor(double factor);

    // Shows the sheet and completes with the result it closes with (empty when dismissed or
    // destroyed). The sheet is deleted after closing.
    QCoro::Task<QVariant> open();
    // Slides the sheet away and completes open() with `result`.
    void close(const QVariant& result = {});
    // What a tap on the scrim or Esc does.
    void dismiss();
    // The sheet's actions ("Batal", "Bayar"): under the content and always in view, while the
    // content scrolls where the window is lower than it. Their widgets move into the sheet.
    void setActions(QLayout* actions);
    // The sheet's main action, which Enter presses while it is shown and enabled ("Bayar",
    // "Terapkan Filter", "Simpan").
    void setDefaultButton(QAbstractButton* button);

    bool isClosing() const { return _closing; }
    QWidget* panel() const { return _panel; }
    // The scroll area around content().
    ScrollBody* body() const { return _body; }
    // True while the sheet slides in or out.
    bool isSliding() const;

signals:
    void finished(const QVariant& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect _panelGeometry() const;
    void _layoutPanel();

    QWidget* _panel = nullptr;
    QLabel* _title = nullptr;
    QWidget* _content = nullptr;
    ScrollBody* _body = nullptr;
    QPropertyAnimation* _animation = nullptr;
    QPointer<QAbstractButton> _defaultButton;
    double _heightFactor = 0;
    bool _dismissible = true;
    bool _closing = false;
    bool _opened = false;
};
