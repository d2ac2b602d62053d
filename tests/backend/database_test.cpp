// One connection's transactions: a read cannot write, and leaves the kept statements as prepared;
// starting the log over waits for the reads and the copies in flight only as long as it is told to.
#include "database.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace {

TEST(Connection, AReadRefusesWritesAndLeavesTheKeptStatementsPrepared)
{
    QTemporaryDir dir;
    backend::Database db(dir.filePath(QStringLiteral("notes.sqlite")).toStdString());
    db.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
    const char* insertSql = "INSERT INTO notes (text) VALUES (?)";
    const auto insert = [&](const char* text) {
        backend::WriteTransaction write(db);
        auto statement = db.prepare(insertSql);
        statement.bindText(1, text).run();
        write.commit();
        return statement.timesPreparedAgain();
    };
    const auto count = [&] { return db.scalar("SELECT COUNT(*) FROM notes").value_or(-1); };

    EXPECT_EQ(insert("first"), 0);
    {
        backend::ReadTransaction read(db);
        EXPECT_EQ(count(), 1);
        EXPECT_THROW(db.prepare(insertSql).bindText(1, "inside a read").run(), backend::DatabaseError);
        EXPECT_THROW(backend::WriteTransaction{db}, backend::DatabaseError);
        EXPECT_EQ(count(), 1);
    }
    // The write after a read runs the statement it kept, not a new preparation of it.
    EXPECT_EQ(insert("second"), 0);
    EXPECT_EQ(count(), 2);
}

TEST(Connection, KeptStatementsAreSeparateWhileInUseAndComeBackCleared)
{
    QTemporaryDir dir;
    backend::Database db(dir.filePath(QStringLiteral("kept.sqlite")).toStdString());
    const char* echo = "SELECT ?";
    {
        // The same text twice at once: two statements, each with its own value.
        auto outer = db.prepare(echo);
        outer.bindInt(1, 1);
        auto inner = db.prepare(echo);
        inner.bindInt(1, 2);
        ASSERT_TRUE(outer.step());
        ASSERT_TRUE(inner.step());
        EXPECT_EQ(outer.columnInt(0), 1);
        EXPECT_EQ(inner.columnInt(0), 2);
    }
    for (int round = 0; round < 2; ++round) {
        auto again = db.prepare(echo);
        ASSERT_TRUE(again.step());
        EXPECT_TRUE(again.isNull(0)) << "a kept statement came back with an old value";
    }
    // Far more texts than the connection keeps places for: each still answers its own.
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n < 1500; ++n) {
            const std::string sql = "SELECT " + std::to_string(n) + " + ?";
            EXPECT_EQ(db.scalar(sql, 1), n + 1) << sql;
        }
}

// What keeps the log from starting over: a read that began before the last write, or another copy
// of the log in progress (its turn held on a thread of its own, as a worker's copy would). The
// start gives up after its patience (none here) and leaves the log to a later try, the writes
// going on meanwhile, and succeeds once that has ended.
TEST(Connection, StartingTheLogOverGivesUpWhileAReadOrACopyRunsAndSucceedsOnceItEnds)
{
    // Holds the checkpoint turn from another thread until it goes.
    class HeldTurn {
    public:
        HeldTurn()
            : _thread([this] {
                  auto turn = backend::Database::takeCheckpointTurn();
                  _held.set_value();
                  _release.get_future().wait();
              })
        {
            _held.get_future().wait();
        }
        ~HeldTurn()
        {
            _release.set_value();
            _thread.join();
        }

    private:
        std::promise<void> _held, _release;
        std::thread _thread;
    };
    struct Case {
        const char* hindrance;
        // Begins the hindrance after the first write; it lasts as long as what this answers.
        std::function<std::shared_ptr<void>(backend::Database& reader)> begin;
        std::int64_t readerSeesMeanwhile; // after the third write
    };
    const Case cases[] = {
        {"a read that began before the last write",
         [](backend::Database& reader) -> std::shared_ptr<void> {
             auto read = std::make_shared<backend::ReadTransaction>(reader);
             EXPECT_EQ(reader.scalar("SELECT COUNT(*) FROM notes"), 1); // its snapshot, before the next write
             return read;
         },
         1},
        {"another copy of the log",
         [](backend::Database&) -> std::shared_ptr<void> { return std::make_shared<HeldTurn>(); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hindrance);
        QTemporaryDir dir;
        const std::string file = dir.filePath(QStringLiteral("log.sqlite")).toStdString();
        auto gate = std::make_shared<std::mutex>();
        backend::Database writer(file, gate), reader(file, gate);
        writer.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
        const auto insert = [&] {
            backend::WriteTransaction write(writer);
            writer.prepare("INSERT INTO notes (text) VALUES ('x')").run();
            write.commit();
        };
        const auto logBytes = [&] { return QFileInfo(QString::fromStdString(file + "-wal")).size(); };
        insert();
        {
            const auto hindrance = c.begin(reader);
            insert();
            EXPECT_FALSE(writer.startLogOver(std::chrono::milliseconds(0)));
            EXPECT_GT(logBytes(), 0);
            insert();
            EXPECT_EQ(reader.scalar("SELECT COUNT(*) FROM notes"), c.readerSeesMeanwhile);
        }
        EXPECT_TRUE(writer.startLogOver(std::chrono::milliseconds(0)));
        EXPECT_EQ(logBytes(), 0);
        EXPECT_EQ(writer.scalar("SELECT COUNT(*) FROM notes"), 3);
    }
}

} // namespace
