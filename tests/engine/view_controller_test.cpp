// The engine interface in process, as the Linux launcher drives it: the application made from the
// project's arguments, the first frame, plug-in registrars, showing and closing the root, destroy,
// and the exit hook.
#include "engine/application_exit.h"
#include "engine/data_folder_guard.h"
#include "engine/engine_platform.h"
#include "engine/window_placement.h"
#include "engine/test_script.h"
#include "engine/view_controller.h"
#include "host_plugins.h"
#include "support/temp_home.h"
#include "tavelo_app.h"
#include "tv_engine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QGuiApplication>
#include <QListView>
#include <QMessageBox>
#include <QDir>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>

namespace {

// Every test starts its view with the same project: the first one makes the process's QApplication.
const char* const projectArguments[] = {"--cabang", "Kopi Ñusantara", ""};

struct ControllerDeleter {
    void operator()(TvViewController* controller) const { tv_view_controller_destroy(controller); }
};
using Controller = std::unique_ptr<TvViewController, ControllerDeleter>;

class EngineInterface : public ::testing::Test {
protected:
    Controller create(int width = 1280, int height = 800)
    {
        const TvProject project{L"/opt/tavelo/data/assets", L"/opt/tavelo/data/icudtl.dat",
                                L"/opt/tavelo/data/app.so", nullptr,
                                projectArguments,           3};
        Controller controller(tv_view_controller_create(width, height, &project));
        EXPECT_NE(controller, nullptr);
        if (controller) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return controller->root() != nullptr; }));
        }
        return controller;
    }

    static bool offer(TvViewController* controller, unsigned message, uintptr_t wparam = 0)
    {
        intptr_t result = -1;
        return tv_view_controller_handle_top_level_message(controller, nullptr, message, wparam, 0, &result)
               && result == 0;
    }

    test::TempHome home;
};

struct FrameSeen {
    int count = 0;
    bool rootVisible = true;
    bool laidOut = false;
    TvViewController* controller = nullptr;
};

void recordFrame(void* data)
{
    auto* seen = static_cast<FrameSeen*>(data);
    ++seen->count;
    auto* root = qobject_cast<QMainWindow*>(seen->controller->root());
    seen->rootVisible = root->isVisible();
    seen->laidOut = root->centralWidget()->geometry() == root->rect();
}

TEST_F(EngineInterface, ApplicationGetsTheProjectArgumentsAndARootOfTheViewSize)
{
    Controller controller = create(1024, 700);
    EXPECT_EQ(QCoreApplication::arguments(), (QStringList{"tavelo", "--cabang", QStringLiteral("Kopi Ñusantara"), ""}));
    // Dialogs are titled with the display name after their own; the data folders keep the name's.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), TaveloApp::applicationTitle());
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("tavelo"));
    ASSERT_NE(qobject_cast<TaveloApp*>(controller->root()), nullptr);
    EXPECT_EQ(controller->root()->size(), QSize(1024, 700));
    int minimumWidth = 0;
    int minimumHeight = 0;
    tv_get_minimum_view_size(&minimumWidth, &minimumHeight);
    EXPECT_EQ(QSize(minimumWidth, minimumHeight), controller->root()->minimumSize())
        << "the Windows host keeps its window at the root's own minimum";
    EXPECT_FALSE(controller->root()->isVisible());
    EXPECT_EQ(tv_view_controller_get_engine(controller.get())->controller, controller.get());
    EXPECT_NE(tv_view_controller_get_view(controller.get()), nullptr);
}

TEST_F(EngineInterface, FirstFrameRunsTheCallbackOnceAfterLayoutWhileHidden)
{
    Controller controller = create();
    FrameSeen seen{.controller = controller.get()};
    tv_engine_set_next_frame_callback(tv_view_controller_get_engine(controller.get()), recordFrame, &seen);
    tv_view_controller_force_redraw(controller.get());
    tv_view_controller_force_redraw(controller.get());
    EXPECT_EQ(seen.count, 0) << "the frame is drawn from the loop, not inside the call";
    QTRY_COMPARE(seen.count, 1);
    EXPECT_FALSE(seen.rootVisible);
    EXPECT_TRUE(seen.laidOut);

    // Drawn again on request, and shown by the host's message: the callback is not run twice.
    tv_view_controller_force_redraw(controller.get());
    EXPECT_TRUE(offer(controller.get(), TV_MESSAGE_SHOW_WINDOW, 1));
    QTest::qWait(50);
    EXPECT_EQ(seen.count, 1);

    // A callback given later runs after the next frame, now drawn on screen.
    tv_engine_set_next_frame_callback(tv_view_controller_get_engine(controller.get()), recordFrame, &seen);
    tv_view_controller_force_redraw(controller.get());
    QTRY_COMPARE(seen.count, 2);
    EXPECT_TRUE(seen.rootVisible);
}

