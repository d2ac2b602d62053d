/*
 * Records what follows a sale on the back end. Each stock decrease, and the member's point
 * balance, becomes a follow-up step sent under an idempotency key derived from the sale's key.
 * planFollowUps creates the steps, and runFollowUps sends each waiting one through a channel built
 * from SaleBackEnd. After every state change runFollowUps calls persist, so a program that
 * restarts can resume from the saved steps. stepsOutcome then turns the final states into points
 * credited and warnings. SaleBackEnd bundles the back-end calls as functions, and api() wires them
 * to ApiService.
 */
#include "services/sale_records.h"

#include "models/loyalty.h"
#include "services/api_config.h"
#include "utils/json_value.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

Json orderOf(const Transaction& sale)
{
    Json order = Json::object();
    order["user_id"] = sale.userId;
    // An absent branch or table becomes JSON null, which differs from any present value.
    order["branch_id"] = sale.branchId ? Json(*sale.branchId) : Json();
    order["table"] = sale.tableNumber ? Json(sale.tableNumber->toStdString()) : Json();
    order["customer_name"] = sale.customerName.toStdString();
    // Amounts are compared as rounded hundredths, so totals of 999.9 and 1000.1 hundredths both
    // become 1000 and compare equal.
    order["total"] = std::llround(sale.total * 100);
    Json lines = Json::array();
    for (const TransactionItem& line : sale.items) {
        Json row = Json::object();
        row["menu_item_id"] = line.menuItemId;
        row["menu_name"] = line.menuName.toStdString();
        row["quantity"] = line.quantity;
        row["price"] = std::llround(line.price * 100);
        lines.push_back(std::move(row));
    }
    order["items"] = std::move(lines);
    return order;
}

QCoro::Task<Customer> readMemberByApi(int userId, int memberId)
{
    // All of the user's customers are fetched and the member is picked by id; a missing member
    // throws.
    const std::vector<Customer> customers = co_await ApiService::getCustomersByUserId(userId);
    const auto member = std::find_if(customers.begin(), customers.end(),
                                     [&](const Customer& c) { return c.id == memberId; });
    if (member == customers.end()) throw ApiException(QStringLiteral("customer tidak ditemukan"));
    co_return *member;
}

QCoro::Task<std::optional<KeyFate<Json>>> askFollowUpKey(QString key)
{
    const std::optional<KeptUnderKey> kept = co_await ApiService::settleIdempotencyKey(key);
    if (!kept) co_return std::nullopt;
    KeyFate<Json> fate;
    // The answer is copied only when the back end says it stored one; nullopt means the key cannot
    // be settled.
    if (kept->stored) fate.stored = kept->answer;
    fate.serverClockOffset = kept->serverClockOffset;
    co_return fate;
}

// A follow-up is no record that can be looked for: when its key cannot tell (a back end that
// does not keep keys, or a key too old to be sure of), nothing can.
QCoro::Task<std::optional<Json>> noReadBack()
{
    // Because this is a coroutine, the exception surfaces when the task is awaited.
    throw ApiException(QStringLiteral("server tidak dapat memastikan apakah permintaan ini sudah diterapkan"));
    co_return std::nullopt;
}

WriteChannel<Json> stepChannel(const SaleBackEnd& backEnd, const KeyedRequest& request)
{
    WriteChannel<Json> channel;
    // The request is captured by copy, and each attempt supplies its own key.
    channel.send = [send = backEnd.sendKeyed, request](QString key) -> QCoro::Task<KeyedAnswer<Json>> {
        return send(request, std::move(key));
    };
    channel.askKey = backEnd.askKey;
    channel.readBack = [] { return noReadBack(); };
    channel.habit = backEnd.habit;
    channel.serverClock = backEnd.serverClock;
    return channel;
}

QString stepKey(const QString& saleKey, const QString& suffix)
{
    // Example: with sale key "K", the steps get "K-stock-1", "K-stock-2" and "K-points"; each
    // retry appends "-again".
    return saleKey + QLatin1Char('-') + suffix;
}

} // namespace

