/*
 * Keeps this machine's sale requests whose storage is unclear, both in memory and in a JSON file
 * rewritten after each saved change, and looks them up against the back end. begin records a
 * request, marked busy, before it goes. end drops it once its end is known, and endedUnclear keeps
 * it unclear and free for look-ups. take and release let a payment hold a kept request so that no
 * look-up touches it. _lookUp runs one at a time: it marks its chosen requests busy, settles each
 * with the back end and keeps each known end as untold. A stored one is completed (stock and
 * points) once, and the file notes whether that finished. check returns and drops everything known
 * for one account and branch, plus the still-unknown ones, and checkSoon looks up everything
 * whenever the back end answers again.
 */
#include "screens/cashier/unclear_sales.h"

#include "services/http_transport.h"
#include "services/sales_changes.h"
#include "utils/json_value.h"
#include "utils/time_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// ---- The file: {"sales": [...]}, one object per kept request ---------------------------------------

QString text(const Json& value)
{
    // Any non-string value, whether missing, null or a number, reads as an empty string. load
    // treats an empty key as an unreadable file.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

Json timeJson(const QDateTime& time)
{
    // An invalid time is written as null, and timeOf reads null back as an invalid QDateTime, so a
    // request with no send times round-trips.
    return time.isValid() ? Json(toTimeText(time).toStdString()) : Json();
}

QDateTime timeOf(const Json& value)
{
    // A string that parseTimeText rejects becomes an invalid time instead of failing the whole
    // load.
    return value.is_string() ? parseTimeText(value.get<std::string>()).value_or(QDateTime()) : QDateTime();
}

Json followUpsJson(const SaleFollowUps& followUps)
{
    Json stock = Json::array();
    for (const StockDecrease& decrease : followUps.stock)
        stock.push_back({{"menu_item_id", decrease.menuItemId},
                         {"quantity", decrease.quantity},
                         {"name", decrease.name.toStdString()}});
    Json json = Json::object();
    json["stock"] = std::move(stock);
    // A sale without a member writes null here.
    json["member_id"] = followUps.memberId ? Json(*followUps.memberId) : Json();
    json["points_earned"] = followUps.pointsEarned;
    json["points_used"] = followUps.pointsUsed;
    return json;
}

SaleFollowUps followUpsOf(const Json& json)
{
    SaleFollowUps followUps;
    // A missing or non-array "stock" reads as no stock decreases. In each row the id and quantity
    // go through requiredField, while a missing or non-string name becomes empty.
    if (const Json* stock = fieldValue(json, "stock"); stock && stock->is_array()) {
        for (const Json& row : *stock)
            followUps.stock.push_back({requiredField(row, "menu_item_id", readStrictInt),
                                       requiredField(row, "quantity", readStrictInt), text(row.value("name", Json()))});
    }
    followUps.memberId = optionalField(json, "member_id", readStrictInt);
    // Missing point counts read as zero.
    followUps.pointsEarned = optionalField(json, "points_earned", readStrictInt).value_or(0);
    followUps.pointsUsed = optionalField(json, "points_used", readStrictInt).value_or(0);
    return followUps;
}

// Added on load to a stored sale's warnings when its follow-ups were never marked completed.
const QString stepsMayBeMissing = QStringLiteral(
    "Stok dan poin transaksi ini belum tentu diperbarui: aplikasi tertutup saat memperbaruinya.");

// Writes the state that load reads back. load treats any text other than "unknown" and "stored" as
// not stored.
const char* kindName(EarlierSale::Kind kind)
{
    switch (kind) {
    case EarlierSale::Kind::Stored: return "stored";
    case EarlierSale::Kind::NotStored: return "not_stored";
    case EarlierSale::Kind::Unknown: break;
    }
    return "unknown";
}

} // namespace

UnclearSales::UnclearSales(QString filePath, SaleBackEnd backEnd)
    : _filePath(std::move(filePath)), _backEnd(std::move(backEnd))
{
    // The file is read at construction. An unreadable file leaves the store empty and is set
    // aside.
    load();
}

QString UnclearSales::defaultFilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without an application data location, the file goes into a hidden folder under the home
    // directory.
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.tavelo");
    return folder + QStringLiteral("/unclear_sales.json");
}

UnclearSales& UnclearSales::instance()
{
    // Created once and never deleted. Each time the back end answers again, checkSoon starts a
    // look-up of all waiting requests, unless one is already running.
    static UnclearSales* sales = [] {
        auto* created = new UnclearSales(defaultFilePath(), SaleBackEnd::api());
        QObject::connect(&BackEndReach::instance(), &BackEndReach::answeredAgain, created, &UnclearSales::checkSoon);
        return created;
    }();
    // The data folder moves only in tests, each with a home of its own.
    if (const QString path = defaultFilePath(); path != sales->_filePath && !sales->_checking) {
        sales->_filePath = path;
        sales->load();
    }
    return *sales;
}