TEST_F(EngineInterface, RegistrarsRecordTheHostsPluginsInOrder)
{
    Controller controller = create();
    EXPECT_EQ(registerHostPlugins(tv_view_controller_get_engine(controller.get()), tv_engine_get_registrar_for_plugin),
              nullptr);
    EXPECT_EQ(controller->pluginNames(),
              (QStringList{"file_picker", "cloud_auth", "cloud_core", "gallery_saver", "permissions", "thermal_printer",
                           "printing", "share_sheet", "url_launcher"}));
}

TEST_F(EngineInterface, DestroyReleasesTheRootAndDropsThePendingCallback)
{
    Controller controller = create();
    QPointer<QWidget> root = controller->root();
    FrameSeen seen{.controller = controller.get()};
    tv_engine_set_next_frame_callback(tv_view_controller_get_engine(controller.get()), recordFrame, &seen);
    tv_view_controller_force_redraw(controller.get());
    controller.reset();
    EXPECT_TRUE(root.isNull());
    QTest::qWait(50);
    EXPECT_EQ(seen.count, 0);
}

TEST_F(EngineInterface, ShownRootFitsTheScreenCentredUnderTheApplicationTitle)
{
    // The test screen is 1366x768 (tests/engine/screen.json): the 1280x800 root would not fit.
    Controller controller = create(1280, 800);
    ASSERT_TRUE(offer(controller.get(), TV_MESSAGE_SHOW_WINDOW, 1));
    QWidget* root = controller->root();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    const QRect available = root->screen()->availableGeometry();
    ASSERT_EQ(available.size(), QSize(1366, 768));
    EXPECT_EQ(root->windowTitle(), TaveloApp::applicationTitle());
    const QRect frame = root->geometry().marginsAdded(root->windowHandle()->frameMargins());
    EXPECT_TRUE(available.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    const QMargins margins = root->windowHandle()->frameMargins();
    EXPECT_EQ(root->size(), QSize(1280, 768 - margins.top() - margins.bottom()))
        << "only as much smaller as the screen needs";
    EXPECT_LE(std::abs(frame.left() - available.left() - (available.right() - frame.right())), 1);
    EXPECT_LE(std::abs(frame.top() - available.top() - (available.bottom() - frame.bottom())), 1);
}

TEST_F(EngineInterface, CloseMessageEndsTheLoopAsTheWindowManagersCloseWould)
{
    Controller controller = create();
    ASSERT_TRUE(offer(controller.get(), TV_MESSAGE_SHOW_WINDOW, 1));
    QTimer::singleShot(0, [&] { offer(controller.get(), TV_MESSAGE_CLOSE); });
    EXPECT_EQ(tv_run_event_loop(-1, nullptr, nullptr), 0);
    EXPECT_FALSE(controller->root()->isVisible());
}

TEST_F(EngineInterface, ExitHookEndsTheRunCallWithItsCode)
{
    Controller controller = create();
    QTimer::singleShot(0, [] { exitApplication(3); });
    EXPECT_EQ(tv_run_event_loop(-1, nullptr, nullptr), 3);
    // Asked for before the loop runs, the exit is not lost.
    exitApplication(4);
    EXPECT_EQ(tv_run_event_loop(-1, nullptr, nullptr), 4);
}

// A second start reaches the view through its data folder's hand-over name (here from a thread of
// this process, as another process would): the minimised window comes back as it was, maximised, and
// active, and the second start learns that it came forward.
TEST_F(EngineInterface, ASecondStartOfItsDataFolderBringsTheMinimisedWindowBackActive)
{
    Controller controller = create();
    ASSERT_TRUE(offer(controller.get(), TV_MESSAGE_SHOW_WINDOW, 1));
    QWidget* root = controller->root();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    auto* other = new QWidget; // the user went on in another window
    other->setAttribute(Qt::WA_DeleteOnClose);
    root->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    other->show();
    other->activateWindow();
    QTRY_VERIFY(other->isActiveWindow());

    const QString name = DataFolderGuard::handOverName(DataFolderGuard::dataFolder());
    auto asked = std::async(std::launch::async,
                            [name] { return EnginePlatform::askToComeForward(name, std::chrono::seconds(60)); });
    QTRY_VERIFY_WITH_TIMEOUT(asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 60000);
    EXPECT_TRUE(asked.get());
    EXPECT_EQ(root->windowState() & ~Qt::WindowActive, Qt::WindowMaximized);
    QTRY_VERIFY(root->isActiveWindow());
    other->close();

    // Another folder has no program to ask.
    QTemporaryDir elsewhere;
    EXPECT_FALSE(
        EnginePlatform::askToComeForward(DataFolderGuard::handOverName(elsewhere.path()), std::chrono::seconds(1)));
}

// The views of one process share their folder. A lock that names this very process was left by an
// earlier program with the same process id (a container's program gets the same one each start): it
// is taken, where waiting for that program to answer would keep the start from ever running.
TEST_F(EngineInterface, TheDataFolderIsSharedInTheProcessAndALockNamingItIsTaken)
{
    Controller controller = create();
    const auto same = DataFolderGuard::claim(DataFolderGuard::dataFolder(), std::chrono::milliseconds(0));
    EXPECT_EQ(same.outcome, DataFolderGuard::Outcome::Held);
    EXPECT_NE(same.guard, nullptr);

    QTemporaryDir folder;
    const QString lockPath = folder.filePath(QStringLiteral("instance.lock"));
    QFile lock(lockPath);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n'
               + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
               + QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();
    auto claim = DataFolderGuard::claim(folder.path(), std::chrono::milliseconds(0));
    ASSERT_EQ(claim.outcome, DataFolderGuard::Outcome::Held);
    EXPECT_EQ(DataFolderGuard::claim(folder.path(), std::chrono::milliseconds(0)).guard, claim.guard);
    claim = {};
    EXPECT_FALSE(QFile::exists(lockPath)) << "let go with the last view";
}

// A data folder whose lock cannot be written (a file stands where the folder should be) does not
// stop the start, and the first page says so: which folder, and that a second start is not kept off.
TEST_F(EngineInterface, AFolderThatCannotBeLockedIsSaidOnScreenAtStart)
{
    const QString folder = DataFolderGuard::dataFolder();
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Controller controller = create();
    ASSERT_NE(controller, nullptr);
    QMessageBox* box = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (box = controller->root()->findChild<QMessageBox*>(QStringLiteral("dataFolderUnguarded"))); }));
    if (box) {
        EXPECT_TRUE(box->text().contains(QDir::toNativeSeparators(folder))) << box->text().toStdString();
        EXPECT_TRUE(box->text().contains(QStringLiteral("dua kali"))) << box->text().toStdString();
        box->close();
    }
    controller.reset();
    QFile::remove(folder);
}

