/*
 * Shared gtest fixture for the sign-in, registration and PIN screen tests. SetUp builds a
 * temporary home, a new local back end whose address becomes the API base, and a new
 * RestAuthService installed as the global AuthService and initialised against the emulator's
 * project, then clears the branch provider. Tests seed owners, branches, roles and employees
 * through ApiService, call openApp to build the root window, and drive it with find, click,
 * typeInto and the wait helpers. TearDown destroys the window before it unregisters the auth
 * service and clears the API address and the branch.
 */
#pragma once

// What the sign-in, registration and PIN tests share: a temporary preferences folder, a fresh
// local back end, the sign-in emulator behind a fresh cloud client, and the root window.

#include "providers/branch_provider.h"
#include "services/api_config.h"
#include "services/api_service.h"
#include "services/auth/rest_auth_service.h"
#include "support/auth_emulator.h"
#include "support/await.h"
#include "support/local_backend.h"
#include "support/temp_home.h"
#include "tavelo_app.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace screens_test {

inline QString uniqueEmail(const char* name)
{
    // Gives "name.<first ten characters of a new UUID>@tavelo.test"; the Id128 form has no braces
    // or dashes, so each call yields a different address, e.g. for "pinowner".
    return QStringLiteral("%1.%2@tavelo.test")
        .arg(QLatin1String(name), QUuid::createUuid().toString(QUuid::Id128).left(10));
}

// Waits on the condition while events run; false when it did not come true in time.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    // qWaitFor keeps processing events between checks, so queued replies and signals can land
    // while waiting; the default limit is 20 seconds.
    return QTest::qWaitFor(condition, timeoutMs);
}

class SignInFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<test::TempHome>();
        backend = std::make_unique<test::LocalBackend>();
        // The API base must point at this test's back end before any ApiService call is made.
        setApiBaseAddress(backend->baseAddress());
        emulator = &test::AuthEmulator::instance();
        auth = RestAuthService::create();
        // The client is made global before it is initialised, and the await blocks until
        // initialisation has finished.
        AuthService::setInstance(auth);
        AuthOptions options;
        options.apiKey = QStringLiteral("fake-api-key");
        options.projectId = test::AuthEmulator::projectId();
        test::await(auth->initialize(options));
        // BranchProvider holds static state, so an active branch from an earlier test is dropped
        // here and again in TearDown.
        BranchProvider::clear();
    }

    void TearDown() override
    {
        // The window goes first, while the auth service and API address it may still use are in
        // place.
        window.reset();
        AuthService::setInstance(nullptr);
        setApiBaseAddress(QString());
        BranchProvider::clear();
    }

    // Opens the root window as the start-up does, with the given saved account.
    void openApp(std::optional<int> savedUserId = std::nullopt)
    {
        // Assigning a new window destroys any window opened earlier in the same test.
        window = std::make_unique<TaveloApp>(savedUserId);
        window->show();
    }

    Page* top() const { return window->pageStack()->top(); }
    template <typename T>
    T* topAs() const
    {
        // Null when the top page is not a T, and also when there is no top page.
        return qobject_cast<T*>(top());
    }

    // A back-end owner account; answers its id.
    int createAccountRecord(const QString& email, const QString& password = QStringLiteral("rahasia1"),
                            const QString& name = QStringLiteral("Budi Pemilik"))
    {
        User user;
        user.accountName = name;
        user.email = email;
        user.password = password;
        user.restaurantName = QStringLiteral("Warung Budi");
        const User stored = test::await(ApiService::createUser(user));
        // value() throws std::bad_optional_access if the stored user comes back without an id.
        return stored.id.value();
    }

    int createBranch(int userId, const QString& name, bool active = true)
    {
        Branch branch;
        branch.userId = userId;
        branch.name = name;
        branch.isActive = active;
        return test::await(ApiService::createBranch(branch)).id.value();
    }

    int createRole(int userId, const QString& name, const QString& permissions)
    {
        Json role = Json::object();
        role["user_id"] = userId;
        role["name"] = name.toStdString();
        role["description"] = "";
        role["permissions"] = permissions.toStdString();
        role["is_active"] = 1;
        return test::await(ApiService::createRole(role));
    }

    int createEmployee(int userId, const QString& name, std::optional<int> roleId, std::optional<QString> pin,
                       bool active = true)
    {
        Json employee = Json::object();
        employee["user_id"] = userId;
        employee["name"] = name.toStdString();
        employee["email"] = nullptr;
        // std::nullopt sends JSON null for role_id or pin; an empty QString sends "" as the PIN, a
        // different case from null.
        employee["role_id"] = roleId ? Json(*roleId) : Json(nullptr);
        employee["pin"] = pin ? Json(pin->toStdString()) : Json(nullptr);
        employee["is_active"] = active ? 1 : 0;
        return test::await(ApiService::createEmployee(employee));
    }

    // The snack bar showing now, if any.
    SnackBar* snackBar() const { return SnackBar::current(window.get()); }
    bool waitForSnack(const QString& text, int timeoutMs = 20000) const
    {
        // The text is captured by reference, which holds because waitFor runs to its end before
        // this call returns.
        return waitFor([&] { return snackBar() && snackBar()->text() == text; }, timeoutMs);
    }

    template <typename T = QWidget>
    T* find(QWidget* parent, const char* name) const
    {
        return parent->findChild<T*>(QString::fromLatin1(name));
    }

    static void typeInto(QWidget* field, const QString& text)
    {
        // Accepts a line edit itself or a widget that wraps one, in which case the first QLineEdit
        // child found is filled.
        auto* edit = qobject_cast<QLineEdit*>(field);
        if (!edit) edit = field->findChild<QLineEdit*>();
        // A fatal assertion here only returns from this helper; the calling test goes on running.
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
    }

    static void click(QWidget* button)
    {
        ASSERT_NE(button, nullptr);
        // A disabled button would swallow the click without effect, so it fails here instead.
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::LocalBackend> backend;
    test::AuthEmulator* emulator = nullptr;
    std::shared_ptr<RestAuthService> auth;
    std::unique_ptr<TaveloApp> window;
};

} // namespace screens_test
