/*
 * Keeps every write whose end is not yet known (a cashier's sale, a cash-book entry, a transfer)
 * as one row under its send key in a JSON file, read at construction and rewritten whole. A caller
 * notes a write before it goes (begin, goes), then records its end with storedAs, notStored or
 * endedUnclear. A stored sale's follow-up steps are planned and put on the disk before complete
 * runs them. Look-ups run one at a time: they settle unknown writes at the back end each went to,
 * complete pending follow-ups and read doubtful copies. check, claimUntold and told hand the ends
 * out and drop rows once told. sendKeptOnce takes a finance sheet's write through this same cycle.
 */
#include "services/unclear_sales.h"

#include "services/http_transport.h"
#include "services/sales_changes.h"
#include "utils/json_value.h"
#include "utils/time_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>

namespace {

// ---- The file: {"sales": [...]}, one object per kept write ------------------------------------------

QString text(const Json& value)
{
    // Any non-string value, including null or a missing field read with a null default, gives an
    // empty text.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

Json timeJson(const QDateTime& time)
{
    // An invalid time is written as null, and timeOf reads null back as an invalid time, so a
    // write never sent stays unsent after a restart.
    return time.isValid() ? Json(toTimeText(time).toStdString()) : Json();
}

QDateTime timeOf(const Json& value)
{
    // A time text that cannot be parsed also gives an invalid time rather than failing the row.
    return value.is_string() ? parseTimeText(value.get<std::string>()).value_or(QDateTime()) : QDateTime();
}

Json followUpsJson(const SaleFollowUps& followUps)
{
    // Stock lines keep cart order; member_id is null when points do not apply, and both point
    // counts are written even when they are zero.
    Json stock = Json::array();
    for (const StockDecrease& decrease : followUps.stock)
        stock.push_back({{"menu_item_id", decrease.menuItemId},
                         {"quantity", decrease.quantity},
                         {"name", decrease.name.toStdString()}});
    Json json = Json::object();
    json["stock"] = std::move(stock);
    json["member_id"] = followUps.memberId ? Json(*followUps.memberId) : Json();
    json["points_earned"] = followUps.pointsEarned;
    json["points_used"] = followUps.pointsUsed;
    return json;
}

SaleFollowUps followUpsOf(const Json& json)
{
    SaleFollowUps followUps;
    // A missing or non-list stock field gives no stock decreases; each row in it must carry an id
    // and a quantity, while a missing name gives an empty one.
    if (const Json* stock = fieldValue(json, "stock"); stock && stock->is_array()) {
        for (const Json& row : *stock)
            followUps.stock.push_back({requiredField(row, "menu_item_id", readStrictInt),
                                       requiredField(row, "quantity", readStrictInt), text(row.value("name", Json()))});
    }
    followUps.memberId = optionalField(json, "member_id", readStrictInt);
    // Points absent from the file count as zero.
    followUps.pointsEarned = optionalField(json, "points_earned", readStrictInt).value_or(0);
    followUps.pointsUsed = optionalField(json, "points_used", readStrictInt).value_or(0);
    return followUps;
}

void writeSend(Json& row, const KeyedSend& send)
{
    // mayBeStored is not written here: stepsJson writes each step's own, and a kept write's own is
    // set again when it is loaded.
    row["key"] = send.key.toStdString();
    row["first_sent_at"] = timeJson(send.firstSentAt);
    row["last_sent_at"] = timeJson(send.lastSentAt);
    row["server_clock_offset"] = send.serverClockOffset ? Json(*send.serverClockOffset) : Json();
}

KeyedSend sendOf(const Json& row)
{
    KeyedSend send;
    send.key = text(row.value("key", Json()));
    send.firstSentAt = timeOf(row.value("first_sent_at", Json()));
    send.lastSentAt = timeOf(row.value("last_sent_at", Json()));
    // The clock offset is read only when it is an integer; otherwise it stays unset.
    if (const Json* offset = fieldValue(row, "server_clock_offset"); offset && offset->is_number_integer())
        send.serverClockOffset = offset->get<qint64>();
    // A row without a key could never be found or told, so it is refused, and load sets it aside
    // with the other unreadable rows.
    if (send.key.isEmpty()) throw FormatError("a write without its key");
    return send;
}

const char* stepStateName(FollowUpStep::State state)
{
    // Waiting, and any value outside the enum, fall out of the switch and are written as
    // "waiting".
    switch (state) {
    case FollowUpStep::State::Waiting: break;
    case FollowUpStep::State::Done: return "done";
    case FollowUpStep::State::Refused: return "refused";
    case FollowUpStep::State::Unclear: return "unclear";
    case FollowUpStep::State::MaybeTwice: return "maybe_twice";
    }
    return "waiting";
}

Json stepsJson(const std::vector<FollowUpStep>& steps)
{
    Json rows = Json::array();
    for (const FollowUpStep& step : steps) {
        Json row = Json::object();
        row["what"] = step.what == FollowUpStep::What::Stock ? "stock" : "points";
        row["name"] = step.name.toStdString();
        writeSend(row, step.send);
        // Kept per step, so that after a restart a step whose request may have reached the back
        // end is asked about or replayed, not sent as new.
        row["may_be_stored"] = step.send.mayBeStored;
        // A points step has no request until the member is read, so its row carries none.
        if (step.request)
            row["request"] = {{"verb", step.request->verb.toStdString()},
                              {"path", step.request->path.toStdString()},
                              {"body", step.request->body}};
        row["state"] = stepStateName(step.state);
        row["failure"] = step.failure.toStdString();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<FollowUpStep> stepsOf(const Json& rows)
{
    // The error is caught per row by load, which sets the whole kept write aside.
    if (!rows.is_array()) throw FormatError("steps must be a list");
    std::vector<FollowUpStep> steps;
    for (const Json& row : rows) {
        FollowUpStep step;
        // Anything but "points" reads as a stock step.
        step.what = row.value("what", std::string()) == "points" ? FollowUpStep::What::Points
                                                                  : FollowUpStep::What::Stock;
        step.name = text(row.value("name", Json()));
        step.send = sendOf(row);
        // When the file does not say, a step counts as possibly sent, the cautious reading.
        step.send.mayBeStored = row.value("may_be_stored", true);
        if (const Json* request = fieldValue(row, "request"); request && request->is_object()) {
            KeyedRequest keyed;
            keyed.verb = QByteArray::fromStdString(request->value("verb", std::string()));
            keyed.path = text(request->value("path", Json()));
            keyed.body = request->value("body", Json());
            // A request with no verb or no path cannot be replayed, so the row is refused.
            if (keyed.verb.isEmpty() || keyed.path.isEmpty()) throw FormatError("a step without its request");
            step.request = std::move(keyed);
        }
        // An unknown state name reads as Waiting, so the step is taken up again by the next run of
        // the follow-ups.
        const std::string state = row.value("state", std::string("waiting"));
        step.state = state == "done"          ? FollowUpStep::State::Done
                     : state == "refused"     ? FollowUpStep::State::Refused
                     : state == "unclear"     ? FollowUpStep::State::Unclear
                     : state == "maybe_twice" ? FollowUpStep::State::MaybeTwice
                                              : FollowUpStep::State::Waiting;
        step.failure = text(row.value("failure", Json()));
        steps.push_back(std::move(step));
    }
    return steps;
}

const char* kindName(WriteKind kind)
{
    // Sale, and any value outside the enum, are written as "sale"; kindOf reads any unknown name
    // back as a sale.
    switch (kind) {
    case WriteKind::Sale: break;
    case WriteKind::Entry: return "entry";
    case WriteKind::Transfer: return "transfer";
    }
    return "sale";
}

WriteKind kindOf(const std::string& name)
{
    if (name == "entry") return WriteKind::Entry;
    if (name == "transfer") return WriteKind::Transfer;
    return WriteKind::Sale;
}

const char* stateName(EarlierSale::Kind kind)
{
    // Unknown, and any value outside the enum, are written as "unknown", which _keptOfRow also
    // uses for any name it does not know.
    switch (kind) {
    case EarlierSale::Kind::Stored: return "stored";
    case EarlierSale::Kind::NotStored: return "not_stored";
    case EarlierSale::Kind::Unknown: break;
    }
    return "unknown";
}

// Added to a stored sale kept before follow-ups were written down, when its row says they were not
// completed.
const QString stepsMayBeMissing = QStringLiteral(
    "Stok dan poin transaksi ini belum tentu diperbarui: aplikasi tertutup saat memperbaruinya.");

} // namespace

// ---- Owners -----------------------------------------------------------------------------------------

WriteOwner::WriteOwner(UnclearSales& store) : _store(&store) {}

// Tells the store so that the writes this owner held are looked up and told by others once it is
// gone.
WriteOwner::~WriteOwner()
{
    if (_store) _store->_ownerGone();
}

// ---- The store --------------------------------------------------------------------------------------

UnclearSales::UnclearSales(QString filePath, SaleBackEnd backEnd)
    : _filePath(std::move(filePath)), _backEnd(std::move(backEnd))
{
    // Rows are read at once, so a store is never used with an empty list while the file holds
    // writes.
    load();
}

UnclearSales::~UnclearSales()
{
    // Changes still waiting for the end of the turn reach the file when the store goes.
    if (_unsaved) _saveNow();
}

QString UnclearSales::defaultFilePath()
{
    // Without an application data folder, the files go under the home folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.tavelo");
    return folder + QStringLiteral("/unclear_sales.json");
}

UnclearSales& UnclearSales::instance()
{
    // Built once; a back end that answers again starts a look-up, and pending changes are written
    // when the application is about to quit.
    static UnclearSales* sales = [] {
        auto* created = new UnclearSales(defaultFilePath(), SaleBackEnd::api());
        QObject::connect(&BackEndReach::instance(), &BackEndReach::answeredAgain, created, &UnclearSales::checkSoon);
        // What waits for the end of this turn reaches the file before the program ends.
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, created, [created] {
                if (created->_unsaved) created->_saveNow();
            });
        return created;
    }();
    // The data folder moves only in tests, each with a home of its own.
    if (const QString path = defaultFilePath(); path != sales->_filePath && !sales->_checking) {
        // Pending changes go to the old file before the path moves.
        if (sales->_unsaved) sales->_saveNow();
        sales->_filePath = path;
        sales->load();
    }
    return *sales;
}

UnclearSales::Kept UnclearSales::_keptOfRow(const Json& row) const
{
    Kept kept;
    // user_id is required; a row without it fails here and load sets it aside.
    kept.userId = requiredField(row, "user_id", readStrictInt);
    kept.branchId = optionalField(row, "branch_id", readStrictInt);
    // Kept before writes named their back end: the one the program points at.
    kept.backEnd = row.contains("back_end") ? text(row.at("back_end")) : _backEnd.address();
    SaleRequest& request = kept.request;
    request.kind = kindOf(row.value("kind", std::string("sale")));
    request.sale = readTransactionWithItems(row.at("sale"));
    // A transfer's row must carry its incoming half as well as its outgoing one.
    if (request.kind == WriteKind::Transfer) request.incoming = readTransactionWithItems(row.at("incoming"));
    if (const Json* followUps = fieldValue(row, "follow_ups")) request.followUps = followUpsOf(*followUps);
    request.salesType = text(row.value("sales_type", Json()));
    request.send = sendOf(row);
    request.send.mayBeStored = true; // it went, or was about to go, when the program ended
    // An unknown state name reads as Unknown, so the write is looked up again rather than dropped.
    const std::string state = row.value("state", std::string("unknown"));
    kept.state = state == "stored"       ? EarlierSale::Kind::Stored
                 : state == "not_stored" ? EarlierSale::Kind::NotStored
                                         : EarlierSale::Kind::Unknown;
    kept.failure = text(row.value("failure", Json()));
    if (const Json* warnings = fieldValue(row, "warnings"); warnings && warnings->is_array())
        for (const Json& warning : *warnings) kept.warnings << text(warning);
    // Stored ids, copies, the told mark and the steps are written only for stored writes, so only
    // those are read back.
    if (kept.state == EarlierSale::Kind::Stored) {
        kept.stored = withId(request.sale, optionalField(row, "stored_id", readStrictInt));
        if (request.incoming)
            kept.storedIncoming = withId(*request.incoming,
                                         optionalField(row, "stored_incoming_id", readStrictInt));
        if (const Json* copies = fieldValue(row, "copies"); copies && copies->is_array())
            for (const Json& copy : *copies) kept.copies.push_back(readTransactionWithItems(copy));
        kept.copiesUnknown = row.value("copies_unknown", false);
        const Json told = row.value("told", Json(false));
        // "sale" reads as Told::Sale and true as Told::Whole; false, a missing field or any other
        // value reads as Told::Nothing.
        kept.told = told.is_string() && told.get<std::string>() == "sale" ? Told::Sale
                    : told.is_boolean() && told.get<bool>()               ? Told::Whole
                                                                          : Told::Nothing;
        // When the field is missing, the write is taken to have been found after a lost answer,
        // the reading that keeps it remembered.
        kept.afterLostAnswer = row.value("after_lost_answer", true);
        if (const Json* steps = fieldValue(row, "steps")) {
            kept.steps = std::make_shared<std::vector<FollowUpStep>>(stepsOf(*steps));
            // A missing completed field counts as not completed, so the steps still waiting run at
            // the next look-up.
            kept.completed = row.value("completed", false);
        } else {
            // Kept before follow-ups were written down: never sent twice, so they may be missing.
            kept.completed = true;
            // Only a row that says outright that it was not completed gets the warning; a missing
            // field counts as completed.
            if (!row.value("completed", true)) kept.warnings << stepsMayBeMissing;
        }
    }
    return kept;
}

void UnclearSales::load()
{
    // Found orders are held only in memory and do not outlive a reload.
    _kept.clear();
    _foundOrders.clear();
    _unreadable.clear();
    _file.setPath(_filePath);
    const KeptWritesFile::Read read = _file.read();
    // Any trouble reading the file is kept to be shown over the page in front.
    _fileTrouble = read.trouble;
    // Row by row: one that cannot be read (another version's, a damaged disk) leaves the others.
    std::vector<std::pair<Json, QString>> unreadable;
    for (const Json& row : read.rows) {
        try {
            _kept.push_back(_keptOfRow(row));
        } catch (const std::exception& e) {
            unreadable.emplace_back(row, QString::fromUtf8(e.what()));
        }
    }
    // Nothing unreadable: the file stays as it was read and is not rewritten.
    if (unreadable.empty()) return;
    // The unreadable rows go to a file of their own, with the reason each failed.
    const KeptWritesFile::SetAside aside = _file.setAside(unreadable);
    _fileTrouble = aside.trouble;
    if (!aside.kept) {
        // Nowhere else to keep them: they stay in the file as they came.
        for (auto& [row, why] : unreadable) _unreadable.push_back(std::move(row));
        return;
    }
    // Set aside elsewhere, they are dropped from this file by writing it again without them.
    _saveNow();
}

void UnclearSales::troubleTold()
{
    // Cleared once shown, so that _flush may report a saving failure that starts later.
    _fileTrouble.clear();
}

// Thrown before a request goes: the caller sends nothing, and the message names the folder and the
// failure.
WriteNotRecorded::WriteNotRecorded(const QString& folder, const QString& failure)
    : std::runtime_error(QStringLiteral("Data di folder %1 tidak dapat ditulis: %2. Tidak ada yang dikirim ke server. "
                                        "Periksa ruang disk dan hak tulis folder itu, lalu coba lagi.")
                             .arg(folder, failure)
                             .toStdString())
{
}

UnclearSales::SaveBatch::SaveBatch(UnclearSales& store) : _store(&store)
{
    // Batches nest; while any is open, _save only marks the rows unsaved.
    ++store._batches;
}

UnclearSales::SaveBatch::~SaveBatch()
{
    // Only the last batch to end writes, and only when something changed.
    if (!_store || --_store->_batches > 0 || !_store->_unsaved) return;
    _store->_flush();
}

void UnclearSales::_flush()
{
    const QString failure = _saveNow();
    // Remembers whether this save failed and returns whether the one before it failed.
    const bool wasFailing = std::exchange(_flushFailing, !failure.isEmpty());
    // Told only when a run of failures starts and no other trouble is shown: for fail, fail,
    // succeed, fail, the first and fourth are told, if the first was cleared by troubleTold.
    if (failure.isEmpty() || wasFailing || !_fileTrouble.isEmpty()) return;
    // Said once when saving starts to fail, over the page in front.
    _fileTrouble = QStringLiteral("Data di folder %1 tidak dapat ditulis: %2. Hasil transaksi yang belum pasti "
                                  "mungkin diperiksa dan diberitahukan lagi setelah aplikasi dibuka kembali, dan "
                                  "pembayaran tidak dapat dikirim sampai folder itu dapat ditulis. Periksa ruang disk "
                                  "dan hak tulis folder itu.")
                       .arg(_file.folder(), failure);
    emit changed();
}

void UnclearSales::_save()
{
    // Screens hear of the change at once, even though the file is written later.
    emit changed();
    _unsaved = true;
    // Inside a batch, the batch's end writes; an already queued flush takes this change with it.
    if (_batches > 0 || _flushQueued) return;
    // What changes within one turn (a notice's ends marked told, one by one) is written once.
    _flushQueued = true;
    // Queued to the end of this turn, so many changes in one turn make one write.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _flushQueued = false;
            // A batch opened since the flush was queued holds it off, and that batch's end writes
            // instead.
            if (_batches == 0 && _unsaved) _flush();
        },
        Qt::QueuedConnection);
}

