/*
 * Shows a horizontally scrolling row of checkable chips in an exclusive QButtonGroup, keyed by the
 * "chipKey" property of each chip. setChoices rebuilds every chip inside the inner row widget,
 * whose layout ends with a stretch so that the chips pack to the left. _current holds the chosen
 * key: a click emits chosen only when it changes that key, and setCurrentKey changes it without
 * emitting. Both size hints take their height from the chips.
 */
#include "widgets/choice_chip_row.h"

#include "widgets/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

ChoiceChipRow::ChoiceChipRow(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // With both bars hidden, the row scrolls only through wheelEvent and ensureWidgetVisible.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The inner row is at least as wide as the viewport, and the trailing stretch takes up the
    // extra width.
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _row = new QWidget(this);
    _layout = new QHBoxLayout(_row);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(8);
    _layout->addStretch(1);
    setWidget(_row);
    _group = new QButtonGroup(this);
    _group->setExclusive(true);
}

void ChoiceChipRow::setChoices(const QList<Choice>& choices, const QString& current)
{
    for (QPushButton* chip : std::as_const(_chips)) {
        // A chip is taken out of the group before it is deleted, so the group's exclusivity no
        // longer counts it.
        _group->removeButton(chip);
        chip->hide();
        chip->setParent(nullptr); // gone from lookups at once, deleted when the loop comes back
        chip->deleteLater();
    }
    _chips.clear();
    _current = current;
    for (const Choice& choice : choices) {
        auto* chip = new QPushButton(choice.label, _row);
        if (!choice.objectName.isEmpty()) chip->setObjectName(choice.objectName);
        chip->setProperty("chipKey", choice.key);
        chip->setCheckable(true);
        // Checked before it joins the group; a current key that no chip has leaves every chip
        // unchecked.
        chip->setChecked(choice.key == current);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::TabFocus);
        Theme::setButtonVariant(chip, Theme::ButtonVariant::Chip);
        _group->addButton(chip);
        connect(chip, &QPushButton::clicked, this, [this, chip, key = choice.key] {
            // Keeps the clicked chip checked. A click on the chip that is already chosen stops at
            // the next check and emits nothing.
            chip->setChecked(true);
            if (key == _current) return;
            _current = key;
            // Scrolls a chip that is partly hidden at either edge fully into view.
            ensureWidgetVisible(chip);
            emit chosen(key);
        });
        // Inserts in front of the trailing stretch: with two chips and the stretch (count 3), the
        // new chip goes to index 2.
        _layout->insertWidget(_layout->count() - 1, chip);
        _chips.append(chip);
    }
    // The size hints depend on the chips, so the parent layout must ask for them again.
    updateGeometry();
}

void ChoiceChipRow::setLabels(const QStringList& labels, const QString& current)
{
    QList<Choice> choices;
    // Each label is both key and label.
    for (const QString& label : labels) choices.append({label, label});
    setChoices(choices, current);
}

void ChoiceChipRow::setCurrentKey(const QString& key)
{
    _current = key;
    // setChecked emits no clicked, so chosen is not emitted from here.
    for (QPushButton* chip : std::as_const(_chips)) chip->setChecked(chip->property("chipKey").toString() == key);
}

QPushButton* ChoiceChipRow::chip(const QString& key) const
{
    // Returns the first chip with that key, or nullptr when none has it.
    for (QPushButton* chip : _chips)
        if (chip->property("chipKey").toString() == key) return chip;
    return nullptr;
}

QStringList ChoiceChipRow::keys() const
{
    QStringList keys;
    for (QPushButton* chip : _chips) keys.append(chip->property("chipKey").toString());
    return keys;
}

int ChoiceChipRow::_rowHeight() const
{
    // From the chips themselves: the row's own layout counts no chip before the page is shown.
    int height = 0;
    // The tallest chip's hint; 0 when there are no chips.
    for (QPushButton* chip : _chips) height = std::max(height, chip->sizeHint().height());
    return height;
}

QSize ChoiceChipRow::sizeHint() const
{
    return {QScrollArea::sizeHint().width(), _rowHeight()};
}

QSize ChoiceChipRow::minimumSizeHint() const
{
    // A minimum width of 0 lets the row shrink below its chips and scroll instead.
    return {0, _rowHeight()};
}

void ChoiceChipRow::wheelEvent(QWheelEvent* event)
{
    // A mouse wheel has only the vertical axis: let it move the row sideways.
    const QPoint delta = event->angleDelta();
    // A vertical notch (y = 120) moves the bar 120 px toward the start, and a negative notch moves
    // it toward the end.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    // When there is nothing to scroll, the ignored event goes on to the parent, such as a page
    // that scrolls vertically.
    if (bar->maximum() == 0) {
        event->ignore();
        return;
    }
    bar->setValue(bar->value() - step);
    event->accept();
}
