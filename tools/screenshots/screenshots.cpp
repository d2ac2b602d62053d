// Renders every built screen to a PNG named after it, against a fresh local back end with the demo
// restaurant, signed in as the demo owner (and as the demo employee where the view differs).
//
//     tavelo-screenshots DIR [--size WIDTHxHEIGHT] [--only NAME...]
//
// scripts/screenshots builds and runs it on the offscreen platform. A screen added to the product
// adds its entry to shots() in shots.cpp, which the layout tests walk too.

#include "shots.h"

#include "services/api_config.h"
#include "support/local_backend.h"
#include "support/temp_home.h"
#include "providers/branch_provider.h"
#include "widgets/page_stack.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// The window with the dialogs and drop-down lists open over it (each a window of its own), a scrim
// under a modal dialog as the desktop dims the window behind it.
QByteArray renderWithOverlays(PageStack& window)
{
    QPixmap pixmap(window.size());
    pixmap.fill(Qt::white);
    window.render(&pixmap);
    QPainter painter(&pixmap);
    QList<QWidget*> overlays;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &window && top->isVisible() && !top->size().isEmpty()) overlays << top;
    // Dialogs first, drop-down lists (popups) over them.
    std::stable_sort(overlays.begin(), overlays.end(), [](QWidget* a, QWidget* b) {
        return a->windowType() != Qt::Popup && b->windowType() == Qt::Popup;
    });
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    for (QWidget* overlay : overlays) {
        if (overlay->isModal()) painter.fillRect(pixmap.rect(), QColor(0, 0, 0, 0x66));
        QPoint at = overlay->mapToGlobal(QPoint(0, 0)) - origin;
        // A dialog the platform placed off the window is drawn centred over it.
        if (!QRect(QPoint(0, 0), window.size()).contains(QRect(at, overlay->size()))
            && overlay->windowType() != Qt::Popup)
            at = QPoint((window.width() - overlay->width()) / 2, (window.height() - overlay->height()) / 2);
        overlay->render(&painter, at);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return bytes;
}

int run(const QStringList& arguments)
{
    QString dir;
    QSize size(1280, 800);
    QStringList only;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--size") && i + 1 < arguments.size()) {
            const QStringList parts = arguments[++i].split(QLatin1Char('x'));
            if (parts.size() == 2) size = QSize(parts[0].toInt(), parts[1].toInt());
        } else if (argument == QLatin1String("--only") && i + 1 < arguments.size()) {
            only << arguments[++i];
        } else {
            dir = argument;
        }
    }
    if (dir.isEmpty() || !size.isValid()) {
        std::fprintf(stderr, "usage: tavelo-screenshots DIR [--size WIDTHxHEIGHT] [--only NAME]...\n");
        return 2;
    }
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
        return 1;
    }

    test::TempHome temporaryHome;
    test::LocalBackend backend(true);
    setApiBaseAddress(backend.baseAddress());
    const Demo demo = loadDemo();

    int failures = 0;
    for (const Shot& shot : shots()) {
        const QString name = QString::fromLatin1(shot.name);
        if (!only.isEmpty() && !only.contains(name)) continue;
        try {
            BranchProvider::clear();
            signIn(shot.as, demo);
            PageStack window;
            window.resize(size);
            window.show();
            shot.show(window, demo);
            if (!waitUntilSettled(window)) std::fprintf(stderr, "%s: still loading, drawn as it is\n", shot.name);
            const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(renderWithOverlays(window)) <= 0)
                throw std::runtime_error("cannot write " + path.toStdString());
            std::printf("%s\n", qPrintable(path));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", shot.name, e.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

// The offscreen platform says once per window that it cannot pass on size hints; nothing else is
// dropped.
void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietOffscreenNotes);
    QApplication application(argc, argv);
    Theme::applyTheme(application);
    try {
        return run(QApplication::arguments());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavelo-screenshots: %s\n", e.what());
        return 1;
    }
}