QString UnclearSales::_saveNow()
{
    // Marked saved first; a failure below marks it unsaved again.
    _unsaved = false;
    // Without a path nothing is written, and that counts as success.
    if (_filePath.isEmpty()) return {};
    std::vector<Json> rows;
    rows.reserve(_kept.size() + _unreadable.size());
    for (const Kept& kept : _kept) {
        const SaleRequest& request = kept.request;
        Json row = Json::object();
        row["kind"] = kindName(request.kind);
        row["user_id"] = kept.userId;
        row["branch_id"] = kept.branchId ? Json(*kept.branchId) : Json();
        row["back_end"] = kept.backEnd.toStdString();
        writeSend(row, request.send);
        row["sale"] = transactionRequestBody(request.sale);
        if (request.incoming) row["incoming"] = transactionRequestBody(*request.incoming);
        row["follow_ups"] = followUpsJson(request.followUps);
        row["sales_type"] = request.salesType.toStdString();
        row["state"] = stateName(kept.state);
        row["failure"] = kept.failure.toStdString();
        Json warnings = Json::array();
        for (const QString& warning : kept.warnings) warnings.push_back(warning.toStdString());
        row["warnings"] = std::move(warnings);
        // Only a stored write carries its ids, copies, told mark, steps and completion.
        if (kept.state == EarlierSale::Kind::Stored) {
            if (kept.stored && kept.stored->id) row["stored_id"] = *kept.stored->id;
            if (kept.storedIncoming && kept.storedIncoming->id) row["stored_incoming_id"] = *kept.storedIncoming->id;
            Json copies = Json::array();
            for (const Transaction& copy : kept.copies) copies.push_back(transactionRequestBody(copy));
            row["copies"] = std::move(copies);
            row["copies_unknown"] = kept.copiesUnknown;
            // Written as "sale", true or false, the three shapes _keptOfRow reads.
            row["told"] = kept.told == Told::Sale ? Json("sale") : Json(kept.told == Told::Whole);
            row["after_lost_answer"] = kept.afterLostAnswer;
            // A stored write without planned steps is written with an empty list, which reads back
            // as steps that are all done.
            row["steps"] = stepsJson(kept.steps ? *kept.steps : std::vector<FollowUpStep>{});
            row["completed"] = kept.completed;
        }
        rows.push_back(std::move(row));
    }
    // Unreadable rows that could not be set aside go back as they came, after the readable ones.
    rows.insert(rows.end(), _unreadable.begin(), _unreadable.end());
    // Set each time, since instance() may have moved the file.
    _file.setPath(_filePath);
    const QString failure = _file.write(rows);
    // Written again at the next change.
    if (!failure.isEmpty()) _unsaved = true;
    return failure;
}

