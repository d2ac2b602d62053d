#pragma once

// What the finance screens share: their colours, painted panels and chips (no style sheets), the
// branch chip of their app bars and the branch of a report opened without one, the refresh action
// that stands in for pull-to-refresh, and the floating add button.

#include "models/branch.h"
#include "widgets/plain_text.h"
#include "widgets/scroll_column.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Page;
class QLabel;
class QScrollArea;
class QToolButton;

namespace FinanceColors {
inline const QColor green = Theme::primary;
inline const QColor darkGreen{0x1B, 0x5E, 0x20};
inline const QColor greenWash{0xE8, 0xF5, 0xE9};
inline const QColor greenRule{0xC8, 0xE6, 0xC9};
inline const QColor red = Theme::error;
inline const QColor darkRed{0xB7, 0x1C, 0x1C};
inline const QColor redWash{0xFF, 0xEB, 0xEE};
inline const QColor orange{0xEF, 0x6C, 0x00};
inline const QColor teal{0x00, 0x89, 0x7B};
inline const QColor blue{0x19, 0x76, 0xD2};
inline const QColor cyan{0x00, 0xAC, 0xC1};
inline const QColor lightGreen{0x7C, 0xB3, 0x42};
inline const QColor indigo{0x39, 0x49, 0xAB};
inline const QColor purple{0x7B, 0x1F, 0xA2};
inline const QColor pink{0xD8, 0x1B, 0x60};
inline const QColor page{0xF4, 0xF8, 0xF4};
inline const QColor muted{0x75, 0x75, 0x75};
inline const QColor white{0xFF, 0xFF, 0xFF};
// A colour at a low opacity, for tinted tiles and badges.
QColor wash(const QColor& color, int alpha = 28);
} // namespace FinanceColors

// A rounded rectangle painted behind its children: a fill (or a diagonal gradient), an optional
// border. A clickable panel reports clicks and shows the pointing hand.
class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr, const QColor& fill = FinanceColors::white, int radius = 16);

    void setFill(const QColor& fill);
    void setGradient(const QColor& from, const QColor& to);
    void setBorder(const QColor& color, qreal width = 1);
    void setRadius(int radius);
    void setClickable(bool clickable);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor _fill;
    QColor _gradientEnd;
    QColor _border;
    qreal _borderWidth = 1;
    int _radius = 16;
    bool _clickable = false;
};

// A white card with the light border of the finance screens.
Panel* financeCard(QWidget* parent, int radius = 16);

// A label showing one icon.
QLabel* iconLabel(const QString& icon, const QColor& color, int size, QWidget* parent = nullptr);
// An icon on a rounded square (or a circle when radius is half the size) of `fill`.
QLabel* badgeLabel(const QString& icon, const QColor& color, const QColor& fill, int size, int iconSize, int radius,
                   QWidget* parent = nullptr);
// A badge showing a letter in place of an icon.
QLabel* letterBadge(const QString& letter, const QColor& color, const QColor& fill, int size,
                    QWidget* parent = nullptr);

// A chip: rounded, filled with `accent` and white bold text while checked, plain otherwise.
class ChipButton : public QAbstractButton {
    Q_OBJECT
public:
    ChipButton(const QString& text, QWidget* parent = nullptr, const QString& icon = {});
    void setAccent(const QColor& accent);
    // Text aligned left with room for the icon (the stacked period choices of wide layouts).
    void setLeftAligned(bool left);
    // A thin border while not checked (the cells of the month and year sheets).
    void setOutlined(bool outlined);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _icon;
    QColor _accent = FinanceColors::green;
    bool _left = false;
    bool _outlined = false;
};

// A choice tile of the entry sheets: icon and text, drawn in its colour with a thicker border while
// checked, grey otherwise.
class TypeTile : public QAbstractButton {
    Q_OBJECT
public:
    TypeTile(const QString& text, const QString& icon, const QColor& accent, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _icon;
    QColor _accent;
};

// The app bar's chip with a shop icon and the branch name, cut to `maxWidth`.
QWidget* branchChip(const QString& name, int maxWidth, QWidget* parent);
// The branch a report opened before the branches were known works in: the active branch, else the
// account's first active one (none when it has none). Throws when the branches cannot be read.
QCoro::Task<std::optional<Branch>> lookUpReportBranch(int userId);

// A scroll area that scrolls `content` up and down only; the content takes the area's width.
QScrollArea* verticalScroll(QWidget* content, QWidget* parent);
// A column of the finance pages that scrolls up and down only.
ScrollColumn* verticalColumn(QWidget* parent, const ScrollColumnLook& look);

// The page's body painted in the finance screens' light background; lay the content out on it.
QWidget* financeBody(Page* page);

// A white card with a coloured icon, a label (`objectName` + "Title"), an amount ("Amount") and a
// line under it ("Caption", hidden while empty).
Panel* amountCard(const QString& objectName, const QString& icon, const QColor& color, const QString& label,
                  const QString& amount, const QString& caption, QWidget* parent);

// A thin bar filled to `share` (0 to 1) in its colour (the category rows of the reports).
class ShareBar : public QWidget {
    Q_OBJECT
public:
    ShareBar(double share, const QColor& color, QWidget* parent = nullptr);
    double share() const { return _share; }
    QSize sizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _share;
    QColor _color;
};

// The refresh button of the app bar, also on F5: the desktop's pull-to-refresh.
QToolButton* addRefreshAction(Page* page, std::function<void()> refresh);

// The floating add button at the bottom right of `area`; `toolTip` says what it adds.
QAbstractButton* addFloatingButton(QWidget* area, const QString& objectName, const QString& toolTip,
                                   std::function<void()> onClick);

// A label that shrinks its font until the text fits its width (the totals of narrow cards).
class FitLabel : public QWidget {
    Q_OBJECT
public:
    FitLabel(const QString& text, Theme::TextRole role, const QColor& color, QWidget* parent = nullptr);
    QString text() const { return _text; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    void setAlignment(Qt::Alignment alignment);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    QFont _font;
    QColor _color;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
