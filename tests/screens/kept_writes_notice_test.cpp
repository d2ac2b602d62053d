// Kept writes that could not be read from the data folder are said over the page in front, whoever
// is signed in, once the notice has been seen; the rows that could be read stay kept.
#include "services/unclear_sales.h"
#include "support/temp_home.h"
#include "widgets/dialogs.h"
#include "widgets/page_stack.h"
#include "write_notices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(KeptWritesNotice, SaysOnScreenWhatCouldNotBeRead)
{
    test::TempHome home;
    const QString path = UnclearSales::defaultFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"sales": [{"kind": "entry", "user_id": "tiga"}]})");
    }
    UnclearSales& store = UnclearSales::instance();
    ASSERT_FALSE(store.fileTrouble().isEmpty());

    PageStack window;
    window.resize(800, 600);
    window.show();
    WriteNotices notices(&window, store);
    AppDialog* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        notice = window.findChild<AppDialog*>(QStringLiteral("keptWritesTrouble"));
        return notice && notice->isVisible();
    }));
    const QString text = notice->findChild<QLabel*>(QStringLiteral("keptWritesTroubleText"))->text();
    EXPECT_TRUE(text.contains(QStringLiteral("tidak dapat dibaca"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QFileInfo(path).fileName() + QStringLiteral(".unreadable-"))) << text.toStdString();
    EXPECT_FALSE(store.fileTrouble().isEmpty()) << "told only once seen";
    notice->findChild<QPushButton*>(QStringLiteral("writeNoticeClose"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.fileTrouble().isEmpty(); }));
}

} // namespace
