#pragma once

// The writes of this machine whose end must be known and told, kept above every screen and in the
// data folder: the sales of every cashier (the home screen's and each table's) and the cash-book
// entries and transfers of the finance sheets. Closing a screen, quitting or a crash never drops
// one:
// - A write goes in before its request is sent, and it names the back end it went to: it is looked
//   up only there (before the next sale of its account and branch, as soon as the back end answers
//   again, and at the start).
// - A stored sale's follow-ups (stock, points) are written down, each with its exact request and a
//   key made from the sale's, before any of them goes: done again after a restart, each is a replay
//   or is never sent again, never a second decrease.
// - A write's end counts as told only once it has been shown. Whoever will show it (the payment's
//   cashier, the sheet, the notice over the page in front) claims it with a WriteOwner; when the
//   owner goes before showing it, the end is free again for the page in front.
// One running program keeps one file: a second start on the same data folder hands over to the first
// and ends before anything reads the folder.

#include "services/kept_writes_file.h"
#include "services/sale_records.h"
#include "services/write_activity.h"
#include "utils/wakeups.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class UnclearSales;

// A write's record could not be put on the disk before its request would go: nothing went, and the
// write is not kept. `what()` says which folder and why, and what the user does about it.
class WriteNotRecorded : public std::runtime_error {
public:
    WriteNotRecorded(const QString& folder, const QString& failure);
    QString message() const { return QString::fromStdString(what()); }
};

// Whoever tells the ends of kept writes (a cashier, a sheet, the notice over the page in front):
// while it lives, the ends it claims are told by it alone.
class WriteOwner {
public:
    explicit WriteOwner(UnclearSales& store);
    ~WriteOwner();
    WriteOwner(const WriteOwner&) = delete;
    WriteOwner& operator=(const WriteOwner&) = delete;

private:
    QPointer<UnclearSales> _store;
};

class UnclearSales : public QObject {
    Q_OBJECT
public:
    // `filePath`: where the writes are kept; empty keeps them in memory only.
    UnclearSales(QString filePath, SaleBackEnd backEnd);
    ~UnclearSales() override;

    // The application's, in the data folder, against ApiService. It looks its writes up whenever
    // the back end answers again.
    static UnclearSales& instance();
    static QString defaultFilePath();

    const SaleBackEnd& backEnd() const { return _backEnd; }

    // Reads the file again, dropping what is in memory (the start, and a restart in tests). A row
    // that cannot be read is set aside beside the file, never overwritten, and the others are kept;
    // fileTrouble() says so.
    void load();
    // What the user must hear of the file: rows that could not be read and where they went, or that
    // it cannot be written any more; empty when there is nothing (troubleTold() once it has been
    // shown).
    const QString& fileTrouble() const { return _fileTrouble; }
    void troubleTold();

    // Saves made while a batch is open reach the file once, when the last batch closes; a write's
    // record before its request goes reaches it at once all the same. Saves outside a batch are
    // made once per turn of the event loop.
    class SaveBatch {
    public:
        explicit SaveBatch(UnclearSales& store);
        ~SaveBatch();
        SaveBatch(const SaveBatch&) = delete;
        SaveBatch& operator=(const SaveBatch&) = delete;

    private:
        QPointer<UnclearSales> _store;
    };

