#pragma once

// A settings or form row: a title, an optional line under it, and a switch at the right.
//
//     auto* active = new SwitchRow(QStringLiteral("Status Aktif"), this);
//     active->setChecked(true);
//     connect(active->toggle(), &ToggleSwitch::toggled, this, [active](bool on) { active->setLine(...); });

#include <QWidget>

class QLabel;
class ToggleSwitch;

class SwitchRow : public QWidget {
    Q_OBJECT
public:
    explicit SwitchRow(const QString& title, QWidget* parent = nullptr);

    ToggleSwitch* toggle() const { return _toggle; }
    bool isChecked() const;
    void setChecked(bool checked);
    // The line under the title; hidden while empty. An invalid colour is the theme's muted one.
    void setLine(const QString& text, const QColor& color = {});
    QString line() const;

private:
    QLabel* _title = nullptr;
    QLabel* _line = nullptr;
    ToggleSwitch* _toggle = nullptr;
};
