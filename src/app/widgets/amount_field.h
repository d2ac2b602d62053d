#pragma once

// A money field of whole Rupiah: the prefix "Rp " before the digits, and only digits get in,
// typed or pasted, one character at a time (at most 15 digits, which a double holds exactly).

#include <QLineEdit>

#include <optional>

class AmountField : public QLineEdit {
    Q_OBJECT
public:
    explicit AmountField(QWidget* parent = nullptr);

    // The number the digits spell ("000250" is 250); none while the field is empty.
    std::optional<double> amount() const;

private:
    void _keepDigits(const QString& text);
};
