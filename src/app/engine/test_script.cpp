#include "test_script.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace {

class TestScript : public QObject {
public:
    TestScript(QWidget* root, QStringList steps)
        : QObject(root), _root(root), _steps(std::move(steps)), _trace(qEnvironmentVariable("TAVELO_HOST_TRACE"))
    {
        _timer.setInterval(50);
        connect(&_timer, &QTimer::timeout, this, &TestScript::_poll);
        _timer.start();
    }

private:
    void _announce(const QString& text)
    {
        QFile file(_trace);
        if (_trace.isEmpty() || !file.open(QIODevice::Append)) return;
        file.write("app: " + text.toUtf8() + '\n');
    }

    // The visible widget of that name; of several (a row of chips), the button with that text.
    static QWidget* _visible(const QString& name, const QString& text = QString())
    {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->objectName() != name || !widget->isVisible()) continue;
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            if (text.isEmpty() || (button && button->text() == text)) return widget;
        }
        return nullptr;
    }

    // Plays the current step if its state has come; true when it is done.
    bool _play(const QStringList& words)
    {
        const QString& command = words.value(0);
        const bool byText = command == QLatin1String("click") && words.size() > 2;
        QWidget* widget = _visible(words.value(1), byText ? words.mid(2).join(QLatin1Char(' ')) : QString());
        if (command == QLatin1String("wait")) return widget;
        if (!widget && command != QLatin1String("shot")) return false;
        if (command == QLatin1String("type")) {
            auto* edit = qobject_cast<QLineEdit*>(widget);
            if (!edit) edit = widget->findChild<QLineEdit*>();
            if (!edit) return false;
            edit->setText(words.mid(2).join(QLatin1Char(' ')));
            return true;
        }
        if (command == QLatin1String("click")) {
            if (!widget->isEnabled()) return false;
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                button->click();
            } else {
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
            return QMetaObject::invokeMethod(widget, words.value(2).toLatin1().constData(), Qt::DirectConnection,
                                             Q_ARG(int, words.value(3).toInt()));
        }
        if (command == QLatin1String("rows")) {
            auto* view = qobject_cast<QAbstractItemView*>(widget);
            if (!view || !view->model() || view->model()->rowCount() < words.value(2).toInt()) return false;
            _announce(QStringLiteral("rows %1 %2").arg(words.value(1)).arg(view->model()->rowCount()));
            return true;
        }
        if (command == QLatin1String("shot")) {
            if (!_root) return false;
            return _root->window()->grab().save(words.mid(1).join(QLatin1Char(' ')), "PNG");
        }
        return false;
    }

    void _poll()
    {
        if (_next >= _steps.size()) {
            _timer.stop();
            _announce(QStringLiteral("script finished"));
            return;
        }
        const QString step = _steps.at(_next);
        if (!_deadline.has_value()) _deadline = QDeadlineTimer(120000);
        if (_play(step.split(QLatin1Char(' '), Qt::SkipEmptyParts))) {
            _announce(QStringLiteral("done %1").arg(step));
            ++_next;
            _deadline.reset();
        } else if (_deadline->hasExpired()) {
            _timer.stop();
            _announce(QStringLiteral("script stuck at %1").arg(step));
        }
    }

    QPointer<QWidget> _root;
    QStringList _steps;
    QString _trace;
    QTimer _timer;
    qsizetype _next = 0;
    std::optional<QDeadlineTimer> _deadline;
};

} // namespace

void startTestScript(QWidget* root)
{
    const QString path = qEnvironmentVariable("TAVELO_TEST_SCRIPT");
    if (path.isEmpty() || !root) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QStringList steps;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#'))) steps.append(line.trimmed());
    new TestScript(root, steps);
}
