/*
 * Page is a screen with an app bar (back button, title, optional subtitle, actions) above a body.
 * PageStack keeps its pages in a list whose last entry is the one shown in a stacked layout. push,
 * replace and clearAndPush attach the new page first, then close the pages it displaces, then call
 * _showTop, which hides the back button on the root only and emits topChanged. Closing a page
 * detaches it, marks it unmounted, emits closed with the result that push awaits, and deletes the
 * page later. isMounted walks a widget's parents so coroutines can tell whether their page has
 * been closed.
 */
#include "widgets/page_stack.h"

#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/plain_text.h"
#include "widgets/signal_wait.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

Page::Page(const QString& title, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _appBar = new QWidget(this);
    _appBar->setObjectName(QStringLiteral("appBar"));
    _appBar->setAttribute(Qt::WA_StyledBackground, true);
    auto* bar = new QHBoxLayout(_appBar);
    bar->setContentsMargins(4, 8, 8, 8);
    bar->setSpacing(4);

    _backButton = new QToolButton(_appBar);
    _backButton->setObjectName(QStringLiteral("backButton"));
    _backButton->setIcon(Icons::icon(QStringLiteral("arrow_back"), Theme::onPrimary));
    _backButton->setIconSize(QSize(24, 24));
    _backButton->setToolTip(QStringLiteral("Back"));
    _backButton->setCursor(Qt::PointingHandCursor);
    _backButton->hide();
    // Goes through the virtual onBackPressed, so a subclass override runs instead of the plain
    // close.
    connect(_backButton, &QToolButton::clicked, this, [this] { onBackPressed(); });
    bar->addWidget(_backButton);

    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(12, 0, 0, 0);
    titles->setSpacing(0);
    _titleLabel = new QLabel(title, _appBar);
    _titleLabel->setObjectName(QStringLiteral("appBarTitle"));
    // Titles are often stored names (a cash box, a branch): never markup.
    _titleLabel->setTextFormat(Qt::PlainText);
    titles->addWidget(_titleLabel);
    _subtitleLabel = new ElidedLabel(QString(), _appBar);
    _subtitleLabel->setObjectName(QStringLiteral("appBarSubtitle"));
    Theme::setTextRole(_subtitleLabel, Theme::TextRole::Caption);
    _subtitleLabel->hide();
    titles->addWidget(_subtitleLabel);
    bar->addLayout(titles, 1);

    _actions = new QHBoxLayout;
    _actions->setSpacing(4);
    bar->addLayout(_actions);
    layout->addWidget(_appBar);

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("pageBody"));
    layout->addWidget(_body, 1);
}

QString Page::title() const
{
    return _titleLabel->text();
}

void Page::setTitle(const QString& title)
{
    _titleLabel->setText(title);
}

QString Page::subtitle() const
{
    return _subtitle;
}

void Page::setSubtitle(const QString& subtitle)
{
    _subtitle = subtitle;
    // The label is shown only while the subtitle has text.
    _subtitleLabel->setVisible(!subtitle.isEmpty());
    _subtitleLabel->setToolTip(plainToolTip(subtitle));
    _subtitleLabel->setText(subtitle);
}

void Page::setAppBarVisible(bool visible)
{
    _appBar->setVisible(visible);
}

void Page::addAppBarAction(QWidget* action)
{
    action->setParent(_appBar);
    _actions->addWidget(action);
}

QToolButton* Page::addAppBarAction(const QString& text, const QString& toolTip)
{
    auto* button = new QToolButton(_appBar);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    addAppBarAction(button);
    return button;
}

void Page::close(const QVariant& result)
{
    // Does nothing for a page that is not on top or already detached (its _stack is null). Through
    // pop, the root page is never closed either.
    if (_stack && _stack->top() == this) _stack->pop(result);
}

void Page::onBackPressed()
{
    close();
}

void Page::_setRoot(bool root)
{
    _backButton->setVisible(!root);
}

PageStack::PageStack(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, true);
    _layout = new QStackedLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
}

