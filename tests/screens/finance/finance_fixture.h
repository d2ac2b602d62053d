#pragma once

// What the finance screen tests share: one local back end for the suite, a fresh account per test
// with the branches, cash boxes, entries and sales it needs, and a page stack as the main window.

#include "models/branch.h"
#include "models/transaction.h"
#include "providers/branch_provider.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/local_backend.h"
#include "support/raw_http_server.h"
#include "support/temp_home.h"
#include "models/cash_book.h"
#include "widgets/bottom_sheet.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace finance_test {

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

inline void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
}

// The bottom sheet showing over the window, if any.
inline BottomSheet* openSheet(QWidget* anyWidget)
{
    for (auto* sheet : overlayHost(anyWidget)->findChildren<BottomSheet*>())
        if (sheet->isVisible() && !sheet->isClosing()) return sheet;
    return nullptr;
}

inline QString snackText(QWidget* anyWidget)
{
    SnackBar* bar = SnackBar::current(anyWidget);
    return bar ? bar->text() : QString();
}

// A reply of the back end: success with these rows.
inline QByteArray rowsReply(const Json& rows)
{
    return QByteArray::fromStdString(Json{{"success", true}, {"data", rows}, {"message", "ok"}}.dump());
}

// The transactions of one day as the back end sends them: one sale of `total` in branch 1, or a
// cash-book entry of that category when one is given.
inline QByteArray dayReply(const QDate& day, double total, const char* category = nullptr)
{
    const Json row{{"id", 1},
                   {"user_id", 1},
                   {"branch_id", 1},
                   {"customer_name", category ? category : "Guest"},
                   {"subtotal", total},
                   {"tax_amount", 0},
                   {"total", total},
                   {"total_profit", 0},
                   {"payment_method", "Cash"},
                   {"status", "Selesai"},
                   {"created_at", (day.toString(Qt::ISODate) + QStringLiteral("T12:00:00.000")).toStdString()},
                   {"items", Json::array({Json{{"id", 1},
                                               {"transaction_id", 1},
                                               {"menu_item_id", category ? 0 : 3},
                                               {"menu_name", category ? category : "Es Teh"},
                                               {"quantity", 1},
                                               {"price", total},
                                               {"hpp", 0},
                                               {"profit", 0}}})}};
    return rowsReply(Json::array({row}));
}

// A raw server as a back end that speaks only the protocol: the reads the local back end adds
// (the sums) are answered 404 at once, every other request is held for the test to answer.
inline void holdProtocolReads(test::RawHttpServer& server)
{
    test::RawHttpServer::Reply held;
    held.hold = true;
    server.setReply(held);
    test::RawHttpServer::Reply missing;
    missing.status = 404;
    missing.body = R"({"success":false,"data":null,"message":"Endpoint tidak ditemukan"})";
    for (const char* path : {"transaction_sums", "sales_sums", "sales_report_sums"})
        server.setRoute("GET", QByteArray("/api/api.php/") + path, missing);
}

class FinanceFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<test::TempHome>();
        backend = std::make_unique<test::LocalBackend>();
    }
    static void TearDownTestSuite()
    {
        backend.reset();
        home.reset();
    }

    void SetUp() override
    {
        setApiBaseAddress(backend->baseAddress());
        BranchProvider::clear();
        static std::atomic<int> counter{0};
        User owner;
        owner.accountName = QStringLiteral("Pemilik");
        owner.email = QStringLiteral("finance%1@example.test").arg(++counter);
        owner.password = QStringLiteral("rahasia123");
        owner.restaurantName = QStringLiteral("Warung");
        userId = *test::await(ApiService::createUser(owner)).id;
        window = std::make_unique<PageStack>();
        window->resize(900, 800);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        setApiBaseAddress(QString());
        BranchProvider::clear();
    }

    Branch branch(const char* name)
    {
        Branch b;
        b.userId = userId;
        b.name = QString::fromUtf8(name);
        return test::await(ApiService::createBranch(b));
    }

    int cashbox(const char* name)
    {
        return test::await(
            ApiService::createPaymentMethod(Json{{"user_id", userId}, {"name", name}, {"is_active", 1}}));
    }

    Transaction entry(const Branch& where, const char* cashboxName, const char* category, double amount,
                      QDateTime at = QDateTime::currentDateTime(), const char* note = "")
    {
        return test::await(ApiService::createTransaction(
            buildEntry({userId, *where.id, QString::fromUtf8(cashboxName), QString::fromUtf8(category), amount,
                        entryLineText(QString::fromUtf8(category), QString::fromUtf8(note)), at})));
    }

    // A sale of `quantity` × one menu item: total what the customer paid, cost of goods per item.
    Transaction sale(const Branch& where, const char* cashboxName, double total,
                     QDateTime at = QDateTime::currentDateTime(), const char* item = "Nasi Goreng", int quantity = 1,
                     double hpp = 0)
    {
        Transaction t;
        t.userId = userId;
        t.branchId = where.id;
        t.customerName = QStringLiteral("Guest");
        t.subtotal = total;
        t.total = total;
        t.paymentMethod = QString::fromUtf8(cashboxName);
        t.status = QStringLiteral("Selesai");
        t.createdAt = at;
        t.items.push_back(TransactionItem{.menuItemId = 1,
                                          .menuName = QString::fromUtf8(item),
                                          .quantity = quantity,
                                          .price = total / quantity,
                                          .hpp = hpp});
        return test::await(ApiService::createTransaction(t));
    }

    // Runs `action` and waits for the load it starts to end (the screen's loadFinished).
    template <typename Screen>
    static bool reloaded(Screen* screen, const std::function<void()>& action)
    {
        bool finished = false;
        auto connection = QObject::connect(screen, &Screen::loadFinished, [&finished] { finished = true; });
        action();
        const bool ok = waitFor([&finished] { return finished; });
        QObject::disconnect(connection);
        return ok;
    }

    std::vector<Transaction> transactionsOf(const Branch& where)
    {
        return test::await(ApiService::getTransactionsByBranchId(*where.id));
    }

    template <typename T = QWidget>
    T* find(const char* objectName) const
    {
        return window->findChild<T*>(QString::fromUtf8(objectName));
    }

    // The sheet's widget of that name, searched in the window that hosts overlays.
    template <typename T = QWidget>
    T* inSheet(const char* objectName) const
    {
        BottomSheet* sheet = openSheet(window.get());
        return sheet ? sheet->findChild<T*>(QString::fromUtf8(objectName)) : nullptr;
    }

    inline static std::unique_ptr<test::TempHome> home;
    inline static std::unique_ptr<test::LocalBackend> backend;
    int userId = 0;
    std::unique_ptr<PageStack> window;
};

} // namespace finance_test