UnclearSales::Kept UnclearSales::keptOf(const SaleRequest& request, QString backEnd)
{
    Kept kept;
    kept.request = request;
    // The account and branch come from the sale body; check matches on these.
    kept.userId = request.sale.userId;
    kept.branchId = request.sale.branchId;
    kept.backEnd = std::move(backEnd);
    return kept;
}

UnclearSales::Kept* UnclearSales::_find(const QString& key)
{
    // Looked up by send key; begin and endedUnclear reuse the row under a key, so each key has at
    // most one row.
    const auto found = std::find_if(_kept.begin(), _kept.end(),
                                    [&](const Kept& kept) { return kept.request.send.key == key; });
    return found == _kept.end() ? nullptr : &*found;
}

const UnclearSales::Kept* UnclearSales::_find(const QString& key) const
{
    // Shares the search of the non-const form; the row is only read.
    return const_cast<UnclearSales*>(this)->_find(key);
}

bool UnclearSales::_isKnown(const Kept& kept) const
{
    // Known means ready to be told: not unknown, nothing sending, completing or looking it up, not
    // already told whole, and either not stored or stored with its steps finished.
    if (kept.state == EarlierSale::Kind::Unknown || isSending(kept.activity) || isCompleting(kept.activity)
        || kept.told == Told::Whole)
        return false;
    return kept.state == EarlierSale::Kind::NotStored || kept.completed;
}