Transaction withId(Transaction record, std::optional<int> id)
{
    record.id = id;
    return record;
}

bool sameSale(const SaleRequest& a, const SaleRequest& b)
{
    // The incoming parts match when both are absent, or when both are present with the same body.
    return a.kind == b.kind && sameRequestBody(a.sale, b.sale) && a.followUps == b.followUps
           && a.incoming.has_value() == b.incoming.has_value() && (!a.incoming || sameRequestBody(*a.incoming, *b.incoming));
}

bool sameOrder(const Transaction& a, const Transaction& b)
{
    // Fields that orderOf leaves out, such as the id, do not affect the comparison.
    return orderOf(a) == orderOf(b);
}

bool sameOrder(const SaleRequest& a, const SaleRequest& b)
{
    return a.salesType == b.salesType && sameOrder(a.sale, b.sale);
}

SaleBackEnd SaleBackEnd::api()
{
    SaleBackEnd backEnd;
    backEnd.channel = [](const Transaction& sale) { return saleChannel(sale); };
    backEnd.transferChannel = [](const TransferPair& pair) { return ::transferChannel(pair.outgoing, pair.incoming); };
    backEnd.sendKeyed = [](KeyedRequest request, QString key) {
        return ApiService::sendKeyed(std::move(request), std::move(key));
    };
    backEnd.askKey = [](QString key) { return askFollowUpKey(std::move(key)); };
    backEnd.habit = [] { return apiKeyHabit(); };
    backEnd.serverClock = [] { return apiServerClockOffset(); };
    backEnd.readMember = [](int userId, int memberId) { return readMemberByApi(userId, memberId); };
    backEnd.address = [] { return apiBaseAddress(); };
    return backEnd;
}

std::vector<FollowUpStep> planFollowUps(const SaleRequest& request, std::optional<int> saleId)
{
    std::vector<FollowUpStep> steps;
    const QString& key = request.send.key;
    int line = 0;
    // Lines are numbered from 1 in list order, so two decreases of the same menu item still get
    // distinct keys.
    for (const StockDecrease& decrease : request.followUps.stock) {
        FollowUpStep step;
        step.what = FollowUpStep::What::Stock;
        step.name = decrease.name;
        // The quantity is negated so the stock goes down, and the change is tied to the sale id.
        step.request = ApiService::stockUpdateRequest(-decrease.quantity, decrease.menuItemId, QStringLiteral("sale"),
                                                      request.sale.userId, std::nullopt, saleId);
        step.send = freshSend();
        step.send.key = stepKey(key, QStringLiteral("stock-%1").arg(++line));
        steps.push_back(std::move(step));
    }
    // The points step has no request yet; its balance is built at run time from the member as
    // stored then.
    if (request.followUps.memberId) {
        FollowUpStep step;
        step.what = FollowUpStep::What::Points;
        step.send = freshSend();
        step.send.key = stepKey(key, QStringLiteral("points"));
        steps.push_back(std::move(step));
    }
    return steps;
}

