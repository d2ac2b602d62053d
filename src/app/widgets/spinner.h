#pragma once

// Indeterminate circular progress (the Material spinner), painted; it only animates while shown.

#include <QColor>
#include <QPushButton>
#include <QWidget>

class QTimer;

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, int diameter = 36);

    void setDiameter(int diameter);
    void setColor(const QColor& color);
    QColor color() const { return _color; }
    void setStrokeWidth(qreal width);

    QSize sizeHint() const override;

    // Draws one frame of a spinner into `rect` (also used by BusyButton).
    static void paintFrame(QPainter& painter, const QRectF& rect, const QColor& color, qreal strokeWidth, int frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* _timer = nullptr;
    QColor _color;
    int _diameter = 36;
    qreal _strokeWidth = 4;
    int _frame = 0;
};

// A page holding one centred spinner: what a screen shows in its stack of views while it loads. The
// spinner takes `spinnerName` as its object name when one is given.
QWidget* makeSpinnerPage(QWidget* parent, const QString& spinnerName = QString());

// A button whose label gives way to a small spinner while busy (or, in the ReplaceIcon mode, only
// its icon, the label staying); it is disabled then and keeps its size. SingleFlight::attach()
// drives it.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    enum BusyMode { ReplaceContent, ReplaceIcon };

    explicit BusyButton(const QString& text = {}, QWidget* parent = nullptr);

    void setBusyMode(BusyMode mode) { _mode = mode; }
    BusyMode busyMode() const { return _mode; }

    bool isBusy() const { return _busy; }
    void setBusy(bool busy);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* _timer = nullptr;
    BusyMode _mode = ReplaceContent;
    bool _busy = false;
    bool _enabledBeforeBusy = true;
    int _frame = 0;
};