EarlierSale UnclearSales::_earlierOf(const Kept& kept) const
{
    EarlierSale earlier;
    earlier.kind = kept.state;
    earlier.request = kept.request;
    earlier.stored = kept.stored;
    earlier.storedIncoming = kept.storedIncoming;
    earlier.copies = kept.copies;
    earlier.copiesUnknown = kept.copiesUnknown;
    earlier.afterLostAnswer = kept.afterLostAnswer;
    earlier.saleTold = kept.told == Told::Sale;
    earlier.failure = kept.failure;
    // The warnings kept on the row, such as a note from loading, come before those the steps came
    // to.
    if (kept.steps) earlier.steps = stepsOutcome(kept.request, *kept.steps);
    earlier.steps.warnings = kept.warnings + earlier.steps.warnings;
    // A write that went to another address waits until the program points there, and says which
    // address.
    if (kept.state == EarlierSale::Kind::Unknown && kept.backEnd != _backEnd.address()) earlier.waitsFor = kept.backEnd;
    return earlier;
}

void UnclearSales::_ownerGone()
{
    // Queued: the owner is still being destroyed. What it left is looked up and told by others now.
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit changed();
            checkSoon();
        },
        Qt::QueuedConnection);
}

void UnclearSales::begin(const SaleRequest& request, std::weak_ptr<WriteOwner> owner)
{
    // A row under this key, such as a retry of the same draft, is replaced, but its old copy is
    // kept so a failed note can put it back.
    const QString key = request.send.key;
    std::optional<Kept> before;
    if (Kept* kept = _find(key)) {
        before = *kept;
        kept->request = request;
        moveActivity(kept->activity, WriteEvent::Send, key);
        kept->owner = std::move(owner);
    } else {
        Kept fresh = keptOf(request, _backEnd.address());
        moveActivity(fresh.activity, WriteEvent::Send, key);
        fresh.owner = std::move(owner);
        _kept.push_back(std::move(fresh));
    }
    // The send time must be on the disk before the request goes; a failure here means nothing is
    // sent.
    const QString failure = _noteGoes(key);
    if (failure.isEmpty()) return;
    // Not on the disk, so it does not go: kept as it was before, or not at all.
    if (Kept* kept = _find(key); kept && before) *kept = std::move(*before);
    else std::erase_if(_kept, [&](const Kept& k) { return k.request.send.key == key; });
    emit changed();
    // The caller must not send: the row is as it was before, or gone.
    throw WriteNotRecorded(_file.folder(), failure);
}

void UnclearSales::goes(const QString& key)
{
    // A key with no row is not noted and raises nothing.
    if (!_find(key)) return;
    const QString failure = _noteGoes(key);
    if (failure.isEmpty()) return;
    // The send ends at once, and the row stays as it was last written.
    release(key);
    throw WriteNotRecorded(_file.folder(), failure);
}

// Sets the last send time to now and writes the file at once; if that fails, the old time is put
// back, so memory matches the disk.
QString UnclearSales::_noteGoes(const QString& key)
{
    Kept* kept = _find(key);
    if (!kept) return {};
    const QDateTime before = kept->request.send.lastSentAt;
    kept->request.send.lastSentAt = QDateTime::currentDateTime();
    emit changed();
    const QString failure = _saveNow();
    if (!failure.isEmpty())
        if (Kept* notNoted = _find(key)) notNoted->request.send.lastSentAt = before;
    return failure;
}

std::function<void(int)> UnclearSales::notingAttempts(const QString& key, std::function<void(int)> onRetry,
                                                      std::shared_ptr<WaitStop> stop)
{
    // Guarded by QPointer, since the attempts may outlive the store; a noting failure stops the
    // wait, but onRetry is still called.
    return [self = QPointer(this), key, onRetry = std::move(onRetry), stop](int attempt) {
        // A further attempt whose time cannot be written down does not go.
        if (self && !self->_noteGoes(key).isEmpty() && stop) stop->stop();
        if (onRetry) onRetry(attempt);
    };
}

// Lets a sheet ask again by sending: refused while it is sent or looked up, when its end is known,
// or when it went to another back end.
bool UnclearSales::take(const QString& key)
{
    Kept* kept = _find(key);
    if (!kept || isSending(kept->activity) || isLookedUp(kept->activity)
        || kept->state != EarlierSale::Kind::Unknown)
        return false;
    if (kept->backEnd != _backEnd.address()) return false;
    moveActivity(kept->activity, WriteEvent::Send, key);
    return true;
}

void UnclearSales::release(const QString& key)
{
    // Ends the send that take or begin started; a missing key does nothing.
    if (Kept* kept = _find(key)) endActivity(kept->activity, WriteEvent::SendEnds, key);
}

void UnclearSales::endedUnclear(const SaleRequest& request)
{
    // The row takes the request with its latest send, which later look-ups settle with.
    if (Kept* kept = _find(request.send.key)) {
        kept->request = request;
        endActivity(kept->activity, WriteEvent::SendEnds, request.send.key);
        kept->state = EarlierSale::Kind::Unknown;
    } else {
        // No row under the key, so one is made at the current address, to be looked up later.
        _kept.push_back(keptOf(request, _backEnd.address()));
    }
    _save();
}

void UnclearSales::storedAs(const QString& key, const EarlierSale& found)
{
    Kept* kept = _find(key);
    if (!kept) return;
    // A second finding of a stored write only ends this send, so its follow-ups are planned once.
    if (kept->state == EarlierSale::Kind::Stored) {
        // Found stored again (a payment of its draft while a look-up completes it): its follow-ups
        // were planned when it was first found, and may be running; they are never planned twice.
        endActivity(kept->activity, WriteEvent::SendEnds, key);
        _save();
        return;
    }
    kept->state = EarlierSale::Kind::Stored;
    endActivity(kept->activity, WriteEvent::SendEnds, key);
    // How it last went: whether a copy may still commit late is judged from it.
    if (found.request.send.key == key) kept->request.send = found.request.send;
    // What the finding read replaces what the row held, and its failure is cleared, since its end
    // is now known.
    kept->stored = found.stored;
    kept->storedIncoming = found.storedIncoming;
    kept->copies = found.copies;
    kept->copiesUnknown = found.copiesUnknown;
    kept->afterLostAnswer = found.afterLostAnswer;
    kept->failure.clear();
    kept->warnings << found.steps.warnings;
    // Only a sale has follow-ups; an entry or a transfer is complete once stored.
    if (kept->request.kind == WriteKind::Sale) {
        // Found without an id, the steps are planned with none.
        const std::optional<int> saleId = found.stored ? found.stored->id : std::nullopt;
        kept->steps = std::make_shared<std::vector<FollowUpStep>>(planFollowUps(kept->request, saleId));
        kept->completed = false;
    } else {
        kept->completed = true;
    }
    // On the disk before any follow-up goes.
    _saveNow();
}

