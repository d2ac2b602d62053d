#pragma once

// What the home screen, settings hub and profile tests share: a temporary preferences folder, the
// local back end with the demo restaurant, a page stack as the main window, and a signed-in state.

#include "models/transaction.h"
#include "providers/branch_provider.h"
#include "screens/home/home_screen.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/local_backend.h"
#include "support/temp_home.h"
#include "tavelo_app.h"
#include "utils/signed_in_state.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFuture>
#include <QPromise>
#include <QTest>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace home_test {

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

class HomeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<test::TempHome>();
        backend = std::make_unique<test::LocalBackend>(true);
        setApiBaseAddress(backend->baseAddress());
        BranchProvider::clear();
        const auto owner = test::await(ApiService::getUserByEmail(QStringLiteral("demo@tavelo.test")));
        ASSERT_TRUE(owner && owner->id);
        userId = *owner->id;
        window = std::make_unique<PageStack>();
        followSessionChanges(window.get());
        window->resize(1000, 800);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        setApiBaseAddress(QString());
        BranchProvider::clear();
    }

    // Signs in as the owner ("ALL") or as an employee with `permissions`, then opens the home
    // screen as sign-in does; waits until its first load has ended.
    DashboardScreen* openHome(const QString& permissions = QStringLiteral("ALL"), std::optional<int> employeeId = {},
                              const QString& roleName = QStringLiteral("Owner"))
    {
        if (permissions == QLatin1String("ALL") && !employeeId) {
            SignedInState::writeOwnerSignIn(userId);
        } else {
            SignedInState::setUserId(userId);
            SignedInState::writeEmployeeSignIn(permissions, roleName, employeeId.value_or(0));
        }
        auto* screen = new DashboardScreen(userId);
        window->clearAndPush(screen);
        dashboard = screen;
        EXPECT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        return screen;
    }

    std::vector<Branch> activeBranches() const
    {
        std::vector<Branch> active;
        for (const Branch& b : test::await(ApiService::getBranchesByUserId(userId)))
            if (b.isActive) active.push_back(b);
        return active;
    }

    SnackBar* snackBar() const { return SnackBar::current(window.get()); }
    bool waitForSnack(const QString& text) const
    {
        return waitFor([&] { return snackBar() && snackBar()->text() == text; });
    }

    template <typename T = QWidget>
    T* find(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    // Clicks a widget (buttons by click(), any other by a mouse press and release at its centre,
    // which stays inside it even before a new list's layout has given it its height).
    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            ASSERT_TRUE(button->isEnabled());
            button->click();
        } else {
            QTest::mouseClick(widget, Qt::LeftButton);
        }
    }

    template <typename T>
    T* top() const
    {
        return qobject_cast<T*>(window->top());
    }

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::LocalBackend> backend;
    std::unique_ptr<PageStack> window;
    QPointer<DashboardScreen> dashboard;
    int userId = 0;
};

// A transaction fetch whose replies the test hands out, in any order.
class ControlledFetch {
public:
    struct Call {
        int branchId;
        std::shared_ptr<QPromise<std::vector<Transaction>>> promise;
    };

    DashboardScreen::TransactionFetch fetch()
    {
        return [this](int branchId) {
            auto promise = std::make_shared<QPromise<std::vector<Transaction>>>();
            promise->start();
            calls.push_back({branchId, promise});
            return reply(promise->future(), promise);
        };
    }

    static void answer(const Call& call, std::vector<Transaction> transactions)
    {
        call.promise->addResult(std::move(transactions));
        call.promise->finish();
    }

    static void fail(const Call& call)
    {
        call.promise->setException(std::make_exception_ptr(std::runtime_error("Response bukan JSON: 502")));
        call.promise->finish();
    }

    std::vector<Call> calls;

private:
    static QCoro::Task<std::vector<Transaction>> reply(QFuture<std::vector<Transaction>> future,
                                                       std::shared_ptr<QPromise<std::vector<Transaction>>> keep)
    {
        // The promise lives until its future has been read.
        (void)keep;
        co_await future;
        co_return future.result();
    }
};

inline Transaction saleOf(int id, int branchId, const QString& customer,
                          const QString& status = QStringLiteral("Menunggu"))
{
    Transaction t;
    t.id = id;
    t.userId = 1;
    t.branchId = branchId;
    t.customerName = customer;
    t.status = status;
    t.total = 10000;
    TransactionItem line;
    line.transactionId = id;
    line.menuItemId = 1;
    line.menuName = QStringLiteral("Es Teh");
    line.quantity = 1;
    t.items.push_back(line);
    return t;
}

} // namespace home_test
