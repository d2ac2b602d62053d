#pragma once

#include "models/branch.h"
#include "models/cash_book.h"
#include "models/customer.h"
#include "models/employee.h"
#include "models/finance_reports.h"
#include "models/ingredient.h"
#include "models/menu_item.h"
#include "models/recipe.h"
#include "models/role.h"
#include "models/tax_settings.h"
#include "models/transaction.h"
#include "models/transaction_item.h"
#include "models/user.h"
#include "services/http_query.h"
#include "services/http_transport.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/json_value.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

class QThreadPool;

#include <cstddef>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

// A write's answer said success, so the write is on the back end, but the answer could not be
// read. Callers must never send the write again.
class StoredButUnreadable : public ApiException {
public:
    using ApiException::ApiException;
};

// createTransaction's envelope said success, so the sale is on the back end, but its row could
// not be read. Callers must not store the sale again.
class SaleStoredButUnreadable : public StoredButUnreadable {
public:
    explicit SaleStoredButUnreadable(std::optional<int> storedId);
    std::optional<int> storedId() const { return _storedId; }

private:
    std::optional<int> _storedId;
};

// createCashTransfer's envelope said success, so both halves of the transfer are stored, but the
// answer could not be read. Callers must not send the transfer again.
class TransferStoredButUnreadable : public StoredButUnreadable {
public:
    TransferStoredButUnreadable();
};

// What a password check came to. Only Wrong means that the back end compared the password and
// refused it; the others say that it could not be checked.
enum class PasswordCheck { Accepted, Wrong, TooManyAttempts, ServerBusy, Unreachable, Failed };

// The text a screen shows for a check that did not accept the password; `wrong` is the screen's
// own text for a wrong password.
QString passwordCheckText(PasswordCheck result, const QString& wrong);

// Why a request that threw could not be answered, as a password check tells it: no reply
// (NetworkError) is Unreachable, a 429 TooManyAttempts, a 503 ServerBusy, anything else Failed.
// Other look-ups whose failure a screen words take their reason from here too.
PasswordCheck failedRequestCheck(const std::exception& error);

// The answer of a write sent with an idempotency key. `replayed`: the back end answered with what
// it kept under the key, so an earlier send of the same request stored it. `keyEchoed`: the answer
// carried the key back, so the back end kept it; without it an earlier send of the same request
// may have been stored as well.
template <typename T>
struct KeyedAnswer {
    T value;
    bool replayed = false;
    bool keyEchoed = true;
};

// What a back end that keeps idempotency keys answers about one key, after a write sent with it
// lost its answer (settleIdempotencyKey). Its answer is certain: a write it says is not stored can
// no longer be stored by a request still on its way, since the back end refuses the key from then on.
struct KeptUnderKey {
    bool stored = false; // false: not stored, and never will be under this key
    int status = 0;      // stored: the HTTP status of the answer kept under the key
    Json answer;         // stored: the envelope of that answer
    // How far the back end's clock stood ahead of this machine's when it answered (its "Date"
    // header), in seconds; none without the header. A back end keeps keys by its own clock.
    std::optional<qint64> serverClockOffset;
};

// One write exactly as it goes on the wire, to be written down before it goes and sent again as it
// went under the same key (ApiService::sendKeyed).
struct KeyedRequest {
    QByteArray verb; // POST, PUT
    QString path;    // below the base address: "stock/update", "customers/7"
    Json body;

    friend bool operator==(const KeyedRequest&, const KeyedRequest&) = default;
};

// The two stored halves of a transfer between cash boxes or branches.
struct CashTransfer {
    Transaction outgoing;
    Transaction incoming;
};

// The back-end client: one static operation per REST call, no state and no cache. Every
// operation answers the envelope's data read for its kind, or throws ApiException (the back
// end's or the envelope's failure), FormatError (data of the wrong shape, a body that cannot be
// sent) or NetworkError (no HTTP status came back). Arguments are taken by value: each operation
// is a coroutine that outlives its caller's temporaries.
class ApiService {
public:
    ApiService() = delete;

    // ---- Transactions -------------------------------------------------------------------------

