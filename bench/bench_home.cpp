// The home screen after a year of sales (20,027 in one branch, three lines each) against the real
// tavelo-backend program, offscreen. Each figure comes from a fresh process and is set against a
// floor measured in the same run:
//   - the list painted after the home screen opens, against the same list fetched and parsed once
//     by a bare client (target: at most 1.3 times);
//   - the longest the event loop stalls while the list loads, and while it reloads as it does
//     after a page closes over it (target: at most 50 ms);
//   - resident memory with the list shown, against the same screen on a demo-sized restaurant of
//     27 sales (target: at most 1.4 times).
// Run it without arguments; it starts itself again for each measurement.
#include "bench_support.h"
#include "database.h"
#include "resources.h"

#include "screens/home/home_screen.h"
#include "screens/home/transaction_card_list.h"
#include "services/api_config.h"
#include "utils/json.h"
#include "utils/signed_in_state.h"
#include "utils/time_text.h"
#include "widgets/page_stack.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

using bench::residentMegabytes;
using bench::spinUntil;
using bench::timeText;

constexpr int kUser = 1;
constexpr int kBranch = 1;
constexpr int kYearOfSales = 20027;
constexpr int kDemoSales = 27;
constexpr int kRuns = 5;

void fillDatabase(const QString& file, int sales)
{
    backend::Database db(file.toStdString());
    backend::createSchema(db);
    backend::WriteTransaction transaction(db);
    const QDateTime now = QDateTime::currentDateTime();
    const std::string created = timeText(now.addDays(-400));
    db.prepare("INSERT INTO users (account_name, email, password_hash, restaurant_name, created_at, phone, address, footer,"
               " show_logo) VALUES ('Pemilik', 'bench@tavelo.test', 'x', 'Warung Setahun', ?, '0811', 'Jl. Besar 1',"
               " 'Terima kasih', 1)")
        .bindText(1, created)
        .run();
    db.prepare("INSERT INTO branches (user_id, name, address, phone, footer, show_logo, is_active, created_at)"
               " VALUES (1, 'Cabang Pusat', 'Jl. Besar 1', '022', 'Sampai jumpa', 0, 1, ?)")
        .bindText(1, created)
        .run();
    auto sale = db.prepare(
        "INSERT INTO transactions (user_id, branch_id, table_number, customer_name, subtotal, tax_enabled, tax_amount,"
        " total, total_profit, payment_method, status, created_at) VALUES (1, 1, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)");
    auto line = db.prepare("INSERT INTO transaction_items (transaction_id, menu_item_id, menu_name, quantity, price, hpp,"
                           " profit) VALUES (?, ?, ?, ?, ?, ?, ?)");
    const char* statuses[] = {"Selesai", "Selesai", "Selesai", "Siap", "Menunggu", "Sedang Disiapkan"};
    const char* menus[] = {"Es Teh (Less sugar, Large)", "Nasi Goreng Spesial", "Fried Kwetiau (Spicy lv 1, No onion)"};
    for (int n = 0; n < sales; ++n) {
        // About 55 a day over the past year, the newest first in id order as a till writes them.
        const QDateTime at = now.addSecs(-qint64(sales - n) * 365 * 24 * 3600 / sales);
        double subtotal = 0;
        for (int l = 0; l < 3; ++l) subtotal += (5000 + 2500 * l + (n % 7) * 500) * (l + 1);
        sale.bindText(1, n % 2 ? "Meja " + std::to_string(n % 20 + 1) : std::string())
            .bindText(2, "Pelanggan " + std::to_string(n))
            .bind(3, Json(subtotal))
            .bind(4, Json(subtotal * 0.1))
            .bind(5, Json(subtotal * 1.1))
            .bind(6, Json(subtotal * 0.6))
            .bindText(7, n % 3 ? "Cash" : "QRIS")
            .bindText(8, statuses[n % 6])
            .bindText(9, timeText(at))
            .run();
        sale.reset();
        const std::int64_t id = n + 1;
        for (int l = 0; l < 3; ++l) {
            const double price = 5000 + 2500 * l + (n % 7) * 500;
            line.bindInt(1, id)
                .bindInt(2, 10 + l)
                .bindText(3, menus[l])
                .bindInt(4, l + 1)
                .bind(5, Json(price))
                .bind(6, Json(price * 0.4))
                .bind(7, Json(price * 0.6 * (l + 1)))
                .run();
            line.reset();
        }
    }
    transaction.commit();
}

