#include "screens/cashier/sale_till.h"

#include <QPointer>

#include <algorithm>

namespace {

// Keeps a taken request from the look-ups while its payment may still send it.
class KeptHold {
public:
    KeptHold(UnclearSales* store, QString key) : _store(store), _key(std::move(key)) {}
    ~KeptHold()
    {
        if (_store) _store->release(_key);
    }
    KeptHold(const KeptHold&) = delete;
    KeptHold& operator=(const KeptHold&) = delete;

private:
    QPointer<UnclearSales> _store;
    QString _key;
};

QCoro::Task<PaymentCheck> checkWith(std::shared_ptr<SaleTill::State> till, SaleRequest fresh, int userId,
                                    std::optional<int> branchId)
{
    PaymentCheck check;
    if (!till->draft || !sameSale(*till->draft, fresh)) till->draft = fresh;
    SaleRequest own = *till->draft;
    if (const std::optional<SaleRequest> kept = till->store->request(own.send.key)) own = *kept;
    own.retry = fresh.retry;
    const QString key = own.send.key;
    UnclearSales& store = *till->store;
    const bool unclear = store.isUnclear(key);
    // The identical request is itself the question to a back end that honours its trusted key.
    const bool sendAgain = unclear && till->backEnd.channel(own.sale).habit() == KeyHabit::Honours
                           && keyStillTrusted(own.send.firstSentAt) && store.take(key);
    if (sendAgain) check.hold = std::make_shared<KeptHold>(&store, key);

    // Named first: a temporary of a conditional inside co_await is destroyed twice by g++ 12.
    const QString skip = sendAgain ? key : QString();
    std::vector<EarlierSale> told = co_await store.check(userId, branchId, skip);
    const auto ownTold = std::find_if(told.begin(), told.end(),
                                      [&](const EarlierSale& earlier) { return earlier.request.send.key == key; });
    if (ownTold != told.end()) {
        check.ownEarlier = std::move(*ownTold);
        told.erase(ownTold);
    }
    check.earlier = std::move(told);

    if (check.ownEarlier) {
        switch (check.ownEarlier->kind) {
        case EarlierSale::Kind::Stored:
            check.own = PaymentCheck::Own::FoundStored;
            till->draft.reset();
            break;
        case EarlierSale::Kind::NotStored:
            // Certainly not stored: the draft goes as a new request, under a new key.
            own.send = freshSend();
            own.sale.createdAt = QDateTime::currentDateTime();
            till->draft = own;
            check.own = PaymentCheck::Own::New;
            break;
        case EarlierSale::Kind::Unknown: check.own = PaymentCheck::Own::NotKnown; break;
        }
    } else if (sendAgain) {
        check.own = PaymentCheck::Own::SendAgain;
    } else if (store.isUnclear(key)) {
        // Kept, but not looked up by this payment (another look-up has it): not sent meanwhile.
        EarlierSale busy;
        busy.request = own;
        busy.failure = QStringLiteral("sedang diperiksa");
        check.ownEarlier = std::move(busy);
        check.own = PaymentCheck::Own::NotKnown;
    }
    check.request = own;
    check.sameOrderStored = std::any_of(check.earlier.begin(), check.earlier.end(), [&](const EarlierSale& earlier) {
        return earlier.kind == EarlierSale::Kind::Stored && earlier.stored && sameOrder(*earlier.stored, own.sale);
    });
    co_return check;
}

QCoro::Task<SaleOutcome> payWith(std::shared_ptr<SaleTill::State> till, PaymentCheck check,
                                 std::function<void(int)> onRetry, std::shared_ptr<WaitStop> stop)
{
    SaleOutcome outcome;
    outcome.send = check.request.send;
    switch (check.own) {
    case PaymentCheck::Own::NotKnown:
        outcome.kind = SaleOutcome::Kind::Unclear;
        outcome.error = ownSaleNotKnownText(*check.ownEarlier);
        co_return outcome;
    case PaymentCheck::Own::FoundStored: {
        // Its look-up completed it (stock and points) and announced it.
        const EarlierSale& found = *check.ownEarlier;
        outcome.kind = SaleOutcome::Kind::Stored;
        outcome.stored = found.stored;
        outcome.warnings << SaleWarning::foundAfterLostReply << found.steps.warnings;
        outcome.pointsEarned = found.steps.pointsEarned;
        outcome.pointsUsed = found.steps.pointsUsed;
        outcome.customer = found.steps.customer;
        try {
            outcome.autoPrint = co_await till->backEnd.printsEachSale();
        } catch (const std::exception& e) {
            outcome.warnings << SaleWarning::printSkipped + errorText(e);
        }
        co_return outcome;
    }
    case PaymentCheck::Own::New:
        // Kept before it goes: a program that ends halfway leaves it to be looked up.
        till->store->begin(check.request);
        break;
    case PaymentCheck::Own::SendAgain: break;
    }
    outcome = co_await runSale(check.request, till->backEnd, std::move(onRetry), std::move(stop));
    check.hold.reset(); // let go before its end is written down, with no look-up in between
    SaleRequest went = check.request;
    went.send = outcome.send;
    const QString key = went.send.key;
    const bool ours = till->draft && till->draft->send.key == key;
    if (outcome.kind == SaleOutcome::Kind::Unclear) {
        till->store->endedUnclear(went);
        if (ours) till->draft = went;
    } else {
        till->store->end(key);
        // Stored, or certainly not stored: the draft's next payment is a new request.
        if (ours) till->draft.reset();
    }
    co_return outcome;
}

} // namespace

bool PaymentCheck::asksFirst() const
{
    return sameOrderStored || std::any_of(earlier.begin(), earlier.end(), [](const EarlierSale& sale) {
               return sale.kind == EarlierSale::Kind::Unknown;
           });
}

SaleTill::SaleTill(UnclearSales& store, SaleBackEnd backEnd)
    : _state(std::make_shared<State>(State{&store, std::move(backEnd), std::nullopt}))
{
}

void SaleTill::saleIs(const SaleRequest& now)
{
    if (_state->draft && !sameSale(*_state->draft, now)) _state->draft.reset();
}

QCoro::Task<PaymentCheck> SaleTill::check(SaleRequest fresh, int userId, std::optional<int> branchId)
{
    return checkWith(_state, std::move(fresh), userId, branchId);
}

QCoro::Task<SaleOutcome> SaleTill::pay(PaymentCheck check, std::function<void(int)> onRetry,
                                       std::shared_ptr<WaitStop> stop)
{
    return payWith(_state, std::move(check), std::move(onRetry), std::move(stop));
}

QString ownSaleNotKnownText(const EarlierSale& own)
{
    return QStringLiteral("Transaksi ini sudah dikirim tetapi belum dapat dipastikan tersimpan (%1). Transaksi ini "
                          "tidak dikirim ulang: coba Bayar lagi sebentar lagi, atau periksa daftar transaksi.")
        .arg(own.failure);
}
