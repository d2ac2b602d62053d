/*
 * Runs every test in a suite against one shared LocalBackend and gives each test its own
 * HttpClient. The server is created once in SetUpTestSuite and dropped in TearDownTestSuite, so
 * tests must not rely on a fresh database. Instead each test calls newAccount and newBranch to get
 * ids of its own and scopes its queries with them through q. createId posts a body and returns the
 * new row's id.
 */
#pragma once

#include "http_client.h"
#include "support/local_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace test {

// A sale of one line, as a till sends it; user 1 needs no account for it.
inline Json oneLineSale(const std::string& customer = "Guest")
{
    // There is no branch_id and no tax fields, only the fields a till fills for a finished
    // one-line sale.
    return Json{{"user_id", 1},
                {"customer_name", customer},
                {"subtotal", 2500.0},
                {"total", 2500.0},
                {"payment_method", "Cash"},
                {"status", "Selesai"},
                {"created_at", "2025-03-01T10:00:00.000"},
                {"items", Json::array({Json{{"menu_item_id", 1}, {"menu_name", "Es Teh"}, {"quantity", 1}}})}};
}

// One back end for the whole suite; every test works in an account of its own.
class BackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Creates the server only if none exists yet, so every test in the suite shares one server
        // and one database.
        if (!server) server = std::make_unique<LocalBackend>();
    }
    // Releasing the pointer ends the server when the suite finishes.
    static void TearDownTestSuite() { server.reset(); }

    // A new client per test, pointed at the shared server's address.
    void SetUp() override { client = std::make_unique<HttpClient>(server->baseAddress()); }

    // A fresh owner account; answers its id.
    std::int64_t newAccount(const std::string& password = "rahasia123")
    {
        static std::atomic<int> counter{0};
        const std::string email = "owner" + std::to_string(++counter) + "@example.test";
        auto reply = client->post("users", Json{{"id", nullptr},
                                                {"account_name", "Owner"},
                                                {"email", email},
                                                {"password", password},
                                                {"restaurant_name", "Resto"},
                                                {"created_at", "2025-01-31T10:00:00.000"},
                                                {"phone", nullptr},
                                                {"profile_image", nullptr},
                                                {"address", nullptr},
                                                {"footer", nullptr},
                                                {"show_logo", 1}});
        // This check does not stop the test, so the id read below runs even after a refused post.
        EXPECT_TRUE(reply.success()) << reply.body.toStdString();
        return reply.data().at("id").get<std::int64_t>();
    }

    std::int64_t createId(const QString& path, const Json& body)
    {
        auto reply = client->post(path, body);
        EXPECT_TRUE(reply.success()) << path.toStdString() << ": " << reply.body.toStdString();
        // On failure the caller gets 0, which no created row has, and the test goes on with the
        // failure recorded.
        if (!reply.success()) return 0;
        return reply.data().at("id").get<std::int64_t>();
    }

    // A branch of that owner; answers its id.
    std::int64_t newBranch(std::int64_t user, const char* name = "Pusat")
    {
        // An active branch with no address, phone or logo, owned by `user`.
        return createId("branches", Json{{"id", nullptr},
                                         {"user_id", user},
                                         {"name", name},
                                         {"address", nullptr},
                                         {"phone", nullptr},
                                         {"footer", nullptr},
                                         {"logo_path", nullptr},
                                         {"show_logo", 1},
                                         {"is_active", 1},
                                         {"created_at", "2025-01-31T10:00:00.000"}});
    }

    // Builds one query pair, for example q("branch_id", 42) gives "branch_id=42". Join several
    // with "&".
    static QString q(const std::string& key, std::int64_t value)
    {
        return QString::fromStdString(key + "=" + std::to_string(value));
    }

    // Inline static, so one pointer is shared by every fixture instance and derived suite.
    inline static std::unique_ptr<LocalBackend> server;
    // Per-test client, replaced in each SetUp.
    std::unique_ptr<HttpClient> client;
};

} // namespace test
