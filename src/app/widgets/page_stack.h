#pragma once

// The navigation stack of the main window. Pages are pushed on top of each other; the opener can
// await the pushed page's closing and its result:
//
//     const QVariant saved = co_await PageStack::of(this)->open<MenuItemEditor>(_userId);
//     if (!::isMounted(self)) co_return;
//
// A closed page is hidden at once, marked as no longer mounted and deleted later; its coroutines
// check ::isMounted(self) after every co_await (a QPointer alone still sees a closed page until
// its deletion runs). Inside a Page subclass the free function needs the "::".

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <utility>

class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class PageStack;

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(const QString& title = {}, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    // A line under the title (cut with an ellipsis when too long); hidden while empty.
    QString subtitle() const;
    void setSubtitle(const QString& subtitle);

    // The green bar at the top: back button (not on the root page), title, actions at the right.
    QWidget* appBar() const { return _appBar; }
    void setAppBarVisible(bool visible);
    // Adds a widget (a QToolButton, a chip...) to the app bar's actions, right of those added before.
    void addAppBarAction(QWidget* action);
    QToolButton* addAppBarAction(const QString& text, const QString& toolTip = {});

    // Where a subclass puts its content: set a layout on it.
    QWidget* body() const { return _body; }

    // The stack the page is on (none before it is pushed and after it is closed).
    PageStack* pageStack() const { return _stack; }
    // False once the page has been closed (or its stack destroyed): from then on its coroutines
    // must not touch the screen. A page not yet pushed counts as mounted.
    bool isMounted() const { return !_closed; }

    // Closes this page with a result for its opener (only when it is the top page).
    void close(const QVariant& result = {});

signals:
    // Emitted once when the page leaves the stack (by pop, replace or clear), with the result its
    // opener receives.
    void closed(const QVariant& result);

protected:
    // The back button; by default it closes the page with no result. Override to ask first.
    virtual void onBackPressed();

private:
    friend class PageStack;
    void _setRoot(bool root);

    QWidget* _appBar = nullptr;
    QToolButton* _backButton = nullptr;
    QLabel* _titleLabel = nullptr;
    QLabel* _subtitleLabel = nullptr;
    QString _subtitle;
    QHBoxLayout* _actions = nullptr;
    QWidget* _body = nullptr;
    QPointer<PageStack> _stack;
    bool _closed = false;
};

// Who is signed in changed. Sign-in, PIN entry and logout announce it on their stack; the root
// component (tavelo_app.cpp) opens the page that follows, so those screens need not know each other.
enum class SessionChange {
    SignedIn,      // the account's owner or an employee: the home screen of the account
    AccountChosen, // an account is known but nobody works yet: its employee list
    SignedOut,     // the owner's sign-in
};

class PageStack : public QWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);
    ~PageStack() override;

    // The stack that holds `widget` (or one of its ancestors), like looking up the navigator.
    static PageStack* of(const QWidget* widget);

    // Shows `page` on top; completes with the page's result when it closes (an empty QVariant when
    // it closes without one or is destroyed). Fire and forget is fine: the task never throws.
    QCoro::Task<QVariant> push(Page* page);
    // Closes the top page with `result`. The root page is never popped.
    bool pop(const QVariant& result = {});
    // Closes the top page (its opener gets `result`) and shows `page` in its place.
    void replace(Page* page, const QVariant& result = {});
    // Closes every page and shows `page` as the only one (after sign-in, PIN entry, logout).
    void clearAndPush(Page* page);
    // push and clearAndPush for a page of type P, made here from `arguments` with the stack as its
    // parent (its constructor's last argument). Every opener uses these: a page made elsewhere and
    // then moved in has every one of its widgets styled a second time.
    template <typename P, typename... Arguments>
    QCoro::Task<QVariant> open(Arguments&&... arguments)
    {
        return push(new P(std::forward<Arguments>(arguments)..., this));
    }
    template <typename P, typename... Arguments>
    void clearAndOpen(Arguments&&... arguments)
    {
        clearAndPush(new P(std::forward<Arguments>(arguments)..., this));
    }

    Page* top() const;
    int depth() const { return static_cast<int>(_pages.size()); }
    QList<Page*> pages() const { return _pages; }

    // Announces a change of who is signed in; `userId` is the account (none for SignedOut).
    void announce(SessionChange change, int userId = 0) { emit sessionChanged(change, userId); }

signals:
    void topChanged(Page* page);
    void sessionChanged(SessionChange change, int userId);

private:
    void _attach(Page* page);
    void _close(Page* page, const QVariant& result);
    void _showTop();

    QStackedLayout* _layout = nullptr;
    QList<Page*> _pages;
};

// Whether a widget is still shown for the code that awaited something on its behalf: it exists
// and no page holding it has been closed.
bool isMounted(const QWidget* widget);
template <typename T>
bool isMounted(const QPointer<T>& widget)
{
    return isMounted(static_cast<const QWidget*>(widget.data()));
}
