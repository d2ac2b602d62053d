/*
 * Fills a new or existing database file with a branch's years of history in one write transaction,
 * all generated inside SQL so no row crosses into C++. It adds the fixed owner, branch and payment
 * rows, then the sales from a recursive counter, then three item lines for every transaction
 * present at that point. Only after that come the optional cash-book entries, each given a single
 * item line. The order matters: running the sale-item statement after the entries were inserted
 * would give the entries three menu lines each too.
 */
#pragma once

// Years of a busy branch written straight into a back-end database by a few INSERT … SELECT
// statements: a million sales take seconds this way, where posting them would take hours.

#include "bench_support.h"
#include "database.h"
#include "resources.h"

#include <QDateTime>

#include <string>

namespace bench {

// User 1 with branch 1 (and an empty branch 2), the cash boxes "Cash", "QRIS" and "Transfer Bank",
// `sales` sales of three lines at 300 a day up to now, the newest with the highest id, and
// `entries` cash-book entries (one line for menu item 0) spread over the same days.
inline void fillYearsOfSales(const std::string& file, int sales, int entries)
{
    backend::Database db(file);
    backend::createSchema(db);
    backend::WriteTransaction transaction(db);
    const QDateTime now = QDateTime::currentDateTime();
    // At 300 sales a day, each sale covers 288 seconds, so 3000 sales span 864000 seconds (ten
    // days); the division is integer, so it truncates.
    const qint64 span = qint64(sales) * 86400 / 300; // seconds the sales cover
    // The owner and branches are dated one day before the oldest sale.
    const std::string created = timeText(now.addSecs(-span - 86400));
    db.prepare(
          "INSERT INTO users (account_name, email, password_hash, restaurant_name, created_at, phone, address, footer,"
          " show_logo) VALUES ('Pemilik', 'bench@tavelo.test', 'x', 'Warung Bertahun', ?, '0811', 'Jl. Besar 1',"
          " 'Terima kasih', 1)")
        .bindText(1, created)
        .run();
    for (const char* name : {"Cabang Pusat", "Cabang Timur"})
        db.prepare("INSERT INTO branches (user_id, name, address, phone, footer, show_logo, is_active, created_at)"
                   " VALUES (1, ?, 'Jl. Besar 1', '022', 'Sampai jumpa', 0, 1, ?)")
            .bindText(1, name)
            .bindText(2, created)
            .run();
    for (const char* name : {"Cash", "QRIS", "Transfer Bank"})
        db.prepare("INSERT INTO payment_methods (user_id, name, is_active) VALUES (1, ?, 1)").bindText(1, name).run();

    // Local time as the application writes it, "yyyy-MM-ddTHH:mm:ss.000", i seconds-steps back from now.
    const std::string nowEpoch = std::to_string(now.toSecsSinceEpoch());
    // Builds SQL text, not a value: `secondsBack` is an SQL expression evaluated per row, and
    // 'localtime' makes SQLite apply the machine's zone.
    auto timeOf = [&](const std::string& secondsBack) {
        return "strftime('%Y-%m-%dT%H:%M:%S', " + nowEpoch + " - (" + secondsBack
               + "), 'unixepoch', 'localtime') || '.000'";
    };
    const std::string count = std::to_string(sales);
    // For sale i, the offset (count - i) * span / count puts i = 0 a full span back and the last
    // sale span / count back. For i % 7 = 0 the subtotal is 5000*1 + 7500*2 + 10000*3 = 50000, so
    // tax is 5000, total 55000 and profit 30000. ORDER BY i lets ids rise with time.
    db.exec(
        ("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + count
         + "),"
           " s(i, sub) AS (SELECT i, 1.0 * ((5000 + (i % 7) * 500) * 1 + (7500 + (i % 7) * 500) * 2"
           " + (10000 + (i % 7) * 500) * 3) FROM n)"
           " INSERT INTO transactions (user_id, branch_id, table_number, customer_name, subtotal, tax_enabled,"
           " tax_amount, total, total_profit, payment_method, status, created_at)"
           " SELECT 1, 1, CASE WHEN i % 2 = 1 THEN 'Meja ' || (i % 20 + 1) ELSE NULL END, 'Pelanggan ' || i, sub, 1,"
           " sub * 0.1, sub * 1.1, sub * 0.6, CASE i % 3 WHEN 0 THEN 'QRIS' WHEN 1 THEN 'Cash' ELSE 'Transfer Bank' "
           "END,"
           " CASE i % 6 WHEN 3 THEN 'Siap' WHEN 4 THEN 'Menunggu' WHEN 5 THEN 'Sedang Disiapkan' ELSE 'Selesai' END, "
         + timeOf("(" + count + " - i) * " + std::to_string(span) + " / " + count) + " FROM s ORDER BY i")
            .c_str());
    // Prices use (t.id - 1) % 7 in place of i % 7, so the lines add up to the sale's subtotal only
    // when each sale's id is i + 1.
    db.exec("WITH l(k, menu) AS (VALUES (0, 'Es Teh (Less sugar, Large)'), (1, 'Nasi Goreng Spesial'),"
            " (2, 'Fried Kwetiau (Spicy lv 1, No onion)'))"
            " INSERT INTO transaction_items (transaction_id, menu_item_id, menu_name, quantity, price, hpp, profit)"
            " SELECT t.id, 10 + l.k, l.menu, l.k + 1, 5000 + 2500 * l.k + ((t.id - 1) % 7) * 500,"
            " (5000 + 2500 * l.k + ((t.id - 1) % 7) * 500) * 0.4, (5000 + 2500 * l.k + ((t.id - 1) % 7) * 500) * 0.6 * "
            "(l.k + 1)"
            " FROM transactions t, l ORDER BY t.id, l.k");
    if (entries > 0) {
        const std::string entryCount = std::to_string(entries);
        // The category comes from i % 8, and its sign makes expenses negative, with amounts from
        // 10000 to 59000. The added 7 moves each entry 7 seconds further back than the even
        // spread.
        db.exec(("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + entryCount
                 + "),"
                   " c(k, category, sign) AS (VALUES (0, 'Gaji', -1), (1, 'Operasional', -1), (2, 'Bahan Baku', -1),"
                   " (3, 'Pemasukan Lain-lain', 1), (4, 'Cashback', 1), (5, 'Penambahan Saldo', 1),"
                   " (6, 'Pengeluaran Lain-lain', -1), (7, 'Sewa Tempat', -1))"
                   " INSERT INTO transactions (user_id, branch_id, table_number, customer_name, subtotal, tax_enabled,"
                   " tax_amount, total, total_profit, payment_method, status, created_at)"
                   " SELECT 1, 1, NULL, c.category, c.sign * (10000 + (i % 50) * 1000), 0, 0, c.sign * (10000 + (i % "
                   "50) * 1000),"
                   " 0, CASE i % 3 WHEN 0 THEN 'Cash' WHEN 1 THEN 'QRIS' ELSE 'Transfer Bank' END, 'Selesai', "
                 + timeOf("(" + entryCount + " - i) * " + std::to_string(span) + " / " + entryCount + " + 7")
                 + " FROM n JOIN c ON c.k = n.i % 8 ORDER BY i")
                    .c_str());
        // The entries are now the only transactions without items, so each gets exactly one line
        // carrying its total.
        db.exec("INSERT INTO transaction_items (transaction_id, menu_item_id, menu_name, quantity, price, hpp, profit)"
                " SELECT t.id, 0, t.customer_name, 1, t.total, 0, 0 FROM transactions t"
                " WHERE NOT EXISTS (SELECT 1 FROM transaction_items i WHERE i.transaction_id = t.id)");
    }
    // Nothing above becomes visible to other connections before this commit.
    transaction.commit();
}

} // namespace bench