// The longest gap between two turns of the event loop, seen by a timer asking for every one.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(0);
        connect(&_timer, &QTimer::timeout, this, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
    }
    void start()
    {
        _clock.start();
        _last = 0;
        _longest = 0;
        _timer.start();
    }
    double longestMs()
    {
        _timer.stop();
        return double(_longest) / 1e6;
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

// Notes the first paint of the card list holding rows.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QElapsedTimer* clock) : _clock(clock) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && paintedAtNs < 0) {
            auto* list = qobject_cast<TransactionCardList*>(watched->parent());
            if (list && list->count() > 0) paintedAtNs = _clock->nsecsElapsed();
        }
        return false;
    }
    qint64 paintedAtNs = -1;

private:
    QElapsedTimer* _clock;
};

// Child: the home screen opened on the owner's account, the list painted, then one reload as after
// a closed page. Prints "painted_ms stall_ms reload_stall_ms reload_ms rss_mb made_ms" (made: the
// screen built and pushed, before its load has anything to show); with a shot file,
// also saves the window as it looks then.
int runHome(const QString& base, const QString& shot)
{
    setApiBaseAddress(base);
    SignedInState::writeOwnerSignIn(kUser);
    PageStack window;
    window.resize(1280, 900);
    window.show();
    spinUntil([] { return false; }, 200); // the empty window is up before the clock starts

    // The stalls are counted from the push on: building the screen's tabs is not part of the load.
    QElapsedTimer clock;
    StallWatch stalls;
    PaintWatch paints(&clock);
    clock.start();
    window.clearAndOpen<DashboardScreen>(kUser); // as signing in opens it
    auto* screen = static_cast<DashboardScreen*>(window.top());
    const double madeMs = double(clock.nsecsElapsed()) / 1e6;
    stalls.start();
    screen->findChild<TransactionCardList*>()->viewport()->installEventFilter(&paints);
    spinUntil([&] { return paints.paintedAtNs >= 0; });
    const double painted = double(paints.paintedAtNs) / 1e6;
    const double stall = stalls.longestMs();
    spinUntil([] { return false; }, 300);

    clock.restart();
    stalls.start();
    bool reloaded = false;
    [](DashboardScreen* screen, bool* done) -> QCoro::Task<> {
        co_await screen->reloadTransactions();
        *done = true;
    }(screen, &reloaded);
    spinUntil([&] { return reloaded; });
    window.repaint();
    const double reloadMs = double(clock.nsecsElapsed()) / 1e6;
    const double reloadStall = stalls.longestMs();
    spinUntil([] { return false; }, 300);
    if (!shot.isEmpty()) window.grab().save(shot);
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f\n", painted, stall, reloadStall, reloadMs, residentMegabytes(), madeMs);
    return screen->transactions().empty() ? 1 : 0;
}

// Child: the floor, the same request sent by a bare client and its body parsed once. Prints "ms".
int runFloor(const QString& base)
{
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    QNetworkRequest request(QUrl(base + QStringLiteral("/transactions?branch_id=%1").arg(kBranch)));
    request.setRawHeader("Accept", "application/json");
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    spinUntil([&] { return reply->isFinished(); });
    const QByteArray body = reply->readAll();
    const Json parsed = Json::parse(body.constData(), body.constData() + body.size());
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf("%.1f %zu\n", ms, parsed["data"].size());
    return 0;
}

struct Server {
    QTemporaryDir dir;
    bench::BackendProcess process;
    QString base;

