// Years of sales in the real program: the launcher (build/bin/tavelo with data/app.so) signed in
// through the sign-in emulator against tavelo-backend, one branch holding N sales of three lines (300
// a day) and 20,000 cash-book entries, driven by its own test script (TAVELO_TEST_SCRIPT) through
// every screen that reads a branch's sales, as an owner would click:
//   home (from the sign-in key to the list painted), the finance home, a cash-box history, back to
//   the finance home and home (both reload), the report menu, the sales report by day and over the
//   year, the financial report by month and over the year, and the financial history.
// For each step the script reports the time from its click to the first frame holding what the
// screen loaded, the longest the event loop was held meanwhile, and memory. The program draws on
// the xcb platform on an Xvfb of the bench's own at 1920x1080 (offscreen when Xvfb is missing).
//
// Against:
//   - the floor of each step: the requests the screen made (recorded once through a proxy) fetched
//     at once by a bare client and read by a SAX parse that does nothing per value;
//   - memory of the same walk on a demo-sized restaurant (27 sales, 40 entries).
// Targets: at 100,000 sales each step within 1 s and peak memory within 1.5x the demo's; at
// 1,000,000 within 2 s and 2x; at every size no stall over 50 ms. Reported, not asserted.
//
//   bench_launcher [SALES...]      default: 100000 1000000
#include "bulk_fill.h"
#include "null_sax.h"
#include "virtual_display.h"

#include "support/auth_emulator.h"
#include "support/fault_proxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr int kEntries = 20000;
constexpr int kDemoSales = 27;
constexpr int kDemoEntries = 40;
constexpr double kStallTarget = 50;
const QString kEmail = QStringLiteral("bench@tavelo.test");
const QString kPassword = QStringLiteral("bench-password-1");

// The owner's walk. Each "mark" closes the step that began at the mark before it.
const char* const kScript = R"(wait emailField
type emailField bench@tavelo.test
type passwordField bench-password-1
mark start
click loginButton
painted transactionList
mark home
click quickFinance
painted cashboxCard
mark finance_home
click branchSection_1/cashboxRow
painted historyList
mark cashbox_history
click backButton
painted financialScreen
mark finance_home_back
click backButton
painted transactionList
mark home_back
click quickReport
painted reportMenuScreen
mark report_menu
click salesReportCard
painted salesChart
mark sales_report_day
click periodChip_yearly
painted salesChart
mark sales_report_year
click backButton
painted reportMenuScreen
mark report_menu_back
click financialReportCard
painted omzetAmount
mark financial_report_month
click periodChip_yearly
painted omzetAmount
mark financial_report_year
click incomeViewAll
painted historyList
mark financial_history
click backButton
painted omzetAmount
mark financial_report_back
)";

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double steadyNowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').first().toDouble() : 0;
}

struct Step {
    std::string name;
    double ms = 0;
    double stallMs = 0;
    double rssMb = 0;
    double peakMb = 0;
    double at = 0; // the steady clock's time at the mark
};

// One walk through the launcher; the steps in order, empty when it did not finish.
std::vector<Step> walk(const QString& apiBase, const QString& display, QString* failure)
{
    QTemporaryDir home;
    const QString trace = home.filePath(QStringLiteral("trace.txt"));
    const QString script = home.filePath(QStringLiteral("script.txt"));
    QFile scriptFile(script);
    if (!scriptFile.open(QIODevice::WriteOnly)) return {};
    scriptFile.write(kScript);
    scriptFile.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("TAVELO_HOST_TRACE"), trace);
    environment.insert(QStringLiteral("TAVELO_TEST_SCRIPT"), script);
    environment.insert(QStringLiteral("TAVELO_API_BASE_URL"), apiBase);
    environment.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), test::AuthEmulator::instance().host());
    if (display.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display);
    }
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.start(QStringLiteral(TAVELO_LAUNCHER_BIN), {});

    QString traced;
    bench::spinUntil(
        [&] {
            QFile file(trace);
            if (file.open(QIODevice::ReadOnly)) traced = QString::fromUtf8(file.readAll());
            return traced.contains(QLatin1String("app: script finished"))
                   || traced.contains(QLatin1String("app: script stuck")) || launcher.state() == QProcess::NotRunning;
        },
        600000);
    launcher.terminate();
    if (!launcher.waitForFinished(10000)) launcher.kill();

    std::vector<Step> steps;
    QString lastDone;
    for (const QString& line : traced.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("app: done "))) lastDone = line.mid(10);
        if (line.startsWith(QLatin1String("app: script stuck"))) *failure = line + QStringLiteral(" after ") + lastDone;
        if (!line.startsWith(QLatin1String("app: mark "))) continue;
        const QStringList words = line.split(QLatin1Char(' '));
        // app: mark NAME MS stall MS rss MB peak MB at MS
        if (words.size() < 12) continue;
        steps.push_back(Step{words[2].toStdString(), words[3].toDouble(), words[5].toDouble(), words[7].toDouble(),
                             words[9].toDouble(), words[11].toDouble()});
    }
    if (!traced.contains(QLatin1String("app: script finished"))) {
        if (failure->isEmpty()) *failure = QStringLiteral("the launcher ended before its script did");
        return {};
    }
    return steps;
}

