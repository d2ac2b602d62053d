#pragma once

// The on/off switch of settings rows and forms (a checkable button painted as a Material switch):
// toggled(bool) when the user flips it, setChecked() from code.
//
//     auto* track = new ToggleSwitch(this);
//     track->setChecked(item.trackStock);
//     connect(track, &ToggleSwitch::toggled, this, [this](bool on) { ... });

#include <QAbstractButton>

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // Paints a switch in `rect` (list delegates draw it without a widget).
    static void paint(QPainter& painter, const QRectF& rect, bool checked, bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
};
