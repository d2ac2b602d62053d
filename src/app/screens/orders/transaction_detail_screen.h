#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "models/transaction.h"
#include "widgets/placeholder_page.h"

class TransactionDetailScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit TransactionDetailScreen(Transaction transaction, QWidget* parent = nullptr)
        : PlaceholderPage(QStringLiteral("Detail Transaksi"), QStringLiteral("transactionDetailScreen"), parent),
          _transaction(std::move(transaction))
    {
    }
    const Transaction& transaction() const { return _transaction; }

private:
    Transaction _transaction;
};
