#pragma once

// Short messages at the bottom of the main window: a newer one replaces the one showing, each
// stays its duration (4 seconds unless told otherwise). A message the user must act on stays until
// it is dismissed (untilDismissed): it has a "Tutup" button, and newer messages show above it
// instead of replacing it (unless they say the same).
//
//     SnackBar::error(this, errorText(e));
//     SnackBar::show(this, QStringLiteral("Data tersimpan"), SnackBar::Success, 2000);
//     SnackBar::error(this, outcome.error, SnackBar::untilDismissed);

#include <QColor>
#include <QFrame>
#include <QPointer>

class QLabel;
class QTimer;

class SnackBar : public QFrame {
    Q_OBJECT
public:
    enum Kind { Default, Error, Warning, Success };
    Q_ENUM(Kind)

    static constexpr int defaultDuration = 4000;
    static constexpr int untilDismissed = -1;

    // `anyWidgetInWindow`: any widget of the window (a page, a button, a dialog opened by a page:
    // the message then goes to the window below the dialog). Returns the bar (tests read it).
    static SnackBar* show(QWidget* anyWidgetInWindow, const QString& text, Kind kind = Default,
                          int durationMs = defaultDuration);
    static SnackBar* error(QWidget* anyWidgetInWindow, const QString& text, int durationMs = defaultDuration);
    static SnackBar* warning(QWidget* anyWidgetInWindow, const QString& text, int durationMs = defaultDuration);
    static SnackBar* success(QWidget* anyWidgetInWindow, const QString& text, int durationMs = defaultDuration);
    // A message on a background of its own (white text), for a success that has its own colour.
    static SnackBar* showTinted(QWidget* anyWidgetInWindow, const QString& text, const QColor& background,
                                int durationMs = defaultDuration);

    // As show(), but over the dialog in front of the window when one is open: what a dialog's own
    // buttons did (a print from a success dialog) is seen there, not behind it. The message moves to
    // the window below when that dialog closes.
    static SnackBar* showOnTop(QWidget* anyWidgetInWindow, const QString& text, Kind kind = Default,
                               int durationMs = defaultDuration);

    // Messages stand above `area` while it shows (the bottom navigation): a message never covers
    // what a person clicks to move on.
    static void keepClear(QWidget* area);

    // The newest bar showing in the window of `anyWidgetInWindow` (or over the dialog in front of
    // it), if any.
    static SnackBar* current(QWidget* anyWidgetInWindow);
    using QFrame::show;

    QString text() const;
    Kind kind() const { return _kind; }
    QColor background() const { return _background; }
    int duration() const { return _duration; }
    bool staysUntilDismissed() const { return _duration < 0; }

    // Removes the bar before its time.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SnackBar(QWidget* window, const QString& text, Kind kind, int durationMs);
    static SnackBar* _showIn(QWidget* host, const QString& text, Kind kind, int durationMs);
    static QList<SnackBar*> _barsOf(QWidget* host);
    void _moveTo(QWidget* host);
    void _place();
    void _setColors(const QColor& background, const QColor& foreground);

    QLabel* _label = nullptr;
    QTimer* _timer = nullptr;
    Kind _kind = Default;
    QColor _background;
    int _duration = defaultDuration;
    bool _dismissed = false;
};

// The window that hosts overlays (snack bars, bottom sheets) for a widget: the main window, also
// when the widget sits in a dialog opened over it.
QWidget* overlayHost(QWidget* anyWidgetInWindow);
