// The catalog's two long lists against the real tavelo-backend program: an account with 1,000 menu
// items (tracked, low, out of stock and untracked; half with a photo the back end serves) in 20
// categories and 20,000 stock-log rows. Offscreen, each screen is opened 20 times: the time from
// construction to the first paint of the filled list (load, filter, paint), median and worst; then
// a 12-character search typed one key at a time: the filter and repaint of each keystroke.
#include "database.h"
#include "resources.h"

#include "screens/catalog/menu_item_list_screen.h"
#include "screens/catalog/stock_management_screen.h"
#include "services/api_config.h"
#include "widgets/card_list.h"
#include "widgets/page_stack.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Builds its own rig: it writes 40 solid-colour PNGs into an uploads folder, and seeds items whose
// image URLs point at the back end's uploads path on a port picked beforehand. It then starts the
// back end on that port and checks its first output line. measure opens each screen repeatedly
// over a Root page on one PageStack, and types a search into the last opening. summarise reduces
// each series to median and worst. The printed bounds are reference figures only, and nothing
// fails when they are exceeded.
constexpr int kItems = 1000;
constexpr int kCategories = 20;
constexpr int kLogRows = 20000;
constexpr int kOpenings = 20;
// Item i refers to photo i % kPhotos.
constexpr int kPhotos = 40;

// Names the back end would have chosen for uploads, which are the only ones it serves.
QString photoName(int n)
{
    // The second field is n in hexadecimal, zero-padded to 32 digits. For example, n = 26 gives 30
    // zeros followed by "1a".
    return QStringLiteral("menu-%1-%2.png").arg(1700000000 + n).arg(n, 32, 16, QLatin1Char('0'));
}

// Port 0 lets the system pick a free port. The number is read, and the port is released when the
// probe goes out of scope.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void fillDatabase(const QString& file, const QString& uploads, int port)
{
    // Also creates the directory passed to the back end as --uploads.
    QDir().mkpath(uploads);
    for (int i = 0; i < kPhotos; ++i) {
        QImage photo(512, 384, QImage::Format_RGB32);
        // Hue steps of 9 give the 40 photos hues from 0 to 351.
        photo.fill(QColor::fromHsv(i * 9, 160, 220));
        photo.save(uploads + QLatin1Char('/') + photoName(i));
    }
    backend::Database db(file.toStdString());
    backend::createSchema(db);
    backend::WriteTransaction transaction(db);
    db.exec("INSERT INTO users (account_name, email, restaurant_name, created_at, show_logo)"
            " VALUES ('Owner', 'bench@example.test', 'Resto', '2025-01-01T08:00:00.000', 1)");
    auto category = db.prepare("INSERT INTO categories (user_id, name, description) VALUES (1, ?, '')");
    for (int c = 0; c < kCategories; ++c) {
        category.bindText(1, "Kategori " + std::to_string(c)).run();
        category.reset();
    }
    auto item = db.prepare(
        "INSERT INTO menu_items (user_id, name, category, price_method, buy_price, sell_price, image_path, created_at,"
        " track_stock, stock, low_stock_alert, is_available) VALUES (1, ?, ?, 'direct', 8000.0, ?, ?,"
        " '2025-01-01T08:00:00.000', ?, ?, 5, 1)");
    for (int i = 0; i < kItems; ++i) {
        // A quarter each: available, low, out of stock, untracked.
        const int kind = i % 4;
        // i = 8 is kind 0 with stock 48. i = 5 is kind 1 with stock 1, under the alert of 5. i =
        // 10 is kind 2 with stock -1. i = 3 is kind 3, untracked with stock 0.
        const int stock = kind == 0 ? 40 + i % 50 : kind == 1 ? 1 + i % 5 : kind == 2 ? -(i % 3) : 0;
        // The URL embeds the port chosen before the server starts, so it must match the --port
        // passed later.
        const std::string photo = "http://127.0.0.1:" + std::to_string(port) + "/uploads/"
                                  + photoName(i % kPhotos).toStdString();
        item.bindText(1, "Menu Spesial " + std::to_string(i) + (i % 7 == 0 ? " Pedas Manis" : ""))
            .bindText(2, "Kategori " + std::to_string(i % kCategories))
            .bind(3, Json(15000.0 + (i % 40) * 500))
            .bindInt(5, kind == 3 ? 0 : 1)
            .bindInt(6, stock);
        // Even items get the URL and odd ones get NULL. Parameter 4 is bound last, but every
        // parameter is bound before run.
        if (i % 2 == 0) item.bindText(4, photo);
        else item.bindNull(4);
        item.run();
        item.reset();
    }
    auto log = db.prepare("INSERT INTO stock_logs (menu_item_id, user_id, change_amount, reason, note, stock_before,"
                          " stock_after, transaction_id, created_at) VALUES (?, 1, -1, 'sale', NULL, 10, 9, ?,"
                          " '2025-02-01T12:00:00.000')");
    for (int n = 0; n < kLogRows; ++n) {
        // Logs cycle through item ids 1 to 1000, 20 rows each, and each row gets a distinct
        // transaction_id of n + 1.
        log.bindInt(1, 1 + n % kItems).bindInt(2, n + 1).run();
        log.reset();
    }
    transaction.commit();
}

