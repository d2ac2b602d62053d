#pragma once

// One sale stored against the back end apart from any screen: the sale with its lines, then the
// stock of each tracked line, the member's points and the look-up of the automatic print. The
// screen builds the request from what the payment sheet showed, awaits the chain and shows the
// outcome: a stored sale is never reported as failed, nor as not stored, and nothing that may have
// been stored is sent again blindly (services/unclear_write.h holds the rule).

#include "models/customer.h"
#include "models/transaction.h"
#include "screens/cashier/cashier_rules.h"
#include "services/unclear_write.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What follows a stored sale, worked out when it is rung up: a sale found stored later (after a
// lost answer, from another cashier, after a restart) is completed as its answer would have been.
struct SaleFollowUps {
    std::vector<StockDecrease> stock; // in cart order
    std::optional<int> memberId;      // the member whose balance changes; none when points do not apply
    int pointsEarned = 0;
    int pointsUsed = 0;

    friend bool operator==(const SaleFollowUps&, const SaleFollowUps&) = default;
};
SaleFollowUps saleFollowUps(const SaleDraft& draft);

struct SaleRequest {
    Transaction sale; // buildSaleTransaction(draft, …): sent as it is, again on a retry
    SaleFollowUps followUps;
    KeyedSend send; // its key and how it went
    RetryPolicy retry;
};

// The sale of `draft` as it would go now, without a key (to compare with a draft's request).
SaleRequest saleRequestOf(const SaleDraft& draft);
// A new request for the sale of `draft`, built now under a new key.
SaleRequest newSaleRequest(const SaleDraft& draft, RetryPolicy retry = {});
// Whether two requests are one sale: the same body but for its time, and the same follow-ups.
bool sameSale(const SaleRequest& a, const SaleRequest& b);
// Whether two sales are the same order: the same account, branch, customer, total and lines.
bool sameOrder(const Transaction& a, const Transaction& b);

// Everything the sale chain asks of the back end: ApiService (api()), or a simulated back end.
struct SaleBackEnd {
    std::function<WriteChannel<Transaction>(const Transaction& sale)> channel;
    std::function<QCoro::Task<>(StockDecrease decrease, int userId, std::optional<int> saleId)> decreaseStock;
    // Reads the member afresh and writes the balance plus `earned` minus `used`; the member as written.
    std::function<QCoro::Task<Customer>(int userId, int memberId, int earned, int used)> writePoints;
    // Whether the default saved printer prints each sale by itself.
    std::function<QCoro::Task<bool>()> printsEachSale;

    static SaleBackEnd api();
};

// What follows a stored sale, done once: failures are warnings (the sale is stored).
struct StoredSteps {
    QStringList warnings;
    int pointsEarned = 0;
    int pointsUsed = 0;
    std::optional<Customer> customer; // the member as written with its new balance
};
QCoro::Task<StoredSteps> completeStoredSale(SaleBackEnd backEnd, int userId, SaleFollowUps followUps,
                                            std::optional<int> saleId);

struct SaleOutcome {
    enum class Kind {
        Stored,  // the sale is on the back end; `stored` is it, `warnings` what went wrong after
        Refused, // certainly not stored: the cart stays to be paid again
        Unclear, // it may or may not be stored: it is kept and looked up before the next sale
    };
    Kind kind = Kind::Refused;
    std::optional<Transaction> stored;
    QStringList warnings;
    int pointsEarned = 0;
    int pointsUsed = 0;
    std::optional<Customer> customer; // the member as written with its new balance
    bool autoPrint = false;           // the default printer prints each sale by itself
    QString error;                    // Refused and Unclear: the text after "Error: "
    KeyedSend send;                   // how the request went in the end
};

// Sends the sale until its end is known, then completes a stored one. Never throws. `onRetry(n)`
// runs before the n-th attempt; `stop` ends the wait early (the sale is then unclear).
QCoro::Task<SaleOutcome> runSale(SaleRequest request, SaleBackEnd backEnd,
                                 std::function<void(int attempt)> onRetry = {}, std::shared_ptr<WaitStop> stop = {});

// What became of a sale whose storing was not known.
struct EarlierSale {
    enum class Kind {
        Stored,    // found: `stored`; its stock decrease and points are done now (`steps`)
        NotStored, // certainly not stored
        Unknown,   // not known yet (`failure`): it may or may not be stored
    };
    Kind kind = Kind::Unknown;
    SaleRequest request;
    std::optional<Transaction> stored;
    StoredSteps steps;
    QString failure;
};

// The texts of the earlier sales' notice: "Transaksi sebelumnya ternyata tersimpan (POS-000123)".
QString earlierSaleText(const EarlierSale& earlier);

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
inline const QString earlierSaleUnknown = QStringLiteral(
    "Transaksi sebelumnya belum tentu tersimpan; diperiksa lagi sebelum pembayaran berikutnya.");
} // namespace SaleWarning

// What the cashier sees while a sale is being stored.
namespace SaleProgress {
inline const QString saving = QStringLiteral("Menyimpan transaksi…");
inline const QString checkingEarlier = QStringLiteral("Memeriksa transaksi sebelumnya…");
// "Server belum menjawab; mencoba lagi (2 dari 4)…"
QString retrying(int attempt, int attempts);
} // namespace SaleProgress
