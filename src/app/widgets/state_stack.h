#pragma once

// What a screen shows by the state of its load: the spinner page while loading, a page for nothing
// to show, the content, a page for a failed load. The spinner page comes first; the others follow
// in the order they are given, and a state without a page of its own shows the content, except the
// failed load, which gets the usual failure page (showFailure) rather than an empty or zeroed view.

#include <QStackedWidget>

#include <functional>

class QLabel;

class StateStack : public QStackedWidget {
    Q_OBJECT
public:
    enum class State { Loading, Empty, Content, Error };

    // `spinnerName`: the spinner's object name, when tests look for it.
    explicit StateStack(QWidget* parent = nullptr, const QString& spinnerName = QString());

    // Adds the page of `state` (the loading state has its spinner already, unless replaced here);
    // answers it.
    QWidget* setPage(State state, QWidget* page);
    QWidget* page(State state) const;
    // The usual empty page: an icon over a centred text named `textName` (tests look for it);
    // answers the text.
    QLabel* setEmptyPage(const QString& icon, const QString& text, const QString& textName, int iconSize = 64);

    void showState(State state);
    // Loading while loading, else Empty when empty, else Content.
    void showLoad(bool loading, bool empty = false);
    // Shows what failed (`message`, e.g. "Gagal memuat karyawan: " and the error's text) on the
    // usual failure page, whose "Coba lagi" emits retryRequested(); a page set for State::Error
    // is shown instead, as it stands.
    void showFailure(const QString& message);
    State state() const { return _state; }
    // Lets what lies behind show (the theme paints stacks in the page's colour): for a stack on a
    // card or on a page of another colour.
    void setSeeThrough();

signals:
    void retryRequested();

private:
    QWidget* _pages[4] = {};
    QLabel* _failureText = nullptr;
    State _state = State::Loading;
};

// The usual failure page: what failed (`message`) over "Coba lagi", which calls `retry`. For a
// screen that fills its views itself; a StateStack shows it through showFailure.
QWidget* makeFailurePage(QWidget* parent, const QString& message, std::function<void()> retry);
