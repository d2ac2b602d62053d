#pragma once

// One sale stored against the back end apart from any screen: the sale with its lines, then the
// stock of each tracked line and the member's points. The screen builds the request from what the
// payment sheet showed, awaits the chain and shows the outcome: a stored sale is never reported as
// failed, nor as not stored, and nothing that may have been stored is sent again blindly
// (services/unclear_write.h holds the rule). The sale is kept among the machine's unclear writes
// (services/unclear_sales.h) from before it goes until its end has been shown.

#include "models/customer.h"
#include "models/transaction.h"
#include "screens/cashier/cashier_rules.h"
#include "services/sale_records.h"
#include "services/unclear_sales.h"
#include "services/unclear_write.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

SaleFollowUps saleFollowUps(const SaleDraft& draft);

// The sale of `draft` as it would go now, without a key (to compare with a draft's request).
SaleRequest saleRequestOf(const SaleDraft& draft);
// A new request for the sale of `draft`, built now under a new key.
SaleRequest newSaleRequest(const SaleDraft& draft, RetryPolicy retry = {});

struct SaleOutcome {
    enum class Kind {
        Stored,  // the sale is on the back end; `stored` is it, `warnings` what went wrong after
        Refused, // certainly not stored: the cart stays to be paid again
        Unclear, // it may or may not be stored: it is kept and looked up before the next sale
    };
    Kind kind = Kind::Refused;
    std::optional<Transaction> stored;
    // Stored twice by a back end that stopped keeping keys: the other copies of the very request.
    std::vector<Transaction> copies;
    QStringList warnings;
    int pointsEarned = 0;
    int pointsUsed = 0;
    std::optional<Customer> customer; // the member as written with its new balance
    bool autoPrint = false;           // the default printer prints each sale by itself
    QString error;                    // Refused and Unclear: what the cashier is told
    KeyedSend send;                   // how the request went in the end
};

// Sends the sale until its end is known, kept in `store` from before it goes (`owner` tells its
// end), then completes a stored one there: its follow-ups are written down before any of them
// goes. Never throws. `onRetry(n)` runs before the n-th attempt; `stop` ends the wait early (the
// sale is then unclear).
QCoro::Task<SaleOutcome> runSale(SaleRequest request, QPointer<UnclearSales> store, std::weak_ptr<WriteOwner> owner = {},
                                 std::function<void(int attempt)> onRetry = {}, std::shared_ptr<WaitStop> stop = {});

// The texts of the earlier sales' notice: "Transaksi sebelumnya ternyata tersimpan (POS-000123):
// Meja 3, Budi, Rp 36.000, pukul 14:05".
QString earlierSaleText(const EarlierSale& earlier);
// What a sale is, for a notice: "Meja 3, Budi, Rp 36.000, pukul 14:05".
QString saleSummary(const Transaction& sale);
// "Transaksi ini tersimpan dua kali (POS-000043 dan POS-000044)…": a sale a back end stored twice.
QString storedTwiceText(const Transaction& stored, const std::vector<Transaction>& copies);

// What the cashier sees while a sale is being stored.
namespace SaleProgress {
inline const QString saving = QStringLiteral("Menyimpan transaksi…");
inline const QString checkingEarlier = QStringLiteral("Memeriksa transaksi sebelumnya…");
// "Server belum menjawab; mencoba lagi (2 dari 4)…"
QString retrying(int attempt, int attempts);
} // namespace SaleProgress
