/*
 * Declares the fixed list of resources, each pairing a path with a table and its typed columns,
 * and builds the SQLite schema from that list. Small helpers make Column values whose nullability
 * follows from their arguments. buildResources runs once inside resources(), and findResource and
 * resourceByTable search the result by path or by table. createSchema turns each resource into a
 * CREATE TABLE, adds triggers that note released upload addresses, and adds further tables and
 * indexes, all in one transaction, before the idempotency schema.
 */
#include "resources.h"

#include "idempotency.h"

namespace backend {

namespace {

// Without a fallback, an integer column must be given on create.
Column integer(std::string name, Json fallback = nullptr)
{
    // Always NOT NULL in the schema, whatever the fallback: integer("points", 0) differs from
    // integer("menu_item_id") only in its fallback.
    return {std::move(name), Kind::Integer, false, std::move(fallback)};
}
Column nullableInteger(std::string name)
{
    // Nullable with no fallback, so the column may stay NULL, as an employee's role_id may.
    return {std::move(name), Kind::Integer, true, nullptr};
}
Column real(std::string name, Json fallback = 0.0)
{
    // Nullability follows the fallback: real("cost") falls back to 0.0 and is NOT NULL, while
    // real("buy_price", nullptr) is nullable.
    return {std::move(name), Kind::Real, fallback.is_null(), std::move(fallback)};
}
Column flag(std::string name, int fallback)
{
    // A flag is stored as INTEGER and is never nullable; its int fallback, such as 1 for
    // show_logo, becomes the Json value.
    return {std::move(name), Kind::Flag, false, fallback};
}
Column text(std::string name, Json fallback = "")
{
    // As with real(): text("name") falls back to an empty string and is NOT NULL, while
    // text("phone", nullptr) is nullable.
    return {std::move(name), Kind::Text, fallback.is_null(), std::move(fallback)};
}
Column owner()
{
    // The owning account never moves with an update.
    return {"user_id", Kind::Integer, false, nullptr, false};
}
Column createdAt()
{
    // Built like owner(): a non-null Time column, stored as TEXT, whose fifth member is false.
    return {"created_at", Kind::Time, false, nullptr, false};
}

std::vector<Resource> buildResources()
{
    // Shared by most entries below: a filter on user_id and a list naming user_id.
    const std::vector<Filter> byUser{{"user_id", true}};
    const std::vector<std::string> needsUser{"user_id"};
    std::vector<Resource> list;

    // users has empty filter, column-name and join parts, and no user_id column of its own.
    list.push_back(
        {"users",
         "users",
         {text("account_name"), text("email"), text("restaurant_name"), createdAt(), text("phone", nullptr),
          text("profile_image", nullptr), text("address", nullptr), text("footer", nullptr), flag("show_logo", 1)},
         {},
         {},
         {},
         {}});
    list.push_back({"branches",
                    "branches",
                    {owner(), text("name"), text("address", nullptr), text("phone", nullptr), text("footer", nullptr),
                     text("logo_path", nullptr), flag("show_logo", 1), flag("is_active", 1), createdAt()},
                    byUser,
                    needsUser,
                    {},
                    {}});
    list.push_back({"customers",
                    "customers",
                    {owner(), text("name"), text("phone"), flag("is_member", 0), integer("points", 0), createdAt()},
                    byUser,
                    needsUser,
                    {},
                    {}});
    // The only resource with a join. The table is aliased t and roles j, and the LEFT JOIN keeps
    // employees whose role_id is NULL or unmatched, giving them a NULL role_name.
    list.push_back({"employees",
                    "employees",
                    {owner(), nullableInteger("role_id"), text("name"), text("email", nullptr), text("pin", nullptr),
                     flag("is_active", 1), createdAt()},
                    byUser,
                    needsUser,
                    "LEFT JOIN roles j ON j.id = t.role_id",
                    {{"role_name", "j.name"}}});
    list.push_back({"roles",
                    "roles",
                    {owner(), text("name"), text("description"), text("permissions"), flag("is_active", 1),
                     flag("is_permanent", 0), createdAt()},
                    byUser,
                    needsUser,
                    {},
                    {}});
    // The unique index tax_settings_user in createSchema allows only one row per user_id.
    list.push_back(
        {"tax_settings",
         "tax_settings",
         {owner(), flag("tax_enabled", 0), real("tax_rate"), text("tax_label"), flag("price_includes_tax", 0)},
         byUser,
         needsUser,
         {},
         {}});
    list.push_back(
        {"menu_items",
         "menu_items",
         {owner(), nullableInteger("branch_id"), text("name"), text("category"), text("price_method", "direct"),
          real("buy_price", nullptr), real("sell_price", nullptr), nullableInteger("servings"),
          real("calculated_hpp", nullptr), real("sell_price_per_serving", nullptr), text("image_path", nullptr),
          createdAt(), flag("track_stock", 0), integer("stock", 0), integer("low_stock_alert", 5),
          flag("is_available", 1)},
         byUser,
         needsUser,
         {},
         {}});
    list.push_back(
        {"categories", "categories", {owner(), text("name"), text("description")}, byUser, needsUser, {}, {}});
    list.push_back(
        {"modifiers", "modifiers", {owner(), text("name"), real("cost"), real("price")}, byUser, needsUser, {}, {}});
    list.push_back({"ingredients",
                    "ingredients",
                    {owner(), text("name"), real("price"), text("unit"), createdAt()},
                    byUser,
                    needsUser,
                    {},
                    {}});
    // Recipes carry no owner column; they are filtered by menu_item_id, and their list names both
    // ids.
    list.push_back({"recipes",
                    "recipes",
                    {integer("menu_item_id"), integer("ingredient_id"), real("quantity")},
                    {{"menu_item_id", true}},
                    {"menu_item_id", "ingredient_id"},
                    {},
                    {}});
    list.push_back({"promos",
                    "promos",
                    {owner(), text("name"), text("type", "percent"), real("value"), text("description")},
                    byUser,
                    needsUser,
                    {},
                    {}});
    list.push_back({"payment_methods",
                    "payment_methods",
                    {owner(), text("name"), flag("is_active", 1)},
                    byUser,
                    needsUser,
                    {},
                    {}});
    list.push_back({"sales_types",
                    "sales_types",
                    {owner(), text("name"), real("price_factor", 1.0), flag("is_active", 1)},
                    byUser,
                    needsUser,
                    {},
                    {}});
    // The path differs from the table here, so findResource("tables") and
    // resourceByTable("dining_tables") return this same entry.
    list.push_back({"tables",
                    "dining_tables",
                    {owner(), nullableInteger("branch_id"), text("table_name"), integer("capacity", 0),
                     text("status", "tersedia")},
                    {{"user_id", true}, {"branch_id", false}},
                    needsUser,
                    {},
                    {}});
    // No owner column, and every list is empty.
    list.push_back({"saved_printers",
                    "saved_printers",
                    {text("name"), text("address"), integer("paper_size", 58), integer("copies", 1),
                     flag("is_default", 0), flag("auto_print", 0)},
                    {},
                    {},
                    {},
                    {}});
    // Unlike the other owned resources, its filter list is empty while user_id stays in the second
    // list.
    list.push_back({"transactions",
                    "transactions",
                    {owner(), nullableInteger("branch_id"), text("table_number", nullptr), text("customer_name"),
                     real("subtotal"), flag("tax_enabled", 0), real("tax_amount"), real("total"), real("total_profit"),
                     text("payment_method", "Cash"), text("status", "Menunggu"), createdAt()},
                    {},
                    needsUser,
                    {},
                    {}});
    // transaction_id is written out in full so that, like owner(), its fifth member is false.
    list.push_back({"transaction_items",
                    "transaction_items",
                    {{"transaction_id", Kind::Integer, false, nullptr, false},
                     integer("menu_item_id", 0),
                     text("menu_name"),
                     integer("quantity", 1),
                     real("price"),
                     real("hpp"),
                     real("profit")},
                    {{"transaction_id", true}},
                    {"transaction_id"},
                    {},
                    {}});
    // Path and table differ here too, and user_id comes from nullableInteger, so unlike owner() it
    // may be NULL.
    list.push_back({"stock/log",
                    "stock_logs",
                    {integer("menu_item_id"), nullableInteger("user_id"), integer("change_amount", 0), text("reason"),
                     text("note", nullptr), integer("stock_before", 0), integer("stock_after", 0),
                     nullableInteger("transaction_id"), createdAt()},
                    {},
                    {},
                    {},
                    {}});
    return list;
}

// Flag shares INTEGER with Integer, and Time shares TEXT with Text.
const char* sqlType(Kind kind)
{
    switch (kind) {
    case Kind::Integer:
    case Kind::Flag: return "INTEGER";
    case Kind::Real: return "REAL";
    case Kind::Text:
    case Kind::Time: return "TEXT";
    }
    // Reached only by a Kind value that none of the cases names.
    return "BLOB";
}

} // namespace

const std::vector<Resource>& resources()
{
    // Built once, on the first call, under thread-safe static initialisation; the vector lives
    // until program exit, so the pointers and references handed out stay valid.
    static const std::vector<Resource> list = buildResources();
    return list;
}

const std::vector<std::pair<std::string, std::string>>& imageColumns()
{
    // Tables and columns whose values may name uploaded images; createSchema puts two triggers on
    // each pair.
    static const std::vector<std::pair<std::string, std::string>> columns{{"users", "profile_image"},
                                                                          {"branches", "logo_path"},
                                                                          {"menu_items", "image_path"}};
    return columns;
}

const Resource* findResource(const std::string& path)
{
    // A linear scan by path; a miss gives nullptr.
    for (const auto& resource : resources())
        if (resource.path == path) return &resource;
    return nullptr;
}

const Resource& resourceByTable(const std::string& table)
{
    for (const auto& resource : resources())
        if (resource.table == table) return resource;
    // Unlike findResource, a miss throws here.
    throw std::logic_error("no resource for table " + table);
}

void createSchema(Database& db)
{
    // Table and column names come from the fixed list above, never from a request.
    std::string sql = "BEGIN;\n";
    for (const auto& resource : resources()) {
        // Every table gets an autoincrementing integer id, followed by its columns in list order.
        sql += "CREATE TABLE IF NOT EXISTS " + resource.table + " (id INTEGER PRIMARY KEY AUTOINCREMENT";
        for (const auto& column : resource.columns) {
            sql += ", " + column.name + " " + sqlType(column.kind);
            // Only nullability reaches the schema: no fallback becomes a DEFAULT clause.
            if (!column.nullable) sql += " NOT NULL";
        }
        // users alone gains password_hash, which is outside its column list and nullable.
        if (resource.table == "users") sql += ", password_hash TEXT";
        sql += ");\n";
    }
    // An image a record stops showing (replaced, or the record deleted) is noted in the same
    // write: the upload quota leaves it out, and it is removed once no save can still bring it back.
    sql += "CREATE TABLE IF NOT EXISTS released_uploads (address TEXT PRIMARY KEY, released_at INTEGER NOT NULL);\n";
    for (const auto& [table, column] : imageColumns()) {
        // Records the old address together with the current time in Unix milliseconds. julianday
        // counts days, 2440587.5 is its value at the Unix epoch, and a day has 86400000 ms, so a
        // julianday of 2440588.5 yields 86400000. INSERT OR REPLACE keeps one row per address and
        // refreshes its time.
        const std::string note = " BEGIN INSERT OR REPLACE INTO released_uploads (address, released_at) VALUES (old."
                                 + column + ", CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)); END;\n";
        // Only old values that contain /uploads/ are noted, because LIKE on NULL or on any other
        // address is not true.
        const std::string named = "old." + column + " LIKE '%/uploads/%'";
        // IS NOT compares NULL as a value, so clearing an image to NULL counts as a change, while
        // writing back the same address does not. For users, this creates users_image_replaced.
        sql += "CREATE TRIGGER IF NOT EXISTS " + table + "_image_replaced AFTER UPDATE OF " + column + " ON " + table
               + " WHEN " + named + " AND old." + column + " IS NOT new." + column + note;
        // Deleting a row notes its image only when that image lay under /uploads/.
        sql += "CREATE TRIGGER IF NOT EXISTS " + table + "_image_deleted AFTER DELETE ON " + table + " WHEN " + named
               + note;
    }
    // IF NOT EXISTS lets the whole script run again on an existing database, where any table,
    // trigger or index already there keeps its old definition. DROP INDEX IF EXISTS does nothing
    // when the index is absent. A partial index serves only queries whose condition implies its
    // WHERE clause, and NOCASE on email folds ASCII letters only.
    sql += R"(
CREATE TABLE IF NOT EXISTS menu_modifiers (id INTEGER PRIMARY KEY AUTOINCREMENT,
    menu_item_id INTEGER NOT NULL, modifier_id INTEGER NOT NULL, UNIQUE (menu_item_id, modifier_id));
CREATE TABLE IF NOT EXISTS cash_transfers (id INTEGER PRIMARY KEY AUTOINCREMENT,
    outgoing_id INTEGER NOT NULL UNIQUE, incoming_id INTEGER NOT NULL UNIQUE);
CREATE UNIQUE INDEX IF NOT EXISTS users_email ON users (email COLLATE NOCASE);
CREATE UNIQUE INDEX IF NOT EXISTS tax_settings_user ON tax_settings (user_id);
CREATE INDEX IF NOT EXISTS branches_user ON branches (user_id);
CREATE INDEX IF NOT EXISTS customers_user ON customers (user_id);
CREATE INDEX IF NOT EXISTS employees_user ON employees (user_id);
CREATE INDEX IF NOT EXISTS roles_user ON roles (user_id);
CREATE INDEX IF NOT EXISTS menu_items_user ON menu_items (user_id);
CREATE INDEX IF NOT EXISTS recipes_menu ON recipes (menu_item_id);
CREATE INDEX IF NOT EXISTS tables_user ON dining_tables (user_id, branch_id);
-- A branch's sales by time (newest first for its lists); the sums of a period read the index alone.
CREATE INDEX IF NOT EXISTS transactions_branch_period
    ON transactions (branch_id, created_at, id, customer_name, total, subtotal);
DROP INDEX IF EXISTS transactions_branch;
CREATE INDEX IF NOT EXISTS transactions_user ON transactions (user_id, created_at);
-- A cash box's list newest first and its sums over a period; its sums over all time come from
-- the second index alone, its negative and positive totals being two ranges of it (the rows named
-- as transfers, which few are, left out of it). The financial history narrows a branch by its
-- cash-book categories.
CREATE INDEX IF NOT EXISTS transactions_branch_method ON transactions (branch_id, payment_method, created_at);
CREATE INDEX IF NOT EXISTS transactions_branch_untransferred ON transactions (branch_id, payment_method, total)
    WHERE customer_name NOT IN ('Mutasi Masuk', 'Mutasi Keluar');
DROP INDEX IF EXISTS transactions_branch_sums;
CREATE INDEX IF NOT EXISTS transactions_branch_customer ON transactions (branch_id, customer_name, created_at);
-- A table's open order, which a cashier looks up on every visit to the table: a seek, where a
-- branch's years of sales would otherwise be read through in time order when the table has none.
CREATE INDEX IF NOT EXISTS transactions_branch_table ON transactions (branch_id, table_number, status, created_at)
    WHERE table_number IS NOT NULL;
-- A sale's lines in the order they were written per menu item, with what the sales sums read of
-- them, so those sums never visit the table; it takes the place of the narrower index before it.
CREATE INDEX IF NOT EXISTS transaction_items_lines
    ON transaction_items (transaction_id, menu_item_id, id, menu_name, quantity, hpp);
DROP INDEX IF EXISTS transaction_items_transaction;
CREATE INDEX IF NOT EXISTS stock_logs_menu ON stock_logs (menu_item_id);
COMMIT;
)";
    // One exec runs every statement of the script, so all the tables, triggers and indexes arrive
    // in a single transaction.
    db.exec(sql.c_str());
    // Runs after the COMMIT, outside that transaction.
    createIdempotencySchema(db);
}

} // namespace backend
