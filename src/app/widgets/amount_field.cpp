/*
 * A line edit that keeps only the characters amountDigits returns. An "Rp" label sits over its
 * left text margin. amount() reads the text through readAmount.
 */
#include "widgets/amount_field.h"

#include "models/cash_book.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

AmountField::AmountField(QWidget* parent) : QLineEdit(parent)
{
    setInputMethodHints(Qt::ImhDigitsOnly);
    auto* prefix = new QLabel(QStringLiteral("Rp"), this);
    prefix->setObjectName(QStringLiteral("amountPrefix"));
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(13, 0, 0, 0);
    layout->addWidget(prefix, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    // The text starts 6 pixels past the label's width, so the digits never run under the prefix.
    setTextMargins(prefix->sizeHint().width() + 6, 0, 0, 0);
    // No length limit: it would refuse a long paste whole, the filter keeps its first digits.
    connect(this, &QLineEdit::textChanged, this, &AmountField::_keepDigits);
}

std::optional<double> AmountField::amount() const
{
    return readAmount(text());
}

void AmountField::_keepDigits(const QString& text)
{
    const QString digits = amountDigits(text);
    if (digits == text) return;
    // The cursor moves back by the number of characters removed: typing "a" after "12" puts it at
    // 3 - 1 = 2. The setText below fires textChanged again, but it returns at once because the
    // text is then all digits.
    const int cursor = cursorPosition() - static_cast<int>(text.size() - digits.size());
    setText(digits);
    setCursorPosition(std::max(0, cursor));
}
