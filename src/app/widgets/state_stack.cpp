#include "widgets/state_stack.h"

#include "widgets/icons.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

StateStack::StateStack(QWidget* parent, const QString& spinnerName) : QStackedWidget(parent)
{
    _pages[static_cast<int>(State::Loading)] = makeSpinnerPage(this, spinnerName);
    addWidget(_pages[static_cast<int>(State::Loading)]);
}

QWidget* StateStack::setPage(State state, QWidget* page)
{
    QWidget*& slot = _pages[static_cast<int>(state)];
    if (slot && state == State::Loading) {
        insertWidget(indexOf(slot), page);
        removeWidget(slot);
        slot->deleteLater();
    } else {
        addWidget(page);
    }
    slot = page;
    showState(_state);
    return page;
}

QWidget* StateStack::page(State state) const
{
    return _pages[static_cast<int>(state)];
}

QLabel* StateStack::setEmptyPage(const QString& icon, const QString& text, const QString& textName, int iconSize)
{
    auto* empty = new QWidget(this);
    auto* layout = new QVBoxLayout(empty);
    layout->addStretch(1);
    auto* picture = new QLabel(empty);
    picture->setPixmap(Icons::pixmap(icon, Theme::outlineVariant, iconSize));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    auto* label = new QLabel(text, empty);
    label->setObjectName(textName);
    label->setAlignment(Qt::AlignCenter);
    Theme::setTextColor(label, Theme::onSurfaceVariant);
    layout->addWidget(label);
    layout->addStretch(2);
    setPage(State::Empty, empty);
    return label;
}

void StateStack::setSeeThrough()
{
    setProperty("seeThrough", true);
    style()->unpolish(this);
    style()->polish(this);
}

void StateStack::showState(State state)
{
    _state = state;
    QWidget* shown = _pages[static_cast<int>(state)];
    if (!shown) shown = _pages[static_cast<int>(State::Content)];
    if (shown) setCurrentWidget(shown);
}

void StateStack::showLoad(bool loading, bool empty)
{
    showState(loading ? State::Loading : empty ? State::Empty : State::Content);
}