// The reads each step made, recorded once through a proxy: by step name, the GET targets with their
// headers.
using Recorded = std::map<std::string, std::vector<test::RawRequest>>;

Recorded recordReads(const QString& apiBase, const QString& display)
{
    test::FaultProxy proxy(apiBase);
    std::vector<std::pair<double, test::RawRequest>> seen;
    proxy.failWhere(
        [&seen](const test::RawRequest& request) {
            seen.emplace_back(steadyNowMs(), request);
            return false;
        },
        test::FaultProxy::Fault::Refuse);
    QString failure;
    const std::vector<Step> steps = walk(proxy.baseAddress(), display, &failure);
    Recorded recorded;
    for (const auto& [at, request] : seen) {
        if (request.method != "GET") continue;
        const auto closing = std::find_if(steps.begin(), steps.end(),
                                          [at = at](const Step& step) { return step.at >= at; });
        if (closing != steps.end()) recorded[closing->name].push_back(request);
    }
    return recorded;
}

// The floor of a step: its reads sent at once by a bare client, each reply read by the SAX parse
// that does nothing; ms.
double floorMs(const QString& apiBase, const std::vector<test::RawRequest>& reads)
{
    if (reads.empty()) return 0;
    static QNetworkAccessManager network;
    const QUrl base(apiBase);
    const QString origin = base.scheme() + QStringLiteral("://") + base.authority();
    QElapsedTimer clock;
    clock.start();
    int open = 0;
    for (const test::RawRequest& read : reads) {
        QNetworkRequest request(QUrl(origin + QString::fromUtf8(read.target)));
        for (const auto& [name, value] : read.headers) {
            const QByteArray lower = name.toLower();
            if (lower == "host" || lower == "content-length" || lower == "connection" || lower == "accept-encoding")
                continue;
            request.setRawHeader(name, value);
        }
        QNetworkReply* reply = network.get(request);
        ++open;
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &open] {
            const QByteArray bytes = reply->readAll();
            bench::saxNullParse(bytes.constData(), bytes.constData() + bytes.size());
            reply->deleteLater();
            --open;
        });
    }
    bench::spinUntil([&open] { return open == 0; });
    return double(clock.nsecsElapsed()) / 1e6;
}

struct Size {
    int sales = 0;
    int entries = 0;
    QTemporaryDir folder;
    std::optional<bench::BackendProcess> backend;
    QString base;
};

