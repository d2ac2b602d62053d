#pragma once

// One return of a stored sale, run against the back end apart from any screen: closing the detail
// or the window never leaves half a return, the chain finishes or puts the sale back as it was.
//
// The protocol has no conditional or batched write, so the chain reads the sale afresh, writes each
// touched menu item's lines (delete, then insert), and stores status and amounts last. Any failure
// on the way restores every touched item and the amounts from the snapshot it read.

#include "models/transaction.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

struct ReturnOutcome {
    enum class Kind {
        Done,          // stored; `transaction` read again (or, when that failed, as planned)
        Changed,       // the sale differs from what the screen showed: nothing written
        ReadFailed,    // the fresh read failed: nothing written
        RolledBack,    // a write failed and the sale is back as it was
        RestoreFailed, // a write failed and so did putting it back: the sale may be incomplete
    };
    Kind kind = Kind::ReadFailed;
    // The sale to show: read afresh when possible.
    std::optional<Transaction> transaction;
    // Done: false when the sale could not be read again and shows the planned lines.
    bool reloaded = true;
    double refund = 0;
    QString error; // the failure's text, for "Gagal melakukan retur: "
};

// `shown` is the sale as the screen shows it (every line, "[RETUR]" ones included); `chosen` the
// quantities per remaining line. The caller has checked the id, the reason and that something is
// chosen. Never throws.
QCoro::Task<ReturnOutcome> runReturn(Transaction shown, std::vector<int> chosen);

// Returns still working, including those whose screen has closed.
int runningReturns();

// The sale as stored now, with its lines: the protocol has no single-sale read, so the sale's
// own creation second is read (by branch, else by account) and the sale picked by id. Throws when
// the read fails or the sale is not there.
QCoro::Task<Transaction> readSaleAgain(Transaction sale);