    // Rows that cannot be read are left out (with a console warning); each transaction carries
    // its lines, from the row's "items" or, when that is empty, from one more request.
    static QCoro::Task<std::vector<Transaction>> getTransactionsByDateRange(int userId, QDateTime start, QDateTime end);
    // rowLimit keeps only the first records read (lines are fetched only for the rows kept); the
    // back end is asked for no more than those, and one that sends the whole list still works.
    static QCoro::Task<std::vector<Transaction>> getTransactionsByBranchId(
        int branchId, std::size_t rowLimit = std::numeric_limits<std::size_t>::max());
    static QCoro::Task<std::vector<Transaction>> getTransactionsByBranchAndDateRange(int branchId, QDateTime start,
                                                                                     QDateTime end);
    // A branch's transactions, narrowed on the back end where it can: one payment method (exactly),
    // customer names among `customerNames`, created from `start` up to `end` (whole seconds, both
    // included). A back end that cannot narrow sends more, so callers apply their own tests to what
    // comes back.
    // A page (limit rows after skipping offset, newest first) is honoured only by a back end that
    // offers getBranchSums: callers ask for pages only from such a one.
    struct BranchNarrowing {
        std::optional<QString> paymentMethod;
        QStringList customerNames;
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        std::optional<int> limit;
        int offset = 0;
    };
    static QCoro::Task<std::vector<Transaction>> getBranchTransactions(int branchId, BranchNarrowing narrowing);
    // The finance home's sums of a branch (of its transactions narrowed, without a page) added up by
    // the back end; none when it does not offer them (the caller then adds up the transactions).
    static QCoro::Task<std::optional<BranchSums>> getBranchSums(int branchId, BranchNarrowing narrowing);
    static QCoro::Task<std::optional<BranchSums>> getBranchSums(int branchId);
    // The sums of the branch's transactions from start to end whose customer name is none of
    // excludedNames, added up by the back end; none when it does not offer them.
    static QCoro::Task<std::optional<SalesSums>> getSalesSums(int branchId, QDateTime start, QDateTime end,
                                                              QStringList excludedNames);
    // The sales report of the branch and period added up by the back end, by the period's buckets;
    // none when it does not offer it.
    static QCoro::Task<std::optional<SalesReportSums>> getSalesReportSums(int branchId, ReportPeriod period);
    // The table's open order with its lines; none on any failure.
    static QCoro::Task<std::optional<Transaction>> getActiveTransactionByTable(int branchId, QString tableName);
    // Stores the sale and its lines in one request; throws SaleStoredButUnreadable when the back
    // end stored it but its answer cannot be read. With an idempotency key (newIdempotencyKey) the
    // request carries it, and a back end that honours it stores the sale once however often the
    // same request is sent.
    static QCoro::Task<Transaction> createTransaction(Transaction transaction, QString idempotencyKey = {});
    // createTransaction with its key, and whether the back end answered with the answer it kept
    // under that key from an earlier send (the sale was stored then).
    static QCoro::Task<KeyedAnswer<Transaction>> createTransactionWithKey(Transaction transaction,
                                                                          QString idempotencyKey);
    // Stores both halves of a transfer ("Mutasi Keluar" and "Mutasi Masuk", each with its one line)
    // and their link in one request: both or neither. Throws TransferStoredButUnreadable when the
    // back end stored them but its answer cannot be read.
    static QCoro::Task<CashTransfer> createCashTransfer(Transaction outgoing, Transaction incoming,
                                                        QString idempotencyKey = {});
    static QCoro::Task<KeyedAnswer<CashTransfer>> createCashTransferWithKey(Transaction outgoing, Transaction incoming,
                                                                            QString idempotencyKey);
    // A random 128-bit key in 32 hex digits, for one write that may be sent again.
    static QString newIdempotencyKey();
    // Sends `request` with `key` as its idempotency key (none when empty), and notes by its answer
    // whether the back end honours keys. The answer's data, or throws as the other operations do.
    static QCoro::Task<KeyedAnswer<Json>> sendKeyed(KeyedRequest request, QString key);
    // What the back end kept under `key`: the write's answer, or that it is not stored (and, from
    // this answer on, never will be). None when the back end keeps no keys: it does not offer the
    // question (noted as KeyHabit::Ignores). Throws when the question fails (no answer, busy, a
    // server error): then nothing is known.
    static QCoro::Task<std::optional<KeptUnderKey>> settleIdempotencyKey(QString key);
    // The sale or the transfer of an answer kept under a key; throws SaleStoredButUnreadable or
    // TransferStoredButUnreadable when it cannot be read (it is stored all the same).
    static Transaction storedSaleOf(const KeptUnderKey& kept);
    static CashTransfer storedTransferOf(const KeptUnderKey& kept);
    static QCoro::Task<int> updateTransactionStatus(int id, QString status);
    static QCoro::Task<> updateTransactionForReturn(int id, QString status, double subtotal, double total,
                                                    double totalProfit);
    static QCoro::Task<> deleteTransaction(int id);
    static QCoro::Task<> updateFinancialTransaction(int id, double nominal, QString category, QString note);
    // Empty on any failure.
    static QCoro::Task<std::vector<TransactionItem>> getTransactionItems(int transactionId);
    static QCoro::Task<int> insertTransactionItem(Json data);
    // The line as a map; none when there is none, on an array answer and on any failure.
    static QCoro::Task<std::optional<Json>> getTransactionItemByName(int transactionId, int menuItemId,
                                                                     QString menuName);
    static QCoro::Task<> updateTransactionItemByMenuId(int menuItemId, int quantity, int transactionId, double profit);
    static QCoro::Task<> deleteTransactionItemByMenuId(int transactionId, int menuItemId);