// Plays `steps` on the widgets of `root` (shown) and answers the trace once the script has finished.
QString playScript(QWidget& root, const QByteArray& steps)
{
    QTemporaryDir folder;
    const QString scriptPath = folder.filePath(QStringLiteral("script.txt"));
    const QString tracePath = folder.filePath(QStringLiteral("trace.txt"));
    QFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly)) return {};
    script.write(steps);
    script.close();
    qputenv("TAVELO_TEST_SCRIPT", scriptPath.toUtf8());
    qputenv("TAVELO_HOST_TRACE", tracePath.toUtf8());
    startTestScript(&root);
    qunsetenv("TAVELO_TEST_SCRIPT");
    qunsetenv("TAVELO_HOST_TRACE");
    QString traced;
    // The caller checks the trace: one that never finished shows what was played.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            QFile file(tracePath);
            if (file.open(QIODevice::ReadOnly)) traced = QString::fromUtf8(file.readAll());
            return traced.contains(QLatin1String("app: script finished"));
        },
        20000));
    return traced;
}

// The line of the trace that starts with `prefix`, split at its spaces.
QStringList tracedLine(const QString& traced, const QString& prefix)
{
    for (const QString& line : traced.split(QLatin1Char('\n')))
        if (line.startsWith(prefix)) return line.split(QLatin1Char(' '));
    return {};
}

