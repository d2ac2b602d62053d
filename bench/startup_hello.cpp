// The yardstick of bench_startup: a Qt Widgets "hello world", one label in a window of the size the
// launcher asks for (fitted into the screen as the launcher's is). Like the launcher, it writes
// "first frame on screen" to the file TAVELO_HOST_TRACE names once its window has been painted.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

namespace {

class FirstPaintMark : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !_marked) {
            _marked = true;
            // Queued, as the engine's frame callback is: the paint has reached the window by then.
            QMetaObject::invokeMethod(
                this, [] { mark(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void mark()
    {
        const char* path = std::getenv("TAVELO_HOST_TRACE");
        if (!path || !*path) return;
        if (std::FILE* file = std::fopen(path, "ae")) {
            std::fputs("first frame on screen\n", file);
            std::fclose(file);
        }
    }

    bool _marked = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    FirstPaintMark mark;
    QLabel label(QStringLiteral("Hello, world"));
    label.setWindowTitle(QStringLiteral("Hello"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(QSize(1280, 800).boundedTo(label.screen()->availableGeometry().size()));
    label.installEventFilter(&mark);
    label.show();
    return QApplication::exec();
}