    // What the transaction list reads do with a reply, on a worker thread: the envelope and its
    // rows read straight from the bytes into records, keeping the first rowLimit. Throws as the
    // other operations do for the envelope and a data that is neither a list nor null.
    static std::vector<Transaction> readTransactionReply(
        const HttpReply& reply, std::size_t rowLimit = std::numeric_limits<std::size_t>::max());
    // The threads those readings run on: two of their own, since Qt spreads painting over the
    // global pool and waits for it. Owned by the application object.
    static QThreadPool* readingThreads();

    // ---- Account, branches and people ---------------------------------------------------------

    static QCoro::Task<std::optional<User>> getUserByEmail(QString email);
    static QCoro::Task<std::optional<User>> getUserById(int id);
    static QCoro::Task<User> createUser(User user);
    static QCoro::Task<int> updateUser(User user);
    // Throws nothing: a failure of the request or of the reply is an outcome of its own.
    static QCoro::Task<PasswordCheck> verifyPassword(QString password, int userId);
    static QCoro::Task<> resetAllData(int userId, std::optional<int> branchId);
    static QCoro::Task<QString> uploadProfileImage(QString base64Image, int userId);

    static QCoro::Task<std::vector<Branch>> getBranchesByUserId(int userId);
    static QCoro::Task<std::optional<Branch>> getBranchById(int id);
    static QCoro::Task<Branch> createBranch(Branch branch);
    static QCoro::Task<int> updateBranch(Branch branch);
    static QCoro::Task<int> deleteBranch(int id);
    static QCoro::Task<QString> uploadLogoImage(QString base64Image, int userId);

    static QCoro::Task<std::vector<Customer>> getCustomersByUserId(int userId);
    static QCoro::Task<Customer> createCustomer(Customer customer);
    static QCoro::Task<int> updateCustomer(Customer customer);
    // The request updateCustomer sends (FormatError for a customer never stored).
    static KeyedRequest customerUpdateRequest(const Customer& customer);
    // The customer's map without "points": the back end keeps the stored balance, which the cashier
    // may have changed since this copy was loaded.
    static QCoro::Task<int> updateCustomerDetails(Customer customer);
    static QCoro::Task<int> deleteCustomer(int id);

    static QCoro::Task<std::vector<Json>> getEmployees(int userId);
    // None when there is none and on any failure.
    static QCoro::Task<std::optional<Json>> getEmployeeById(int id);
    static QCoro::Task<int> createEmployee(Json data);
    static QCoro::Task<int> updateEmployee(int id, Json data);
    static QCoro::Task<int> deleteEmployee(int id);

    static QCoro::Task<std::vector<Json>> getRoles(int userId);
    static QCoro::Task<int> createRole(Json data);
    static QCoro::Task<int> updateRole(int id, Json data);
    static QCoro::Task<int> deleteRole(int id);

    static QCoro::Task<std::optional<TaxSettings>> getTaxSettings(int userId);
    static QCoro::Task<TaxSettings> saveTaxSettings(TaxSettings settings);

    // ---- Catalog and stock --------------------------------------------------------------------

    static QCoro::Task<std::vector<MenuItem>> getMenuItemsByUserId(int userId);
    static QCoro::Task<MenuItem> createMenuItem(MenuItem item);
    static QCoro::Task<int> updateMenuItem(MenuItem item);
    static QCoro::Task<int> deleteMenuItem(int id);
    static QCoro::Task<QString> uploadMenuImage(QString base64Image, int userId);

    static QCoro::Task<std::vector<Json>> getCategories(int userId);
    static QCoro::Task<int> createCategory(Json data);
    static QCoro::Task<int> updateCategory(int id, Json data);
    static QCoro::Task<int> deleteCategory(int id);

