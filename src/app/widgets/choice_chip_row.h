#pragma once

// A row of choice chips, one chosen at a time, that scrolls sideways when it is wider than its
// place (the wheel scrolls it too). Choosing a chip that is not chosen emits `chosen`; a tap on the
// chosen chip changes nothing.
//
//     auto* chips = new ChoiceChipRow(this);
//     chips->setChoices({{"semua", "Semua"}, {"aktif", "Stok Aktif"}}, QStringLiteral("semua"));
//     connect(chips, &ChoiceChipRow::chosen, this, [this](const QString& key) { _filter = key; _apply(); });

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;

class ChoiceChipRow : public QScrollArea {
    Q_OBJECT
public:
    struct Choice {
        QString key;
        QString label;
        QString objectName = {}; // for tests; none when empty
    };

    explicit ChoiceChipRow(QWidget* parent = nullptr);

    // Replaces the chips; `current` is chosen (none when no chip has that key).
    void setChoices(const QList<Choice>& choices, const QString& current);
    // Chips whose key is their label.
    void setLabels(const QStringList& labels, const QString& current);

    QString currentKey() const { return _current; }
    // Chooses a chip without emitting `chosen`.
    void setCurrentKey(const QString& key);

    QPushButton* chip(const QString& key) const;
    QList<QPushButton*> chips() const { return _chips; }
    QStringList keys() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(const QString& key);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    int _rowHeight() const;

    QWidget* _row = nullptr;
    QHBoxLayout* _layout = nullptr;
    QButtonGroup* _group = nullptr;
    QList<QPushButton*> _chips;
    QString _current;
};
