#pragma once

// The outlined text field of the sign-in and registration pages: a caption, the edit line, and
// under it either a help text or the message of a failed check.

#include "widgets/scroll_column.h"

#include <QIcon>
#include <QLineEdit>
#include <QWidget>

#include <optional>

// The owner's sign-in and the employee list: one centred column, 300 to 420 pixels wide.
inline constexpr ScrollColumnLook signInColumnLook{
    .margins = {24, 24, 24, 24}, .spacing = 12, .maximumWidth = 420, .minimumWidth = 300, .styleColumnMargins = true};

class QLabel;

class LoginFormField : public QWidget {
    Q_OBJECT
public:
    LoginFormField(const QString& caption, QWidget* parent = nullptr);

    QLineEdit* edit() const { return _edit; }
    QString text() const { return _edit->text(); }
    void setText(const QString& text) { _edit->setText(text); }

    void setLeadingIcon(const QIcon& icon);
    void setHelperText(const QString& text);
    // The message of a failed check (none clears it); the help text returns when it clears.
    void setError(const std::optional<QString>& message);
    QString errorText() const;

    // A hidden text with an eye button at its end that shows and hides it.
    void makePasswordField();
    bool isTextHidden() const { return _edit->echoMode() != QLineEdit::Normal; }

private:
    QLabel* _caption = nullptr;
    QLineEdit* _edit = nullptr;
    QLabel* _below = nullptr;
    QString _helper;
    QString _error;
    QAction* _eye = nullptr;
};