void UnclearSales::load()
{
    _kept.clear();
    if (_filePath.isEmpty()) return;
    QFile file(_filePath);
    // A missing file means an empty store, not an error.
    if (!file.exists()) return;
    // Parsed with exceptions off, so bad JSON gives a discarded value. That value, like a file
    // that cannot be opened, becomes a FormatError below and lands in the same catch.
    Json root = Json::value_t::discarded;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        root = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    }
    try {
        if (root.is_discarded() || !root.is_object()) throw FormatError("not a list of sales");
        const Json* sales = fieldValue(root, "sales");
        if (!sales || !sales->is_array()) throw FormatError("no sales");
        for (const Json& row : *sales) {
            Kept kept;
            kept.userId = requiredField(row, "user_id", readStrictInt);
            kept.branchId = optionalField(row, "branch_id", readStrictInt);
            SaleRequest& request = kept.request;
            // row.at throws when "sale" or "follow_ups" is missing, which ends in the same
            // set-aside as any other format fault.
            request.sale = readTransactionWithItems(row.at("sale"));
            request.followUps = followUpsOf(row.at("follow_ups"));
            request.send.key = text(row.value("key", Json()));
            request.send.firstSentAt = timeOf(row.value("first_sent_at", Json()));
            request.send.lastSentAt = timeOf(row.value("last_sent_at", Json()));
            request.send.mayBeStored = true; // it went, or was about to go, when the program ended
            if (request.send.key.isEmpty()) throw FormatError("a sale without its key");
            // A row without a state is unknown and still waits for a look-up. Only "stored" keeps
            // a stored copy; every other known state loads as not stored.
            const std::string state = row.value("state", std::string("unknown"));
            if (state != "unknown") {
                EarlierSale found;
                found.request = request;
                found.kind = state == "stored" ? EarlierSale::Kind::Stored : EarlierSale::Kind::NotStored;
                if (found.kind == EarlierSale::Kind::Stored) {
                    found.stored = request.sale;
                    // Only the stored id is written, so the stored sale is rebuilt from the
                    // request's own sale.
                    found.stored->id = optionalField(row, "stored_id", readStrictInt);
                }
                if (const Json* warnings = fieldValue(row, "warnings"); warnings && warnings->is_array())
                    for (const Json& warning : *warnings) found.steps.warnings << text(warning);
                // Found stored, and the program ended before its stock and points were sent: they
                // are never sent twice, so they may be missing.
                if (found.kind == EarlierSale::Kind::Stored && !row.value("completed", true))
                    found.steps.warnings << stepsMayBeMissing;
                kept.untold = std::move(found);
            }
            _kept.push_back(std::move(kept));
        }
    } catch (const std::exception& e) {
        // Never overwritten: set aside where support can read it, and said on the console.
        _kept.clear();
        // The suffix holds the local time to the second, so each set-aside file gets a name of its
        // own unless two are set aside within the same second.
        const QString aside = _filePath + QStringLiteral(".unreadable-")
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // Closed before the rename so the file is not held open while it moves.
        file.close();
        QFile::rename(_filePath, aside);
        qWarning("unclear sales: %s cannot be read (%s); set aside as %s", qPrintable(_filePath), e.what(),
                 qPrintable(aside));
    }
}

void UnclearSales::_save()
{
    // changed is emitted before writing, even when the path is empty and nothing is written.
    emit changed();
    if (_filePath.isEmpty()) return;
    Json sales = Json::array();
    for (const Kept& kept : _kept) {
        const SaleRequest& request = kept.request;
        Json row = Json::object();
        row["user_id"] = kept.userId;
        row["branch_id"] = kept.branchId ? Json(*kept.branchId) : Json();
        row["key"] = request.send.key.toStdString();
        row["first_sent_at"] = timeJson(request.send.firstSentAt);
        row["last_sent_at"] = timeJson(request.send.lastSentAt);
        row["sale"] = transactionRequestBody(request.sale);
        row["follow_ups"] = followUpsJson(request.followUps);
        // Unclear requests write "unknown". Only known ends carry "completed" and "warnings",
        // which is why load defaults "completed" to true when it is absent.
        row["state"] = kept.untold ? kindName(kept.untold->kind) : "unknown";
        if (kept.untold && kept.untold->stored && kept.untold->stored->id) row["stored_id"] = *kept.untold->stored->id;
        if (kept.untold) {
            row["completed"] = kept.completed;
            Json warnings = Json::array();
            for (const QString& warning : kept.untold->steps.warnings) warnings.push_back(warning.toStdString());
            row["warnings"] = std::move(warnings);
        }
        sales.push_back(std::move(row));
    }
    Json root = Json::object();
    root["sales"] = std::move(sales);
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // write leaves the previous file whole.
    QDir().mkpath(QFileInfo(_filePath).absolutePath());
    QSaveFile file(_filePath);
    const QByteArray bytes = QByteArray::fromStdString(root.dump(1));
    // A failed write is only logged; the list in memory keeps the change.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qWarning("unclear sales: %s cannot be written: %s", qPrintable(_filePath), qPrintable(file.errorString()));
}