QCoro::Task<StoredSteps> UnclearSales::complete(QString key)
{
    // The store may be destroyed while this waits; each resume checks the pointer before it
    // touches a row.
    QPointer self(this);
    Kept* kept = _find(key);
    // Another run sends them: what they came to is that run's.
    while (kept && isCompleting(kept->activity)) {
        co_await _stepsEnded.next();
        if (!self) co_return StoredSteps{};
        kept = _find(key);
    }
    // A write that is gone or not stored has nothing to complete.
    if (!kept || kept->state != EarlierSale::Kind::Stored) co_return StoredSteps{};
    // Already complete, or nothing planned: the outcome is read from the steps as they stand.
    if (kept->completed || !kept->steps) {
        kept->completed = true;
        co_return _earlierOf(*kept).steps;
    }
    moveActivity(kept->activity, WriteEvent::Complete, key);
    // Copied, since rows may move or be removed while the steps run; the shared steps belong to
    // the row, so each new state lands in it.
    const SaleRequest request = kept->request;
    const std::shared_ptr<std::vector<FollowUpStep>> steps = kept->steps;
    // Run by runFollowUps before each request goes, so the step's state is on the disk first.
    std::function<void()> persist = [self] {
        if (!self) return;
        emit self->changed();
        self->_saveNow();
    };
    StoredSteps outcome = co_await runFollowUps(_backEnd, request, steps, std::move(persist));
    if (!self) co_return outcome;
    // The row may have been told away while the steps ran; then only the outcome is returned.
    if (Kept* done = _find(key)) {
        endActivity(done->activity, WriteEvent::CompleteEnds, key);
        done->completed = true;
        outcome.warnings = done->warnings + outcome.warnings;
        _save();
    }
    // Wakes any run of complete waiting on this one, which then reads the finished steps.
    _stepsEnded.notify();
    co_return outcome;
}

void UnclearSales::notStored(const QString& key, const QString& failure)
{
    Kept* kept = _find(key);
    if (!kept) return;
    // Its end is known and certain, and the failure kept is what it is told with.
    kept->state = EarlierSale::Kind::NotStored;
    endActivity(kept->activity, WriteEvent::SendEnds, key);
    kept->failure = failure;
    _save();
}

void UnclearSales::told(const QString& key, bool asItsSuccess)
{
    Kept* kept = _find(key);
    if (!kept) return;
    // Stored, not told, not sending, with its steps still to finish: the sale is marked told, and
    // only what the steps come to is left to tell.
    if (kept->state == EarlierSale::Kind::Stored && kept->told == Told::Nothing
        && !isSending(kept->activity) && (isCompleting(kept->activity) || !kept->completed)) {
        // Shown as stored while its follow-ups run: what they come to is told once they end, as
        // that and nothing more.
        kept->told = Told::Sale;
        _save();
        return;
    }
    // Unknown, still running, or already told whole: nothing changes.
    if (!_isKnown(*kept)) return;
    // Doubtful copies keep the row until _readCopies settles them, so it is marked told instead of
    // removed.
    if (kept->copiesUnknown) {
        // Told as stored; it stays until its copies are read.
        kept->told = Told::Whole;
        _save();
        return;
    }
    // A sale found stored only after a lost answer, told to someone else than its own payment, is
    // remembered for the same order rung up again.
    if (!asItsSuccess && kept->told == Told::Nothing && kept->state == EarlierSale::Kind::Stored
        && kept->afterLostAnswer && kept->stored && kept->request.kind == WriteKind::Sale) {
        // Remembered for the cashier who rings up the same order again, for a while.
        _foundOrders.push_back({kept->request, QDateTime::currentDateTime()});
        // At most fifty are kept; the oldest goes first.
        if (_foundOrders.size() > 50) _foundOrders.erase(_foundOrders.begin());
    }
    // Told: the row and its file line go.
    std::erase_if(_kept, [&](const Kept& k) { return k.request.send.key == key; });
    _save();
}

void UnclearSales::claim(const QString& key, std::weak_ptr<WriteOwner> owner)
{
    // A later owner takes the row over; a missing key does nothing.
    if (Kept* kept = _find(key)) kept->owner = std::move(owner);
}

void UnclearSales::disown(const QString& key)
{
    Kept* kept = _find(key);
    if (!kept) return;
    kept->owner.reset();
    // Unowned now, it may be told over the page in front, so screens hear of it.
    emit changed();
}

bool UnclearSales::isUnclear(const QString& key) const
{
    const Kept* kept = _find(key);
    return kept && kept->state == EarlierSale::Kind::Unknown;
}

std::optional<SaleRequest> UnclearSales::request(const QString& key) const
{
    const Kept* kept = _find(key);
    if (!kept) return std::nullopt;
    return kept->request;
}

std::optional<EarlierSale> UnclearSales::storedSoFar(const QString& key) const
{
    const Kept* kept = _find(key);
    if (!kept || kept->state != EarlierSale::Kind::Stored || kept->told != Told::Nothing) return std::nullopt;
    EarlierSale earlier = _earlierOf(*kept);
    // While the steps still run, only the row's own warnings and the note that they go on are
    // shown, and no points.
    if (isCompleting(kept->activity) || !kept->completed) {
        earlier.steps = StoredSteps{};
        earlier.steps.warnings = kept->warnings;
        earlier.steps.warnings << SaleWarning::followUpsGoOn;
    }
    return earlier;
}

std::vector<SaleRequest> UnclearSales::waiting() const
{
    std::vector<SaleRequest> requests;
    // What a look-up still has to do: an unknown write, a stored sale with steps left, or a write
    // with doubtful copies; checkSoon starts one only for these.
    for (const Kept& kept : _kept)
        if (kept.state == EarlierSale::Kind::Unknown
            || (kept.state == EarlierSale::Kind::Stored && (!kept.completed || kept.copiesUnknown)))
            requests.push_back(kept.request);
    return requests;
}

QCoro::Task<EarlierSale> UnclearSales::_settle(SaleRequest request)
{
    EarlierSale earlier;
    earlier.request = request;
    // Settled only for writes whose answer was lost, so a stored result is always one found after
    // a lost answer.
    earlier.afterLostAnswer = true;
    // Maps a Settled kind of either channel to the same three kinds; anything not stored or not
    // stored counts as unknown.
    auto kindOf = [](auto kind) {
        using Of = decltype(kind);
        return kind == Of::Stored      ? EarlierSale::Kind::Stored
               : kind == Of::NotStored ? EarlierSale::Kind::NotStored
                                       : EarlierSale::Kind::Unknown;
    };
    if (request.kind == WriteKind::Transfer) {
        try {
            Settled<CashTransfer> settled = co_await settleWrite(_backEnd.transferChannel(request.transfer()),
                                                                 request.send);
            earlier.kind = kindOf(settled.kind);
            earlier.failure = settled.failure;
            if (settled.stored) {
                earlier.stored = settled.stored->outgoing;
                earlier.storedIncoming = settled.stored->incoming;
            }
        } catch (const TransferStoredButUnreadable&) {
            earlier.kind = EarlierSale::Kind::Stored;
            earlier.stored = request.sale;
            earlier.storedIncoming = request.incoming;
        }
        co_return earlier;
    }
    try {
        Settled<Transaction> settled = co_await settleWrite(_backEnd.channel(request.sale), request.send);
        earlier.kind = kindOf(settled.kind);
        earlier.failure = settled.failure;
        earlier.stored = std::move(settled.stored);
        earlier.copies = std::move(settled.copies);
    } catch (const SaleStoredButUnreadable& e) {
        earlier.kind = EarlierSale::Kind::Stored;
        earlier.stored = withId(request.sale, e.storedId());
    }
    co_return earlier;
}

