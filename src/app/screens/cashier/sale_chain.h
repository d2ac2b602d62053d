#pragma once

// One sale stored against the back end apart from any screen: the sale with its lines, then the
// stock of each tracked line, the member's points and the look-up of the automatic print. The
// screen builds the request from what the payment sheet showed, awaits the chain and shows the
// outcome: a stored sale is never reported as failed, and nothing that may have been stored is
// sent again blindly.

#include "models/customer.h"
#include "models/transaction.h"
#include "screens/cashier/cashier_rules.h"
#include "services/unclear_write.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct SaleRequest {
    SaleDraft draft;
    Transaction sale;       // buildSaleTransaction(draft, …): sent as it is, again on a retry
    QString idempotencyKey; // made when the payment sheet opened, kept with the draft
    QDateTime openedAt;     // when the payment sheet opened: a stored copy is not older
    RetryPolicy retry;
};

struct SaleOutcome {
    enum class Kind {
        Stored,  // the sale is on the back end; `stored` is it, `warnings` what went wrong after
        Refused, // nothing was stored: the cart stays to be paid again
        Unclear, // no answer and no stored copy found: it may or may not be stored
    };
    Kind kind = Kind::Refused;
    std::optional<Transaction> stored;
    QStringList warnings;
    int pointsEarned = 0;
    int pointsUsed = 0;
    std::optional<Customer> customer; // the member as written with its new balance
    bool autoPrint = false;           // the default printer prints each sale by itself
    QString error;                    // Refused and Unclear: the text after "Error: "
};

// Never throws. `onRetry` runs before each further attempt of the sale's request.
QCoro::Task<SaleOutcome> runSale(SaleRequest request, std::function<void()> onRetry = {});

// The warning texts of the success dialog.
namespace SaleWarning {
inline const QString unreadableReply = QStringLiteral(
    "Balasan server tidak terbaca; data di layar ini diambil dari kasir.");
inline const QString foundAfterLostReply = QStringLiteral(
    "Jawaban server tidak diterima; transaksi ditemukan tersimpan di server.");
inline const QString stockNotDecreased = QStringLiteral("Stok belum berkurang untuk: ");
inline const QString stockUnclear = QStringLiteral("Pengurangan stok belum tentu tersimpan untuk: ");
inline const QString pointsNotWritten = QStringLiteral("Poin member belum diperbarui: ");
inline const QString pointsUnclear = QStringLiteral("Poin member belum tentu tersimpan: ");
inline const QString printSkipped = QStringLiteral("Cetak otomatis dilewati: ");
} // namespace SaleWarning
