#pragma once

// Keeps a screen that shows sales figures from going stale: after a change of the stored sales is
// announced (SalesChanges), the screen reloads once, when its view is next shown (at once when it
// is showing). A load the screen started for its own reasons after the change counts, so one change
// never costs two loads.

#include <QObject>

#include <functional>

class QWidget;

class SalesChangeWatch : public QObject {
    Q_OBJECT
public:
    // `view` is the part of the screen that shows the figures; `concerns` tells whether a change of
    // a branch (-1: unknown or several) matters to the screen; every change does without it.
    SalesChangeWatch(QWidget* view, std::function<void()> reload, std::function<bool(int branchId)> concerns = {});

    // The screen calls this as each of its loads starts: what changed until now is in that load.
    void loadStarted()
    {
        _stale = false;
        _loadedInShowing = _showing;
    }
    bool isStale() const { return _stale; }

    // For a screen that reloads whenever a page it opened closes: reloads unless a load has started
    // since the view was shown again (the one a change announced meanwhile asked for).
    void reloadOnReturn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _scheduleCheck();
    void _check();

    QWidget* _view;
    std::function<void()> _reload;
    std::function<bool(int)> _concerns;
    bool _stale = false;
    bool _checkScheduled = false;
    // Counts the times the view was shown, and the showing in which the last load started.
    quint64 _showing = 0;
    quint64 _loadedInShowing = 0;
};
