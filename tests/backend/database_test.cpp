// One connection's transactions: a read cannot write, and leaves the kept statements as prepared.
#include "database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace
