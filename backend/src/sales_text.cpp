#include "sales_text.h"

#include "row_sql.h"

#include <algorithm>
#include <tuple>

namespace backend {

namespace {

// The answer with the first sale the statement finds and its lines under "items" (data null when
// none), written as text like the lists; a sale just posted is answered with the same text.
QByteArray writeFirstTransaction(Database& db, Statement& statement)
{
    static const Resource& transactions = res("transactions");
    static const Resource& items = res("transaction_items");
    // Without ORDER BY, as in the lists: the index hands a sale's lines over by menu item, and
    // putting a few in id order here costs less than the temporary tree SQLite would sort them in.
    static const std::string linesSql = textOf(items).select + " WHERE t.transaction_id = ?";
    TextWriter out(4 * 1024);
    out.append(R"({"success":true,"data":)");
    if (!statement.step()) {
        out.append("null");
    } else {
        appendRowText(out, statement, transactions, textOf(transactions).keys);
        out.chop(1);
        out.append(",\"items\":[");
        auto lines = db.prepare(linesSql);
        lines.bindInt(1, statement.columnInt(0));
        const auto& keys = textOf(items).keys;
        struct Line {
            std::int64_t id;
            qsizetype begin;
            qsizetype end;
        };
        std::vector<Line> order;
        TextWriter linesText(1024);
        while (lines.step()) {
            const qsizetype begin = linesText.size();
            appendRowText(linesText, lines, items, keys);
            order.push_back({lines.columnInt(0), begin, linesText.size()});
        }
        std::sort(order.begin(), order.end(), [](const Line& a, const Line& b) { return a.id < b.id; });
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i > 0) out.append(',');
            out.append(linesText.view(order[i].begin, order[i].end));
        }
        out.append("]}");
    }
    out.append(R"(,"message":"Berhasil"})");
    return out.take();
}

} // namespace

// The whole answer, envelope included, written into one buffer that goes to the socket as it is.
// The lines are read first without an ORDER BY (SQLite would sort each sale's lines through a
// temporary tree) and put in order here; each sale then takes its lines' text from one buffer.
QByteArray writeTransactionList(Database& db, const std::string& where, const std::vector<Json>& binds,
                                const std::string& order, std::optional<std::int64_t> limit, std::int64_t offset)
{
    const auto& transactions = res("transactions");
    const auto& items = res("transaction_items");
    const std::string whereSql = where.empty() ? std::string() : " WHERE " + where;
    // The newest page of a long history: its lines are those of the same page only.
    const std::string limitSql = limit ? " ORDER BY " + order + " LIMIT " + std::to_string(*limit) + " OFFSET "
                                             + std::to_string(offset)
                                       : std::string();

    struct Line {
        std::int64_t transactionId;
        std::int64_t id;
        qsizetype begin;
        qsizetype end;
        bool operator<(const Line& other) const
        {
            return std::tie(transactionId, id) < std::tie(other.transactionId, other.id);
        }
    };
    // Kept per thread: a year of sales has some 60,000 lines, and fresh memory costs a fault per page.
    thread_local std::vector<Line> lines;
    lines.clear();
    TextWriter linesText(64 * 1024, &BufferPool::answers());
    {
        const auto& keys = textOf(items).keys;
        auto statement = db.prepare(textOf(items).select + " WHERE t.transaction_id IN (SELECT t.id FROM transactions t"
                                    + whereSql + limitSql + ")");
        for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
        const auto transactionColumn = 1
                                       + int(std::find_if(items.columns.begin(), items.columns.end(),
                                                          [](const Column& c) { return c.name == "transaction_id"; })
                                             - items.columns.begin());
        while (statement.step()) {
            const qsizetype begin = linesText.size();
            appendRowText(linesText, statement, items, keys);
            lines.push_back({statement.columnInt(transactionColumn), statement.columnInt(0), begin, linesText.size()});
        }
        std::sort(lines.begin(), lines.end());
    }

    const auto& keys = textOf(transactions).keys;
    auto statement = db.prepare(textOf(transactions).select + whereSql + (limit ? limitSql : " ORDER BY " + order));
    for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
    // A sale's own text is about as long as its lines': a year of sales fits without growing.
    TextWriter out(linesText.size() * 9 / 4 + 64 * 1024, &BufferPool::answers());
    out.append(R"({"success":true,"data":[)");
    bool first = true;
    while (statement.step()) {
        if (!first) out.append(',');
        first = false;
        appendRowText(out, statement, transactions, keys);
        out.chop(1);
        out.append(",\"items\":[");
        const std::int64_t id = statement.columnInt(0);
        auto line = std::lower_bound(lines.begin(), lines.end(), id,
                                     [](const Line& line, std::int64_t id) { return line.transactionId < id; });
        for (bool firstLine = true; line != lines.end() && line->transactionId == id; ++line, firstLine = false) {
            if (!firstLine) out.append(',');
            out.append(linesText.view(line->begin, line->end));
        }
        out.append("]}");
    }
    out.append(R"(],"message":"Berhasil"})");
    return out.take();
}

QByteArray writeFirstTransaction(Database& db, const std::string& where, const std::vector<Json>& binds,
                                 const std::string& order)
{
    auto statement = db.prepare(textOf(res("transactions")).select + " WHERE " + where + " ORDER BY " + order
                                + " LIMIT 1");
    for (std::size_t i = 0; i < binds.size(); ++i) statement.bind(int(i) + 1, binds[i]);
    return writeFirstTransaction(db, statement);
}

QByteArray writeTransactionById(Database& db, std::int64_t id)
{
    static const std::string sql = textOf(res("transactions")).select + " WHERE t.id = ? ORDER BY t.id LIMIT 1";
    auto statement = db.prepare(sql);
    statement.bindInt(1, id);
    return writeFirstTransaction(db, statement);
}

Json transactionById(Database& db, std::int64_t id)
{
    const QByteArray text = writeTransactionById(db, id);
    return Json::parse(text.constData(), text.constData() + text.size()).at("data");
}

} // namespace backend
