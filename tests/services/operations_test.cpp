// What the operations make of the replies: tolerant fallbacks, uploads, and the transaction reads
// and writes with their lines.
#include "server_fixture.h"

#include "services/api_service.h"
#include "support/await.h"
#include "support/captured_warnings.h"

#include <QStringList>

#include <functional>

namespace {

using Reply = test::RawHttpServer::Reply;

// A failure envelope with status 500, shared by the fallback, password, sale and transfer cases;
// the sale and transfer tests expect its message, "gagal", to come back as the ApiException text.
const Reply failure = reply(R"({"success":false,"message":"gagal"})", 500);
// A 500 whose body is not JSON at all, so the password check must classify a reply it cannot parse
// as a plain server failure.
const Reply notJson = reply("<html>500</html>", 500);

// One row of the tolerant-read table: the reply to install, the operation to run, and the expected
// result turned into text, so vectors, optional maps and transactions all compare through a single
// EXPECT_EQ.
struct FallbackCase {
    const char* name;
    Reply reply;
    // A call awaits its operation and renders the outcome; an exception escaping it fails the
    // case, which is what the fallback cases must rule out.
    std::function<std::string()> call; // the result, written out
    std::string expected;
};

// Lets gtest print a case by its name alone, since the std::function member has no printable form.
void PrintTo(const FallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

// Joins ids with commas, so {3,7} becomes "3,7" and an empty vector becomes the empty string,
// which every unreadable or failed modifier case expects.
std::string ids(const std::vector<int>& values)
{
    QStringList parts;
    for (int value : values) parts << QString::number(value);
    return parts.join(QLatin1Char(',')).toStdString();
}

// Dumps a present map as compact JSON and an absent one as "none", so a found row and a missing
// one stay distinguishable in the expected text.
std::string optionalMap(const std::optional<Json>& map)
{
    return map ? map->dump() : "none";
}

// Reduces an order to its id and line count, e.g. id 31 with one item gives "31 with 1 lines";
// dereferencing id relies on every returned order carrying one.
std::string activeOrder(const std::optional<Transaction>& transaction)
{
    if (!transaction) return "none";
    return std::to_string(*transaction->id) + " with " + std::to_string(transaction->items.size()) + " lines";
}

// A readable waiting order with one line; the active cases serve it once as an object and once
// wrapped in an array, and only the object form may yield an order.
const char* activeRow = R"({"id":31,"user_id":3,"branch_id":4,"table_number":"Meja 1","subtotal":10000,
    "tax_enabled":0,"tax_amount":0,"total":10000,"total_profit":4000,"status":"Menunggu",
    "created_at":"2025-01-02 10:00:00","items":[{"id":1,"transaction_id":31,"menu_item_id":8,
    "menu_name":"Es Teh","quantity":2,"price":5000,"hpp":3000,"profit":4000}]})";

// Each lambda awaits one read and renders it; the ids passed here do not shape the result, which
// comes entirely from the reply the case installs.
auto employee = [] { return optionalMap(test::await(ApiService::getEmployeeById(6))); };
auto modifierIds = [] { return ids(test::await(ApiService::getModifierIdsByMenuId(8))); };
auto itemsCount = [] { return std::to_string(test::await(ApiService::getTransactionItems(20)).size()); };
auto lineByName = [] {
    return optionalMap(test::await(ApiService::getTransactionItemByName(20, 8, QStringLiteral("Es Teh"))));
};
auto active = [] {
    return activeOrder(test::await(ApiService::getActiveTransactionByTable(4, QStringLiteral("Meja 1"))));
};
// Deleting links returns nothing, so completion renders as "done"; the unlink_failure case passes
// only if a failure envelope is swallowed instead of thrown.
auto unlinkModifiers = [] {
    test::await(ApiService::deleteMenuModifiers(8));
    return std::string("done");
};

