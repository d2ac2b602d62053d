/*
 * Keeps one page per State in _pages, indexed by the enum, inside a QStackedWidget. The
 * constructor adds the spinner page; setPage adds or replaces pages and shows the current state
 * again, and showState falls back to the Content page for a state without one. showFailure builds
 * the failure page on first use and later only updates its text. makeFailurePage builds that icon,
 * text and retry page for any screen.
 */
#include "widgets/state_stack.h"

#include "widgets/icons.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

StateStack::StateStack(QWidget* parent, const QString& spinnerName) : QStackedWidget(parent)
{
    // The enum class needs a cast to index the array; the loading page is always index 0 of the
    // stack.
    _pages[static_cast<int>(State::Loading)] = makeSpinnerPage(this, spinnerName);
    addWidget(_pages[static_cast<int>(State::Loading)]);
}

QWidget* StateStack::setPage(State state, QWidget* page)
{
    QWidget*& slot = _pages[static_cast<int>(state)];
    // The Loading page is swapped in place, at the spinner's index, so it stays first; the old
    // spinner page is deleted later. Pages of other states are appended.
    if (slot && state == State::Loading) {
        insertWidget(indexOf(slot), page);
        removeWidget(slot);
        slot->deleteLater();
    } else {
        addWidget(page);
    }
    slot = page;
    // Shows the current state again, so a page set for the state on screen takes over at once.
    // E.g. Empty with no page showed Content, and now shows the new page.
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
    // Stretch 1 above and 2 below puts the icon and text a little above centre.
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
    // unpolish and polish make the style sheet test the seeThrough selector again.
    style()->unpolish(this);
    style()->polish(this);
}

void StateStack::showState(State state)
{
    _state = state;
    QWidget* shown = _pages[static_cast<int>(state)];
    if (!shown) shown = _pages[static_cast<int>(State::Content)];
    // With neither the state's page nor Content, the stack keeps the page it shows.
    if (shown) setCurrentWidget(shown);
}

void StateStack::showLoad(bool loading, bool empty)
{
    // Loading wins over empty: showLoad(true, true) shows the spinner.
    showState(loading ? State::Loading : empty ? State::Empty : State::Content);
}

QWidget* makeFailurePage(QWidget* parent, const QString& message, std::function<void()> retry)
{
    auto* failure = new QWidget(parent);
    failure->setObjectName(QStringLiteral("loadFailure"));
    auto* layout = new QVBoxLayout(failure);
    layout->addStretch(1);
    auto* picture = new QLabel(failure);
    picture->setPixmap(Icons::pixmap(QStringLiteral("cloud_off"), Theme::error, 48));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    auto* text = new QLabel(message, failure);
    text->setObjectName(QStringLiteral("loadFailureText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    Theme::setTextColor(text, Theme::onSurfaceVariant);
    layout->addWidget(text);
    auto* button = new QPushButton(QStringLiteral("Coba lagi"), failure);
    button->setObjectName(QStringLiteral("loadRetry"));
    button->setIcon(Icons::icon(QStringLiteral("refresh"), Theme::primary, 18));
    Theme::setButtonVariant(button, Theme::ButtonVariant::Outlined);
    button->setCursor(Qt::PointingHandCursor);
    // The page is the connection's context, so the retry callback is dropped along with the page.
    QObject::connect(button, &QPushButton::clicked, failure, std::move(retry));
    layout->addWidget(button, 0, Qt::AlignCenter);
    layout->addStretch(2);
    return failure;
}

void StateStack::showFailure(const QString& message)
{
    // Built only when no Error page exists. If one was set through setPage, _failureText stays
    // null and the message is not written into it.
    if (!_pages[static_cast<int>(State::Error)]) {
        QWidget* failure = makeFailurePage(this, message, [this] { emit retryRequested(); });
        // Found by the object name makeFailurePage gives the text label.
        _failureText = failure->findChild<QLabel*>(QStringLiteral("loadFailureText"));
        setPage(State::Error, failure);
    }
    if (_failureText) _failureText->setText(message);
    showState(State::Error);
}
