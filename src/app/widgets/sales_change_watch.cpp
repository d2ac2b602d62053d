#include "widgets/sales_change_watch.h"

#include "services/sales_changes.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

SalesChangeWatch::SalesChangeWatch(QWidget* view, std::function<void()> reload, std::function<bool(int)> concerns)
    : QObject(view), _view(view), _reload(std::move(reload)), _concerns(std::move(concerns))
{
    view->installEventFilter(this);
    connect(&SalesChanges::instance(), &SalesChanges::changed, this, [this](int branchId) {
        if (_concerns && !_concerns(branchId)) return;
        _stale = true;
        _scheduleCheck();
    });
}

bool SalesChangeWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _view && event->type() == QEvent::Show) {
        ++_showing;
        if (_stale) _scheduleCheck();
    }
    return QObject::eventFilter(watched, event);
}

void SalesChangeWatch::reloadOnReturn()
{
    if (_loadedInShowing == _showing) return;
    _stale = false;
    _reload();
}

// Checked from the event queue: the writer's own reload, or the reload a page makes as it comes
// back on top, runs first and leaves nothing to do.
void SalesChangeWatch::_scheduleCheck()
{
    if (_checkScheduled) return;
    _checkScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _checkScheduled = false;
        _check();
    });
}

void SalesChangeWatch::_check()
{
    if (!_stale || !_view->isVisible()) return;
    _stale = false;
    _reload();
}