    // ---- A write's own request -------------------------------------------------------------------
    // Before its request goes: kept as being sent (no look-up touches it) until its end, or until
    // endedUnclear(); `owner` tells its end. The file notes that it goes now (goes()). Throws
    // WriteNotRecorded when the file cannot be written: the request must not go, and is not kept.
    void begin(const SaleRequest& request, std::weak_ptr<WriteOwner> owner = {});
    // A kept request goes (again) now: the file notes the time before it does, so that after the
    // program ends a late commit of it is still waited for, as long as of one whose answer was lost.
    // Throws WriteNotRecorded when the file cannot be written: it does not go, and waits as it was.
    void goes(const QString& key);
    // `onRetry` of sendUntilKnown that notes each further attempt first; when that cannot be
    // written, `stop` ends the attempts (the write is then unclear, as when the cashier stops).
    std::function<void(int)> notingAttempts(const QString& key, std::function<void(int)> onRetry,
                                            std::shared_ptr<WaitStop> stop = {});
    // Takes a kept request for a payment that sends it again; false when it is not kept, sent, looked up or known.
    bool take(const QString& key);
    // Lets a taken request wait again, as it was (a payment that did not go).
    void release(const QString& key);
    // Its end is not known: it waits to be looked up, as `request` says it went.
    void endedUnclear(const SaleRequest& request);
    // It is stored (`found`: the stored record, its copies, whether an answer was lost). A sale's
    // follow-ups are written down now, before any of them goes (complete() sends them); one found
    // stored again (a payment while a look-up completes it) keeps the steps planned first.
    void storedAs(const QString& key, const EarlierSale& found);
    // Sends the stored sale's follow-ups that wait, once; what they came to. While another run
    // sends them, it waits for that run's end. Never throws.
    QCoro::Task<StoredSteps> complete(QString key);
    // Certainly not stored: refused by the back end, or found so (`failure`).
    void notStored(const QString& key, const QString& failure);
    // Its end has been shown: it leaves. A sale found stored after its answer was lost is
    // remembered for the cashier who rings up the same order again, unless it was shown as its own
    // payment's success (`asItsSuccess`): the order was done before the cashier's eyes. A sale told
    // as stored while its follow-ups still run stays until what became of them is told.
    void told(const QString& key, bool asItsSuccess = false);
    // `owner` tells its end from now on; disown() lets whoever is in front tell it.
    void claim(const QString& key, std::weak_ptr<WriteOwner> owner);
    void disown(const QString& key);

    // ---- Looking up ------------------------------------------------------------------------------
    // Whether a request with this key is kept and its end not known (waiting or busy).
    bool isUnclear(const QString& key) const;
    std::optional<SaleRequest> request(const QString& key) const;
    // A kept write found stored whose end is not told yet, as it stands now: a sale whose follow-ups
    // still wait or run says so in its warnings. None when it is not kept as stored.
    std::optional<EarlierSale> storedSoFar(const QString& key) const;
    // Every request waiting to be looked up (those for another back end among them).
    std::vector<SaleRequest> waiting() const;

    // Looks up the waiting writes of the account and branch (all but `skip`) after any look-up
    // already running, and answers what is known of them and of the earlier look-ups, claimed by
    // `owner` (who calls told() once it has shown them), with those still not known and, once in a
    // run, those waiting for another back end. `stop` ends the wait at once: the look-up goes on by
    // itself, and what it has not found yet is answered as not known. Never throws.
    QCoro::Task<std::vector<EarlierSale>> check(int userId, std::optional<int> branchId, QString skip = {},
                                                std::weak_ptr<WriteOwner> owner = {},
                                                std::shared_ptr<WaitStop> stop = {});
    // What became of the write with `key`: what is known of it, or what a look-up now finds (after
    // any look-up already running). Never throws.
    QCoro::Task<EarlierSale> lookUpNow(QString key);
    // Looks up every waiting write that no living owner will look up itself, and completes stored
    // sales whose follow-ups wait (what it finds waits to be told). Never throws.
    QCoro::Task<> checkAll();
    // Starts checkAll() unless one runs or nothing waits.
    void checkSoon();
    bool isChecking() const { return _checking; }
    // Completes once no look-up runs (at once when none does); always true.
    QCoro::Task<bool> lookUpsDone();

    // ---- Telling ---------------------------------------------------------------------------------
    // The known ends of the account that nobody living claims, claimed now by `owner`.
    std::vector<EarlierSale> claimUntold(int userId, std::weak_ptr<WriteOwner> owner);
    // Whether any known end of the account waits for a teller.
    bool hasUntold(int userId) const;

    // Orders found stored after their answer was lost: while a cart is the same order, every
    // payment asks again, until the cashier goes on with it.
    // Only the same table, sales type and customer, and only for foundOrderAsksFor after it was
    // found: the next guest's identical order is the common case.
    bool isFoundOrder(const SaleRequest& sale, const QDateTime& now = QDateTime::currentDateTime()) const;
    void goOnWith(const SaleRequest& sale);

signals:
    void changed();

private:
    friend class WriteOwner;

    // What of a stored write has been shown.
    enum class Told {
        Nothing,
        Sale,  // the sale as stored, while its follow-ups still ran: what became of them is still to tell
        Whole, // everything; it stays only until its copies are read
    };