// gtest builds a fresh ServerTest for each parameter, so a reply set by one case never carries
// into the next.
class Fallback : public ServerTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallback, AnswersItsFallbackInsteadOfFailing)
{
    // The reply has to be in place before the call, because the call sends its request and waits
    // for the answer within the same statement.
    server.setReply(GetParam().reply);
    EXPECT_EQ(GetParam().call(), GetParam().expected);
}

// Found, null, failure and wrong-shaped replies for each tolerant read: a list of objects or of
// strings yields no ids at all rather than partial ones, a row without id rejects the whole line
// list, and an order missing created_at yields none. The last lambda names each test after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Tolerant, Fallback,
    ::testing::Values(FallbackCase{"employee_found", success(R"({"id":6,"name":"Sari"})"), employee,
                                   R"({"id":6,"name":"Sari"})"},
                      FallbackCase{"employee_null", success("null"), employee, "none"},
                      FallbackCase{"employee_failure", failure, employee, "none"},
                      FallbackCase{"modifier_ids", success("[3,7]"), modifierIds, "3,7"},
                      FallbackCase{"modifier_objects", success(R"([{"id":3}])"), modifierIds, ""},
                      FallbackCase{"modifier_texts", success(R"(["3"])"), modifierIds, ""},
                      FallbackCase{"modifier_null", success("null"), modifierIds, ""},
                      FallbackCase{"modifier_failure", failure, modifierIds, ""},
                      FallbackCase{"unlink_failure", failure, unlinkModifiers, "done"},
                      FallbackCase{"items_failure", failure, itemsCount, "0"},
                      FallbackCase{"items_bad_row", success(R"([{"transaction_id":20}])"), itemsCount, "0"},
                      FallbackCase{"line_found", success(R"({"id":2,"menu_name":"Es Teh"})"), lineByName,
                                   R"({"id":2,"menu_name":"Es Teh"})"},
                      FallbackCase{"line_array", success(R"([{"id":2}])"), lineByName, "none"},
                      FallbackCase{"line_failure", failure, lineByName, "none"},
                      FallbackCase{"active_found", success(activeRow), active, "31 with 1 lines"},
                      FallbackCase{"active_array", success(QByteArray("[") + activeRow + "]"), active, "none"},
                      FallbackCase{"active_no_created_at", success(R"({"id":31,"user_id":3,"subtotal":1,
            "tax_amount":0,"total":1,"total_profit":0})"),
                                   active, "none"},
                      FallbackCase{"active_failure", failure, active, "none"}),
    [](const auto& info) { return std::string(info.param.name); });

using Operations = ServerTest;

// "Password salah" only for a password the back end refused; a check that could not be made says why.
struct PasswordCase {
    const char* name;
    std::optional<Reply> reply; // none: nothing listens
    // The classification verifyPassword must return for the reply.
    PasswordCheck expected;
    // The text passwordCheckText must produce for that result, given "Password salah!" as the
    // caller's wrong-password text; empty for an accepted password.
    const char* text;
};

// Prints a password case by name, keeping the optional reply out of test output.
void PrintTo(const PasswordCase& c, std::ostream* os)
{
    *os << c.name;
}

class PasswordChecks : public ServerTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordChecks, SayWhyAPasswordWasNotAccepted)
{
    const PasswordCase& c = GetParam();
    // Cases with a reply use the fixture's server; the one without must reach no listener at all.
    if (c.reply) {
        server.setReply(*c.reply);
    } else {
        test::RawHttpServer closed; // its port is free again once it is gone
        // The closed server is destroyed at the end of this block, so the base address points at a
        // port with nothing listening and the request fails to connect, which must map to
        // Unreachable.
        setApiBaseAddress(closed.baseAddress());
    }
    // 3 is the user id; the wire test shows it sent with the password as
    // {"user_id":3,"password":"pw"}.
    const PasswordCheck result = test::await(ApiService::verifyPassword(QStringLiteral("pw"), 3));
    EXPECT_EQ(result, c.expected);
    // Only a Wrong result may echo the caller's text; every other outcome brings its own message.
    EXPECT_EQ(passwordCheckText(result, QStringLiteral("Password salah!")), QString::fromUtf8(c.text));
}

