/*
 * Tests BranchProvider's static active-branch state and its one info log line, the PermissionUtils
 * key catalogue and groups, and hasPermission's matching over a table of stored strings. InfoLog
 * collects only QtInfoMsg messages while alive, by swapping the global Qt message handler and
 * restoring the previous one.
 */
#include "providers/branch_provider.h"
#include "utils/permission_utils.h"

#include <QtGlobal>

#include <gtest/gtest.h>

namespace {

// The list is static because a Qt message handler is a plain function. Each construction clears
// it, and messages of other types are swallowed rather than passed on to the previous handler.
class InfoLog {
public:
    InfoLog()
    {
        s_messages.clear();
        s_previous = qInstallMessageHandler(&InfoLog::handle);
    }
    ~InfoLog() { qInstallMessageHandler(s_previous); }
    const QStringList& messages() const { return s_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtInfoMsg) s_messages.append(message);
    }
    static inline QStringList s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};

TEST(BranchProvider, SetsBothAndWritesOneConsoleLine)
{
    // Cleared first because BranchProvider's state is static, and other tests in the same process
    // may have set it.
    BranchProvider::clear();
    EXPECT_FALSE(BranchProvider::activeBranchId.has_value());
    EXPECT_FALSE(BranchProvider::activeBranchName.has_value());

    // Created after the clear, so only setActiveBranch's message is counted, and exactly one line
    // is expected.
    InfoLog log;
    BranchProvider::setActiveBranch(3, "Cabang Depok");
    EXPECT_EQ(BranchProvider::activeBranchId, 3);
    EXPECT_EQ(BranchProvider::activeBranchName, "Cabang Depok");
    EXPECT_EQ(log.messages(), QStringList{"🏢 Branch switched to: Cabang Depok (ID: 3)"});

    BranchProvider::clear();
    EXPECT_FALSE(BranchProvider::activeBranchId.has_value());
    EXPECT_FALSE(BranchProvider::activeBranchName.has_value());
}

TEST(PermissionUtils, ListsSixteenKeysInCatalogueOrder)
{
    const QStringList keys = PermissionUtils::getAllKeys();
    ASSERT_EQ(keys.size(), 16);
    EXPECT_EQ(keys.first(), "dash_view");
    EXPECT_EQ(keys.last(), "set_system");
    EXPECT_FALSE(keys.contains("ALL"));
    // mid(6, 4) takes the seventh through tenth keys.
    EXPECT_EQ(keys.mid(6, 4), (QStringList{"pos_access", "trx_view", "trx_return", "finance_view"}));

    QStringList titles;
    for (const PermissionGroup& group : PermissionUtils::permissionGroups) titles.append(group.title);
    EXPECT_EQ(titles,
              (QStringList{"Dashboard & Laporan", "Transaksi & Kasir", "Keuangan", "Menu Pengaturan (Settings)"}));
    EXPECT_EQ(PermissionUtils::permissionGroups[3].permissions[2].label, "Tampilkan: Pengaturan Bisnis (Cabang, Meja)");
}

struct PermissionCase {
    const char* stored;
    const char* key;
    bool granted;
};
class PermissionTest : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionTest, MatchesAllOrAnExactListEntry)
{
    EXPECT_EQ(PermissionUtils::hasPermission(GetParam().stored, GetParam().key), GetParam().granted);
}

// Matching is exact. "ALL" grants everything only in that case and only as the whole text, so
// "ALL,dash_view" grants nothing else. Entries split on commas without trimming, so " qa_order"
// fails. There is no case folding and no prefix match, and empty text grants nothing.
INSTANTIATE_TEST_SUITE_P(Stored, PermissionTest,
                         ::testing::Values(PermissionCase{"ALL", "set_system", true},
                                           PermissionCase{"all", "set_system", false},
                                           PermissionCase{"dash_view,qa_order", "qa_order", true},
                                           PermissionCase{"dash_view, qa_order", "qa_order", false},
                                           PermissionCase{"DASH_VIEW", "dash_view", false},
                                           PermissionCase{"dash_view_x", "dash_view", false},
                                           PermissionCase{"", "dash_view", false},
                                           PermissionCase{"ALL,dash_view", "qa_order", false}));

} // namespace
