/*
 * Scaffolding shared by the customer screen tests: helpers build customers and fetches that stand
 * in for the back end, and a gtest fixture prepares each test's surroundings. SetUp creates a
 * temporary home, points TMPDIR at a fresh temporary directory, installs recording share sheet,
 * gallery saver and URL launcher instances, writes an owner sign-in for user 1 and shows a window
 * with a vertical layout. open() puts a CustomerScreen with the given fetch into that layout and
 * waits until it stops loading; rowOf, clickCardButton, find, shown and click then drive it.
 * TearDown destroys the window before clearing the installed instances and restoring TMPDIR.
 * ControlledFetch holds each fetch's reply until the test answers or fails it, in any order.
 */
#pragma once

// What the customers tab tests share: a temporary home and temporary folder, the recording share
// sheet, gallery and link opener, a window holding the screen, and clicks on a card's buttons.

#include "screens/people/customer_screen.h"
#include "screens/people/member_card.h"
#include "services/printing/share_sheet.h"
#include "support/await.h"
#include "support/fake_platform.h"
#include "support/fake_printer_link.h"
#include "support/temp_home.h"
#include "utils/signed_in_state.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QFuture>
#include <QListView>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace customer_test {

// Builds a customer owned by user 1, the user that SetUp signs in and that open() uses by default.
inline Customer customerOf(int id, const QString& name, const QString& phone, bool member, int points = 0)
{
    Customer c;
    c.id = id;
    c.userId = 1;
    c.name = name;
    c.phone = phone;
    c.isMember = member;
    c.points = points;
    return c;
}

// Fetches whose replies the test hands out, in any order.
class ControlledFetch {
public:
    using Data = CustomerScreen::AccountAndCustomers;
    // One recorded fetch: the loyalty settings read at call time and the promise the test resolves
    // later.
    struct Call {
        LoyaltySettings settingsWhenCalled;
        std::shared_ptr<QPromise<Data>> promise;
    };

    CustomerScreen::CustomerFetch fetch(std::function<LoyaltySettings()> settingsNow = {})
    {
        // The int argument is ignored; each call records a Call and returns a task that ends only
        // once answer or fail is applied to that Call, so several pending calls can be resolved in
        // any order.
        return [this, settingsNow](int) {
            auto promise = std::make_shared<QPromise<Data>>();
            promise->start();
            // Without settingsNow, a default LoyaltySettings is recorded.
            calls.push_back({settingsNow ? settingsNow() : LoyaltySettings{}, promise});
            return reply(promise->future(), promise);
        };
    }

    static void answer(const Call& call, Data data)
    {
        call.promise->addResult(std::move(data));
        // finish() completes the future after the result or the exception has been set.
        call.promise->finish();
    }
    static void fail(const Call& call, const char* message)
    {
        call.promise->setException(std::make_exception_ptr(std::runtime_error(message)));
        call.promise->finish();
    }

    std::vector<Call> calls;

private:
    static QCoro::Task<Data> reply(QFuture<Data> future, std::shared_ptr<QPromise<Data>> keep)
    {
        (void)keep; // the promise lives until its future has been read
        co_await future;
        co_return future.result();
    }
};

// An immediate fetch of fixed data.
inline CustomerScreen::CustomerFetch fixedFetch(std::vector<Customer> customers, std::optional<User> account = {})
{
    // Customers and account are copied into the closure, so every call returns the same data
    // without waiting.
    return [customers, account](int) -> QCoro::Task<CustomerScreen::AccountAndCustomers> {
        co_return CustomerScreen::AccountAndCustomers{account, customers};
    };
}

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    // Keeps Qt events running while polling the condition, up to 20 seconds by default; returns
    // false on timeout.
    return QTest::qWaitFor(condition, timeoutMs);
}

class CustomerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<test::TempHome>();
        // The TMPDIR from before the test is kept; isNull tells an unset variable apart from an
        // empty one, so TearDown can either unset it or restore it.
        savedTmp = qgetenv("TMPDIR");
        temp = std::make_unique<QTemporaryDir>();
        qputenv("TMPDIR", temp->path().toUtf8());
        share = std::make_shared<test::FakeShareSheet>();
        gallery = std::make_shared<test::FakeGallerySaver>();
        launcher = std::make_shared<test::FakeUrlLauncher>();
        ShareSheet::setInstance(share);
        GallerySaver::setInstance(gallery);
        UrlLauncher::setInstance(launcher);
        SignedInState::writeOwnerSignIn(1);
        window = std::make_unique<QWidget>();
        window->resize(900, 760);
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->show();
    }

    void TearDown() override
    {
        // The window, and with it the screen, goes first, so the screen is gone before the
        // installed instances are cleared.
        window.reset();
        ShareSheet::setInstance(nullptr);
        GallerySaver::setInstance(nullptr);
        UrlLauncher::setInstance(nullptr);
        if (savedTmp.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", savedTmp);
    }

    // A screen on the window, with `fetch` in place of the back end.
    CustomerScreen* open(CustomerScreen::CustomerFetch fetch, bool visible = true, int userId = 1)
    {
        // The screen becomes a child of the window and is added to its layout; `screen` is a
        // QPointer and turns null once that widget is deleted.
        auto* widget = new CustomerScreen(userId, visible, std::move(fetch), window.get());
        window->layout()->addWidget(widget);
        screen = widget;
        EXPECT_TRUE(waitFor([widget] { return !widget->isLoading(); }));
        return widget;
    }

    int rowOf(const QString& name) const
    {
        // Position of the first customer with that name in the filtered list, or -1 when there is
        // none.
        const auto& rows = screen->filteredCustomers();
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (rows[i].name == name) return i;
        return -1;
    }

    // Presses a card's button as the user does; false when that card shows no such button.
    bool clickCardButton(const QString& name, CustomerCardDelegate::Button button)
    {
        const int row = rowOf(name);
        if (row < 0) return false;
        QListView* list = screen->listView();
        // A list shown a moment ago gets its size and lays its rows out on the next events.
        QCoreApplication::processEvents();
        list->doItemsLayout();
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        // The delegate works out the button's area from the row's visual rect and that row's
        // customer; an empty rect means the card shows no such button.
        const QRect rect = screen->cardDelegate()->buttonRect(list->visualRect(index), screen->filteredCustomers()[row],
                                                              button);
        if (rect.isEmpty()) return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        return true;
    }

    template <typename T = QWidget>
    T* find(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    // The open dialog of that object name, when it is showing.
    template <typename T = QWidget>
    T* shown(const char* name) const
    {
        // A dialog may be a top-level window of its own, so the top-level widgets are searched
        // before the window's children.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String(name) && widget->isVisible()) return qobject_cast<T*>(widget);
        T* child = find<T>(name);
        return child && child->isVisible() ? child : nullptr;
    }
    template <typename T = QWidget>
    T* inDialog(QWidget* dialog, const char* name) const
    {
        return dialog ? dialog->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        ASSERT_NE(button, nullptr);
        // A disabled button fails the test here instead of being clicked to no effect.
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }

    SnackBar* snackBar() const { return SnackBar::current(window.get()); }
    bool waitForSnack(const QString& text) const
    {
        return waitFor([&] { return snackBar() && snackBar()->text() == text; });
    }

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<QTemporaryDir> temp;
    QByteArray savedTmp;
    std::shared_ptr<test::FakeShareSheet> share;
    std::shared_ptr<test::FakeGallerySaver> gallery;
    std::shared_ptr<test::FakeUrlLauncher> launcher;
    std::unique_ptr<QWidget> window;
    QPointer<CustomerScreen> screen;
};

} // namespace customer_test