    static QCoro::Task<std::vector<Json>> getModifiers(int userId);
    static QCoro::Task<int> createModifier(Json data);
    static QCoro::Task<int> updateModifier(int id, Json data);
    static QCoro::Task<int> deleteModifier(int id);

    // The linked modifier ids; empty when there are none and on any failure.
    static QCoro::Task<std::vector<int>> getModifierIdsByMenuId(int menuItemId);
    // The same, but a failed request or an unreadable answer throws: the editor must not take a
    // failure for "no links" and delete them all on the next save.
    static QCoro::Task<std::vector<int>> getModifierIdsByMenuIdChecked(int menuItemId);
    static QCoro::Task<> addModifierToMenu(int menuItemId, int modifierId);
    // Removes every link of the item; failures are ignored.
    static QCoro::Task<> deleteMenuModifiers(int menuItemId);

    static QCoro::Task<std::vector<Ingredient>> getIngredientsByUserId(int userId);
    static QCoro::Task<std::optional<Ingredient>> getIngredientById(int id);
    static QCoro::Task<Ingredient> createIngredient(Ingredient ingredient);
    static QCoro::Task<int> updateIngredient(Ingredient ingredient);
    static QCoro::Task<int> deleteIngredient(int id);

    static QCoro::Task<std::vector<Recipe>> getRecipesByMenuId(int menuItemId);
    static QCoro::Task<Recipe> createRecipe(Recipe recipe);
    static QCoro::Task<int> deleteRecipesByMenuId(int menuItemId);

    // A positive change adds stock, a negative one takes it away; the back end logs it.
    // The request updateStock sends.
    static KeyedRequest stockUpdateRequest(int changeAmount, int menuItemId, QString reason, int userId,
                                           std::optional<QString> note = std::nullopt,
                                           std::optional<int> transactionId = std::nullopt);
    static QCoro::Task<> updateStock(int changeAmount, int menuItemId, QString reason, int userId,
                                     std::optional<QString> note = std::nullopt,
                                     std::optional<int> transactionId = std::nullopt);
    // Sets the four stock fields directly, without a log entry.
    static QCoro::Task<> updateStockSettings(int menuItemId, bool trackStock, int stock, int lowStockAlert,
                                             bool isAvailable);
    // The log entries, newest first as the back end sends them; empty when data is not a list.
    static QCoro::Task<std::vector<Json>> getStockHistory(int menuItemId);
    static QCoro::Task<> updateStockLog(int id, std::optional<int> changeAmount = std::nullopt,
                                        std::optional<QString> note = std::nullopt);
    static QCoro::Task<> deleteStockLog(int id);

    // ---- Plain-record resources ---------------------------------------------------------------

    static QCoro::Task<std::vector<Json>> getPromos(int userId);
    static QCoro::Task<int> createPromo(Json data);
    static QCoro::Task<int> updatePromo(int id, Json data);
    static QCoro::Task<int> deletePromo(int id);

    static QCoro::Task<std::vector<Json>> getPaymentMethods(int userId);
    static QCoro::Task<int> createPaymentMethod(Json data);
    // The map may hold any subset of the record's keys (the finance screens send "name" alone).
    static QCoro::Task<int> updatePaymentMethod(int id, Json data);
    static QCoro::Task<int> deletePaymentMethod(int id);

    static QCoro::Task<std::vector<Json>> getSalesTypes(int userId);
    static QCoro::Task<int> createSalesType(Json data);
    static QCoro::Task<int> updateSalesType(int id, Json data);
    static QCoro::Task<int> deleteSalesType(int id);

    static QCoro::Task<std::vector<Json>> getTables(int userId, int branchId);
    static QCoro::Task<int> createTable(Json data);
    static QCoro::Task<int> updateTable(int id, Json data);
    static QCoro::Task<int> deleteTable(int id);

    // Saved printers belong to no account: every installation on the back end shares them.
    static QCoro::Task<std::vector<Json>> getSavedPrinters();
    static QCoro::Task<int> insertSavedPrinter(Json data);
    static QCoro::Task<int> updateSavedPrinter(int id, Json data);
    static QCoro::Task<int> deleteSavedPrinter(int id);

private:
    friend struct ApiServicePeer; // the request-layer tests

    // ---- Request layer ------------------------------------------------------------------------

