#include "screens/cashier/sale_till.h"

#include "services/api_service.h"
#include "services/printing/printer_choice.h"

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

QCoro::Task<bool> printsEachSaleByApi()
{
    // Only whether the default printer prints by itself: its paper is read when it prints.
    co_return defaultPrinterPrintsEachSale(co_await ApiService::getSavedPrinters());
}

// The draft's kept request no longer belongs to this till's sale: the page in front tells its end.
void letGo(SaleTill::State& till)
{
    if (till.draft && till.store) till.store->disown(till.draft->send.key);
    till.draft.reset();
}

QCoro::Task<PaymentCheck> checkWith(std::shared_ptr<SaleTill::State> till, SaleRequest fresh, int userId,
                                    std::optional<int> branchId, std::shared_ptr<WaitStop> stop)
{
    PaymentCheck check;
    check.request = fresh;
    if (!till->store) co_return check;
    if (till->draft && !sameSale(*till->draft, fresh)) letGo(*till);
    if (!till->draft) till->draft = fresh;
    SaleRequest own = *till->draft;
    if (const std::optional<SaleRequest> kept = till->store->request(own.send.key)) own = *kept;
    own.retry = fresh.retry;
    const QString key = own.send.key;
    UnclearSales& store = *till->store;
    // The identical request is itself the question to a back end that honours its trusted key; a
    // look-up that has it now ends first.
    bool sendAgain = false;
    if (store.isUnclear(key) && maySendAgain(store.backEnd().habit(), own.send, store.backEnd().serverClock())) {
        co_await unlessStopped(store.lookUpsDone(), stop);
        if (!till->store) co_return check;
        sendAgain = store.take(key);
    }
    if (sendAgain) check.hold = std::make_shared<KeptHold>(&store, key);

    // Named first: a temporary of a conditional inside co_await is destroyed twice by g++ 12.
    const QString skip = sendAgain ? key : QString();
    std::vector<EarlierSale> told = co_await store.check(userId, branchId, skip, till->owner, stop);
    if (!till->store) co_return check;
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
            // Certainly not stored: the draft goes as a new request, under a new key; the old one's
            // end needs no telling of its own.
            till->store->told(key);
            own.send = freshSend();
            own.sale.createdAt = QDateTime::currentDateTime();
            till->draft = own;
            check.ownEarlier.reset();
            check.own = PaymentCheck::Own::New;
            break;
        case EarlierSale::Kind::Unknown: check.own = PaymentCheck::Own::NotKnown; break;
        }
    } else if (sendAgain) {
        check.own = PaymentCheck::Own::SendAgain;
    } else if (std::optional<EarlierSale> stored = store.storedSoFar(key)) {
        // Found stored by a look-up whose wait the cashier stopped, its follow-ups maybe still under
        // way: this draft is done, never sent as new; what the follow-ups come to is told here later.
        store.claim(key, till->owner);
        check.ownEarlier = std::move(stored);
        check.own = PaymentCheck::Own::FoundStored;
        till->draft.reset();
    } else if (store.isUnclear(key)) {
        // Kept, but not looked up by this payment (another look-up has it): not sent meanwhile.
        EarlierSale busy;
        busy.request = own;
        busy.failure = QStringLiteral("masih diperiksa");
        check.ownEarlier = std::move(busy);
        check.own = PaymentCheck::Own::NotKnown;
    }
    check.request = own;
    // Only a sale whose own telling is still to come (not one whose follow-ups alone are told).
    check.sameOrderStored = store.isFoundOrder(own)
                            || std::any_of(check.earlier.begin(), check.earlier.end(), [&](const EarlierSale& earlier) {
                                   return earlier.kind == EarlierSale::Kind::Stored && !earlier.saleTold
                                          && sameOrder(earlier.request, own);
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
        outcome.copies = found.copies;
        outcome.warnings << SaleWarning::foundAfterLostReply << found.steps.warnings;
        if (found.copiesUnknown) outcome.warnings << SaleWarning::copiesNotRead;
        outcome.pointsEarned = found.steps.pointsEarned;
        outcome.pointsUsed = found.steps.pointsUsed;
        outcome.customer = found.steps.customer;
        break;
    }
    case PaymentCheck::Own::New:
    case PaymentCheck::Own::SendAgain:
        outcome = co_await runSale(check.request, till->store, till->owner, std::move(onRetry), stop);
        check.hold.reset(); // let go after its end is written down, with no look-up in between
        SaleRequest went = check.request;
        went.send = outcome.send;
        const bool ours = till->draft && till->draft->send.key == went.send.key;
        if (outcome.kind == SaleOutcome::Kind::Unclear) {
            if (ours) till->draft = went;
        } else if (ours) {
            // Stored, or certainly not stored: the draft's next payment is a new request.
            till->draft.reset();
        }
        break;
    }
    if (outcome.kind != SaleOutcome::Kind::Stored) co_return outcome;
    try {
        if (till->printsEachSale) {
            const std::optional<bool> prints = co_await unlessStopped(till->printsEachSale(), stop);
            if (prints) outcome.autoPrint = *prints;
            else outcome.warnings << SaleWarning::printSkipped + QStringLiteral("berhenti menunggu");
        }
    } catch (const std::exception& e) {
        outcome.warnings << SaleWarning::printSkipped + errorText(e);
    }
    co_return outcome;
}

} // namespace

bool PaymentCheck::asksFirst() const
{
    return sameOrderStored || std::any_of(earlier.begin(), earlier.end(), [](const EarlierSale& sale) {
               return sale.kind == EarlierSale::Kind::Unknown && sale.waitsFor.isEmpty();
           });
}

SaleTill::SaleTill(UnclearSales& store)
    : _owner(std::make_shared<WriteOwner>(store)),
      _state(std::make_shared<State>(State{&store, _owner, std::nullopt, [] { return printsEachSaleByApi(); }}))
{
}

void SaleTill::saleIs(const SaleRequest& now)
{
    if (_state->draft && !sameSale(*_state->draft, now)) letGo(*_state);
}

void SaleTill::endDraft()
{
    letGo(*_state);
}

QCoro::Task<PaymentCheck> SaleTill::check(SaleRequest fresh, int userId, std::optional<int> branchId,
                                          std::shared_ptr<WaitStop> stop)
{
    return checkWith(_state, std::move(fresh), userId, branchId, std::move(stop));
}

QCoro::Task<SaleOutcome> SaleTill::pay(PaymentCheck check, std::function<void(int)> onRetry,
                                       std::shared_ptr<WaitStop> stop)
{
    return payWith(_state, std::move(check), std::move(onRetry), std::move(stop));
}

void SaleTill::toldOutcome(const QString& key)
{
    if (_state->store) _state->store->told(key, true);
}

void SaleTill::told(const std::vector<EarlierSale>& earlier)
{
    if (!_state->store) return;
    for (const EarlierSale& sale : earlier)
        if (sale.kind != EarlierSale::Kind::Unknown) _state->store->told(sale.request.send.key);
}

void SaleTill::goOnWith(const SaleRequest& sale)
{
    if (_state->store) _state->store->goOnWith(sale);
}

void SaleTill::setPrintsEachSale(std::function<QCoro::Task<bool>()> printsEachSale)
{
    _state->printsEachSale = std::move(printsEachSale);
}

QString ownSaleNotKnownText(const EarlierSale& own)
{
    return QStringLiteral("Transaksi ini sudah dikirim tetapi belum dapat dipastikan tersimpan (%1). Transaksi ini "
                          "tidak dikirim ulang: coba Bayar lagi sebentar lagi, atau periksa daftar transaksi.")
        .arg(own.failure);
}
