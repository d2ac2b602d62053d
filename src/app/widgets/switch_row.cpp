/*
 * Builds a row with the title and an optional line stacked at the left and a ToggleSwitch at the
 * right; the checked state is read and written straight through the toggle. setLine hides the line
 * while it is empty and falls back to the theme's muted colour when given an invalid one.
 */
#include "widgets/switch_row.h"

#include "widgets/theme.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SwitchRow::SwitchRow(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new QLabel(title, this);
    Theme::setTextRole(_title, Theme::TextRole::BodyLarge);
    texts->addWidget(_title);
    _line = new QLabel(this);
    _line->setWordWrap(true);
    Theme::setTextRole(_line, Theme::TextRole::Label);
    _line->hide();
    texts->addWidget(_line);
    layout->addLayout(texts, 1);
    _toggle = new ToggleSwitch(this);
    // The switch takes the row's title as its accessible name, since it has no text of its own.
    _toggle->setAccessibleName(title);
    layout->addWidget(_toggle, 0, Qt::AlignVCenter);
}

bool SwitchRow::isChecked() const
{
    return _toggle->isChecked();
}

void SwitchRow::setChecked(bool checked)
{
    _toggle->setChecked(checked);
}

void SwitchRow::setLine(const QString& text, const QColor& color)
{
    _line->setText(text);
    // An empty text hides the line, so the row does not reserve space for it.
    _line->setVisible(!text.isEmpty());
    Theme::setTextColor(_line, color.isValid() ? color : Theme::onSurfaceVariant);
}

QString SwitchRow::line() const
{
    return _line->text();
}
