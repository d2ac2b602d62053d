// The file of the machine's kept writes: a row that cannot be read is set aside and said while the
// others stay; a folder that cannot be written keeps a write from going and leaves nothing kept that
// is not on the disk; what changes within one turn reaches the file by its end.
#include "services/kept_writes_file.h"
#include "services/unclear_sales.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

SaleBackEnd offline()
{
    SaleBackEnd backEnd;
    backEnd.address = [] { return QStringLiteral("http://127.0.0.1:1/api/api.php"); };
    return backEnd;
}

SaleRequest entryRequest(const QString& key, double amount)
{
    SaleRequest request;
    request.kind = WriteKind::Entry;
    request.sale.userId = 3;
    request.sale.branchId = 1;
    request.sale.customerName = QStringLiteral("Penjualan");
    request.sale.total = request.sale.subtotal = amount;
    request.sale.paymentMethod = QStringLiteral("Kas");
    request.sale.createdAt = QDateTime::currentDateTime();
    request.send = freshSend();
    request.send.key = key;
    return request;
}

Json rowsOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Json();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

void writeRows(const QString& path, const Json& rows)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(Json{{"sales", rows}}.dump()));
}

QStringList setAsideFiles(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList({QStringLiteral("unclear_sales.json.unreadable-*")}, QDir::Files);
}

// Three kept writes, the middle one damaged in one way: the other two stay kept, the damaged one
// is set aside beside the file and said, and the file goes on without it.
TEST(KeptWritesFile, SetsAsideOnlyTheRowsThatCannotBeRead)
{
    struct Damage {
        const char* what;
        std::function<void(Json&)> apply;
    };
    const Damage damages[] = {
        {"an account as text", [](Json& row) { row["user_id"] = "tiga"; }},
        {"no request body", [](Json& row) { row.erase("sale"); }},
        {"no key", [](Json& row) { row.erase("key"); }},
        {"another version's steps", [](Json& row) {
             row["state"] = "stored";
             row["steps"] = "semua";
         }},
        {"not an object", [](Json& row) { row = "rusak"; }},
    };
    for (const Damage& damage : damages) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("unclear_sales.json"));
        {
            UnclearSales store(path, offline());
            for (const char* key : {"a", "b", "c"}) {
                store.begin(entryRequest(QString::fromLatin1(key), 1000));
                store.endedUnclear(entryRequest(QString::fromLatin1(key), 1000));
            }
        }
        Json rows = rowsOf(path).at("sales");
        ASSERT_EQ(rows.size(), 3u);
        damage.apply(rows[1]);
        writeRows(path, rows);

        UnclearSales store(path, offline());
        EXPECT_TRUE(store.isUnclear(QStringLiteral("a"))) << damage.what;
        EXPECT_FALSE(store.isUnclear(QStringLiteral("b"))) << damage.what;
        EXPECT_TRUE(store.isUnclear(QStringLiteral("c"))) << damage.what;
        EXPECT_TRUE(store.fileTrouble().contains(QLatin1String("tidak dapat dibaca"))) << damage.what;
        const QStringList aside = setAsideFiles(dir);
        ASSERT_EQ(aside.size(), 1) << damage.what;
        EXPECT_TRUE(store.fileTrouble().contains(aside.front())) << store.fileTrouble().toStdString();
        const Json kept = rowsOf(dir.filePath(aside.front())).at("sales_set_aside");
        ASSERT_EQ(kept.size(), 1u) << damage.what;
        EXPECT_EQ(kept[0].at("row"), rows[1]) << damage.what;
        EXPECT_EQ(rowsOf(path).at("sales").size(), 2u) << damage.what;

        // Read again, nothing more is set aside and nothing is said.
        UnclearSales again(path, offline());
        EXPECT_TRUE(again.fileTrouble().isEmpty()) << damage.what;
        EXPECT_EQ(again.waiting().size(), 2u) << damage.what;
    }

    // A file that holds no rows at all goes aside whole.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unclear_sales.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"sales\": [{\"kind\":");
    }
    UnclearSales store(path, offline());
    EXPECT_TRUE(store.waiting().empty());
    EXPECT_FALSE(store.fileTrouble().isEmpty());
    EXPECT_EQ(setAsideFiles(dir).size(), 1);
    EXPECT_FALSE(QFile::exists(path));
}

// A data folder that cannot be written (here a file stands where the folder should be, which stops
// root too): a new write throws before anything goes and is not kept; a kept one that would go
// again stays as it was, free for its next press.
TEST(KeptWritesFile, AWriteThatCannotBeRecordedDoesNotGo)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/unclear_sales.json");
    UnclearSales store(path, offline());
    store.begin(entryRequest(QStringLiteral("kept"), 1000));
    store.endedUnclear(entryRequest(QStringLiteral("kept"), 1000));
    QCoreApplication::processEvents();

    // The folder is gone and a file stands in its place.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    try {
        store.begin(entryRequest(QStringLiteral("new"), 2000));
        ADD_FAILURE() << "a write whose record is not on the disk must not go";
    } catch (const WriteNotRecorded& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(folder))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QLatin1String("tidak dapat ditulis"))) << e.message().toStdString();
    }
    EXPECT_FALSE(store.request(QStringLiteral("new")));

    ASSERT_TRUE(store.take(QStringLiteral("kept")));
    const QDateTime wentBefore = store.request(QStringLiteral("kept"))->send.lastSentAt;
    EXPECT_THROW(store.goes(QStringLiteral("kept")), WriteNotRecorded);
    EXPECT_EQ(store.request(QStringLiteral("kept"))->send.lastSentAt, wentBefore);
    EXPECT_TRUE(store.isUnclear(QStringLiteral("kept")));
    EXPECT_TRUE(store.take(QStringLiteral("kept"))) << "it waits as it was, for its next press";

    // A further attempt that cannot be noted stops the attempts.
    auto stop = std::make_shared<WaitStop>();
    store.notingAttempts(QStringLiteral("kept"), {}, stop)(2);
    EXPECT_TRUE(stop->isStopped());

    // A change whose save fails is said to the user, once.
    EXPECT_TRUE(store.fileTrouble().isEmpty());
    store.notStored(QStringLiteral("kept"), QStringLiteral("ditolak"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.fileTrouble().contains(QLatin1String("tidak dapat ditulis"))) << store.fileTrouble().toStdString();
    store.troubleTold();
    store.told(QStringLiteral("kept"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.fileTrouble().isEmpty()) << "said once while it keeps failing";
}

// Changes within one turn of the event loop (ends marked told one by one) reach the file by the end
// of that turn, and a store that ends writes what it still holds.
TEST(KeptWritesFile, ChangesOfOneTurnReachTheFileByItsEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unclear_sales.json"));
    auto store = std::make_unique<UnclearSales>(path, offline());
    for (int i = 0; i < 5; ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        store->begin(entryRequest(key, 1000 + i));
        store->notStored(key, QStringLiteral("ditolak"));
    }
    QCoreApplication::processEvents();
    const Json rows = rowsOf(path).at("sales");
    ASSERT_EQ(rows.size(), 5u);
    for (const Json& row : rows) EXPECT_EQ(row.at("state"), "not_stored");

    for (int i = 0; i < 3; ++i) store->told(QStringLiteral("k%1").arg(i));
    QCoreApplication::processEvents();
    EXPECT_EQ(rowsOf(path).at("sales").size(), 2u);

    store->told(QStringLiteral("k3"));
    store.reset();
    EXPECT_EQ(rowsOf(path).at("sales").size(), 1u);
}

} // namespace
