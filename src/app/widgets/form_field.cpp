/*
 * Builds a labelled text field: a caption above a line edit, and one wrapped line below that shows
 * the error when there is one, else the helper text. Prefix and suffix labels are children of the
 * edit itself, laid over it inside its border. Text margins keep typing clear of them, and an
 * event filter on the edit re-places them whenever it resizes or shows. Focus given to the field
 * goes to the edit.
 */
#include "widgets/form_field.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kAffixPadding = 12;

QLabel* affixLabel(const QString& text, QLineEdit* edit)
{
    auto* label = new QLabel(text, edit);
    // Clicks pass through the affix to the edit beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    Theme::setTextColor(label, Theme::onSurfaceVariant);
    label->show();
    return label;
}

} // namespace

FormField::FormField(const QString& label, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    _label = new QLabel(label, this);
    _label->setObjectName(QStringLiteral("fieldLabel"));
    _label->setVisible(!label.isEmpty());
    layout->addWidget(_label);
    _edit = new QLineEdit(this);
    _edit->installEventFilter(this);
    layout->addWidget(_edit);
    _below = new QLabel(this);
    _below->setWordWrap(true);
    _below->hide();
    layout->addWidget(_below);
    setFocusProxy(_edit);
}

QString FormField::label() const
{
    return _label->text();
}

void FormField::setLeadingIcon(const QString& iconName)
{
    _edit->addAction(Icons::icon(iconName, Theme::onSurfaceVariant, 20), QLineEdit::LeadingPosition);
}

void FormField::setPrefix(const QString& prefix)
{
    // Created on first use; an empty text later hides the label but keeps it for the next call.
    if (!_prefix) _prefix = affixLabel(prefix, _edit);
    _prefix->setText(prefix);
    // Sized to its text before placing, since _placeAffixes reads its width.
    _prefix->adjustSize();
    _prefix->setHidden(prefix.isEmpty());
    _placeAffixes();
}

void FormField::setSuffix(const QString& suffix)
{
    if (!_suffix) _suffix = affixLabel(suffix, _edit);
    _suffix->setText(suffix);
    _suffix->adjustSize();
    _suffix->setHidden(suffix.isEmpty());
    _placeAffixes();
}

void FormField::setNumeric()
{
    _edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

void FormField::setHelperText(const QString& text)
{
    _helper = text;
    _showBelow();
}

void FormField::setError(const std::optional<QString>& message)
{
    // A nullopt or empty message clears the error and lets the helper text show again.
    _error = message.value_or(QString());
    Theme::setFieldError(_edit, !_error.isEmpty());
    _showBelow();
}

void FormField::_showBelow()
{
    const bool error = !_error.isEmpty();
    // The name and colour switch with the case, the error taking precedence over the helper; the
    // line hides when the chosen text is empty.
    _below->setObjectName(error ? QStringLiteral("fieldError") : QStringLiteral("fieldHelper"));
    Theme::setTextRole(_below, Theme::TextRole::Caption);
    Theme::setTextColor(_below, error ? Theme::error : Theme::onSurfaceVariant);
    _below->setText(error ? _error : _helper);
    _below->setVisible(!_below->text().isEmpty());
}

bool FormField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _edit && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) _placeAffixes();
    return QWidget::eventFilter(watched, event);
}

void FormField::_placeAffixes()
{
    // The affixes sit inside the line's border; the text keeps clear of them.
    // An emptied affix (a promotion's "%" giving way to "Rp ") takes no room.
    const int left = _prefix && !_prefix->isHidden() ? _prefix->width() : 0;
    // A 30-pixel-wide suffix reserves 34 pixels on the right; a hidden affix reserves none.
    const int right = _suffix && !_suffix->isHidden() ? _suffix->width() + 4 : 0;
    _edit->setTextMargins(left, 0, right, 0);
    if (_prefix) _prefix->move(kAffixPadding, (_edit->height() - _prefix->height()) / 2);
    // Centred vertically: a 20-high suffix in a 40-high edit sits at y 10, its right edge 12
    // pixels in from the edit's.
    if (_suffix)
        _suffix->move(_edit->width() - kAffixPadding - _suffix->width(), (_edit->height() - _suffix->height()) / 2);
}