    static QUrl _uri(const QString& path, const QueryPairs& query = {});
    static QList<QPair<QByteArray, QByteArray>> _headers();
    static QCoro::Task<Json> _get(QString path, QueryPairs query = {});
    static QCoro::Task<Json> _post(QString path, Json body);
    // A POST with an "Idempotency-Key" header when the key is not empty. Notes whether the back end
    // honours keys (noteApiKeyHabit) by its answer.
    static QCoro::Task<KeyedAnswer<Json>> _postOnce(QString path, Json body, QString idempotencyKey);
    static QCoro::Task<Json> _put(QString path, Json body);
    static QCoro::Task<Json> _delete(QString path, QueryPairs query = {});
    static Json _unwrap(const HttpReply& reply);
    // The stored sale or transfer of a write's success data; throws SaleStoredButUnreadable or
    // TransferStoredButUnreadable when it cannot be read.
    static Transaction _createdSale(const Json& data);
    static CashTransfer _createdTransfer(const Json& data);
    // The envelope's data when its "success" is true; otherwise throws with its message.
    static Json _envelopeData(Json envelope, int statusCode);
    static HttpRequest _request(QByteArray verb, QUrl url, std::optional<Json> body);
    static QCoro::Task<Json> _send(QByteArray verb, QUrl url, std::optional<Json> body);
    // GET path's data; none when the back end answers 404 or 405 (it lacks the read), which it
    // is then not asked again.
    static QCoro::Task<std::optional<Json>> _getIfOffered(QString path, QueryPairs query);
    // GET transactions with query, the reply read off the UI thread.
    static QCoro::Task<std::vector<Transaction>> _getTransactionList(QueryPairs query, std::size_t rowLimit);
    // "users/12": a resource, "/" and a record id in decimal.
    static QString _recordPath(const char* resource, int id);
    // The id of a record to update; throws FormatError for one that was never stored, which
    // would otherwise address "users/null".
    static int _storedId(const std::optional<int>& id, const char* what);
    static QueryPairs _userQuery(int userId);

    // ---- Reading data by the operation's kind ---------------------------------------------------

    template <typename Record>
    static std::vector<Record> _recordList(const Json& data)
    {
        std::vector<Record> records;
        if (data.is_null()) return records;
        if (!data.is_array()) throw FormatError("data must be a list");
        records.reserve(data.size());
        for (const Json& row : data) {
            requireObject(row, "a row");
            records.push_back(Record::fromMap(row));
        }
        return records;
    }

    static std::vector<Json> _mapList(const Json& data);

    template <typename Record>
    static std::optional<Record> _oneRecord(const Json& data)
    {
        if (data.is_null()) return std::nullopt;
        requireObject(data, "data");
        return Record::fromMap(data);
    }

    template <typename Record>
    static Record _createdRecord(const Json& data)
    {
        requireObject(data, "data");
        return Record::fromMap(data);
    }

    static int _createdId(const Json& data);
    static int _rowsAffected(const Json& data);

    // ---- The shapes of a plain resource --------------------------------------------------------
    // `resource` names the collection ("categories"); a model's records go as toMap() and come back
    // through fromMap(), raw records (Json) as they are.

    // The account's rows ("?user_id=").
    template <typename Row = Json>
    static QCoro::Task<std::vector<Row>> _listByAccount(const char* resource, int userId)
    {
        const Json data = co_await _get(QString::fromLatin1(resource), _userQuery(userId));
        if constexpr (std::is_same_v<Row, Json>) co_return _mapList(data);
        else co_return _recordList<Row>(data);
    }
    // Stores a new row: a model's record comes back as stored, a raw record's answer is its new id.
    template <typename Record>
    static QCoro::Task<Record> _createRow(const char* resource, Record record)
    {
        const Json data = co_await _post(QString::fromLatin1(resource), record.toMap());
        co_return _createdRecord<Record>(data);
    }
    static QCoro::Task<int> _createRow(const char* resource, Json data);
    // Changes a stored row; answers the rows changed. A model's record names itself by its id
    // (FormatError, naming `what`, for one never stored).
    template <typename Record>
    static QCoro::Task<int> _updateRow(const char* resource, Record record, const char* what)
    {
        const QString path = _recordPath(resource, _storedId(record.id, what));
        const Json data = co_await _put(path, record.toMap());
        co_return _rowsAffected(data);
    }
    static QCoro::Task<int> _updateRow(const char* resource, int id, Json data);
    // Deletes row `id`; answers the rows deleted.
    static QCoro::Task<int> _deleteRow(const char* resource, int id);

    static QCoro::Task<QString> _uploadImage(QString base64Image, int userId, QString type, QString missingUrlMessage);
    static QCoro::Task<std::vector<Transaction>> _withMissingLines(std::vector<Transaction> transactions);
};
