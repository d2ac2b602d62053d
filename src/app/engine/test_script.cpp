/*
 * Plays a file of steps against the application's own widgets and writes its progress to a trace
 * file. startTestScript reads the steps, and a TestScript parented to the root tries the current
 * one on every 50 ms poll. A step that is not ready is tried again on the next poll, until two
 * minutes pass and the script stops as stuck. A "painted" step installs an application-wide event
 * filter that records when a matching paint pass ended. "mark" steps report the time between
 * marks, measured to the moment of the step before, along with event-loop stalls and memory.
 */
#include "test_script.h"

#include "utils/stall_watch.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps fractions, so 1500 microseconds give 1.5 rather than a truncated 1.
double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// "VmRSS" or "VmHWM" of this process in MB; 0 where the system does not tell.
double memoryMegabytes(const QByteArray& field)
{
    // Where /proc/self/status cannot be opened, both figures come out as 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Parented to the root, so it is deleted with it; _root is still a QPointer because "shot" may run
// after the root is gone.
class TestScript : public QObject {
public:
    TestScript(QWidget* root, QStringList steps)
        : QObject(root), _root(root), _steps(std::move(steps)), _trace(qEnvironmentVariable("TAVELO_HOST_TRACE"))
    {
        _timer.setInterval(50);
        connect(&_timer, &QTimer::timeout, this, &TestScript::_poll);
        _timer.start();
    }

    // Notes the first paint inside the widget a "painted" step waits for, once it is ready.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the first qualifying paint counts; later ones are ignored until a new "painted"
        // step resets _paintSeen.
        if (event->type() != QEvent::Paint || _paintSeen || !watched->isWidgetType()) return false;
        // Walks up the parents, so a paint of any descendant counts as a paint inside the named
        // widget.
        for (auto* widget = static_cast<QWidget*>(watched); widget; widget = widget->parentWidget()) {
            if (widget->objectName() != _paintName) continue;
            const auto* view = qobject_cast<QAbstractItemView*>(widget);
            // The first ancestor with the name decides: if it is hidden, or its view has fewer
            // rows than wanted (say 2 of 3), the paint is ignored and no higher ancestor is
            // checked.
            if (!widget->isVisible() || (view && (!view->model() || view->model()->rowCount() < _paintRows)))
                return false;
            // The frame is complete once the paint pass that holds this event has ended.
            _paintSeen = true;
            // A zero-delay timer fires only once control is back in the event loop, after the
            // paint pass holding this event has finished.
            QTimer::singleShot(0, this, [this] { _paintedAt = Clock::now(); });
            return false;
        }
        return false;
    }

private:
    void _announce(const QString& text) { announceInTrace(_trace, text); }

    // The visible widget of that name; of several (a row of chips), the button with that text. A name
    // "outer/inner" is the widget named inner inside the one named outer (one row of several sections).
    static QWidget* _visible(const QString& name, const QString& text = QString())
    {
        // A name that starts with a slash has slash 0 and is looked up whole.
        const qsizetype slash = name.indexOf(QLatin1Char('/'));
        if (slash > 0) {
            QWidget* outer = _visible(name.left(slash));
            if (!outer) return nullptr;
            // findChildren searches at any depth, inside the first visible outer found.
            for (QWidget* widget : outer->findChildren<QWidget*>(name.mid(slash + 1)))
                if (widget->isVisible() && _hasText(widget, text)) return widget;
            return nullptr;
        }
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == name && widget->isVisible() && _hasText(widget, text)) return widget;
        return nullptr;
    }

    static bool _hasText(QWidget* widget, const QString& text)
    {
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        // An empty text matches any widget; a text matches only a button whose text is exactly
        // that.
        return text.isEmpty() || (button && button->text() == text);
    }

    // Plays the current step if its state has come; true when it is done.
    bool _play(const QStringList& words)
    {
        const QString& command = words.value(0);
        // A missing or non-numeric count converts to 0 and is raised to the default of 1.
        if (command == QLatin1String("painted")) return _painted(words.value(1), std::max(1, words.value(2).toInt()));
        if (command == QLatin1String("mark")) {
            _mark(words.value(1));
            return true;
        }
        // Steps were split with empty parts skipped, so several spaces inside the text come back
        // as one.
        const bool byText = command == QLatin1String("click") && words.size() > 2;
        QWidget* widget = _visible(words.value(1), byText ? words.mid(2).join(QLatin1Char(' ')) : QString());
        if (command == QLatin1String("wait")) return widget;
        if (command == QLatin1String("gone")) return !widget;
        // "shot" takes a file name in place of a widget name, so it goes on without a widget.
        if (!widget && command != QLatin1String("shot")) return false;
        if (command == QLatin1String("type")) {
            auto* edit = qobject_cast<QLineEdit*>(widget);
            if (!edit) edit = widget->findChild<QLineEdit*>();
            if (!edit) return false;
            edit->setText(words.mid(2).join(QLatin1Char(' ')));
            return true;
        }
        if (command == QLatin1String("click")) {
            // A disabled widget is retried on later polls rather than clicked.
            if (!widget->isEnabled()) return false;
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                button->click();
            } else {
                // A non-button gets a synthetic left press and release at its centre, in local
                // coordinates with the matching global point.
                const QPointF centre = QRectF(widget->rect()).center();
                const QPointF global = widget->mapToGlobal(centre);
                QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, {});
                QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, {}, {});
                QApplication::sendEvent(widget, &press);
                QApplication::sendEvent(widget, &release);
            }
            return true;
        }
        if (command == QLatin1String("emit")) {
            // Fails, and so is retried until the deadline, when the widget has no invokable method
            // of that name taking an int.
            return QMetaObject::invokeMethod(widget, words.value(2).toLatin1().constData(), Qt::DirectConnection,
                                             Q_ARG(int, words.value(3).toInt()));
        }
        if (command == QLatin1String("rows")) {
            auto* view = qobject_cast<QAbstractItemView*>(widget);
            if (!view || !view->model() || view->model()->rowCount() < words.value(2).toInt()) return false;
            _announce(QStringLiteral("rows %1 %2").arg(words.value(1)).arg(view->model()->rowCount()));
            return true;
        }
        if (command == QLatin1String("reach")) {
            _reach(words.value(1), widget);
            return true;
        }
        if (command == QLatin1String("shot")) {
            if (!_root) return false;
            // A failed save returns false, so the step is retried.
            return _root->window()->grab().save(words.mid(1).join(QLatin1Char(' ')), "PNG");
        }
        return false;
    }

    void _reach(const QString& name, QWidget* widget)
    {
        // Every scroll area ancestor scrolls, from the innermost outwards, with zero margins.
        for (QWidget* holder = widget->parentWidget(); holder; holder = holder->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(holder)) area->ensureWidgetVisible(widget, 0, 0);
        QWidget* window = widget->window();
        const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
        // In window coordinates the widget's rectangle is cut by the window and by each holder.
        // For example, a widget at y 500 and 100 high inside a holder 550 high at y 0 leaves a
        // shown height of 50.
        QRect shown = place & window->rect();
        for (QWidget* holder = widget->parentWidget(); holder && holder != window; holder = holder->parentWidget())
            shown &= QRect(holder->mapTo(window, QPoint(0, 0)), holder->size());
        _announce(QStringLiteral("reach %1 %2 %3 %4 %5 shown %6 %7 window %8 %9")
                      .arg(name)
                      .arg(place.x())
                      .arg(place.y())
                      .arg(place.width())
                      .arg(place.height())
                      .arg(shown.width())
                      .arg(shown.height())
                      .arg(window->width())
                      .arg(window->height()));
    }

    // Watches paints from the first time the step is tried; done once a paint of the ready widget ended.
    bool _painted(const QString& name, int rows)
    {
        // A new name starts the watch; later tries with the same name only check whether the
        // moment has come.
        if (_paintName != name) {
            _paintName = name;
            _paintRows = rows;
            _paintSeen = false;
            _paintedAt.reset();
            QApplication::instance()->installEventFilter(this);
        }
        if (!_paintedAt) return false;
        QApplication::instance()->removeEventFilter(this);
        _paintName.clear();
        // A following "mark" then measures up to the end of the paint, not to when the step was
        // played.
        _lastMoment = *_paintedAt;
        return true;
    }

    void _mark(const QString& label)
    {
        // The longest stall since the previous mark; restarting begins the next interval.
        const double stallMs = _stalls.longestMs();
        _stalls.start();
        const double at = std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
        const QString line = QStringLiteral("mark %1 %2 stall %3 rss %4 peak %5 at %6")
                                 .arg(label)
                                 .arg(_marked ? millisecondsBetween(*_marked, _lastMoment) : 0.0, 0, 'f', 1)
                                 .arg(stallMs, 0, 'f', 1)
                                 .arg(memoryMegabytes("VmRSS"), 0, 'f', 1)
                                 .arg(memoryMegabytes("VmHWM"), 0, 'f', 1)
                                 .arg(at, 0, 'f', 1);
        _announce(line);
        // Taken after the line is written, so the next interval starts after this announcement.
        _marked = Clock::now();
    }

    void _poll()
    {
        for (;;) {
            if (_next >= _steps.size()) {
                _timer.stop();
                _stalls.stop();
                _announce(QStringLiteral("script finished"));
                return;
            }
            const QString step = _steps.at(_next);
            const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // The two minutes count from the first try of this step and restart after each step is
            // done.
            if (!_deadline.has_value()) _deadline = QDeadlineTimer(120000);
            // Taken before playing, so a step's moment is when it acted, not when it was
            // announced.
            const Clock::time_point played = Clock::now();
            if (!_play(words)) {
                if (_deadline->hasExpired()) {
                    _timer.stop();
                    _stalls.stop();
                    _announce(QStringLiteral("script stuck at %1").arg(step));
                }
                return;
            }
            const QString& command = words.value(0);
            // "painted" has already set its own moment, and "mark" keeps the moment of the step
            // before it.
            if (command != QLatin1String("mark") && command != QLatin1String("painted")) _lastMoment = played;
            _announce(QStringLiteral("done %1").arg(step));
            ++_next;
            _deadline.reset();
            // The step after a mark starts the mark's clock, and a paint watch starts before anything
            // can paint: both are tried now, not a poll later.
            const bool paintNext = _next < _steps.size() && _steps.at(_next).startsWith(QLatin1String("painted "));
            // Any other step waits for the next poll; the loop goes on only after a mark, or when
            // a "painted" step comes next.
            if (command != QLatin1String("mark") && !paintNext) return;
        }
    }

    QPointer<QWidget> _root;
    QStringList _steps;
    QString _trace;
    QTimer _timer;
    // Index of the step being tried; it reaches _steps.size() when the script has ended.
    qsizetype _next = 0;
    std::optional<QDeadlineTimer> _deadline;

    // The moment the last step happened: when it was played, or for "painted" when its frame ended.
    Clock::time_point _lastMoment = Clock::now();
    // Unset until the first mark.
    std::optional<Clock::time_point> _marked;
    StallWatch _stalls;

    // Empty when no paint is being watched.
    QString _paintName;
    int _paintRows = 1;
    bool _paintSeen = false;
    std::optional<Clock::time_point> _paintedAt;
};

} // namespace

void announceInTrace(const QString& trace, const QString& text)
{
    QFile file(trace);
    // An empty trace name writes nothing; append mode creates a missing file.
    if (trace.isEmpty() || !file.open(QIODevice::Append)) return;
    file.write("app: " + text.toUtf8() + '\n');
}

void startTestScript(QWidget* root)
{
    const QString path = qEnvironmentVariable("TAVELO_TEST_SCRIPT");
    if (path.isEmpty() || !root) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QStringList steps;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#'))) steps.append(line.trimmed());
    // Owned by the root through its QObject parent, so nothing keeps the pointer.
    new TestScript(root, steps);
}