UnclearSales::Kept UnclearSales::keptOf(const SaleRequest& request, bool busy)
{
    Kept kept;
    kept.request = request;
    // The account and branch come from the sale itself, and check matches kept requests on exactly
    // these two.
    kept.userId = request.sale.userId;
    kept.branchId = request.sale.branchId;
    kept.busy = busy;
    return kept;
}

UnclearSales::Kept* UnclearSales::_find(const QString& key)
{
    // Returns the first kept request with this key, or null.
    const auto found = std::find_if(_kept.begin(), _kept.end(),
                                    [&](const Kept& kept) { return kept.request.send.key == key; });
    return found == _kept.end() ? nullptr : &*found;
}

const UnclearSales::Kept* UnclearSales::_find(const QString& key) const
{
    return const_cast<UnclearSales*>(this)->_find(key);
}

void UnclearSales::begin(const SaleRequest& request)
{
    // A key already kept, such as a request sent again, is replaced by the newer request and
    // marked busy so that no look-up picks it while it goes. In both cases it is written down
    // before the send.
    if (Kept* kept = _find(request.send.key)) {
        kept->request = request;
        kept->busy = true;
    } else {
        _kept.push_back(keptOf(request, true));
    }
    _save();
}

bool UnclearSales::take(const QString& key)
{
    Kept* kept = _find(key);
    // Refused for an unknown key, one already held by a look-up or a payment, or one whose end is
    // already known.
    if (!kept || kept->busy || kept->untold) return false;
    kept->busy = true;
    return true;
}

void UnclearSales::release(const QString& key)
{
    // busy is never written to the file, so releasing needs no save.
    if (Kept* kept = _find(key)) kept->busy = false;
}

void UnclearSales::end(const QString& key)
{
    const auto before = _kept.size();
    // Removes every entry with this key, and rewrites the file only when something was removed.
    std::erase_if(_kept, [&](const Kept& kept) { return kept.request.send.key == key; });
    if (_kept.size() != before) _save();
}

void UnclearSales::endedUnclear(const SaleRequest& request)
{
    if (Kept* kept = _find(request.send.key)) {
        kept->request = request;
        kept->busy = false;
        // Becoming unclear again drops any earlier known end, and the request is free for
        // look-ups.
        kept->untold.reset();
    } else {
        _kept.push_back(keptOf(request, false));
    }
    _save();
}

bool UnclearSales::isUnclear(const QString& key) const
{
    const Kept* kept = _find(key);
    // A request with a known end that is still untold does not count as unclear.
    return kept && !kept->untold;
}

std::optional<SaleRequest> UnclearSales::request(const QString& key) const
{
    const Kept* kept = _find(key);
    if (!kept) return std::nullopt;
    return kept->request;
}

std::vector<SaleRequest> UnclearSales::waiting() const
{
    std::vector<SaleRequest> requests;
    // Only requests with no known end are waiting; checkSoon looks up nothing when this is empty.
    for (const Kept& kept : _kept)
        if (!kept.untold) requests.push_back(kept.request);
    return requests;
}

QCoro::Task<EarlierSale> UnclearSales::_lookUpOne(SaleRequest request)
{
    using Kind = WriteFate<Transaction>::Kind;
    EarlierSale earlier;
    earlier.request = request;
    Settled<Transaction> settled;
    try {
        settled = co_await settleWrite(_backEnd.channel(request.sale), request.send);
    } catch (const SaleStoredButUnreadable& e) {
        settled.kind = Kind::Stored;
        settled.stored = request.sale;
        settled.stored->id = e.storedId();
    }
    earlier.kind = settled.kind == Kind::Stored      ? EarlierSale::Kind::Stored
                   : settled.kind == Kind::NotStored ? EarlierSale::Kind::NotStored
                                                     : EarlierSale::Kind::Unknown;
    earlier.stored = std::move(settled.stored);
    earlier.failure = settled.failure;
    co_return earlier;
}

