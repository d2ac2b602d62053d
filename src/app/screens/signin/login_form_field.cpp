/*
 * Builds a labelled line edit with a caption above it and one label below. The lower label shows
 * the error when there is one and the help text otherwise. setHelperText and setError both end in
 * the same refresh of that label and of the field's error look.
 */
#include "screens/signin/login_form_field.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>

LoginFormField::LoginFormField(const QString& caption, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    _caption = new QLabel(caption, this);
    _caption->setObjectName(QStringLiteral("fieldLabel"));
    layout->addWidget(_caption);
    _edit = new QLineEdit(this);
    _edit->setObjectName(QStringLiteral("fieldEdit"));
    _edit->setMinimumHeight(44);
    layout->addWidget(_edit);
    _below = new QLabel(this);
    _below->setObjectName(QStringLiteral("fieldHelp"));
    _below->setWordWrap(true);
    Theme::setTextRole(_below, Theme::TextRole::Caption);
    _below->hide();
    layout->addWidget(_below);
    // Focus given to the field goes to its line edit.
    setFocusProxy(_edit);
}

void LoginFormField::setLeadingIcon(const QIcon& icon)
{
    _edit->addAction(icon, QLineEdit::LeadingPosition);
}

void LoginFormField::setHelperText(const QString& text)
{
    _helper = text;
    // Reapplies the current error, so new help text appears at once when no error is set and stays
    // hidden behind an error that is set.
    setError(_error.isEmpty() ? std::nullopt : std::optional<QString>(_error));
}

void LoginFormField::setError(const std::optional<QString>& message)
{
    _error = message.value_or(QString());
    Theme::setFieldError(_edit, !_error.isEmpty());
    const QString shown = _error.isEmpty() ? _helper : _error;
    _below->setText(shown);
    Theme::setTextColor(_below, _error.isEmpty() ? Theme::onSurfaceVariant : Theme::error);
    // The label is hidden when both texts are empty, so it takes no space.
    _below->setVisible(!shown.isEmpty());
}

QString LoginFormField::errorText() const
{
    return _error;
}

void LoginFormField::makePasswordField()
{
    _edit->setEchoMode(QLineEdit::Password);
    _eye = _edit->addAction(Icons::icon(QStringLiteral("visibility_off"), Theme::onSurfaceVariant),
                            QLineEdit::TrailingPosition);
    _eye->setObjectName(QStringLiteral("toggleVisibility"));
    _eye->setToolTip(QStringLiteral("Tampilkan password"));
    connect(_eye, &QAction::triggered, this, [this] {
        // hidden is the state after the toggle, the inverse of the current echo mode. The icon
        // follows it and shows the crossed-out eye while the text is hidden.
        const bool hidden = !isTextHidden();
        _edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
        _eye->setIcon(Icons::icon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                                  Theme::onSurfaceVariant));
    });
}