QCoro::Task<std::vector<EarlierSale>> UnclearSales::_lookUp(std::function<bool(const Kept&)> which)
{
    // One look-up at a time: two cashiers never complete one sale twice.
    QPointer self(this);
    // Waits while another look-up runs; a destroyed store ends this one with nothing.
    while (_checking) {
        co_await _checkDone.next();
        if (!self) co_return {};
    }
    _checking = true;
    // What the look-ups find reaches the file once, at the end (a stored sale's follow-ups are
    // written down before they go all the same).
    const SaveBatch batch(*this);
    std::vector<QString> keys;
    // Whatever ends this look-up (an exception too), the next one may start.
    const auto ending = qScopeGuard([this, self, &keys] {
        if (!self) return;
        for (const QString& key : keys)
            if (Kept* kept = _find(key)) endActivity(kept->activity, WriteEvent::LookUpEnds, key);
        _checking = false;
        _checkDone.notify();
    });
    const QString here = _backEnd.address();
    // Every chosen row is marked looked up before the first wait, so a send or another check sees
    // it busy.
    for (Kept& kept : _kept) {
        // Looked up only at the back end it went to; another waits until the program points there.
        if (isSending(kept.activity) || isCompleting(kept.activity) || kept.backEnd != here || !which(kept))
            continue;
        // A write certainly not stored, or stored with its steps done and no doubtful copies, has
        // nothing to look up.
        if (kept.state == EarlierSale::Kind::NotStored
            || (kept.state == EarlierSale::Kind::Stored && kept.completed && !kept.copiesUnknown))
            continue;
        moveActivity(kept.activity, WriteEvent::LookUp, kept.request.send.key);
        keys.push_back(kept.request.send.key);
    }
    std::vector<EarlierSale> found;
    // Walked by key, since rows may be added or removed across each wait.
    for (const QString& key : keys) {
        Kept* kept = _find(key);
        if (!kept) continue;
        const SaleRequest request = kept->request;
        if (kept->state == EarlierSale::Kind::Unknown) {
            EarlierSale earlier = co_await _settle(request);
            if (!self) co_return {};
            kept = _find(key);
            if (!kept) continue;
            // Still unknown: its failure is kept and it is told as unknown; it is tried again
            // later.
            if (earlier.kind == EarlierSale::Kind::Unknown) {
                endActivity(kept->activity, WriteEvent::LookUpEnds, key);
                kept->failure = earlier.failure;
                found.push_back(std::move(earlier));
                continue;
            }
            // Known now: written down before a stored sale's follow-ups go (a program that ends
            // halfway finds each of them as it went).
            if (earlier.kind == EarlierSale::Kind::NotStored) notStored(key, earlier.failure);
            else storedAs(key, earlier);
        }
        // Whether found just now or stored before, its remaining steps and copies are seen to.
        if (const Kept* stored = _find(key); stored && stored->state == EarlierSale::Kind::Stored) {
            const bool wasComplete = stored->completed;
            if (!wasComplete) {
                co_await complete(key);
                if (!self) co_return {};
                const Kept* done = _find(key);
                // Once its stock and points are written, screens showing this branch's sales
                // reload; a sale without a branch announces -1.
                if (done && done->stored) SalesChanges::announce(done->stored->branchId.value_or(-1));
            }
            if (const Kept* read = _find(key); read && read->copiesUnknown) {
                // Only for a write whose copies could not be read when it was stored.
                co_await _readCopies(key);
                if (!self) co_return {};
            }
        }
        if (Kept* known = _find(key)) {
            // Told with everything it came to, and free for the next send or look-up.
            endActivity(known->activity, WriteEvent::LookUpEnds, key);
            found.push_back(_earlierOf(*known));
        }
    }
    emit changed();
    co_return found;
}

QCoro::Task<> UnclearSales::_readCopies(QString key)
{
    QPointer self(this);
    const Kept* kept = _find(key);
    if (!kept || !kept->stored) co_return;
    const WriteChannel<Transaction> channel = _backEnd.channel(kept->request.sale);
    // A channel that cannot read copies leaves them doubtful, and the row waits for a later
    // look-up.
    if (!channel.readCopies) co_return;
    const Transaction stored = *kept->stored;
    const QDateTime lastSentAt = kept->request.send.lastSentAt;
    std::vector<Transaction> others;
    try {
        // The stored record itself is not counted as a copy.
        for (Transaction& copy : co_await channel.readCopies())
            if (!isSameStoredRecord(copy, stored)) others.push_back(std::move(copy));
    } catch (const std::exception& e) {
        // Unread, the copies stay doubtful and are read again at the next look-up.
        qWarning("unclear sales: the copies of sale %d cannot be read: %s", stored.id.value_or(0), e.what());
        co_return;
    }
    if (!self) co_return;
    Kept* read = _find(key);
    if (!read) co_return;
    // Other copies found: the row is told again with each of them, even if it was told before.
    if (!others.empty()) {
        // Stored twice after all: told again, with every number.
        read->copies = std::move(others);
        read->copiesUnknown = false;
        read->told = Told::Nothing;
        _save();
    } else if (lateCommitRuledOut(lastSentAt)) {
        // Once: nothing more to tell, or its telling still waits.
        read->copiesUnknown = false;
        // Already told as stored, it has nothing more to tell and goes.
        if (read->told == Told::Whole) std::erase_if(_kept, [&](const Kept& k) { return k.request.send.key == key; });
        _save();
    }
}

// Looks up this cashier's sales, then hands back what is known and, with a reason, what is not.
QCoro::Task<std::vector<EarlierSale>> UnclearSales::check(int userId, std::optional<int> branchId, QString skip,
                                                          std::weak_ptr<WriteOwner> owner,
                                                          std::shared_ptr<WaitStop> stop)
{
    QPointer self(this);
    // The cashier's: the sales of the account and branch (the finance sheets' writes are told over
    // the page in front).
    auto ours = [userId, branchId, skip](const Kept& kept) {
        return kept.request.kind == WriteKind::Sale && kept.userId == userId && kept.branchId == branchId
               && kept.request.send.key != skip;
    };
    // Named first: a lambda's temporary inside co_await is destroyed twice by g++ 12.
    std::function<bool(const Kept&)> which = ours;
    // The look-up goes on by itself when the wait is stopped; what it finds is told later.
    co_await unlessStopped(_lookUp(std::move(which)), stop);
    if (!self) co_return {};
    const QString here = _backEnd.address();
    std::vector<EarlierSale> told;
    // Looks at every row, not only the ones just looked up, so ends found earlier are told here
    // too.
    for (Kept& kept : _kept) {
        if (!ours(kept)) continue;
        if (_isKnown(kept)) {
            // Claimed by another living owner (another cashier's own sale), it is told there.
            const std::shared_ptr<WriteOwner> claimant = kept.owner.lock();
            // A row owned by another living owner is left to that owner.
            if (claimant && claimant != owner.lock()) continue;
            // Taken over by this owner, so no other screen tells it too.
            kept.owner = owner;
            told.push_back(_earlierOf(kept));
            continue;
        }
        // Stored rows still running, and writes being sent but not looked up, are not told yet.
        if (kept.state != EarlierSale::Kind::Unknown || (isSending(kept.activity) && !isLookedUp(kept.activity)))
            continue;
        if (kept.backEnd != here) {
            // A write that waits for another back end is told once; toldWaiting keeps it from
            // coming back at every payment.
            if (std::exchange(kept.toldWaiting, true)) continue;
        }
        EarlierSale unknown = _earlierOf(kept);
        // A look-up elsewhere still has it: told as unknown, with that reason.
        if (isLookedUp(kept.activity)) unknown.failure = QStringLiteral("masih diperiksa");
        told.push_back(std::move(unknown));
    }
    co_return told;
}