// A 401 failure envelope: the back end refusing the password itself.
const Reply refused = reply(R"({"success":false,"message":"Password salah"})", 401);

// The table traces the mapping: 401, and a failure envelope even under 200, give Wrong; 429 gives
// TooManyAttempts; 503 ServerBusy; no listener Unreachable; a 500 with or without JSON, a 404 page
// and a 403 failure envelope all give Failed, so not every 4xx counts as a wrong password.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, PasswordChecks,
    ::testing::Values(
        PasswordCase{"accepted", success(R"({"valid":true})"), PasswordCheck::Accepted, ""},
        PasswordCase{"refused", refused, PasswordCheck::Wrong, "Password salah!"},
        PasswordCase{"refused_with_200", reply(R"({"success":false,"message":"salah"})"), PasswordCheck::Wrong,
                     "Password salah!"},
        PasswordCase{"too_many_attempts",
                     reply(R"({"success":false,"message":"Terlalu banyak percobaan password"})", 429),
                     PasswordCheck::TooManyAttempts,
                     "Terlalu banyak percobaan password. Tunggu sebentar, lalu coba lagi."},
        PasswordCase{"server_busy", reply(R"({"success":false,"message":"Server sibuk, coba lagi"})", 503),
                     PasswordCheck::ServerBusy, "Server sedang sibuk. Coba lagi sebentar lagi."},
        PasswordCase{"nobody_listens", std::nullopt, PasswordCheck::Unreachable,
                     "Tidak dapat terhubung ke server. Periksa koneksi, lalu coba lagi."},
        PasswordCase{"server_error", failure, PasswordCheck::Failed,
                     "Password belum dapat diperiksa karena kesalahan server. Coba lagi."},
        PasswordCase{"not_json", notJson, PasswordCheck::Failed,
                     "Password belum dapat diperiksa karena kesalahan server. Coba lagi."},
        PasswordCase{"page_not_found", reply("<html>404</html>", 404), PasswordCheck::Failed,
                     "Password belum dapat diperiksa karena kesalahan server. Coba lagi."},
        PasswordCase{"refused_by_a_page_guard", reply(R"({"success":false,"message":"Host tidak dikenal"})", 403),
                     PasswordCheck::Failed, "Password belum dapat diperiksa karena kesalahan server. Coba lagi."}),
    [](const auto& info) { return std::string(info.param.name); });

// The checked variant tells outcomes apart: ids come back as sent, null data gives an empty list,
// a failure envelope throws ApiException, and strings or an object where a list belongs throw
// FormatError instead of reading as no links.
TEST_F(Operations, CheckedModifierLinksThrowWhereTheTolerantReadAnswersNone)
{
    server.setReply(success("[3,7]"));
    EXPECT_EQ(test::await(ApiService::getModifierIdsByMenuIdChecked(8)), (std::vector<int>{3, 7}));
    server.setReply(success("null"));
    EXPECT_TRUE(test::await(ApiService::getModifierIdsByMenuIdChecked(8)).empty());
    server.setReply(failure);
    EXPECT_THROW(test::await(ApiService::getModifierIdsByMenuIdChecked(8)), ApiException);
    server.setReply(success(R"(["3"])"));
    EXPECT_THROW(test::await(ApiService::getModifierIdsByMenuIdChecked(8)), FormatError);
    server.setReply(success(R"({"ids":[3]})"));
    EXPECT_THROW(test::await(ApiService::getModifierIdsByMenuIdChecked(8)), FormatError);
}

// An object where the list belongs reads as empty history, yet a failure envelope still throws;
// entries keep the server's order, so the first is the row with stock_after 5.
TEST_F(Operations, StockHistoryToleratesOnlyTheShapeOfData)
{
    server.setReply(success(R"({"id":1})"));
    EXPECT_TRUE(test::await(ApiService::getStockHistory(8)).empty());
    server.setReply(success(R"([{"id":2,"stock_after":5},{"id":1,"stock_after":3}])"));
    const auto entries = test::await(ApiService::getStockHistory(8));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["stock_after"], 5);
    server.setReply(failure);
    EXPECT_THROW(test::await(ApiService::getStockHistory(8)), ApiException);
}