StoredSteps stepsOutcome(const SaleRequest& request, const std::vector<FollowUpStep>& steps)
{
    StoredSteps outcome;
    QStringList notDecreased;
    QStringList notSure;
    QStringList twice;
    for (const FollowUpStep& step : steps) {
        const bool refused = step.state == FollowUpStep::State::Refused;
        // A step still waiting counts as unclear, the same as one whose fate is unknown.
        const bool unclear = step.state == FollowUpStep::State::Unclear || step.state == FollowUpStep::State::Waiting;
        if (step.what == FollowUpStep::What::Stock) {
            if (refused) notDecreased << step.name;
            if (unclear) notSure << step.name;
            if (step.state == FollowUpStep::State::MaybeTwice) twice << step.name;
            continue;
        }
        // Points are credited in the outcome only for a step that is done or possibly applied
        // twice.
        if (step.state == FollowUpStep::State::Done || step.state == FollowUpStep::State::MaybeTwice) {
            outcome.pointsEarned = request.followUps.pointsEarned;
            outcome.pointsUsed = request.followUps.pointsUsed;
        }
        // What may have been applied, not once or not at all, is told with what to check.
        const QString checkPoints = QStringLiteral("periksa poin ")
                                    + (step.name.isEmpty() ? request.sale.customerName : step.name) + QLatin1Char('.');
        if (step.state == FollowUpStep::State::MaybeTwice)
            outcome.warnings << SaleWarning::pointsMaybeTwice + checkPoints;
        else if (refused) outcome.warnings << SaleWarning::pointsNotWritten + step.failure;
        else if (step.state != FollowUpStep::State::Done)
            outcome.warnings << SaleWarning::pointsUnclear + step.failure + QStringLiteral("; ") + checkPoints;
    }
    if (!twice.isEmpty()) {
        const QString names = twice.join(QStringLiteral(", "));
        outcome.warnings.prepend(SaleWarning::stockMaybeTwice + names + QStringLiteral("; periksa stok ") + names
                                 + QLatin1Char('.'));
    }
    // After all inserts the order is: not decreased, unclear, maybe twice, then the points
    // warnings.
    if (!notDecreased.isEmpty())
        outcome.warnings.prepend(SaleWarning::stockNotDecreased + notDecreased.join(QStringLiteral(", ")));
    if (!notSure.isEmpty()) {
        const int at = notDecreased.isEmpty() ? 0 : 1;
        const QString names = notSure.join(QStringLiteral(", "));
        outcome.warnings.insert(at, SaleWarning::stockUnclear + names + QStringLiteral("; periksa stok ") + names
                                        + QLatin1Char('.'));
    }
    return outcome;
}

namespace {

// The points' request: the balance is written whole, from the member as stored now.
QCoro::Task<> buildPointsRequest(SaleBackEnd backEnd, SaleRequest request,
                                 std::shared_ptr<std::vector<FollowUpStep>> steps, std::size_t at,
                                 std::shared_ptr<std::optional<Customer>> written)
{
    const SaleFollowUps& plan = request.followUps;
    // Steps are planned only when a member id is present, so the 0 is not reached from
    // planFollowUps.
    const Customer member = co_await backEnd.readMember(request.sale.userId, plan.memberId.value_or(0));
    const Customer updated = member.copyWith(nextPointBalance(member.points, plan.pointsEarned, plan.pointsUsed));
    (*steps)[at].request = ApiService::customerUpdateRequest(updated);
    (*steps)[at].name = updated.name;
    *written = updated;
}

} // namespace