bool prepare(Size& size)
{
    const std::string database = size.folder.filePath(QStringLiteral("years.db")).toStdString();
    QElapsedTimer clock;
    clock.start();
    bench::fillYearsOfSales(database, size.sales, size.entries);
    std::printf("%d sales and %d entries written in %.1f s\n", size.sales, size.entries, clock.elapsed() / 1000.0);
    QDir(size.folder.path()).mkpath(QStringLiteral("uploads"));
    size.backend.emplace();
    size.base = size.backend->start(QString::fromStdString(database), size.folder.filePath(QStringLiteral("uploads")));
    return !size.base.isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (const QString& argument : app.arguments().mid(1)) sizes.push_back(argument.toInt());
    if (sizes.empty()) sizes = {100000, 1000000};

    try {
        test::AuthEmulator::instance();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the sign-in emulator: %s\n", e.what());
        return 1;
    }
    try {
        test::AuthEmulator::instance().createAccount(kEmail, kPassword, true);
    } catch (const std::exception&) {
        // The emulator outlives a run: the account is there from an earlier one.
    }
    bench::VirtualDisplay xvfb;
    const QString display = QString::fromStdString(xvfb.start());
    std::printf("platform: %s\n", display.isEmpty() ? "offscreen (no Xvfb)" : "xcb on Xvfb 1920x1080");

    Size demo;
    demo.sales = kDemoSales;
    demo.entries = kDemoEntries;
    if (!prepare(demo)) return 1;
    int status = 0;
    for (const int sales : sizes) {
        Size year;
        year.sales = sales;
        year.entries = kEntries;
        if (!prepare(year)) return 1;
        const Recorded reads = recordReads(year.base, display);
        std::map<std::string, std::vector<double>> ms, stall, floor, rssRatio, peakRatio, peakMb, demoPeakMb, demoStall;
        std::vector<std::string> order;
        double worstStall = 0, worstDemoStall = 0;
        for (int run = 0; run < kRuns; ++run) {
            QString failure;
            const std::vector<Step> demoSteps = walk(demo.base, display, &failure);
            const std::vector<Step> steps = walk(year.base, display, &failure);
            if (steps.empty() || demoSteps.size() != steps.size()) {
                std::printf("run %d failed: %s\n", run + 1, qPrintable(failure));
                return 1;
            }
            std::printf("run %d (load %.1f):", run + 1, loadAverage());
            for (std::size_t i = 1; i < steps.size(); ++i) {
                const Step& step = steps[i];
                if (run == 0) order.push_back(step.name);
                ms[step.name].push_back(step.ms);
                stall[step.name].push_back(step.stallMs);
                floor[step.name].push_back(
                    floorMs(year.base, reads.count(step.name) ? reads.at(step.name) : std::vector<test::RawRequest>{}));
                rssRatio[step.name].push_back(step.rssMb / demoSteps[i].rssMb);
                peakRatio[step.name].push_back(step.peakMb / demoSteps[i].peakMb);
                peakMb[step.name].push_back(step.peakMb);
                demoStall[step.name].push_back(demoSteps[i].stallMs);
                demoPeakMb[step.name].push_back(demoSteps[i].peakMb);
                std::printf(" %s %.0f/%.0f", step.name.c_str(), step.ms, step.stallMs);
            }
            std::printf("\n");
        }
        const double timeTarget = sales > 100000 ? 2000 : 1000;
        const double memoryTarget = sales > 100000 ? 2.0 : 1.5;
        std::printf("\n%d sales (medians of %d walks; targets: shown within %.0f ms, stall at most %.0f ms, memory"
                    " within %.1fx the demo's)\n",
                    sales, kRuns, timeTarget, kStallTarget, memoryTarget);
        std::printf("%-24s %9s %9s %7s %15s %10s %10s %13s %5s\n", "step", "shown ms", "floor ms", "reads",
                    "stall ms (demo)", "rss/demo", "peak/demo", "peak MB/demo", "");
        for (const std::string& name : order) {
            const double shown = median(ms[name]), longest = median(stall[name]), peak = median(peakRatio[name]);
            worstStall = std::max(worstStall, longest);
            worstDemoStall = std::max(worstDemoStall, median(demoStall[name]));
            const bool within = shown <= timeTarget && longest <= kStallTarget
                                && median(demoStall[name]) <= kStallTarget && peak <= memoryTarget;
            if (!within) status = 2;
            std::printf("%-24s %9.0f %9.1f %7zu %7.1f (%5.1f) %10.2f %10.2f %6.0f/%6.0f %5s\n", name.c_str(), shown,
                        median(floor[name]), reads.count(name) ? reads.at(name).size() : 0, longest,
                        median(demoStall[name]), median(rssRatio[name]), peak, median(peakMb[name]),
                        median(demoPeakMb[name]), within ? "ok" : "MISS");
        }
        std::printf("longest stall of the walk: %.1f ms (the demo restaurant's: %.1f ms)\n\n", worstStall,
                    worstDemoStall);
    }
    return status;
}