// One upload reply: data is the envelope's data, served to all three upload operations in turn.
struct UploadCase {
    const char* name;
    QByteArray data;
    const char* result; // the address, or the ApiException text; nullptr: FormatError
};

// Prints an upload case by name only.
void PrintTo(const UploadCase& c, std::ostream* os)
{
    *os << c.name;
}

class Upload : public ServerTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(Upload, AnswersTheAddressOrEachOperationsOwnText)
{
    using Operation = QCoro::Task<QString> (*)(QString, int);
    // Each upload operation paired with the type it must send and the ApiException text it must
    // raise when the reply holds no usable address.
    const std::vector<std::tuple<Operation, const char*, const char*>> operations = {
        {&ApiService::uploadProfileImage, "profile", "URL foto tidak diterima"},
        {&ApiService::uploadLogoImage, "logo", "URL logo tidak diterima"},
        {&ApiService::uploadMenuImage, "menu", "URL foto menu tidak diterima"},
    };
    const auto& c = GetParam();
    // One reply serves all three operations, so each must read the same data the same way.
    server.setReply(success(c.data));
    for (const auto& [operation, type, missingText] : operations) {
        SCOPED_TRACE(type);
        // The outcome decides the branch: a readable url returns, a wrong-shaped reply throws
        // FormatError, and an absent, null or empty url throws ApiException with the operation's
        // own text; FormatError is caught before ApiException.
        try {
            const QString address = test::await(operation(QStringLiteral("iVBORw0KGgo="), 3));
            EXPECT_EQ(address.toStdString(), c.result);
        } catch (const FormatError&) {
            EXPECT_EQ(c.result, nullptr);
        } catch (const ApiException& e) {
            // "missing" marks the cases expected to land here; any other case reaching this catch
            // fails.
            EXPECT_STREQ(c.result, "missing");
            EXPECT_EQ(e.message().toStdString(), missingText);
        }
        // The request is checked whatever the reply did: every operation posts to upload_image
        // with the user id, the base64 data unchanged, and its own type.
        EXPECT_EQ(server.requests().back().target, "/api/api.php/upload_image");
        EXPECT_EQ(server.requests().back().body.toStdString(),
                  std::string(R"({"user_id":3,"image_base64":"iVBORw0KGgo=","type":")") + type + "\"}");
    }
}

