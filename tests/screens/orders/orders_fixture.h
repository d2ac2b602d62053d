/*
 * Gives each test a fresh preferences folder and a local back end reached only through a fault
 * proxy, whose address becomes the API base. It also sets up a shown page stack holding a root
 * page and signs in the owner. SetUp must build these in this order: the proxy needs the back
 * end's address, and screens need the base address before they make requests. TearDown resets the
 * window, then clears the base address and the branch cache so the next test starts empty. The
 * helpers store sales straight through the API and find, click and wait on widgets inside the
 * window.
 */
#pragma once

// What the order-board, detail and table-board tests share: a temporary preferences folder, the
// local back end behind a fault-injecting proxy, a page stack as the main window and a signed-in
// owner or employee.

#include "models/transaction.h"
#include "providers/branch_provider.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/fault_proxy.h"
#include "support/local_backend.h"
#include "support/temp_home.h"
#include "utils/signed_in_state.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orders_test {

// Spins the event loop until the condition holds or the timeout passes, and returns whether it
// held; the default of 20 seconds covers round trips through the proxy to the back end.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Builds one sale line; cost and profit default to zero for tests that check only names and
// quantities.
inline TransactionItem line(int menuItemId, const QString& name, int quantity, double price, double hpp = 0,
                            double profit = 0)
{
    TransactionItem item;
    item.menuItemId = menuItemId;
    item.menuName = name;
    item.quantity = quantity;
    item.price = price;
    item.hpp = hpp;
    item.profit = profit;
    return item;
}

class OrdersFixture : public ::testing::Test {
protected:
    // The owner id that SetUp signs in and that every stored sale carries; kBranchId is the branch
    // that screens and sales get by default.
    static constexpr int kUserId = 1;
    static constexpr int kBranchId = 1;

    void SetUp() override
    {
        home = std::make_unique<test::TempHome>();
        backend = std::make_unique<test::LocalBackend>();
        // The API is pointed at the proxy, not at the back end, so a test can make any request
        // fail without changing the screens.
        proxy = std::make_unique<test::FaultProxy>(backend->baseAddress());
        setApiBaseAddress(proxy->baseAddress());
        // Cleared so that branch data cached by an earlier test is not reused.
        BranchProvider::clear();
        // Every test starts signed in as the owner; signInAs replaces this with an employee.
        SignedInState::writeOwnerSignIn(kUserId);
        // Shown, so that isVisible on its children reflects what is really displayed.
        window = std::make_unique<PageStack>();
        window->resize(1000, 760);
        window->show();
        // The screens under test are pushed over it, as their openers push them.
        window->clearAndPush(new Page(QStringLiteral("Beranda")));
    }

    void TearDown() override
    {
        // Only the window is reset here; proxy, backend and home are destroyed later with the
        // fixture, in reverse order of declaration.
        window.reset();
        setApiBaseAddress(QString());
        BranchProvider::clear();
    }

    void signInAs(const QString& permissions)
    {
        // The name and id are fixed; only the permission string varies between tests.
        SignedInState::writeEmployeeSignIn(permissions, QStringLiteral("Staff"), 7);
    }

    // Stores a sale of the branch with these lines and amounts, as the cashier would.
    Transaction storeSale(std::vector<TransactionItem> lines, double subtotal, double taxAmount, double total,
                          double totalProfit, const QString& status = QStringLiteral("Selesai"),
                          QDateTime createdAt = QDateTime::currentDateTime(), std::optional<int> branchId = kBranchId)
    {
        Transaction sale;
        sale.userId = kUserId;
        sale.branchId = branchId;
        sale.customerName = QStringLiteral("Budi");
        sale.subtotal = subtotal;
        sale.taxAmount = taxAmount;
        sale.total = total;
        sale.totalProfit = totalProfit;
        sale.paymentMethod = QStringLiteral("Tunai");
        sale.status = status;
        sale.createdAt = createdAt;
        sale.items = std::move(lines);
        // Blocks until the create request finishes and returns the transaction the service gives
        // back.
        return test::await(ApiService::createTransaction(sale));
    }

    SnackBar* snackBar() const { return SnackBar::current(window.get()); }
    bool waitForSnack(const QString& text, int timeoutMs = 20000) const
    {
        // Checks for a snack bar before reading it, since none may be showing yet; the text must
        // match in full.
        return waitFor([&] { return snackBar() && snackBar()->text() == text; }, timeoutMs);
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        // Searches all descendants by object name; null when no child matches or the match is of
        // another type.
        return window->findChild<T*>(name);
    }

    static void click(QWidget* widget)
    {
        // These are ASSERTs in a void helper, so a failure returns only from this helper and the
        // calling test goes on running.
        ASSERT_NE(widget, nullptr);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        ASSERT_NE(button, nullptr);
        // A disabled button fails here under its object name, because click() on it would silently
        // do nothing.
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        button->click();
    }

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::LocalBackend> backend;
    std::unique_ptr<test::FaultProxy> proxy;
    std::unique_ptr<PageStack> window;
};

} // namespace orders_test