QCoro::Task<std::vector<EarlierSale>> UnclearSales::_lookUp(std::function<bool(const Kept&)> which)
{
    // One look-up at a time: two cashiers never complete one sale twice.
    QPointer self(this);
    // Waits for each running look-up to finish. If the store is destroyed meanwhile, the look-up
    // returns nothing.
    while (_checking) {
        co_await _checkDone.next();
        if (!self) co_return {};
    }
    _checking = true;
    std::vector<EarlierSale> found;
    std::vector<QString> keys;
    // Every chosen request is marked busy before the first await, so take refuses it and a second
    // look-up skips it. Requests held by a payment, or with a known end, are never chosen.
    for (Kept& kept : _kept) {
        if (kept.busy || kept.untold || !which(kept)) continue;
        kept.busy = true;
        keys.push_back(kept.request.send.key);
    }
    for (const QString& key : keys) {
        // The request is copied because _kept may change during each await. One that ended in the
        // meantime is skipped.
        const Kept* kept = _find(key);
        if (!kept) continue;
        const SaleRequest request = kept->request;
        EarlierSale earlier = co_await _lookUpOne(request);
        if (!self) co_return {};
        Kept* still = _find(key);
        // Still unknown: it is freed for the next look-up, and its failure is kept for the notice
        // that check builds.
        if (earlier.kind == EarlierSale::Kind::Unknown) {
            if (still) {
                still->busy = false;
                still->lastFailure = earlier.failure;
            }
        } else if (still) {
            // Known now: it waits to be told, and a stored one is completed once, after it is
            // written down as found (a quit halfway leaves its steps undone, never done twice).
            still->busy = false;
            still->untold = earlier;
            still->completed = earlier.kind != EarlierSale::Kind::Stored;
            _save();
            if (earlier.kind == EarlierSale::Kind::Stored) {
                // Its answer never came, so nothing after it ran: it is completed as any stored sale.
                earlier.steps = co_await completeStoredSale(_backEnd, request.sale.userId, request.followUps,
                                                            earlier.stored->id);
                if (!self) co_return {};
                // The change is announced for the stored sale's branch, or for -1 when it has
                // none.
                SalesChanges::announce(earlier.stored->branchId.value_or(-1));
                // check may have told and removed the entry during completion; the completed
                // result is then only returned.
                if (Kept* told = _find(key)) {
                    told->untold = earlier;
                    told->completed = true;
                    _save();
                }
            }
        }
        found.push_back(std::move(earlier));
    }
    // Busy flags changed without a save, so changed is emitted here after waiters are woken.
    _checking = false;
    _checkDone.notify();
    emit changed();
    co_return found;
}

QCoro::Task<std::vector<EarlierSale>> UnclearSales::check(int userId, std::optional<int> branchId, QString skip)
{
    QPointer self(this);
    // The branch must match exactly, so a request with no branch matches only a check with no
    // branch.
    auto ours = [userId, branchId](const Kept& kept) { return kept.userId == userId && kept.branchId == branchId; };
    // Named first: a lambda's temporary inside co_await is destroyed twice by g++ 12.
    std::function<bool(const Kept&)> which = [ours, skip](const Kept& kept) {
        // `skip` leaves out the request that the calling payment itself holds.
        return ours(kept) && kept.request.send.key != skip;
    };
    co_await _lookUp(std::move(which));
    if (!self) co_return {};
    // Everything known of the account and branch is told now, the look-ups above among it.
    std::vector<EarlierSale> told;
    // Every known end of this account and branch is returned and dropped, including ends found by
    // an earlier checkAll and not yet told.
    for (const Kept& kept : _kept)
        if (kept.untold && ours(kept)) told.push_back(*kept.untold);
    std::erase_if(_kept, [&](const Kept& kept) { return kept.untold && ours(kept); });
    for (const Kept& kept : _kept) {
        // The remaining unclear requests are reported as unknown, with their last failure. Busy
        // ones, held by a payment or another look-up, are left out.
        if (kept.busy || !ours(kept) || kept.request.send.key == skip) continue;
        EarlierSale unknown;
        unknown.request = kept.request;
        unknown.failure = kept.lastFailure;
        told.push_back(std::move(unknown));
    }
    // Saved even when nothing was dropped.
    _save();
    co_return told;
}

QCoro::Task<> UnclearSales::checkAll()
{
    std::function<bool(const Kept&)> every = [](const Kept&) { return true; };
    co_await _lookUp(std::move(every));
}

void UnclearSales::checkSoon()
{
    // Nothing starts while a look-up runs or when no request waits.
    if (_checking || waiting().empty()) return;
    // The task is not awaited. The guarded pointer keeps it from calling into a store already
    // destroyed.
    [](QPointer<UnclearSales> sales) -> QCoro::Task<> {
        if (sales) co_await sales->checkAll();
    }(this);
}
