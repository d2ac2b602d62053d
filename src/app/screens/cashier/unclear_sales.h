#pragma once

// The sales of this machine whose storing is not known, kept above every cashier screen: the home
// screen's cashier and each table's share them, and they are kept in the data folder, so that
// closing a cashier or quitting never drops one. A sale goes in before its request is sent (a quit
// halfway leaves it to be looked up after the restart) and leaves once its end is known. Each is
// looked up before the next sale of its account and branch from any cashier, and as soon as the
// back end answers again; one found stored gets its stock decrease and points then, once (it leaves
// the store before they are sent). What a look-up found waits to be told by the next payment of its
// account and branch.

#include "screens/cashier/sale_chain.h"
#include "utils/wakeups.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class UnclearSales : public QObject {
    Q_OBJECT
public:
    // `filePath`: where the sales are kept; empty keeps them in memory only.
    UnclearSales(QString filePath, SaleBackEnd backEnd);

    // The application's, in the data folder, against ApiService. It looks its sales up whenever
    // the back end answers again.
    static UnclearSales& instance();
    static QString defaultFilePath();

    // Reads the file again, dropping what is in memory (the start, and a restart in tests). A
    // file that cannot be read is set aside beside it, never overwritten.
    void load();

    // ---- A payment's own request -----------------------------------------------------------------
    // Before its request goes: kept as busy (no look-up touches it) until end() or endedUnclear().
    void begin(const SaleRequest& request);
    // Takes a kept request for a payment that sends it again; false when it is not kept or busy.
    bool take(const QString& key);
    // Lets a taken request wait again, as it was (a payment that did not go).
    void release(const QString& key);
    // Its end is known (stored and completed by the payment, or certainly not stored).
    void end(const QString& key);
    // Its end is not known: it waits to be looked up, as `request` says it went.
    void endedUnclear(const SaleRequest& request);

    // ---- Looking up ------------------------------------------------------------------------------
    // Whether a request with this key is kept (waiting or busy), and the kept request.
    bool isUnclear(const QString& key) const;
    std::optional<SaleRequest> request(const QString& key) const;
    // Every request waiting to be looked up.
    std::vector<SaleRequest> waiting() const;

    // Looks up the waiting requests of the account and branch (all but `skip`), after any look-up
    // already running, and answers what became of them together with what earlier look-ups found
    // and nobody was told yet; all of that counts as told from now on. Never throws.
    QCoro::Task<std::vector<EarlierSale>> check(int userId, std::optional<int> branchId, QString skip = {});
    // Looks up every waiting request (what it finds waits to be told). Never throws.
    QCoro::Task<> checkAll();
    // Starts checkAll() unless one runs or nothing waits.
    void checkSoon();
    bool isChecking() const { return _checking; }

signals:
    void changed();

private:
    struct Kept {
        SaleRequest request;
        int userId = 0;
        std::optional<int> branchId;
        bool busy = false;
        std::optional<EarlierSale> untold; // found, not yet told
        bool completed = true;             // a stored one's stock and points were sent
        QString lastFailure;               // why its last look-up did not know
    };

    static Kept keptOf(const SaleRequest& request, bool busy);
    QCoro::Task<std::vector<EarlierSale>> _lookUp(std::function<bool(const Kept&)> which);
    QCoro::Task<EarlierSale> _lookUpOne(SaleRequest request);
    void _save();
    Kept* _find(const QString& key);
    const Kept* _find(const QString& key) const;

    QString _filePath;
    SaleBackEnd _backEnd;
    std::vector<Kept> _kept;
    bool _checking = false;
    Wakeups _checkDone; // a look-up waits for the one running
};
