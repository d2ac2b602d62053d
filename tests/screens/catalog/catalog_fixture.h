#pragma once

// What the catalog screen tests share: a temporary preferences folder, a page stack as the main
// window with a root page under the screen, and either the local back end with a fresh account
// or a recording server whose replies a test queues.

#include "models/user.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/local_backend.h"
#include "support/raw_http_server.h"
#include "support/temp_home.h"
#include "widgets/dialogs.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace catalog_test {

// Where the client sends its requests on the fake server.
inline const QByteArray kBase = "/api/api.php/";

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// A reply of the recording server: the envelope around `data` (JSON text), or a failure.
inline test::RawHttpServer::Reply ok(const QByteArray& data = "null")
{
    test::RawHttpServer::Reply reply;
    reply.body = R"({"success":true,"message":"ok","data":)" + data + "}";
    return reply;
}

inline test::RawHttpServer::Reply failed(const QByteArray& message = "Server sibuk", int status = 500)
{
    test::RawHttpServer::Reply reply;
    reply.status = status;
    reply.body = R"({"success":false,"data":null,"message":")" + message + R"("})";
    return reply;
}

class CatalogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<test::TempHome>();
        window = std::make_unique<PageStack>();
        window->resize(1000, 800);
        window->clearAndPush(new Page(QStringLiteral("Root")));
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        setApiBaseAddress(QString());
        setApiTransferTimeout(std::chrono::seconds(30));
    }

    // The local back end with a fresh account of its own.
    void startBackend()
    {
        backend = std::make_unique<test::LocalBackend>();
        setApiBaseAddress(backend->baseAddress());
        static std::atomic<int> counter{0};
        User owner;
        owner.accountName = QStringLiteral("Owner");
        owner.email = QStringLiteral("katalog%1@example.test").arg(++counter);
        owner.password = QStringLiteral("rahasia123");
        owner.restaurantName = QStringLiteral("Resto");
        userId = *test::await(ApiService::createUser(owner)).id;
    }

    // Requests go to the recording server; the account id is whatever the test says.
    void useServer(test::RawHttpServer& server)
    {
        setApiBaseAddress(server.baseAddress());
        userId = 7;
    }

    template <typename T>
    T* open(T* page)
    {
        window->push(page);
        return page;
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return window->findChild<T*>(name);
    }

    // The shown dialog of that name, once it is open.
    template <typename T = AppDialog>
    T* dialog(const QString& name) const
    {
        T* found = nullptr;
        waitFor([&] {
            for (T* candidate : window->findChildren<T*>(name))
                if (candidate->isVisible()) found = candidate;
            return found != nullptr;
        });
        return found;
    }

    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            ASSERT_TRUE(button->isEnabled());
            button->click();
        } else {
            QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, 5));
        }
    }

    static void type(QWidget* parent, const QString& field, const QString& text)
    {
        ASSERT_NE(parent, nullptr);
        auto* edit = parent->findChild<QLineEdit*>(field);
        if (!edit) {
            if (auto* owner = parent->findChild<QWidget*>(field)) edit = owner->findChild<QLineEdit*>();
        }
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->setText(text);
    }

    SnackBar* snackBar() const { return SnackBar::current(window.get()); }
    bool waitForSnack(const QString& text) const
    {
        return waitFor([&] { return snackBar() && snackBar()->text() == text; });
    }

    // The requests the server received with this method and path (after "/api/api.php/").
    static std::vector<test::RawRequest> requestsTo(const test::RawHttpServer& server, const QByteArray& method,
                                                    const QByteArray& resource)
    {
        std::vector<test::RawRequest> found;
        for (const auto& request : server.requests())
            if (request.method == method && request.path == "/api/api.php/" + resource) found.push_back(request);
        return found;
    }

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::LocalBackend> backend;
    std::unique_ptr<PageStack> window;
    int userId = 0;
};

} // namespace catalog_test