QCoro::Task<StoredSteps> runFollowUps(SaleBackEnd backEnd, SaleRequest request,
                                      std::shared_ptr<std::vector<FollowUpStep>> steps, std::function<void()> persist)
{
    using Kind = WriteFate<Json>::Kind;
    // Filled only when this run reads the member. A points step already done in an earlier run
    // leaves it empty.
    auto written = std::make_shared<std::optional<Customer>>();
    for (std::size_t at = 0; at < steps->size(); ++at) {
        // Steps settled in an earlier run are skipped, so a resumed run sends only what is still
        // waiting.
        if ((*steps)[at].state != FollowUpStep::State::Waiting) continue;
        const bool points = (*steps)[at].what == FollowUpStep::What::Points;
        // A points request that may have gone before (the program ended meanwhile) carries a balance
        // computed then: it stays a replay under its own key, and never goes again as it was unless
        // its key says it arrived; certainly absent, the balance is read anew under a new key.
        if (points && (*steps)[at].request && (*steps)[at].send.mayBeStored) {
            const FollowUpStep& asked = (*steps)[at];
            const Settled<Json> settled = co_await settleWrite(stepChannel(backEnd, *asked.request), asked.send);
            FollowUpStep& step = (*steps)[at];
            // Stored under the old key means done, with no resend.
            if (settled.kind == Kind::Stored) {
                step.state = FollowUpStep::State::Done;
                persist();
                continue;
            }
            if (settled.kind == Kind::Unclear) {
                step.state = FollowUpStep::State::Unclear;
                step.failure = settled.failure;
                qWarning("sale: follow-up %s: %s", qPrintable(step.send.key), qPrintable(step.failure));
                persist();
                continue;
            }
            // Certainly absent: a new key is used and the old request is dropped, so the balance
            // is read again below.
            const QString key = step.send.key;
            step.send = freshSend();
            step.send.key = key + QStringLiteral("-again");
            step.request.reset();
            persist();
        }
        // At most one more round: after a certain "not applied", under a key of its own.
        for (int round = 1; round <= 2; ++round) {
            // Stock steps always carry a request from planFollowUps, so only a points step is
            // built here.
            if (!(*steps)[at].request) {
                try {
                    co_await buildPointsRequest(backEnd, request, steps, at, written);
                } catch (const std::exception& e) {
                    qWarning("sale: points of member %d not written: %s", request.followUps.memberId.value_or(0),
                             e.what());
                    (*steps)[at].state = FollowUpStep::State::Refused;
                    (*steps)[at].failure = errorText(e);
                    persist();
                    break;
                }
            }
            FollowUpStep& step = (*steps)[at];
            const KeyedRequest keyed = *step.request;
            KeyedSend send = step.send;
            // Written down as possibly gone before it goes: a program that ends now finds it so.
            step.send.mayBeStored = true;
            persist();
            WriteFate<Json> fate;
            try {
                // followUpRetry decides how long the send is repeated before its fate counts as
                // known.
                fate = co_await sendUntilKnown(stepChannel(backEnd, keyed), send, backEnd.followUpRetry);
            } catch (const std::exception& e) {
                fate.kind = Kind::Unclear; // never thrown but for a stored answer that cannot be read
                fate.failure = errorText(e);
                fate.send = send;
                fate.send.mayBeStored = true;
            }
            // Sent again to a back end that no longer keeps keys: the earlier send may be applied too.
            // Neither a stock change nor a balance can be read back to tell (another till may have
            // written the member between the two), so what to check is named.
            const bool maybeTwice = fate.kind == Kind::Stored && (fate.copiesUnknown || !fate.copies.empty());
            FollowUpStep& ended = (*steps)[at];
            ended.send = fate.send;
            ended.failure = fate.failure;
            if (fate.kind == Kind::Stored) {
                ended.state = maybeTwice ? FollowUpStep::State::MaybeTwice : FollowUpStep::State::Done;
            } else if (fate.kind == Kind::Unclear) {
                ended.state = FollowUpStep::State::Unclear;
                ended.failure = unclearText(fate);
            } else if (fate.refusal || round == 2) {
                ended.state = FollowUpStep::State::Refused;
            } else {
                // Certainly not applied, and its key is spent: it goes once more under a new one,
                // a balance read anew.
                ended.send = freshSend();
                ended.send.key = send.key + QStringLiteral("-again");
                // A stock request is reused as it is; a points request is dropped, so the balance
                // is rebuilt from a fresh read.
                if (points) ended.request.reset();
                persist();
                continue;
            }
            if (ended.state != FollowUpStep::State::Done)
                qWarning("sale: follow-up %s: %s", qPrintable(ended.send.key), qPrintable(ended.failure));
            persist();
            break;
        }
    }
    StoredSteps outcome = stepsOutcome(request, *steps);
    const bool pointsWritten = std::any_of(steps->begin(), steps->end(), [](const FollowUpStep& step) {
        return step.what == FollowUpStep::What::Points && step.state == FollowUpStep::State::Done;
    });
    // A step only possibly applied twice does not count here, even though stepsOutcome credits its
    // points.
    if (pointsWritten) outcome.customer = *written;
    co_return outcome;
}