PageStack::~PageStack()
{
    // Pages go with the stack; mark them closed first so their coroutines see them gone, and stop
    // watching them: the list is destroyed before the base class deletes the children.
    for (Page* page : std::exchange(_pages, {})) {
        page->_closed = true;
        disconnect(page, &QObject::destroyed, this, nullptr);
    }
    // Pages already closed but not yet deleted are children too; the base class deletes them
    // after this object is no longer a PageStack.
    for (QObject* child : children()) disconnect(child, &QObject::destroyed, this, nullptr);
}

PageStack* PageStack::of(const QWidget* widget)
{
    // A Page on a stack answers first. A detached page keeps its parent widget, so the walk goes
    // on to its ancestors.
    for (auto* w = widget; w; w = w->parentWidget()) {
        if (auto* page = qobject_cast<const Page*>(w); page && page->pageStack()) return page->pageStack();
        if (auto* stack = qobject_cast<const PageStack*>(w)) return const_cast<PageStack*>(stack);
    }
    return nullptr;
}

QCoro::Task<QVariant> PageStack::push(Page* page)
{
    // A null page completes at once with an empty QVariant.
    if (!page) co_return QVariant();
    auto closing = nextEmission(page, &Page::closed);
    _attach(page);
    _showTop();
    // Only the page's result is used after this point: the stack may be gone by then.
    auto result = co_await std::move(closing);
    // When the wait ends without an emission, as for a destroyed page, the opener gets an empty
    // QVariant.
    co_return result ? *result : QVariant();
}

bool PageStack::pop(const QVariant& result)
{
    // With zero or one page nothing closes and false is returned.
    if (_pages.size() <= 1) return false;
    _close(_pages.last(), result);
    _showTop();
    return true;
}

void PageStack::replace(Page* page, const QVariant& result)
{
    if (!page) return;
    Page* old = top();
    // The new page is attached before the old one closes, so the list is never empty in between.
    // For example, [A, B] with replace(C) becomes [A, B, C], then [A, C], and C is shown while B's
    // opener receives `result`.
    _attach(page);
    if (old) _close(old, result);
    _showTop();
}

void PageStack::clearAndPush(Page* page)
{
    if (!page) return;
    // The copy is taken before the new page is attached, so only the old pages close. They close
    // from the top down: [A, B] with C gives [A, B, C], then B closes, then A, leaving [C] as the
    // root.
    const auto old = _pages;
    _attach(page);
    for (auto it = old.rbegin(); it != old.rend(); ++it) _close(*it, QVariant());
    _showTop();
}

Page* PageStack::top() const
{
    return _pages.isEmpty() ? nullptr : _pages.last();
}

void PageStack::_attach(Page* page)
{
    page->_stack = this;
    // Resetting the flag makes a page attached again count as mounted.
    page->_closed = false;
    _pages.append(page);
    _layout->addWidget(page);
    // A page destroyed by its owner leaves the stack instead of dangling in it.
    connect(page, &QObject::destroyed, this, [this, page] {
        // For a page that was already closed, removeOne finds nothing and the top is unchanged.
        const bool wasTop = top() == page;
        _pages.removeOne(page);
        if (wasTop) _showTop();
    });
}

void PageStack::_close(Page* page, const QVariant& result)
{
    _pages.removeOne(page);
    // The page is marked closed and its stack cleared before closed is emitted, so handlers of
    // closed already see it as unmounted and off the stack.
    page->_closed = true;
    _layout->removeWidget(page);
    page->hide();
    page->_stack = nullptr;
    emit page->closed(result);
    // Deleted later: the close usually runs inside one of the page's own handlers.
    page->deleteLater();
}

void PageStack::_showTop()
{
    Page* page = top();
    // An empty stack shows nothing and emits no topChanged.
    if (!page) return;
    // Recomputed for every page after each change, so the page at index 0 is the only one without
    // a back button.
    for (int i = 0; i < _pages.size(); ++i) _pages[i]->_setRoot(i == 0);
    _layout->setCurrentWidget(page);
    emit topChanged(page);
}

bool isMounted(const QWidget* widget)
{
    if (!widget) return false;
    // A widget on no page counts as mounted; any closed Page among its ancestors makes it
    // unmounted.
    for (auto* w = widget; w; w = w->parentWidget()) {
        if (auto* page = qobject_cast<const Page*>(w); page && !page->isMounted()) return false;
    }
    return true;
}
