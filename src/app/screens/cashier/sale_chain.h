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
#include <vector>

struct SaleRequest {
    SaleDraft draft;
    Transaction sale;        // buildSaleTransaction(draft, …): sent as it is, again on a retry
    QString idempotencyKey;  // made at the draft's first payment, kept with the draft
    QDateTime firstSentAt;   // that payment: the key is trusted for keyTrustedFor from then
    bool sentBefore = false; // an earlier payment of it ended unclear: it may be stored already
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

// Never throws. `onRetry` runs before each further attempt of the sale's request. A request sent
// before is looked for first (unless the back end honours its still trusted key, which then answers
// it), and one whose key may be forgotten never goes again without a look-up that finds it absent.
QCoro::Task<SaleOutcome> runSale(SaleRequest request, std::function<void()> onRetry = {});

// The cashier's sale requests from "Bayar" until their end is known. A request belongs to one draft
// (the sale from one change to the next), never to its content: paid again unchanged after an
// unclear end, the draft sends the same request (same key, same time), which is stored once. Any
// change of the sale ends the draft; its request, when its storing is not known, joins the unclear
// ones, which are looked for before another sale is paid.
class SaleRequests {
public:
    // The sale changed: its next payment is a new sale with a new key.
    void endDraft();
    // What to send for `fresh` (the draft now, under a new key): the draft's request when it went
    // before with the same body and its key is still trusted, else `fresh`.
    SaleRequest take(SaleRequest fresh);
    // The request with `key` is stored, or refused without an earlier unclear send.
    void settled(const QString& key);
    // The request `sent` ended with its storing not known.
    void endedUnclear(SaleRequest sent);
    // Requests of ended drafts whose storing is not known, oldest first.
    const std::vector<SaleRequest>& unclear() const { return _unclear; }
    // One of them is known now (stored, or not).
    void forgetUnclear(const QString& key);

private:
    std::optional<SaleRequest> _draft; // the current draft's request, once taken
    std::vector<SaleRequest> _unclear;
};

// What became of a sale of an ended draft whose storing was not known.
struct EarlierSale {
    enum class Kind {
        Stored,    // found: `stored`; its stock and points are done now (`warnings`)
        NotStored, // the look-up answered without it
        Unknown,   // the look-up failed (`failure`): it may or may not be stored
    };
    Kind kind = Kind::Unknown;
    SaleRequest request;
    std::optional<Transaction> stored;
    QStringList warnings;
    QString failure;
};

// Looks for each of `unclear` by reading back (never by sending it again: its customer may have
// gone); a stored one gets its stock decrease and points, as if its answer had come. Never throws.
QCoro::Task<std::vector<EarlierSale>> checkEarlierSales(std::vector<SaleRequest> unclear);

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
