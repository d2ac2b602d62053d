#pragma once

// What the machine keeps of a write whose end it must know: a sale with what follows it (the stock
// of each tracked line and the member's points), a cash-book entry, a transfer. The cashier and the
// finance sheets build them; the kept writes (services/unclear_sales.h) hold them until their end is
// known and told, and complete a stored sale's follow-ups exactly once, whatever ends the program.

#include "models/cash_book.h"
#include "models/customer.h"
#include "models/transaction.h"
#include "services/api_service.h"
#include "services/unclear_write.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct StockDecrease {
    int menuItemId = 0;
    int quantity = 0;
    QString name;

    friend bool operator==(const StockDecrease&, const StockDecrease&) = default;
};

// What follows a stored sale, worked out when it is rung up: a sale found stored later (after a
// lost answer, from another cashier, after a restart) is completed as its answer would have been.
struct SaleFollowUps {
    std::vector<StockDecrease> stock; // in cart order
    std::optional<int> memberId;      // the member whose balance changes; none when points do not apply
    int pointsEarned = 0;
    int pointsUsed = 0;

    friend bool operator==(const SaleFollowUps&, const SaleFollowUps&) = default;
};

// What a kept write is: a sale of the cashier, or a cash-book write of the finance sheets.
enum class WriteKind { Sale, Entry, Transfer };

struct SaleRequest {
    Transaction sale; // the sale as it is sent, again on a retry; a cash-book entry; a transfer's outgoing half
    SaleFollowUps followUps; // a sale's
    KeyedSend send;          // its key and how it went
    RetryPolicy retry;
    WriteKind kind = WriteKind::Sale;
    QString salesType;                   // a sale's sales type, by name ("Dine In"); empty when none was chosen
    std::optional<Transaction> incoming; // a transfer's incoming half

    // A transfer's two halves as they go.
    TransferPair transfer() const { return TransferPair{sale, incoming.value_or(Transaction{})}; }
};

// Whether two requests are one sale: the same body but for its time, and the same follow-ups.
bool sameSale(const SaleRequest& a, const SaleRequest& b);
// Whether two sales may be the same order: the same account, branch, table, customer, total and
// lines (each line's price carries the sales type's factor).
bool sameOrder(const Transaction& a, const Transaction& b);
// The same, and of the same sales type.
bool sameOrder(const SaleRequest& a, const SaleRequest& b);
// How long after a sale was found stored despite its lost answer the same order is asked about.
inline constexpr std::chrono::minutes foundOrderAsksFor{10};
// `record` as stored under `id` (a record the back end's answer did not give whole).
Transaction withId(Transaction record, std::optional<int> id);

// Everything the kept writes ask of the back end: ApiService (api()), or a simulated back end.
struct SaleBackEnd {
    std::function<WriteChannel<Transaction>(const Transaction& sale)> channel;
    std::function<WriteChannel<CashTransfer>(const TransferPair& pair)> transferChannel;
    // A follow-up's write under its key, and the question about such a key (none when the back end
    // keeps no keys); both throw as ApiService does.
    std::function<QCoro::Task<KeyedAnswer<Json>>(KeyedRequest request, QString key)> sendKeyed;
    std::function<QCoro::Task<std::optional<KeyFate<Json>>>(QString key)> askKey;
    std::function<KeyHabit()> habit;
    std::function<std::optional<qint64>()> serverClock; // as WriteChannel's
    // The member as stored now: a balance is written whole, and another till may have changed it.
    std::function<QCoro::Task<Customer>(int userId, int memberId)> readMember;
    // The base address the back end answers at: a kept write is looked up only where it went.
    std::function<QString()> address;
    // A follow-up whose answer is lost goes again only to a back end that honours its key.
    RetryPolicy followUpRetry{2, std::chrono::milliseconds(500)};

    static SaleBackEnd api();
};

// One follow-up of a stored sale: its exact request, under a key made from the sale's, written down
// before it goes, so that after a restart it is sent again as it went (a replay to a back end that
// keeps keys), asked about by its key, or, to a back end that keeps no keys, never sent again.
struct FollowUpStep {
    enum class What { Stock, Points };
    enum class State {
        Waiting, // not sent yet, or sent (send.mayBeStored) and its end not known yet
        Done,    // applied
        Refused, // certainly not applied: the back end refused it (`failure`)
        Unclear, // may or may not be applied, and never sent again (`failure`)
        // Applied, and maybe twice: sent again to a back end that no longer kept its key
        MaybeTwice,
    };
    What what = What::Stock;
    QString name;                        // the stock line's item, the member, for the warnings
    std::optional<KeyedRequest> request; // the points' once the member is read
    KeyedSend send;
    State state = State::Waiting;
    QString failure;