    bool start(int sales)
    {
        const QString database = dir.filePath(QStringLiteral("bench.sqlite"));
        fillDatabase(database, sales);
        base = process.start(database, dir.filePath(QStringLiteral("uploads")));
        return !base.isEmpty();
    }
};

std::vector<double> runChild(const QString& mode, const QString& base)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, base});
    child.waitForFinished(300000);
    std::vector<double> values;
    for (const QByteArray& field : child.readAllStandardOutput().trimmed().split(' ')) values.push_back(field.toDouble());
    if (child.exitCode() != 0 || values.empty()) std::fprintf(stderr, "child %s failed\n", qPrintable(mode));
    return values;
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').first().toDouble() : 0;
}

} // namespace

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Theme::applyTheme(app);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--child")) {
        if (args[2] == QLatin1String("floor")) return runFloor(args[3]);
        return runHome(args[3], args.value(4));
    }
    // bench_home --shot FILE: one run on the year of sales, the window saved as it looks.
    const QString shot = args.size() == 3 && args[1] == QLatin1String("--shot") ? args[2] : QString();

    Server year, demo;
    if (!year.start(kYearOfSales) || !demo.start(kDemoSales)) {
        std::fprintf(stderr, "tavelo-backend did not start\n");
        return 1;
    }
    if (!shot.isEmpty()) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("home"), year.base, shot});
        child.waitForFinished(300000);
        return child.exitCode();
    }
    std::printf("Load average at the start: %.1f on %d cores\n", loadAverage(), QThread::idealThreadCount());

    // Each run measures floor and screen back to back, so both meet the same load on the machine.
    std::vector<double> paintRatio, stall, reloadStall, memoryRatio, floorMs, paintedMs, yearRss, demoRss, madeMs;
    for (int run = 0; run < kRuns; ++run) {
        const auto floor = runChild(QStringLiteral("floor"), year.base);
        const auto home = runChild(QStringLiteral("home"), year.base);
        const auto small = runChild(QStringLiteral("home"), demo.base);
        if (floor.empty() || home.size() < 6 || small.size() < 6) return 1;
        floorMs.push_back(floor[0]);
        paintedMs.push_back(home[0]);
        paintRatio.push_back(home[0] / floor[0]);
        stall.push_back(home[1]);
        reloadStall.push_back(home[2]);
        yearRss.push_back(home[4]);
        demoRss.push_back(small[4]);
        memoryRatio.push_back(home[4] / small[4]);
        madeMs.push_back(home[5]);
        std::printf("run %d: floor %.0f ms (%d rows), screen made %.1f ms, list painted %.0f ms, longest stall %.0f ms"
                    " (reload %.0f ms, reload took %.0f ms), %.1f MB against %.1f MB with %d sales\n",
                    run + 1, floor[0], int(floor.size() > 1 ? floor[1] : 0), home[5], home[0], home[1], home[2],
                    home[3], home[4], small[4], kDemoSales);
    }
    std::printf("Load average at the end: %.1f\n", loadAverage());

    const double paint = median(paintRatio), memory = median(memoryRatio);
    const double worstStall = median(stall), worstReload = median(reloadStall);
    std::printf("list painted / fetch-and-parse floor = %.2f (%.0f ms / %.0f ms; median of %d; target <= 1.3)\n", paint,
                median(paintedMs), median(floorMs), kRuns);
    std::printf("screen built and pushed: %.1f ms (median; part of the time to the painted list)\n", median(madeMs));
    std::printf("longest event-loop stall: first load %.0f ms, reload %.0f ms (medians; target <= 50 ms)\n", worstStall,
                worstReload);
    std::printf("resident memory / demo-data figure = %.2f (%.1f MB / %.1f MB; target <= 1.4)\n", memory,
                median(yearRss), median(demoRss));
    return paint <= 1.3 && memory <= 1.4 && worstStall <= 50 && worstReload <= 50 ? 0 : 2;
}
