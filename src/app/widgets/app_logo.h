#pragma once

#include <QPixmap>
#include <QWidget>

// The application's logo from the resources; a null pixmap when it is missing.
QPixmap appLogo();

// The logo as a square of `size` logical pixels, drawn for the density of the screen it is on:
// from the resource made for that density where there is one, so that the usual screens decode
// no more pixels than they show and scale nothing while painting. Where the logo cannot be read,
// the store icon in the theme green stands in.
class AppLogo : public QWidget {
public:
    explicit AppLogo(int size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _size;
    QPixmap _pixmap;
    qreal _pixmapRatio = 0;
};
