// The program around the endpoint: the demo seed, its idempotence and a clean stop on SIGTERM.
#include "backend_fixture.h"

#include "database.h"
#include "demo_seed.h"
#include "resources.h"

#include <QDate>
#include <QTemporaryDir>
#include <QThread>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

namespace test {
namespace {

TEST(BackendProgram, DemoSeedGivesAWorkingRestaurantAndStopsCleanlyOnSigterm)
{
    LocalBackend backend(true);
    HttpClient client(backend.baseAddress());
    auto owner = client.get("users", "email=demo%40tavelo.test");
    ASSERT_TRUE(owner.data().is_object()) << owner.body.toStdString();
    const auto user = owner.data().at("id").get<std::int64_t>();
    EXPECT_TRUE(client.post("verify_password", Json{{"user_id", user}, {"password", "demo1234"}}).success());

    const auto employees = client.get("employees", "user_id=" + QString::number(user)).data();
    ASSERT_EQ(employees.size(), 1u);
    EXPECT_EQ(employees[0].at("name"), "Kasir Demo");
    EXPECT_EQ(employees[0].at("pin"), "1234");
    EXPECT_EQ(employees[0].at("role_name"), "Kasir");

    const auto branches = client.get("branches", "user_id=" + QString::number(user)).data();
    ASSERT_EQ(branches.size(), 2u);
    const auto salesTypes = client.get("sales_types", "user_id=" + QString::number(user)).data();
    ASSERT_EQ(salesTypes.size(), 2u);
    EXPECT_NE(salesTypes[0].at("price_factor"), salesTypes[1].at("price_factor"));

    // Sales of today exist, so the dashboard has something to show.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const auto sales = client.get("transactions", "user_id=" + QString::number(user) + "&start=" + today
                                                      + "T00:00:00.000&end=" + today + "T23:59:59.000");
    ASSERT_TRUE(sales.success());
    EXPECT_FALSE(sales.data().empty());
    for (const auto& sale : sales.data()) EXPECT_FALSE(sale.at("items").empty());

    bool recipeItem = false, directItem = false;
    const auto items = client.get("menu_items", "user_id=" + QString::number(user));
    for (const auto& item : items.data()) {
        recipeItem = recipeItem || item.at("price_method") == "recipe";
        directItem = directItem || item.at("price_method") == "direct";
    }
    EXPECT_TRUE(recipeItem && directItem);

    EXPECT_EQ(backend.stop(), 0);
}

TEST(BackendProgram, SeedingTwiceChangesNothing)
{
    QTemporaryDir dir;
    backend::Database db(dir.filePath("seed.sqlite").toStdString());
    backend::createSchema(db);
    backend::seedDemo(db);
    const auto sales = db.scalar("SELECT COUNT(*) FROM transactions");
    backend::seedDemo(db);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM users"), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM transactions"), sales);
}

TEST(BackendProgram, SigtermAfterServingExitsWithZero)
{
    LocalBackend backend;
    HttpClient client(backend.baseAddress());
    EXPECT_TRUE(client.get("saved_printers").success());
    EXPECT_EQ(backend.stop(), 0);
}

// Processor time the process has used so far, in clock ticks (user and system).
long cpuTicks(qint64 pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2)); // the name may hold spaces
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return user + system;
}

// After answering, the socket thread polls for a moment instead of sleeping; an idle back end must
// still sleep, or it would keep a core busy for good.
TEST(BackendProgram, SleepsAgainAfterABurstOfRequests)
{
    LocalBackend backend;
    HttpClient client(backend.baseAddress());
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(client.get("saved_printers").success());
    QThread::msleep(50);
    const long before = cpuTicks(backend.processId());
    QThread::msleep(500);
    // A thread that never stops polling would use about 500 ms of the 500 ms.
    EXPECT_LT((cpuTicks(backend.processId()) - before) * 1000 / sysconf(_SC_CLK_TCK), 100);
    EXPECT_EQ(backend.stop(), 0);
}

} // namespace
} // namespace test
