#pragma once

// The home screen's transaction cards: a list view whose delegate paints each card, so no widget
// is built per row. The view never scrolls by itself: it is as tall as its rows and scrolls with
// the dashboard's column, which paints only the cards on screen.

#include "models/transaction.h"

#include <QListView>

#include <vector>

class TransactionCardModel;

class TransactionCardList : public QListView {
    Q_OBJECT
public:
    // The texts of a card beside its customer name (Qt::DisplayRole), for the delegate and tests.
    enum Role { DetailRole = Qt::UserRole + 1, TotalRole, ProfitRole };

    explicit TransactionCardList(QWidget* parent = nullptr);

    // Shows these transactions, in order; the profit badge only with showProfit.
    void setTransactions(std::vector<Transaction> transactions, bool showProfit);
    int count() const;
    const Transaction& transactionAt(int row) const;

signals:
    void transactionClicked(int row);

protected:
    // The list never scrolls by itself, whatever asks it to: the dashboard's column scrolls it.
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TransactionCardModel* _model = nullptr;
};
