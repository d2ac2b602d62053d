#include "view_controller.h"

#include "application_exit.h"
#include "data_folder_guard.h"
#include "engine_platform.h"
#include "test_script.h"
#include "tavelo_app.h"
#include "utils/errors.h"
#include "utils/time_text.h"
#include "widgets/signal_wait.h"

#include <QApplication>
#include <QLayout>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// QApplication keeps argc and argv for its whole life.
struct ApplicationArguments {
    int count = 0;
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

QApplication* ensureApplication(const TvProject& project)
{
    if (auto* existing = QCoreApplication::instance()) return qobject_cast<QApplication*>(existing);
    // Before QApplication: it may start threads, and pinning sets an environment variable.
    pinLocalTimeZone();
    static ApplicationArguments arguments;
    arguments.texts.assign({"tavelo"});
    for (std::size_t i = 0; i < project.argument_count; ++i)
        arguments.texts.emplace_back(project.arguments[i] ? project.arguments[i] : "");
    for (std::string& text : arguments.texts) arguments.pointers.push_back(text.data());
    arguments.pointers.push_back(nullptr);
    arguments.count = static_cast<int>(arguments.texts.size());
    // Lives until the process ends: the host may open a second view, and Qt tears down at exit.
    auto* application = new QApplication(arguments.count, arguments.pointers.data());
    prepareTaveloApplication(*application);
    return application;
}

// A hidden widget lays itself out only when shown; the first frame is drawn before that. What
// stays hidden when the root is shown (a page's hidden bar, the pages under the top one) is laid
// out when it is shown, as ever: measuring its text now would load fonts nothing shows.
void activateLayouts(QWidget* root)
{
    root->ensurePolished();
    if (root->layout()) root->layout()->activate();
    for (QWidget* child : root->findChildren<QWidget*>())
        if (child->layout() && child->isVisibleTo(root)) child->layout()->activate();
}

// Says why the application cannot run, on standard error and in a box, and ends it with an error
// code once the box is closed.
QCoro::Task<> endWithMessage(QMessageBox::Icon icon, QString text, QString detail)
{
    std::cerr << text.toStdString() << (detail.isEmpty() ? "" : ": ") << detail.toStdString() << std::endl;
    QApplication::setQuitOnLastWindowClosed(false);
    auto* box = new QMessageBox(icon, TaveloApp::applicationTitle(), text, QMessageBox::Ok);
    box->setInformativeText(detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto finished = nextEmission(box, &QDialog::finished);
    box->open();
    co_await finished;
    exitApplication(1);
}

// The program that holds the data folder answers at once unless its loop is held up (a long load);
// one that has not answered by then is not reachable.
constexpr std::chrono::seconds handOverWait{10};

QCoro::Task<> startRoot(QPointer<TvViewController> controller)
{
    // Before anything reads or writes the data folder.
    const DataFolderGuard::Claim claim = DataFolderGuard::claim(DataFolderGuard::dataFolder(), handOverWait);
    if (claim.outcome == DataFolderGuard::Outcome::HandedOver) {
        std::cout << "Tavelo sudah berjalan: jendelanya dibawa ke depan." << std::endl;
        exitApplication(0);
        co_return;
    }
    if (claim.outcome == DataFolderGuard::Outcome::HeldElsewhere) {
        const QString text = QStringLiteral("Tavelo sudah berjalan");
        const QString detail = QStringLiteral("Tavelo sudah dibuka dengan data yang sama, tetapi jendelanya tidak "
                                              "dapat dibawa ke depan. Gunakan jendela Tavelo yang sudah terbuka, atau "
                                              "tutup dulu lalu buka kembali. Hanya satu Tavelo yang boleh berjalan "
                                              "agar transaksi tidak tercatat dua kali.");
        co_await endWithMessage(QMessageBox::Information, text, detail);
        co_return;
    }
    if (controller) controller->holdDataFolder(claim.guard);

    QString failure;
    try {
        TaveloApp* root = co_await startTaveloApp();
        if (!controller) {
            delete root;
            co_return;
        }
        controller->adoptRoot(root);
        startTestScript(root);
        if (!claim.unguarded.isEmpty()) {
            // Said over the first page, and the program goes on.
            std::cerr << claim.unguarded.toStdString() << std::endl;
            auto* box = new QMessageBox(QMessageBox::Warning, TaveloApp::applicationTitle(), claim.unguarded,
                                        QMessageBox::Ok, root);
            box->setObjectName(QStringLiteral("dataFolderUnguarded"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
        co_return;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // Without SQLite nothing can be shown: say why and end with an error code instead of waiting.
    co_await endWithMessage(QMessageBox::Critical, failure, QString());
}

TvViewController* controllerOf(TvEngine* engine)
{
    return engine ? engine->controller : nullptr;
}

} // namespace

TvViewController::TvViewController(QSize size) : _size(size)
{
    _nativeWindow = EnginePlatform::createViewWindow(*this);
    startRoot(this);
}

TvViewController::~TvViewController()
{
    _frameCallback = nullptr;
    delete _root.data();
    EnginePlatform::destroyViewWindow(_nativeWindow);
}

void TvViewController::holdDataFolder(std::shared_ptr<DataFolderGuard> guard)
{
    _dataFolder = std::move(guard);
    connect(_dataFolder.get(), &DataFolderGuard::comeForwardAsked, this, [this] {
        EnginePlatform::bringForward(*this);
        // An open dialog keeps the keys: it comes forward above the window.
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->raise();
            dialog->activateWindow();
        }
        announceInTrace(qEnvironmentVariable("TAVELO_HOST_TRACE"), QStringLiteral("came forward"));
    });
}

void TvViewController::adoptRoot(QWidget* root)
{
    _root = root;
    _rootMinimum = root->minimumSize();
    root->resize(_size);
    EnginePlatform::placeRoot(*this);
    root->installEventFilter(this);
    if (_frameWanted) forceRedraw();
}

TvPluginRegistrar* TvViewController::registrarFor(const QString& pluginName)
{
    _registrars.push_back(std::make_unique<TvPluginRegistrar>(TvPluginRegistrar{pluginName}));
    return _registrars.back().get();
}

QStringList TvViewController::pluginNames() const
{
    QStringList names;
    for (const auto& registrar : _registrars) names << registrar->pluginName;
    return names;
}

void TvViewController::setNextFrameCallback(TvFrameCallback callback, void* userData)
{
    _frameCallback = callback;
    _frameUserData = userData;
}

void TvViewController::forceRedraw()
{
    _frameWanted = true;
    if (_frameScheduled) return;
    _frameScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { _drawFrame(); }, Qt::QueuedConnection);
}

void TvViewController::_drawFrame()
{
    _frameScheduled = false;
    if (!_root) return; // the root draws the wanted frame when it arrives
    _frameWanted = false;
    activateLayouts(_root);
    // A hidden root has no surface of its own: its frame is the laid-out, polished tree, painted
    // once the host shows it. Drawing it into a throwaway picture of the whole window as well
    // would paint every start twice.
    if (_root->isVisible()) _root->repaint();
    _runFrameCallback();
}

void TvViewController::_runFrameCallback()
{
    const TvFrameCallback callback = std::exchange(_frameCallback, nullptr);
    if (callback) callback(_frameUserData);
}

bool TvViewController::eventFilter(QObject* watched, QEvent* event)
{
    // A frame Qt paints by itself also counts as the next frame.
    if (watched == _root && event->type() == QEvent::Paint && _frameCallback)
        QMetaObject::invokeMethod(
            this, [this] { _runFrameCallback(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void exitApplication(int code)
{
    EnginePlatform::exitApplication(code);
}

// The engine interface.

TvViewController* tv_view_controller_create(int width, int height, const TvProject* project)
{
    if (!project || width <= 0 || height <= 0) return nullptr;
    if (project->entry_point && *project->entry_point) {
        std::fprintf(stderr, "tavelo: the application has no entry point named %s\n", project->entry_point);
        return nullptr;
    }
    if (!ensureApplication(*project)) {
        std::fprintf(stderr, "tavelo: the process already runs a Qt application without widgets\n");
        return nullptr;
    }
    return new TvViewController(QSize(width, height));
}

TvEngine* tv_view_controller_get_engine(TvViewController* controller)
{
    return controller ? &controller->engine : nullptr;
}

TvView* tv_view_controller_get_view(TvViewController* controller)
{
    return controller ? &controller->view : nullptr;
}

void* tv_view_get_native_window(TvView* view)
{
    return view ? view->controller->nativeWindow() : nullptr;
}

bool tv_view_controller_handle_top_level_message(TvViewController* controller, void*, unsigned message,
                                                 uintptr_t wparam, intptr_t lparam, intptr_t* result)
{
    if (!controller || !result) return false;
    return EnginePlatform::handleTopLevelMessage(*controller, message, wparam, lparam, result);
}

void tv_engine_reload_system_fonts(TvEngine*)
{
    EnginePlatform::reloadSystemFonts();
}

void tv_engine_set_next_frame_callback(TvEngine* engine, TvFrameCallback callback, void* user_data)
{
    if (auto* controller = controllerOf(engine)) controller->setNextFrameCallback(callback, user_data);
}

void tv_view_controller_force_redraw(TvViewController* controller)
{
    if (controller) controller->forceRedraw();
}

TvPluginRegistrar* tv_engine_get_registrar_for_plugin(TvEngine* engine, const char* name)
{
    auto* controller = controllerOf(engine);
    if (!controller || !name) return nullptr;
    return controller->registrarFor(QString::fromUtf8(name));
}

unsigned tv_get_dpi_for_monitor(void* monitor)
{
    return EnginePlatform::dpiForMonitor(monitor);
}

void tv_get_minimum_view_size(int* width, int* height)
{
    const QSize minimum = TaveloApp::minimumViewSize();
    if (width) *width = minimum.width();
    if (height) *height = minimum.height();
}

void tv_view_controller_destroy(TvViewController* controller)
{
    delete controller;
}

void tv_resync_output_streams(void)
{
    EnginePlatform::resyncOutputStreams();
}
