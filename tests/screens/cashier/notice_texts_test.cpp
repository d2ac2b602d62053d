// The texts of the notices about kept writes: what a cashier reads must name what happened in words
// a person uses, and tell them what they themselves can do about it.
#include "screens/cashier/sale_chain.h"
#include "screens/cashier/sale_notice.h"
#include "services/printing/receipt_content.h"
#include "support/temp_home.h"
#include "utils/signed_in_state.h"
#include "write_notices.h"

#include <gtest/gtest.h>

namespace {

Transaction noticeRecord(int id, const char* name, double total, const char* cashBox)
{
    Transaction t;
    t.id = id;
    t.userId = 7;
    t.branchId = 1;
    t.customerName = QString::fromUtf8(name);
    t.total = total;
    t.paymentMethod = QString::fromUtf8(cashBox);
    t.createdAt = QDateTime(QDate(2026, 12, 16), QTime(14, 5));
    return t;
}

EarlierSale keptWrite(WriteKind kind, const Transaction& sent, EarlierSale::Kind end)
{
    EarlierSale e;
    e.kind = end;
    e.request.kind = kind;
    e.request.sale = sent;
    if (end == EarlierSale::Kind::Stored) e.stored = sent;
    return e;
}

struct CashBookCase {
    const char* name;
    const char* category;
    double total;
    const char* summary; // what the notice says the entry was
};

class CashBookNotice : public ::testing::TestWithParam<CashBookCase> {};

// The kind of an entry is said once: a category that already names it is not preceded by it again.
TEST_P(CashBookNotice, NamesTheEntrysKindOnce)
{
    const CashBookCase& c = GetParam();
    const EarlierSale end = keptWrite(WriteKind::Entry, noticeRecord(5, c.category, c.total, "Kas"),
                                      EarlierSale::Kind::Stored);
    EXPECT_EQ(WriteNotices::text(end),
              QStringLiteral("Catatan kas sebelumnya ternyata tersimpan: %1.").arg(QString::fromUtf8(c.summary)));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, CashBookNotice,
    ::testing::Values(
        CashBookCase{"income_named", "Pemasukan Lain-lain", 50000, "Pemasukan Lain-lain Rp 50.000 (Kas), pukul 14:05"},
        CashBookCase{"expense_named", "Pengeluaran Lain-lain", -20000,
                     "Pengeluaran Lain-lain Rp 20.000 (Kas), pukul 14:05"},
        CashBookCase{"income_plain", "Penjualan", 50000, "pemasukan Penjualan Rp 50.000 (Kas), pukul 14:05"},
        CashBookCase{"expense_plain", "Gaji", -20000, "pengeluaran Gaji Rp 20.000 (Kas), pukul 14:05"},
        // Named by the other kind: an expense filed under an income's name still says it is one.
        CashBookCase{"expense_named_as_income", "Pemasukan Lain-lain", -1000,
                     "pengeluaran Pemasukan Lain-lain Rp 1.000 (Kas), pukul 14:05"},
        CashBookCase{"word_inside_a_name", "Pemasukanku", 1000, "pemasukan Pemasukanku Rp 1.000 (Kas), pukul 14:05"}),
    [](const auto& info) { return std::string(info.param.name); });

// A write sent to another back end is named by that server's host and port, never its raw address.
TEST(OtherServerNotice, NamesTheServerByHostAndPort)
{
    const QString address = QStringLiteral("http://127.0.0.1:18940/api/api.php");
    EarlierSale sale = keptWrite(WriteKind::Sale, noticeRecord(0, "Budi", 36000, "Tunai"), EarlierSale::Kind::Unknown);
    sale.waitsFor = address;
    EarlierSale entry = keptWrite(WriteKind::Entry, noticeRecord(0, "Gaji", -20000, "Kas"), EarlierSale::Kind::Unknown);
    entry.waitsFor = address;
    for (const QString& text : {earlierSaleText(sale), WriteNotices::text(sale), WriteNotices::text(entry)}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.contains(QStringLiteral("server lain (127.0.0.1:18940)")));
        EXPECT_FALSE(text.contains(QStringLiteral("http")));
        EXPECT_FALSE(text.contains(QStringLiteral("api.php")));
    }
}

struct AdviceCase {
    const char* name;
    const char* permissions;
    bool mayReturn;
};

class StoredTwiceNotice : public ::testing::TestWithParam<AdviceCase> {};

// Only a role that may return is told to return a copy; anyone else is told whom to ask.
TEST_P(StoredTwiceNotice, SaysWhatThisUserCanDo)
{
    const test::TempHome home;
    SignedInState::writeEmployeeSignIn(QString::fromUtf8(GetParam().permissions), QStringLiteral("Kasir"), 3);
    const QString text = storedTwiceText(noticeRecord(43, "Budi", 36000, "Tunai"),
                                         {noticeRecord(44, "Budi", 36000, "Tunai")});
    EXPECT_TRUE(text.contains(QStringLiteral("(POS-000043 dan POS-000044)"))) << text.toStdString();
    const QString own = QStringLiteral("Buka salah satunya dan retur");
    const QString ask = QStringLiteral("Minta pemilik atau karyawan yang berhak melakukan retur");
    EXPECT_EQ(text.contains(own), GetParam().mayReturn) << text.toStdString();
    EXPECT_EQ(text.contains(ask), !GetParam().mayReturn) << text.toStdString();
    EXPECT_EQ(text.endsWith(storedTwiceAdvice(QString::fromUtf8(GetParam().permissions))), true);
}

INSTANTIATE_TEST_SUITE_P(Roles, StoredTwiceNotice,
                         ::testing::Values(AdviceCase{"owner", "ALL", true},
                                           AdviceCase{"cashier", "trx_create,trx_view", false},
                                           AdviceCase{"supervisor", "trx_view,trx_return", true},
                                           AdviceCase{"no_permissions", "", false},
                                           AdviceCase{"look_alike_key", "trx_returns", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The line under the payment says what happens next: another attempt, or the last one and then the
// look-up of the sale (which keeps the line while it runs).
TEST(SaleProgressLine, TheLastAttemptSaysTheLookUpFollows)
{
    EXPECT_EQ(SaleProgress::retrying(2, 4), QStringLiteral("Server belum menjawab; mencoba lagi (2 dari 4)…"));
    EXPECT_EQ(SaleProgress::retrying(4, 4),
              QStringLiteral("Server belum menjawab; percobaan terakhir (4 dari 4), lalu transaksi diperiksa di "
                             "server…"));
}

} // namespace