QCoro::Task<EarlierSale> UnclearSales::lookUpNow(QString key)
{
    QPointer self(this);
    // Looks up only this key, at the back end it went to.
    std::function<bool(const Kept&)> which = [key](const Kept& kept) { return kept.request.send.key == key; };
    co_await _lookUp(std::move(which));
    EarlierSale earlier;
    if (!self) co_return earlier;
    const Kept* kept = _find(key);
    // Gone from the device: told, and that is its end here.
    if (!kept) {
        earlier.failure = QStringLiteral("tidak lagi disimpan di perangkat ini");
        co_return earlier;
    }
    earlier = _earlierOf(*kept);
    // Still being sent or looked up elsewhere, its end is not known yet.
    if (kept->state == EarlierSale::Kind::Unknown && (isLookedUp(kept->activity) || isSending(kept->activity)))
        earlier.failure = QStringLiteral("masih diperiksa");
    co_return earlier;
}

QCoro::Task<> UnclearSales::checkAll()
{
    // A write whose owner lives is looked up by that owner at its next press (a cashier's payment,
    // a sheet's), and told by it.
    std::function<bool(const Kept&)> unowned = [](const Kept& kept) { return kept.owner.expired(); };
    // Unowned writes only: their end is told by whoever claims them next.
    co_await _lookUp(std::move(unowned));
}

QCoro::Task<bool> UnclearSales::lookUpsDone()
{
    QPointer self(this);
    while (self && _checking) co_await _checkDone.next();
    co_return true;
}

void UnclearSales::checkSoon()
{
    // Nothing to do, or a look-up already runs: nothing starts.
    if (_checking || waiting().empty()) return;
    // Started and left to run alone; a failure ends it with a warning, and the next call starts
    // again.
    [](QPointer<UnclearSales> sales) -> QCoro::Task<> {
        try {
            if (sales) co_await sales->checkAll();
        } catch (const std::exception& e) {
            qWarning("unclear sales: a look-up ended early: %s", e.what());
        }
    }(this);
}

std::vector<EarlierSale> UnclearSales::claimUntold(int userId, std::weak_ptr<WriteOwner> owner)
{
    std::vector<EarlierSale> untold;
    for (Kept& kept : _kept) {
        // Only known ends that no one owns; each is claimed so that it is told in one place.
        if (kept.userId != userId || !_isKnown(kept) || !kept.owner.expired()) continue;
        kept.owner = owner;
        untold.push_back(_earlierOf(kept));
    }
    return untold;
}

bool UnclearSales::hasUntold(int userId) const
{
    return std::any_of(_kept.begin(), _kept.end(), [&](const Kept& kept) {
        // The same test as claimUntold, without claiming.
        return kept.userId == userId && _isKnown(kept) && kept.owner.expired();
    });
}

bool UnclearSales::isFoundOrder(const SaleRequest& sale, const QDateTime& now) const
{
    return std::any_of(_foundOrders.begin(), _foundOrders.end(), [&](const FoundOrder& found) {
        const qint64 since = found.foundAt.secsTo(now);
        // Asks only within the window after the finding: found at 12:00, an order at 12:09:59 (599
        // s) is asked about, one at 12:10 is not; a clock set back gives a negative span and no
        // question.
        return since >= 0 && since < std::chrono::seconds(foundOrderAsksFor).count() && sameOrder(found.request, sale);
    });
}

void UnclearSales::goOnWith(const SaleRequest& sale)
{
    // The cashier chose to go on: every remembered finding of the same order is dropped.
    std::erase_if(_foundOrders, [&](const FoundOrder& found) { return sameOrder(found.request, sale); });
}

// ---- The finance sheets' writes ---------------------------------------------------------------------