struct Figures {
    double median = 0;
    double worst = 0;
};

// Sorts its own copy. For 20 values the median is element 10, the upper middle, and worst is the
// largest. The vector must not be empty.
Figures summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

// Opens the page `kOpenings` times; each time from construction to the end of the first paint of
// its filled list. Then types the search one key at a time on the last opening.
void measure(const char* name, PageStack& stack, const std::function<Page*()>& make,
             const std::function<bool(Page*)>& loaded, const QString& search)
{
    std::vector<double> openings;
    Page* page = nullptr;
    for (int n = 0; n < kOpenings; ++n) {
        // Pops the previous opening so only one measured screen is on the stack, and runs pending
        // events before timing starts.
        if (page) stack.pop();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        page = make();
        stack.push(page);
        while (!loaded(page)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        auto* list = page->findChild<CardListView*>();
        // The synchronous repaint puts the first paint of the filled rows inside the measurement.
        list->viewport()->repaint();
        openings.push_back(timer.nsecsElapsed() / 1e6);
    }
    const Figures open = summarise(openings);

    // The search field's object name is chosen from the screen's name.
    auto* field = page->findChild<QLineEdit*>(name == std::string("MenuItemListScreen")
                                                  ? QStringLiteral("menuSearchField")
                                                  : QStringLiteral("stockSearchField"));
    auto* list = page->findChild<CardListView*>();
    std::vector<double> keys;
    for (int i = 1; i <= search.size(); ++i) {
        QElapsedTimer timer;
        timer.start();
        // Types one more character each pass, "m", "me" and so on up to "menu spesial", for 12
        // keys. Only work done synchronously inside setText and repaint is timed.
        field->setText(search.left(i));
        list->viewport()->repaint();
        keys.push_back(timer.nsecsElapsed() / 1e6);
    }
    const Figures typing = summarise(keys);
    std::printf("%-22s open to first paint: median %6.1f ms, worst %6.1f ms (bound 300 ms, %d openings)\n", name,
                open.median, open.worst, kOpenings);
    std::printf("%-22s search keystroke:    median %6.2f ms, worst %6.2f ms (bound 16 ms, %d keys, %d rows left)\n",
                name, typing.median, typing.worst, static_cast<int>(search.size()), list->model()->rowCount());
    stack.pop();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::applyTheme(app);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bench.sqlite"));
    const QString uploads = dir.filePath(QStringLiteral("uploads"));
    // Chosen before seeding because the image URLs embed it.
    const int port = freePort();
    fillDatabase(database, uploads, port);

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(TAVELO_BACKEND_BIN),
                 {QStringLiteral("--port"), QString::number(port), QStringLiteral("--db"), database,
                  QStringLiteral("--uploads"), uploads});
    while (server.state() != QProcess::NotRunning && !server.canReadLine()) server.waitForReadyRead(1000);
    if (!QString::fromUtf8(server.readLine()).contains(QStringLiteral("127.0.0.1:%1").arg(port))) {
        std::fprintf(stderr, "tavelo-backend did not start on port %d\n", port);
        return 1;
    }
    // The API base is built from the same port.
    setApiBaseAddress(QStringLiteral("http://127.0.0.1:%1/api/api.php").arg(port));
    std::printf("%d menu items in %d categories, half with a served photo; %d stock-log rows.\n", kItems, kCategories,
                kLogRows);

    PageStack stack;
    stack.resize(1280, 800);
    // A Root page stays underneath, and the measured screens are pushed onto it and popped.
    stack.clearAndPush(new Page(QStringLiteral("Root")));
    stack.show();

    measure(
        "MenuItemListScreen", stack, [] { return new MenuItemListScreen(1, true); },
        [](Page* page) { return !static_cast<MenuItemListScreen*>(page)->isLoading(); },
        QStringLiteral("menu spesial"));
    measure(
        "StockManagementScreen", stack, [] { return new StockManagementScreen(1); },
        [](Page* page) { return !static_cast<StockManagementScreen*>(page)->isLoading(); },
        QStringLiteral("menu spesial"));

    // Allows up to ten seconds to exit before the temporary directory is removed when main
    // returns.
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
