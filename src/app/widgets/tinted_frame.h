#pragma once

// Painted surfaces for screens, which set no colours in style sheets: a rounded panel in a light
// wash of a colour (count chips, badges, removable chips) and a thin divider line.
//
//     auto* chip = new TintedFrame(Theme::error, 10, this);   // a layout of its own inside
//     auto* line = new Divider(this);

#include <QColor>
#include <QFrame>

class TintedFrame : public QFrame {
    Q_OBJECT
public:
    // `alpha` is the wash's opacity (0-255) over the page.
    TintedFrame(const QColor& color, int radius, QWidget* parent = nullptr, int alpha = 30);

    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
    int _radius;
    int _alpha;
};

class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