// The steps the benches time the launcher with: a click played in the turn of its mark, a name inside
// a named section, and a paint watched from before the screen can paint, counted once the view shows
// its rows.
TEST_F(EngineInterface, ScriptTimesAClickToTheFirstPaintOfTheLoadedRows)
{
    Controller controller = create(); // the QApplication
    QWidget root;
    auto* column = new QVBoxLayout(&root);
    bool wrongSection = false;
    QStringListModel rows;
    auto* list = new QListView(&root);
    list->setObjectName(QStringLiteral("list"));
    list->setModel(&rows);
    for (const char* name : {"first", "second"}) {
        auto* section = new QWidget(&root);
        section->setObjectName(QString::fromLatin1(name));
        auto* fill = new QPushButton(QStringLiteral("Isi"), section);
        fill->setObjectName(QStringLiteral("fill"));
        column->addWidget(section);
        const bool second = QLatin1String(name) == QLatin1String("second");
        QObject::connect(fill, &QPushButton::clicked, &root, [&rows, &wrongSection, list, second] {
            if (!second) wrongSection = true;
            // The empty list paints at once, as a screen that starts loading does; its rows arrive later.
            list->viewport()->update();
            QTimer::singleShot(30, &rows, [&rows] { rows.setStringList({QStringLiteral("a"), QStringLiteral("b")}); });
        });
    }
    column->addWidget(list);
    root.show();

    const QString traced = playScript(root, "mark start\nclick second/fill\npainted list 2\nmark shown\n");
    ASSERT_TRUE(traced.contains(QLatin1String("app: script finished"))) << traced.toStdString();
    EXPECT_FALSE(wrongSection);
    const QStringList shown = tracedLine(traced, QStringLiteral("app: mark shown "));
    ASSERT_EQ(shown.size(), 12) << traced.toStdString();
    // "app: mark shown MS stall MS rss MB peak MB at MS": from the click, the rows' 30 ms at least.
    EXPECT_GE(shown[3].toDouble(), 30.0) << traced.toStdString();
    EXPECT_EQ(shown[4], QLatin1String("stall"));
    EXPECT_GT(shown[7].toDouble(), 0.0) << "resident memory";
    EXPECT_GE(shown[9].toDouble(), shown[7].toDouble()) << "the peak is at least what is resident now";
}

// How the Windows scenario proves a control can be reached in a small window: a button below the
// fold is scrolled to, as a user would, and one that sticks out of the window is reported cut.
TEST_F(EngineInterface, ScriptReachesAWidgetBelowTheFoldAndTellsWhatIsCut)
{
    Controller controller = create(); // the QApplication
    QWidget root;
    root.resize(400, 300);
    auto* scroll = new QScrollArea(&root);
    scroll->setGeometry(0, 40, 400, 260);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addSpacing(1000);
    auto* deep = new QPushButton(QStringLiteral("Login"), content);
    deep->setObjectName(QStringLiteral("deep"));
    column->addWidget(deep);
    scroll->setWidget(content);
    auto* outside = new QWidget(&root);
    outside->setObjectName(QStringLiteral("outside"));
    outside->setGeometry(350, 0, 100, 30);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

    const QString traced = playScript(root, "reach deep\nreach outside\n");
    // "app: reach <name> x y w h shown w h window w h"
    const QStringList reached = tracedLine(traced, QStringLiteral("app: reach deep "));
    ASSERT_EQ(reached.size(), 13) << traced.toStdString();
    const QRect place(reached[3].toInt(), reached[4].toInt(), reached[5].toInt(), reached[6].toInt());
    EXPECT_TRUE(QRect(0, 40, 400, 260).contains(place)) << traced.toStdString();
    EXPECT_EQ(QSize(reached[8].toInt(), reached[9].toInt()), place.size()) << "whole once scrolled to";
    EXPECT_EQ(reached.mid(10).join(QLatin1Char(' ')).toStdString(), "window 400 300");

    const QStringList cut = tracedLine(traced, QStringLiteral("app: reach outside "));
    ASSERT_EQ(cut.size(), 13) << traced.toStdString();
    EXPECT_EQ(cut.mid(3, 7).join(QLatin1Char(' ')).toStdString(), "350 0 100 30 shown 50 30");
}

