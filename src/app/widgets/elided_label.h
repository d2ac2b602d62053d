#pragma once

#include <QLabel>

// A one-line label that ends with "…" when its text is wider than the room it gets, and shows the
// whole text again when it gets more. text() stays the whole text.
//
//     auto* name = new ElidedLabel(transaction.customerName, card);
//     row->addWidget(name, 1);
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The text as drawn at the current width.
    QString shownText() const;

    // Any width will do: the text shortens instead of widening its row.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
