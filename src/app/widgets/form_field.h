#pragma once

// A labelled text field of the forms and dialogs: the label above, the line with an optional
// prefix ("Rp ") or suffix ("unit") shown inside it, and under it a help line or the message of a
// failed check.
//
//     auto* price = new FormField(QStringLiteral("Harga Jual"), this);
//     price->setHint(QStringLiteral("Ex: 25000"));
//     price->setPrefix(QStringLiteral("Rp "));
//     price->setNumeric();
//     ...
//     price->setError(QStringLiteral("Kolom ini wajib diisi"));   // std::nullopt clears it

#include <QLineEdit>
#include <QWidget>

#include <optional>

class QLabel;

class FormField : public QWidget {
    Q_OBJECT
public:
    explicit FormField(const QString& label, QWidget* parent = nullptr);

    QLineEdit* edit() const { return _edit; }
    QString text() const { return _edit->text(); }
    void setText(const QString& text) { _edit->setText(text); }
    QString label() const;

    void setHint(const QString& hint) { _edit->setPlaceholderText(hint); }
    void setLeadingIcon(const QString& iconName);
    // An empty affix hides it.
    void setPrefix(const QString& prefix);
    void setSuffix(const QString& suffix);
    // Digits, sign and decimal point are what the field expects (a hint to input methods only;
    // the text is still read and checked by the form).
    void setNumeric();
    void setHelperText(const QString& text);

    // The message of a failed check; none clears it and the help line returns.
    void setError(const std::optional<QString>& message);
    QString errorText() const { return _error; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _placeAffixes();
    void _showBelow();

    QLabel* _label = nullptr;
    QLineEdit* _edit = nullptr;
    QLabel* _prefix = nullptr;
    QLabel* _suffix = nullptr;
    QLabel* _below = nullptr;
    QString _helper;
    QString _error;
};
