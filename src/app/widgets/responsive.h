#pragma once

// Layouts chosen by window width: a stack of two layouts, the wide one shown while the widget is at
// least `breakpoint` pixels wide, the narrow one otherwise.
//
//     auto* layouts = new ResponsiveStack(800, this);
//     layouts->setWide(_buildWideLayout());
//     layouts->setNarrow(_buildNarrowLayout());
//     connect(layouts, &ResponsiveStack::wideChanged, this, [this](bool) { _render(); });

#include <QStackedWidget>

class ResponsiveStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit ResponsiveStack(int breakpoint, QWidget* parent = nullptr);

    void setWide(QWidget* layout);
    void setNarrow(QWidget* layout);
    QWidget* wide() const { return _wide; }
    QWidget* narrow() const { return _narrow; }

    int breakpoint() const { return _breakpoint; }
    void setBreakpoint(int breakpoint);
    bool isWide() const { return _isWide; }

    // Asks for no more width than the narrow layout needs (and less than the breakpoint), so the
    // window can always shrink into the narrow layout.
    QSize minimumSizeHint() const override;

signals:
    void wideChanged(bool wide);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _apply(int width);
    void _replace(QWidget*& slot, QWidget* layout);

    QWidget* _wide = nullptr;
    QWidget* _narrow = nullptr;
    int _breakpoint = 0;
    bool _isWide = true;
};

class QByteArray;
// The widget as it is drawn now, as PNG bytes (`scale` 2 gives a sharper image for sharing).
QByteArray renderWidgetToPng(QWidget* widget, qreal scale = 1.0);