    friend bool operator==(const FollowUpStep&, const FollowUpStep&) = default;
};

// The steps of a sale stored as `saleId`: one stock decrease per tracked line, then the points
// (planned, their request built when the member is read), each under "<sale key>-stock-<n>" or
// "<sale key>-points".
std::vector<FollowUpStep> planFollowUps(const SaleRequest& request, std::optional<int> saleId);

// What the follow-ups of a stored sale came to: failures are warnings (the sale is stored).
struct StoredSteps {
    QStringList warnings;
    int pointsEarned = 0;
    int pointsUsed = 0;
    std::optional<Customer> customer; // the member as written with its new balance
};

// Runs the steps that wait, in order, each by the rule of unclear writes; `persist` writes the steps
// down and runs before each request goes. What the steps came to, as warnings and points.
QCoro::Task<StoredSteps> runFollowUps(SaleBackEnd backEnd, SaleRequest request,
                                      std::shared_ptr<std::vector<FollowUpStep>> steps, std::function<void()> persist);
// What finished steps came to (after a restart, or for a look-up that found them done).
StoredSteps stepsOutcome(const SaleRequest& request, const std::vector<FollowUpStep>& steps);

// What became of a write whose storing was not known.
struct EarlierSale {
    enum class Kind {
        Stored,    // found: `stored`; a sale's stock decrease and points are done (`steps`)
        NotStored, // certainly not stored
        Unknown,   // not known yet (`failure`): it may or may not be stored
    };
    Kind kind = Kind::Unknown;
    SaleRequest request;
    std::optional<Transaction> stored;         // the sale, the entry, a transfer's outgoing half
    std::optional<Transaction> storedIncoming; // a transfer's incoming half
    // Stored twice by a back end that stopped keeping keys: the other copies of the very request;
    // `copiesUnknown` when they could not be read.
    std::vector<Transaction> copies;
    bool copiesUnknown = false;
    bool afterLostAnswer = false; // stored though an answer was lost: found, or its key answered
    // The sale was told as stored while its follow-ups ran: only what became of them is to tell.
    bool saleTold = false;
    StoredSteps steps;
    QString failure;
    QString waitsFor; // Unknown: the back end it went to, when the application points elsewhere
};

// The warning texts of a stored sale.
namespace SaleWarning {
inline const QString unreadableReply = QStringLiteral(
    "Balasan server tidak terbaca; data di layar ini diambil dari kasir.");
inline const QString foundAfterLostReply = QStringLiteral(
    "Jawaban server tidak diterima; transaksi ditemukan tersimpan di server.");
inline const QString stockNotDecreased = QStringLiteral("Stok belum berkurang untuk: ");
inline const QString stockUnclear = QStringLiteral("Stok belum tentu diperbarui untuk: ");
inline const QString pointsNotWritten = QStringLiteral("Poin member belum diperbarui: ");
inline const QString pointsUnclear = QStringLiteral("Poin member belum tentu diperbarui: ");
inline const QString stockMaybeTwice = QStringLiteral(
    "Server tidak lagi menyimpan kunci permintaan: stok mungkin berkurang dua kali untuk: ");
inline const QString pointsMaybeTwice = QStringLiteral(
    "Server tidak lagi menyimpan kunci permintaan: poin member mungkin diperbarui dua kali; ");
inline const QString followUpsGoOn = QStringLiteral(
    "Berhenti menunggu: stok dan poin member masih diperbarui; hasilnya diberitahukan setelah selesai.");
inline const QString printSkipped = QStringLiteral("Cetak otomatis dilewati: ");
inline const QString earlierSaleUnknown = QStringLiteral(
    "Transaksi sebelumnya belum tentu tersimpan; diperiksa lagi sebelum pembayaran berikutnya.");
inline const QString copiesNotRead = QStringLiteral(
    "Server tidak lagi menyimpan kunci transaksi, dan transaksi ini dikirim lebih dari sekali: mungkin tersimpan "
    "dua kali. Periksa daftar transaksi.");
} // namespace SaleWarning