// A url of 5 and a list as data are FormatError; null data and an absent, null or empty url are
// the missing-address error.
INSTANTIATE_TEST_SUITE_P(
    Replies, Upload,
    ::testing::Values(UploadCase{"stored", R"({"url":"https://cdn.x/a.png"})", "https://cdn.x/a.png"},
                      UploadCase{"data_null", "null", "missing"}, UploadCase{"url_absent", "{}", "missing"},
                      UploadCase{"url_null", R"({"url":null})", "missing"},
                      UploadCase{"url_empty", R"({"url":""})", "missing"},
                      UploadCase{"url_not_text", R"({"url":5})", nullptr},
                      UploadCase{"data_not_object", R"(["https://cdn.x/a.png"])", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Transaction lists ------------------------------------------------------------------------

TEST_F(Operations, TransactionListFetchesMissingLinesAndSkipsUnreadableRows)
{
    // Four rows: 10 with its lines; 11 without created_at, so unreadable; 12 with an empty items
    // array; and one with no id and no items key.
    server.queueReply(success(R"([
        {"id":10,"user_id":3,"branch_id":4,"customer_name":"Ani","subtotal":5000,"tax_amount":0,"total":5000,
         "total_profit":2000,"created_at":"2025-01-02T09:00:00.000","items":[{"id":1,"transaction_id":10,
         "menu_item_id":8,"menu_name":"Es Teh","quantity":1,"price":5000,"hpp":3000,"profit":2000}]},
        {"id":11,"user_id":3,"customer_name":"RAHASIA-PELANGGAN","subtotal":1,"tax_amount":0,"total":1,
         "total_profit":0},
        {"id":12,"user_id":3,"subtotal":7000,"tax_amount":0,"total":7000,"total_profit":0,
         "created_at":"2025-01-02T10:00:00.000","items":[]},
        {"user_id":3,"subtotal":-5000,"tax_amount":0,"total":-5000,"total_profit":0,
         "created_at":"2025-01-02T11:00:00.000"}])"));
    // Queued second, this reply answers the line request for row 12.
    server.queueReply(success(R"([{"id":5,"transaction_id":12,"menu_item_id":0,"menu_name":"Listrik",
        "quantity":1,"price":7000,"hpp":0,"profit":0}])"));

    // The captured lines are shared across the run, so they are cleared before the call and the
    // count below covers only this operation.
    CapturedWarnings warnings;
    CapturedWarnings::lines().clear();
    const auto transactions = test::await(ApiService::getTransactionsByBranchId(4));

    // Row 11 is dropped, so three remain in server order: 10, 12 and the row without id.
    ASSERT_EQ(transactions.size(), 3u);
    EXPECT_EQ(transactions[0].id, 10);
    EXPECT_EQ(transactions[0].items.size(), 1u);
    EXPECT_EQ(transactions[1].id, 12);
    ASSERT_EQ(transactions[1].items.size(), 1u);
    EXPECT_EQ(transactions[1].items[0].menuName, QStringLiteral("Listrik"));
    // A row without id is still kept, but gets no line request and holds no lines.
    EXPECT_FALSE(transactions[2].id.has_value());
    EXPECT_TRUE(transactions[2].items.empty());

    // One list request and one line request, for the row that came with an empty "items" only.
    ASSERT_EQ(server.requests().size(), 2u);
    // The line request names row 12 by id in the query.
    EXPECT_EQ(server.requests()[1].target, "/api/api.php/transaction_items?transaction_id=12");

    // Exactly one warning, for the skipped row 11, and it must not carry that row's customer name.
    ASSERT_EQ(CapturedWarnings::lines().size(), 1);
    EXPECT_FALSE(CapturedWarnings::lines().first().contains(QStringLiteral("RAHASIA")));
}

// An object where the list belongs throws FormatError, while null data reads as an empty list.
TEST_F(Operations, TransactionListThatIsNoListFails)
{
    server.setReply(success(R"({"id":10})"));
    EXPECT_THROW(test::await(ApiService::getTransactionsByBranchId(4)), FormatError);
    server.setReply(success("null"));
    EXPECT_TRUE(test::await(ApiService::getTransactionsByBranchId(4)).empty());
}

// ---- Storing a sale ---------------------------------------------------------------------------

Transaction sale()
{
    // Tax 1100 on a subtotal of 10000 gives the total 11100; the one line is 2 at 5000 with hpp
    // 3000, so profit 2 × (5000 − 3000) = 4000.
    Transaction t;
    t.userId = 3;
    t.branchId = 4;
    t.customerName = QStringLiteral("Guest");
    t.subtotal = 10000;
    t.taxAmount = 1100;
    t.total = 11100;
    t.totalProfit = 4000;
    t.paymentMethod = QStringLiteral("Cash");
    t.createdAt = QDateTime(QDate(2025, 1, 2), QTime(9, 30));
    TransactionItem line;
    line.transactionId = 99; // a stale id must not travel
    line.menuItemId = 8;
    line.menuName = QStringLiteral("Es Teh (Manis)");
    line.quantity = 2;
    line.price = 5000;
    line.hpp = 3000;
    line.profit = 4000;
    t.items = {line};
    return t;
}

TEST_F(Operations, CreateTransactionSendsLinesAfterTheRowAndReadsTheStoredSale)
{
    server.setReply(success(R"json({"id":41,"user_id":3,"branch_id":4,"customer_name":"Guest","subtotal":10000,
        "tax_enabled":0,"tax_amount":1100,"total":11100,"total_profit":4000,"payment_method":"Cash",
        "status":"Menunggu","created_at":"2025-01-02T09:30:00.000","items":[{"id":77,"transaction_id":41,
        "menu_item_id":8,"menu_name":"Es Teh (Manis)","quantity":2,"price":5000,"hpp":3000,"profit":4000}]})json"));
    const Transaction stored = test::await(ApiService::createTransaction(sale()));
    EXPECT_EQ(stored.id, 41);
    ASSERT_EQ(stored.items.size(), 1u);
    // The returned lines carry the stored row's id, not the stale 99 the sale was built with.
    EXPECT_EQ(stored.items[0].transactionId, 41);

    // The expected body is the row's own map with items replaced: the line goes without id and
    // with transaction_id 0, and money fields go as doubles, hence 5000.0.
    Json expected = sale().toMap();
    expected["items"] = Json::parse(R"json([{"id":null,"transaction_id":0,"menu_item_id":8,
        "menu_name":"Es Teh (Manis)","quantity":2,"price":5000.0,"hpp":3000.0,"profit":4000.0}])json");
    // One request carries row and lines together, lines after the row's fields.
    EXPECT_EQ(only().body.toStdString(), expected.dump());
    EXPECT_EQ(only().target, "/api/api.php/transactions");
}

TEST_F(Operations, CreateTransactionSaysTheSaleWasStoredWhenItsRowIsUnreadable)
{
    // The row lacks created_at: the back end stored sale 41 but the reply cannot become a record.
    server.setReply(success(R"({"id":41,"user_id":3,"subtotal":1,"tax_amount":0,"total":1,"total_profit":0})"));
    // A success envelope whose row cannot become a record must still say the sale was stored.
    try {
        test::await(ApiService::createTransaction(sale()));
        FAIL() << "no error";
    } catch (const SaleStoredButUnreadable& e) {
        // The id the back end assigned, 41, comes back on the exception so the caller can refer to
        // the stored sale.
        EXPECT_EQ(e.storedId(), 41);
        EXPECT_TRUE(e.message().contains(QStringLiteral("tersimpan")));
    }

    // An empty list as data still counts as stored, only without an id to report.
    server.setReply(success("[]"));
    try {
        test::await(ApiService::createTransaction(sale()));
        FAIL() << "no error";
    } catch (const SaleStoredButUnreadable& e) {
        EXPECT_FALSE(e.storedId().has_value());
    }

    // A failure envelope means nothing was stored: an ordinary error.
    server.setReply(failure);
    try {
        test::await(ApiService::createTransaction(sale()));
        FAIL() << "no error";
    } catch (const SaleStoredButUnreadable&) {
        FAIL() << "a refused sale was reported as stored";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("gagal"));
    }
}

TEST_F(Operations, ATransferWhoseAnswerIsUnreadableCountsAsStored)
{
    Transaction half = sale();
    // A success envelope with only an outgoing id and no incoming half cannot be read, yet it
    // means the transfer was stored.
    server.setReply(success(R"({"outgoing":{"id":1}})"));
    EXPECT_THROW(test::await(ApiService::createCashTransfer(half, half)), TransferStoredButUnreadable);
    server.setReply(failure);
    try {
        test::await(ApiService::createCashTransfer(half, half));
        FAIL() << "no error";
    } catch (const TransferStoredButUnreadable&) {
        FAIL() << "a refused transfer was reported as stored";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("gagal"));
    }
}

TEST_F(Operations, UpdatingARecordThatWasNeverStoredSendsNothing)
{
    // A branch without id: there is no path to PUT to.
    Branch branch;
    branch.userId = 3;
    branch.name = QStringLiteral("Baru");
    // updateBranch throws FormatError before sending, so the server records no request.
    EXPECT_THROW(test::await(ApiService::updateBranch(branch)), FormatError);
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
