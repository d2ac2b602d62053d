#pragma once

// The round add button that floats over the bottom-right corner of a page's body and follows its
// size. With a text it is the extended button (icon and label); without, a square icon button
// whose tooltip says what it does.
//
//     auto* add = new FloatingActionButton(body(), QStringLiteral("Tambah Menu"));
//     add->setObjectName(QStringLiteral("addMenuButton"));
//     connect(add, &QToolButton::clicked, this, [this] { _openEditor(); });
//
// Lists under it keep room for it at their end (bottomClearance()).

#include <QToolButton>

class FloatingActionButton : public QToolButton {
    Q_OBJECT
public:
    explicit FloatingActionButton(QWidget* host, const QString& text = {},
                                  const QString& iconName = QStringLiteral("add"));

    // The height a scrolling list under the button leaves free after its last row.
    static int bottomClearance() { return 88; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _place();
};