namespace {

SaleRequest keptWrite(const Transaction& entry, const KeyedSend& send)
{
    SaleRequest write;
    // An entry has no follow-ups and no sales type; its record goes in the sale field.
    write.kind = WriteKind::Entry;
    write.sale = entry;
    write.send = send;
    return write;
}

SaleRequest keptWrite(const TransferPair& pair, const KeyedSend& send)
{
    SaleRequest write;
    write.kind = WriteKind::Transfer;
    // The outgoing half goes in the sale field, the incoming half beside it.
    write.sale = pair.outgoing;
    write.incoming = pair.incoming;
    write.send = send;
    return write;
}

WriteChannel<Transaction> channelOf(const SaleBackEnd& backEnd, const Transaction& entry)
{
    return backEnd.channel(entry);
}

WriteChannel<CashTransfer> channelOf(const SaleBackEnd& backEnd, const TransferPair& pair)
{
    return backEnd.transferChannel(pair);
}

Transaction valueOf(const EarlierSale& found, const Transaction*)
{
    // The pointer only picks the overload; the stored record is used when there is one, else the
    // write as it was sent.
    return found.stored.value_or(found.request.sale);
}

CashTransfer valueOf(const EarlierSale& found, const CashTransfer*)
{
    // Each half falls back on its own sent half; an incoming half that is missing too gives an
    // empty Transaction.
    return CashTransfer{found.stored.value_or(found.request.sale),
                        found.storedIncoming.value_or(found.request.incoming.value_or(Transaction{}))};
}

void fillStored(EarlierSale& found, const WriteFate<Transaction>& fate)
{
    found.stored = fate.stored;
    // Copies and their doubt are kept, so the page in front can tell a write stored twice.
    found.copies = fate.copies;
    found.copiesUnknown = fate.copiesUnknown;
}

void fillStored(EarlierSale& found, const WriteFate<CashTransfer>& fate)
{
    // Its copies are read back by its outgoing half, later (its two halves cannot be matched now).
    found.stored = fate.stored->outgoing;
    found.storedIncoming = fate.stored->incoming;
    found.copiesUnknown = fate.copiesUnknown;
}

// Its end is shown at once by the sheet that pressed it, while the sheet is open; else the page in
// front tells it.
void toldBySheet(UnclearSales& store, const QString& key, const std::weak_ptr<WriteOwner>& owner)
{
    // Only while the sheet that pressed it lives is it told here; otherwise the row stays for the
    // page in front.
    if (!owner.expired()) store.told(key);
}

// Sends a sheet's draft once: an earlier unclear request of the draft is first asked about, or
// asked again by resending under its key; only when that certainly failed does the draft go as a
// new request.
template <typename Body, typename T>
QCoro::Task<SentOnce<T>> sendKeptOnce(QPointer<UnclearSales> store, std::shared_ptr<KeptRequest<Body>> kept,
                                      Body fresh, RetryPolicy policy, std::function<void(int)> onRetry,
                                      std::weak_ptr<WriteOwner> owner, std::shared_ptr<WaitStop> stop)
{
    // The failure text for a wait the user stopped.
    const QString stopped = QStringLiteral("berhenti menunggu");
    using Kind = typename WriteFate<T>::Kind;
    // A store that is going cannot record the write, so nothing goes.
    if (!store) throw WriteUnclear(QStringLiteral("aplikasi sedang ditutup"));
    // Without a sheet's own stop, one of its own: a further attempt whose time cannot be written
    // down ends the attempts rather than going unrecorded.
    if (!stop) stop = std::make_shared<WaitStop>();
    const SaleBackEnd backEnd = store->backEnd();
    // The draft's earlier request, whose end was not known.
    if (const std::optional<typename KeptRequest<Body>::Request> earlier = kept->unclear()) {
        // Only the same body may go again under the earlier key.
        const bool sameDraft = sameRequestBody(earlier->body, fresh);
        const QString key = earlier->send.key;
        bool askAgainBySending = false;
        // Resending under the key is allowed only when the back end's key habit and the send times
        // allow it.
        if (sameDraft && maySendAgain(backEnd.habit(), earlier->send, backEnd.serverClock())) {
            // A look-up of the machine's writes may have it now: what it finds comes first.
            const std::optional<bool> done = co_await unlessStopped(store->lookUpsDone(), stop);
            if (!store) throw WriteUnclear(QStringLiteral("aplikasi sedang ditutup"));
            if (!done) throw WriteUnclear(stopped);
            // take refuses a row that is busy, known or at another back end, and the write is then
            // looked up instead.
            askAgainBySending = store->take(key);
        }
        if (!askAgainBySending) {
            // Stopped, the look-up goes on by itself; what it finds is told over the page in front.
            const std::optional<EarlierSale> looked = co_await unlessStopped(store->lookUpNow(key), stop);
            if (!store) throw WriteUnclear(QStringLiteral("aplikasi sedang ditutup"));
            if (!looked) throw WriteUnclear(stopped);
            const EarlierSale& found = *looked;
            // Still unknown: this press ends unclear, and the draft keeps its request.
            if (found.kind == EarlierSale::Kind::Unknown) throw WriteUnclear(found.failure);
            toldBySheet(*store, key, owner);
            // Its end is known, so the draft's request is spent.
            kept->clear();
            if (found.kind == EarlierSale::Kind::Stored) {
                // Returns the stored write as found after a lost answer, and whether its body
                // differs from the draft pressed now.
                SentOnce<T> sent{valueOf(found, static_cast<const T*>(nullptr)), true, !sameDraft};
                co_return sent;
            }
            // Certainly not stored: the draft goes as a new request.
        }
    }
    // The draft as it goes now, with the key the kept request gives it.
    const typename KeptRequest<Body>::Request request = kept->take(std::move(fresh));
    const QString key = request.send.key;
    SaleRequest write = keptWrite(request.body, request.send);
    // A row already under the key, as after take, is claimed and its send noted; otherwise begin
    // writes a new one. Either way a failure to note it throws before anything goes.
    if (store->request(key)) {
        store->claim(key, owner);
        store->goes(key);
    } else {
        store->begin(write, owner);
    }
    WriteFate<T> fate;
    try {
        fate = co_await sendUntilKnown(channelOf(backEnd, request.body), request.send, policy,
                                       store->notingAttempts(key, std::move(onRetry), stop), stop);
    } catch (const StoredButUnreadable&) {
        if (store) {
            EarlierSale found;
            found.kind = EarlierSale::Kind::Stored;
            found.request = write;
            found.request.send.lastSentAt = QDateTime::currentDateTime();
            found.stored = write.sale;
            found.storedIncoming = write.incoming;
            store->storedAs(key, found);
            toldBySheet(*store, key, owner);
        }
        kept->clear();
        throw;
    }
    if (!store) throw WriteUnclear(QStringLiteral("aplikasi sedang ditutup"));
    switch (fate.kind) {
    case Kind::Stored: {
        EarlierSale found;
        found.kind = EarlierSale::Kind::Stored;
        found.request = write;
        // The send as it last went, from which whether a copy may commit late is judged later.
        found.request.send = fate.send;
        found.afterLostAnswer = fate.afterLostAnswer;
        fillStored(found, fate);
        store->storedAs(key, found);
        // Stored twice, or maybe (a resend answered without its key), it is told in full by the
        // page in front, with what to check.
        if (found.copies.empty() && !found.copiesUnknown) toldBySheet(*store, key, owner);
        kept->clear();
        // The stored value, and whether it was found only after a lost answer.
        SentOnce<T> sent{std::move(*fate.stored), fate.afterLostAnswer};
        co_return sent;
    }
    case Kind::NotStored:
        // Certainly not stored: the row keeps the failure it is told with.
        store->notStored(key, fate.failure);
        toldBySheet(*store, key, owner);
        // Refused, the draft's request stays as it was (the back end keeps no refusal under its
        // key); found not stored by asking about its key, the key is spent.
        if (fate.refusal) std::rethrow_exception(fate.refusal);
        kept->clear();
        // Found not stored by asking about its key: the sheet is told why.
        throw ApiException(notStoredText(fate));
    case Kind::Unclear: break;
    }
    // Unclear: the row and the draft both keep its latest send, so the next press or look-up asks
    // about the same key.
    write.send = fate.send;
    store->endedUnclear(write);
    kept->endedUnclear(fate.send);
    throw WriteUnclear(unclearText(fate));
}

std::function<void(int)> everyRetry(std::function<void()> onRetry)
{
    // Without a callback, no per-attempt function is passed on.
    if (!onRetry) return {};
    return [onRetry = std::move(onRetry)](int) { onRetry(); };
}

} // namespace

// Sends a cash-book entry through the application's store, once.
QCoro::Task<SentOnce<Transaction>> createTransactionOnce(std::shared_ptr<KeptRequest<Transaction>> kept,
                                                         Transaction record, RetryPolicy policy,
                                                         std::function<void()> onRetry, std::weak_ptr<WriteOwner> owner,
                                                         std::shared_ptr<WaitStop> stop)
{
    SentOnce<Transaction> sent = co_await sendKeptOnce<Transaction, Transaction>(
        &UnclearSales::instance(), std::move(kept), std::move(record), policy, everyRetry(std::move(onRetry)),
        std::move(owner), std::move(stop));
    co_return sent;
}

// Sends a transfer's two halves through the application's store, once.
QCoro::Task<SentOnce<CashTransfer>> createCashTransferOnce(std::shared_ptr<KeptRequest<TransferPair>> kept,
                                                           TransferPair pair, RetryPolicy policy,
                                                           std::function<void()> onRetry,
                                                           std::weak_ptr<WriteOwner> owner,
                                                           std::shared_ptr<WaitStop> stop)
{
    SentOnce<CashTransfer> sent = co_await sendKeptOnce<TransferPair, CashTransfer>(
        &UnclearSales::instance(), std::move(kept), std::move(pair), policy, everyRetry(std::move(onRetry)),
        std::move(owner), std::move(stop));
    co_return sent;
}
