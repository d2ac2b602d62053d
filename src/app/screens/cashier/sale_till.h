#pragma once

// One cashier's sales from "Bayar" to their end. A request belongs to one draft (the sale from one
// real change to the next), never to its content: paid again unchanged after an unclear end, the
// draft's request goes again as it went (same key, same time) to a back end that honours its key,
// and is otherwise looked up, never sent again, until its end is known. A real change of the sale
// ends the draft; its unclear request stays among the machine's unclear writes (UnclearSales),
// which are looked up and told before the next payment, or by the page in front once this cashier
// is gone.

#include "screens/cashier/sale_chain.h"
#include "services/unclear_sales.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What a payment found out before its sale goes.
struct PaymentCheck {
    enum class Own {
        New,         // the draft's request goes (the first payment, or the earlier one certainly not stored)
        SendAgain,   // the draft's unclear request goes again as it went: the back end honours its key
        FoundStored, // the draft's earlier request is stored: nothing goes, `ownEarlier` is it
        NotKnown,    // the draft's earlier request is not known yet: nothing goes (`ownEarlier`)
    };
    Own own = Own::New;
    SaleRequest request;                   // what goes
    std::optional<EarlierSale> ownEarlier; // FoundStored and NotKnown: what its look-up found
    std::vector<EarlierSale> earlier;      // the other sales of the account and branch, to be told now
    // A sale found stored after its answer was lost is this very order: the cashier is asked,
    // "Batal" first, at every payment until the cart changes or the cashier goes on.
    bool sameOrderStored = false;
    // Holds the draft's kept request while the payment runs (SendAgain); let go when dropped.
    std::shared_ptr<void> hold;

    // Whether the cashier must choose before the sale goes, "Batal" being the default: an earlier
    // sale is not known, or was found stored as this very order.
    bool asksFirst() const;
};

// A payment may outlive its cashier screen (a table's cashier closed while the sale is saved): the
// till's state is shared with the running payment, which ends its bookkeeping either way; what it
// comes to is then told by the page in front.
class SaleTill {
public:
    // `store` outlives the till.
    explicit SaleTill(UnclearSales& store);

    // The sale on screen is now `now`: a real change ends the draft (its next payment is a new
    // sale with a new key); a choice that changes nothing keeps it.
    void saleIs(const SaleRequest& now);
    // "Clear", or the success dialog closed: the draft ends.
    void endDraft();
    // The draft's request once paid.
    const std::optional<SaleRequest>& draftRequest() const { return _state->draft; }

    // The first half of a payment of `fresh` (the sale on screen, built now under a new key): the
    // draft's own request as it went, and what became of the earlier unclear sales. `stop` ends
    // the wait for the look-ups (what they have not found is not known). Never throws.
    QCoro::Task<PaymentCheck> check(SaleRequest fresh, int userId, std::optional<int> branchId,
                                    std::shared_ptr<WaitStop> stop = {});
    // The second half: the sale goes (or is already known). Never throws.
    QCoro::Task<SaleOutcome> pay(PaymentCheck check, std::function<void(int attempt)> onRetry = {},
                                 std::shared_ptr<WaitStop> stop = {});

    // What the payment came to has been shown to the cashier (the success dialog, the error); the
    // earlier sales of a check once their notice has been shown.
    void toldOutcome(const QString& key);
    void told(const std::vector<EarlierSale>& earlier);
    // The cashier goes on with a payment whose order was found stored: it is not asked again.
    void goOnWith(const SaleRequest& sale);

    // Whether the default printer prints each sale by itself (the back end's saved printers by default).
    void setPrintsEachSale(std::function<QCoro::Task<bool>()> printsEachSale);

    struct State {
        QPointer<UnclearSales> store;
        std::weak_ptr<WriteOwner> owner;
        std::optional<SaleRequest> draft;
        std::function<QCoro::Task<bool>()> printsEachSale;
    };

private:
    std::shared_ptr<WriteOwner> _owner;
    std::shared_ptr<State> _state;
};

// "Transaksi ini sudah dikirim tetapi belum dapat dipastikan tersimpan (…)": a draft's own earlier
// request that is not known yet.
QString ownSaleNotKnownText(const EarlierSale& own);