struct Placement {
    const char* name;
    QSize wanted;
    QMargins frame;
    QRect available;
    QRect client;
};

class PlaceWindow : public ::testing::TestWithParam<Placement> {};

TEST_P(PlaceWindow, KeepsTheFramedWindowInsideTheAvailableAreaAndCentred)
{
    const Placement& c = GetParam();
    EXPECT_EQ(placeWindow(c.wanted, c.frame, c.available), c.client);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PlaceWindow,
    ::testing::Values(
        Placement{"fits", {1280, 800}, {}, {0, 0, 1920, 1080}, {320, 140, 1280, 800}},
        Placement{"tooTallWithTitleBar", {1280, 800}, {1, 30, 1, 1}, {0, 0, 1366, 740}, {43, 30, 1280, 709}},
        Placement{"tooWideAndTall", {1280, 800}, {}, {0, 0, 1024, 600}, {0, 0, 1024, 600}},
        Placement{"besidePanelOnSecondScreen", {800, 600}, {}, {1920, 40, 1280, 984}, {2160, 232, 800, 600}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct Restore {
    const char* name;
    std::optional<WindowPlacement> saved;
    QList<QRect> screens; // available areas, the primary first
    WindowPlacement expected;
};

class RestoreWindow : public ::testing::TestWithParam<Restore> {};

TEST_P(RestoreWindow, OpensWhereItWasWhileThatStillFits)
{
    const Restore& c = GetParam();
    const QMargins frame(1, 30, 1, 1);
    const WindowPlacement placement = restoreWindowPlacement(c.saved, {1280, 800}, frame, c.screens);
    EXPECT_EQ(placement.client, c.expected.client);
    EXPECT_EQ(placement.maximized, c.expected.maximized);
    // Whatever was saved, the framed window lies inside one screen's available area.
    const QRect framed = placement.client.marginsAdded(frame);
    EXPECT_TRUE(std::any_of(c.screens.begin(), c.screens.end(), [&](const QRect& area) {
        return area.contains(framed);
    })) << c.name;
}

const QRect laptop(0, 0, 1366, 740);      // 1366 x 768 with a panel
const QRect monitor(1366, 0, 1920, 1040); // a second screen at its right

INSTANTIATE_TEST_SUITE_P(
    Runs, RestoreWindow,
    ::testing::Values(
        Restore{"firstRunFitsTheSmallScreen", std::nullopt, {laptop}, {{43, 30, 1280, 709}, false}},
        Restore{
            "restoredAsItWas", WindowPlacement{{100, 60, 1100, 650}, false}, {laptop}, {{100, 60, 1100, 650}, false}},
        Restore{
            "restoredMaximized", WindowPlacement{{100, 60, 1100, 650}, true}, {laptop}, {{100, 60, 1100, 650}, true}},
        Restore{"restoredOnTheSecondScreen",
                WindowPlacement{{1500, 100, 1400, 900}, false},
                {laptop, monitor},
                {{1500, 100, 1400, 900}, false}},
        // The second screen is gone: centred on the primary one, as large as fits.
        Restore{
            "secondScreenGone", WindowPlacement{{1500, 100, 1400, 900}, true}, {laptop}, {{1, 30, 1364, 709}, true}},
        // Hanging over the bottom edge of its screen: moved up, never shrunk more than needed.
        Restore{
            "movedBackInside", WindowPlacement{{300, 200, 1000, 650}, false}, {laptop}, {{300, 89, 1000, 650}, false}},
        Restore{"shrunkToItsScreen",
                WindowPlacement{{10, 40, 1900, 1000}, false},
                {laptop, monitor},
                {{1, 30, 1364, 709}, false}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