    struct Kept {
        SaleRequest request;
        int userId = 0;
        std::optional<int> branchId;
        QString backEnd; // the base address it went to
        EarlierSale::Kind state = EarlierSale::Kind::Unknown;
        WriteActivity activity = WriteActivity::Idle; // moved only by moveActivity()/endActivity()
        std::optional<Transaction> stored;
        std::optional<Transaction> storedIncoming;
        std::vector<Transaction> copies;
        // Its copies could not be read yet (a back end that stopped keeping keys was sent it twice):
        // it stays, told or not, and is read again until they are known.
        bool copiesUnknown = false;
        Told told = Told::Nothing;
        bool afterLostAnswer = false;
        std::shared_ptr<std::vector<FollowUpStep>> steps; // a stored sale's, once written down
        bool completed = false;                           // a stored one's follow-ups have all ended
        QStringList warnings;                             // beside what the steps say
        QString failure;
        std::weak_ptr<WriteOwner> owner;
        bool toldWaiting = false; // waiting for another back end, said in this run
    };

    static Kept keptOf(const SaleRequest& request, QString backEnd);
    bool _isKnown(const Kept& kept) const;
    EarlierSale _earlierOf(const Kept& kept) const;
    QCoro::Task<std::vector<EarlierSale>> _lookUp(std::function<bool(const Kept&)> which);
    QCoro::Task<EarlierSale> _settle(SaleRequest request);
    QCoro::Task<> _readCopies(QString key);
    void _ownerGone();
    Kept _keptOfRow(const Json& row) const;
    // Emits changed() and saves once this turn of the event loop ends (or the last batch closes).
    void _save();
    // Saves now; the failure, empty once on the disk.
    QString _saveNow();
    // Saves what waited for the end of a turn or a batch; a save that starts to fail is said.
    void _flush();
    // Notes that the write goes now, on the disk; the failure, empty once noted.
    QString _noteGoes(const QString& key);
    Kept* _find(const QString& key);
    const Kept* _find(const QString& key) const;

    QString _filePath;
    KeptWritesFile _file;
    std::vector<Json> _unreadable; // rows that could not be set aside: written back as they came
    QString _fileTrouble;
    int _batches = 0;
    bool _unsaved = false;
    bool _flushQueued = false;
    bool _flushFailing = false;
    SaleBackEnd _backEnd;
    std::vector<Kept> _kept;
    struct FoundOrder {
        SaleRequest request; // as sent, with the time it was found
        QDateTime foundAt;
    };
    std::vector<FoundOrder> _foundOrders;
    bool _checking = false;
    Wakeups _checkDone;  // a look-up waits for the one running
    Wakeups _stepsEnded; // a completion waits for the one running
};

// A cash-book entry and a transfer pressed in a sheet that keeps its draft's request: kept among
// the machine's writes from before it goes, claimed by the sheet's `owner` while the sheet is open.
// Pressed again after an unclear end, the earlier request is looked up first (never sent again
// blindly): found, it is the answer (`earlierPress` when the draft changed since, and then nothing is
// sent); certainly absent, the draft goes as a new request; not known, nothing goes (WriteUnclear),
// unless the draft is unchanged and the back end honours its trusted key, when the identical request
// is itself the question. An unclear one stays when the sheet closes, to be looked up and told over
// the page in front. `stop` ends the wait at once: the write is then unclear (WriteUnclear), and a
// request or look-up in flight goes on by itself. Throws WriteUnclear, StoredButUnreadable,
// WriteNotRecorded (nothing went), or the back end's refusal.
QCoro::Task<SentOnce<Transaction>> createTransactionOnce(std::shared_ptr<KeptRequest<Transaction>> kept,
                                                         Transaction record, RetryPolicy policy,
                                                         std::function<void()> onRetry = {},
                                                         std::weak_ptr<WriteOwner> owner = {},
                                                         std::shared_ptr<WaitStop> stop = {});
QCoro::Task<SentOnce<CashTransfer>> createCashTransferOnce(std::shared_ptr<KeptRequest<TransferPair>> kept,
                                                           TransferPair pair, RetryPolicy policy,
                                                           std::function<void()> onRetry = {},
                                                           std::weak_ptr<WriteOwner> owner = {},
                                                           std::shared_ptr<WaitStop> stop = {});
