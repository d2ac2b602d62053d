/*
 * Builds the application's look. applyTheme installs a Fusion-based proxy style, a palette, the
 * generated style sheet and one DesktopHabits event filter. styleSheet() swaps @name placeholders
 * for colours and adds one rule per text role. The per-widget helpers set the dynamic properties
 * (look, textRole, variant, error, card, focusRing) that the sheet's attribute selectors read,
 * then repolish so the change shows. setTextColor and the button-colour helpers instead write the
 * widget's own style sheet. DesktopHabits adjusts focus policy, accessible names, wheel handling
 * and the focus ring for every widget, through application-wide events.
 */
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QIcon>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QWheelEvent>
#include <QWidget>

namespace Theme {

namespace {

// Restyles a widget after one of the properties the style sheet reads has changed. A widget that
// has never been polished only needs its first polish, now, so that its font and colours are set
// from here on: the style's polish alone would leave it unpolished, to be polished once more
// when it is first shown or laid out.
void repolish(QWidget* widget)
{
    if (!widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->ensurePolished();
        return;
    }
    // Unpolishing then polishing makes the style test property selectors such as [variant="tonal"]
    // again; update() repaints with the result.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QString rgba(const QColor& color)
{
    // Alpha stays on the 0–255 scale, which Qt style sheets accept. E.g. red at alpha 128 gives
    // "rgba(255, 0, 0, 128)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

struct TextRoleStyle {
    const char* name;
    int pixelSize;
    int weight; // CSS weight: 400 normal, 500 medium, 700 bold
};

// Indexed by TextRole.
constexpr TextRoleStyle textRoles[] = {
    {"display", 32, 700},        {"headline", 24, 700},   {"pageTitle", 22, 700}, {"title", 20, 500},
    {"sectionHeading", 18, 700}, {"amount", 18, 700},     {"subtitle", 16, 700},  {"bodyLarge", 16, 400},
    {"body", 14, 400},           {"bodyStrong", 14, 700}, {"label", 13, 400},     {"caption", 12, 400},
    {"badge", 11, 700},          {"small", 11, 400},
};

const TextRoleStyle& styleOf(TextRole role)
{
    // Indexed by the enum's value, so textRoles must list the roles in TextRole's order.
    return textRoles[static_cast<int>(role)];
}

QString textRoleRules()
{
    QString rules;
    // One rule per role, e.g. the body entry gives *[textRole="body"] { font-size: 14px;
    // font-weight: 400; }.
    for (const auto& role : textRoles)
        rules += QStringLiteral("*[textRole=\"%1\"] { font-size: %2px; font-weight: %3; }\n")
                     .arg(QLatin1String(role.name))
                     .arg(role.pixelSize)
                     .arg(role.weight);
    return rules;
}

// Desktop habits of every control, in one filter on the application:
// - a button takes the keyboard focus from Tab only, so a click leaves the focus where the typing
//   goes on; an icon-only button is named to screen readers by its tooltip;
// - the wheel over a drop-down or a spin box scrolls the page around it and never changes the
//   value, focused or not: a notch while scrolling past must not switch a choice (a click, the keys
//   or the open list change it);
// - the focus ring shows only while the focus was moved by the keyboard: a click hides it.
class DesktopHabits : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, so this sees events for every object before their targets
        // do.
        switch (event->type()) {
        // Each widget is handled when it is polished, before its first showing.
        case QEvent::Polish: _polish(watched); break;
        case QEvent::ToolTipChange:
            if (auto* button = qobject_cast<QAbstractButton*>(watched)) _nameByTooltip(button);
            break;
        case QEvent::Wheel: return _wheel(watched, static_cast<QWheelEvent*>(event));
        case QEvent::KeyPress:
            // Only the first key after pointer input switches mode; held or repeated keys skip the
            // update.
            if (!_keyboard) {
                _keyboard = true;
                // The widget already focused shows its ring on that key press, without waiting for
                // a focus change.
                if (auto* focused = QApplication::focusWidget()) _showRing(focused);
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            // A click, double click or touch ends keyboard mode, and the focused button's ring
            // disappears.
            if (_keyboard) {
                _keyboard = false;
                if (auto* focused = QApplication::focusWidget()) _showRing(focused);
            }
            break;
        case QEvent::FocusIn:
            // Each widget that gains focus takes the current mode: a ring after Tab, none after a
            // click.
            if (auto* widget = qobject_cast<QWidget*>(watched)) _showRing(widget);
            break;
        default: break;
        }
        // Other events go on to their targets; only _wheel can swallow one.
        return false;
    }

private:
    static bool valueOnWheel(const QObject* object)
    {
        // QDateEdit is a QAbstractSpinBox, so date fields are covered too.
        return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
    }

    static void _polish(QObject* watched)
    {
        if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
            // Only StrongFocus becomes TabFocus, so a click no longer takes the focus; buttons set
            // to other policies keep theirs.
            if (button->focusPolicy() == Qt::StrongFocus) button->setFocusPolicy(Qt::TabFocus);
            _nameByTooltip(button);
        } else if (valueOnWheel(watched)) {
            // Qt lets the wheel focus a drop-down or spin box on its way past; a click or Tab does.
            auto* field = static_cast<QWidget*>(watched);
            // Only WheelFocus is lowered; a field set to another policy keeps it.
            if (field->focusPolicy() == Qt::WheelFocus) field->setFocusPolicy(Qt::StrongFocus);
        }
    }

    static void _nameByTooltip(QAbstractButton* button)
    {
        if (button->text().isEmpty() && !button->toolTip().isEmpty()
            && (button->accessibleName().isEmpty() || button->property("namedByTooltip").toBool())) {
            button->setAccessibleName(button->toolTip());
            button->setProperty("namedByTooltip", true);
        }
    }

    // Hands the wheel over a drop-down or spin box to the nearest widget around it that takes it
    // (the page's scroll area); the field keeps its value.
    static bool _wheel(QObject* watched, QWheelEvent* wheel)
    {
        // Returning false lets the wheel reach every other widget as usual.
        if (!valueOnWheel(watched)) return false;
        auto* field = static_cast<QWidget*>(watched);
        for (QWidget* outer = field->parentWidget(); outer; outer = outer->parentWidget()) {
            // A copy for each ancestor, with the position mapped into that ancestor's coordinates.
            QWheelEvent passed(outer->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                               wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                               wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
            // Ignored first, so acceptance afterwards shows whether this ancestor took the wheel.
            passed.ignore();
            QCoreApplication::sendEvent(outer, &passed);
            // Stops at the first ancestor that accepts, or at the window, so the wheel never
            // leaves its window.
            if (passed.isAccepted() || outer->isWindow()) break;
        }
        // Accepted and swallowed even when no ancestor took it, so the field's value never changes
        // from the wheel.
        wheel->accept();
        return true;
    }

    // The ring is a style rule on the property "focusRing" of a button with the focus.
    void _showRing(QWidget* widget) const
    {
        // Only buttons carry the property; the sheet draws the ring on buttons, check boxes and
        // radio buttons.
        if (qobject_cast<QAbstractButton*>(widget)) setStyleProperty(widget, "focusRing", _keyboard);
    }

    bool _keyboard = false; // the last input was a key, not a pointer
};

// Fusion with the clear button's icon straight from Qt's own images: the style would first look
// for one in the desktop's icon theme, which took 15 to 40 ms for every field with a clear button
// on X11 and found none there.
class ThemeStyle : public QProxyStyle {
public:
    // The proxy owns the Fusion style it is given.
    ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        if (icon == SP_LineEditClearButton) {
            // Loaded once; if the resource is missing the icon is null and the base style's lookup
            // is used.
            static const QIcon clear(QStringLiteral(":/qt-project.org/styles/commonstyle/images/cleartext-16.png"));
            if (!clear.isNull()) return clear;
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

} // namespace

QColor tint(const QColor& color, int alpha)
{
    QColor result = color;
    // Clamped to 0–255, e.g. 300 becomes 255 and -5 becomes 0.
    result.setAlpha(qBound(0, alpha, 255));
    return result;
}

void setLook(QWidget* widget, const char* look)
{
    const QString name = QLatin1String(look);
    // An unchanged look skips the repolish.
    if (widget->property("look").toString() == name) return;
    widget->setProperty("look", name);
    // Lets a plain QWidget paint the background rule its look selects.
    widget->setAttribute(Qt::WA_StyledBackground, true);
    repolish(widget);
}

void setStyleProperty(QWidget* widget, const char* name, const QVariant& value)
{
    // Compared as QVariant, so an unchanged value skips the repolish.
    if (widget->property(name) == value) return;
    widget->setProperty(name, value);
    repolish(widget);
}

QLabel* label(const QString& text, TextRole role, QWidget* parent, const QColor& color)
{
    auto* result = new QLabel(parent);
    // The format is set before the text, so the text is never read as rich text.
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    setTextRole(result, role);
    // An invalid colour leaves the style sheet's default text colour.
    if (color.isValid()) setTextColor(result, color);
    return result;
}

void makeSelectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
}

void setTextRole(QWidget* widget, TextRole role)
{
    const QString name = QLatin1String(styleOf(role).name);
    // An unchanged role skips the repolish.
    if (widget->property("textRole").toString() == name) return;
    widget->setProperty("textRole", name);
    repolish(widget);
}

QFont font(TextRole role)
{
    const auto& style = styleOf(role);
    // Built from the application font for code that paints text itself, outside the style sheet;
    // the size is in pixels.
    QFont result = QApplication::font();
    result.setPixelSize(style.pixelSize);
    // Qt 6's QFont::Weight values follow the CSS numbers, so 400, 500 and 700 cast directly.
    result.setWeight(static_cast<QFont::Weight>(style.weight));
    return result;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // The application's style sheet colours every widget, so a palette change would not show. The
    // colour is a rule of its own after the widget's other rules, replaced on the next call.
    static const QLatin1String marker("/* text colour */");
    QString sheet = widget->styleSheet();
    // Everything from the marker on is dropped: the old colour rule goes, and the widget's other
    // rules before it stay.
    if (const auto at = sheet.indexOf(marker); at >= 0) sheet.truncate(at);
    sheet = sheet.trimmed();
    // An invalid colour only removes an earlier colour rule.
    if (color.isValid()) {
        // Bare declarations ("background: ...;") mean the widget itself; as a rule they can be followed.
        if (!sheet.isEmpty() && !sheet.contains(QLatin1Char('{'))) sheet = QStringLiteral("* { %1 }").arg(sheet);
        if (!sheet.isEmpty()) sheet += QLatin1Char(' ');
        sheet += marker + QStringLiteral(" * { color: %1; }").arg(rgba(color));
    }
    widget->setStyleSheet(sheet);
}

void setButtonColor(QWidget* button, const QColor& color)
{
    // Replaces the button's whole style sheet; the text is always onPrimary, and hover is the
    // colour darkened by 115.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %3; } QPushButton:hover { background: %2; }")
            .arg(rgba(color), rgba(color.darker(115)), rgba(onPrimary)));
}

QString cssColor(const QColor& color)
{
    // HexRgb drops alpha, which is why styleSheet() uses rgba() for translucent colours.
    return color.name(QColor::HexRgb);
}

QString styleSheet()
{
    // Written once with placeholders so the colours stay named in one place.
    QString css = QStringLiteral(R"css(
QWidget { color: @onSurface; font-size: 14px; }
QMainWindow, QDialog, Page, QStackedWidget, PageStack { background: @background; }
StateStack[seeThrough="true"] { background: transparent; }
QToolTip { color: @inverseOnSurface; background: @inverseSurface; border: none; padding: 4px 8px; }

/* App bar: theme green, white text and icons, no elevation */
#appBar { background: @primary; border: none; min-height: 56px; max-height: 56px; }
#appBar QLabel { color: @onPrimary; background: transparent; }
#appBarTitle { font-size: 20px; font-weight: 500; }
#appBar QToolButton { color: @onPrimary; background: transparent; border: none; border-radius: 20px;
                      min-width: 40px; min-height: 40px; padding: 0; font-size: 14px; }
#appBar QToolButton:hover { background: rgba(255, 255, 255, 30); }
#appBar QToolButton:pressed { background: rgba(255, 255, 255, 60); }

/* Buttons: filled (raised) by default. Every button keeps a 2 px border, clear until the keyboard
   brings it the focus (focusRing), so the ring never changes its size; it is the only focus mark. */
QPushButton, QToolButton, QCheckBox, QRadioButton { outline: none; }
QPushButton { background: @primary; color: @onPrimary; border: 2px solid transparent; border-radius: 20px;
              padding: 7px 22px; min-height: 22px; font-weight: 500; }
QPushButton:hover { background: @primaryHover; }
QPushButton:pressed { background: @primaryPressed; }
QPushButton:disabled { background: @disabledFill; color: @disabledText; }
QPushButton[focusRing="true"]:focus { border-color: @focusRing; }
QPushButton[variant="tonal"] { background: @secondaryContainer; color: @onSecondaryContainer; }
QPushButton[variant="tonal"]:hover { background: @tonalHover; }
QPushButton[variant="outlined"] { background: transparent; color: @primary; border: 1px solid @outline;
                                  padding: 8px 23px; }
QPushButton[variant="outlined"]:hover { background: @primaryWash; }
QPushButton[variant="outlined"][focusRing="true"]:focus { border: 2px solid @focusRing; padding: 7px 22px; }
QPushButton[variant="outlined"]:disabled { color: @disabledText; border-color: @disabledFill; }
QPushButton[variant="text"], QPushButton[flat="true"] { background: transparent; color: @primary; padding: 7px 10px; }
QPushButton[variant="text"]:hover, QPushButton[flat="true"]:hover { background: @primaryWash; }
QPushButton[variant="text"]:pressed, QPushButton[flat="true"]:pressed { background: @pressWash; }
QPushButton[variant="text"]:disabled, QPushButton[flat="true"]:disabled { background: transparent; color: @disabledText; }
QPushButton[variant="danger"] { background: @error; color: @onMessage; }
QPushButton[variant="danger"]:hover { background: @errorHover; }
QPushButton[variant="dangerText"] { background: transparent; color: @error; padding: 7px 10px; }
QPushButton[variant="dangerText"]:hover { background: @errorWash; }
/* A variant's own colours would outweigh the plain :disabled rule above: each says it again */
QPushButton[variant="tonal"]:disabled, QPushButton[variant="danger"]:disabled { background: @disabledFill;
                                                                                color: @disabledText; }
QPushButton[variant="dangerText"]:disabled { background: transparent; color: @disabledText; }
/* Filter chips: outlined, a tonal fill while chosen; never lower than their label (a layout short of
   room would draw them as empty bars) */
QPushButton[variant="chip"] { background: @surface; color: @onSurfaceVariant; border: 1px solid @outlineVariant;
                              border-radius: 8px; padding: 6px 14px; min-height: 17px; font-weight: 500; }
QPushButton[variant="chip"]:hover { background: @surfaceContainer; }
QPushButton[variant="chip"]:checked { background: @secondaryContainer; border-color: @secondaryContainer;
                                      color: @onSecondaryContainer; }
QPushButton[variant="chip"][focusRing="true"]:focus { border: 2px solid @focusRing; padding: 5px 13px; }
/* A menu's entry drawn as a button (a red "Hapus" under "Test Print") */
QPushButton[look="menuEntry"] { text-align: left; border: none; border-radius: 0; padding: 6px 24px;
                                background: transparent; }
QPushButton[look="menuEntry"]:hover { background: @surfaceContainer; }
/* A row of a list in a sheet (a branch, a table filter): the text at the left */
QPushButton[look="listRow"] { text-align: left; padding: 10px 12px; }
QPushButton[look="listRow"]:checked { background: @secondaryContainer; color: @onSecondaryContainer; }

/* The PIN pad: round keys of 72 px */
QPushButton[look="pinKey"], QPushButton[look="pinClear"] {
    background: @surfaceContainer; color: @onSurface; border-radius: 36px; padding: 0;
    min-width: 72px; max-width: 72px; min-height: 72px; max-height: 72px; }
QPushButton[look="pinKey"]:hover { background: @surfaceContainerHigh; }
QPushButton[look="pinClear"] { background: @pinClear; }
QPushButton[look="pinClear"]:hover { background: @pinClearHover; }
QLabel[look="pinDot"] { background: @pinDot; border-radius: 10px; }
QLabel[look="pinDot"][filled="true"] { background: @primary; }

QToolButton { background: transparent; border: 2px solid transparent; border-radius: 20px; padding: 6px;
              color: @onSurfaceVariant; }
QToolButton:hover { background: @hoverWash; }
QToolButton:pressed { background: @pressWash; }
QToolButton[focusRing="true"]:focus { border-color: @focusRing; }
QToolButton::menu-indicator { image: none; }

/* The floating add button over a page's bottom-right corner */
QToolButton[look="fab"] { background: @primaryContainer; color: @onPrimaryContainer; border-radius: 16px;
                          padding: 0 20px 0 16px; font-weight: 500; }
QToolButton[look="fab"][iconOnly="true"] { padding: 0; }
QToolButton[look="fab"]:hover { background: @fabHover; }
QToolButton[look="fab"]:pressed { background: @fabPressed; }

/* Fields: outlined, thin theme-green border, thicker while focused */
QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox, QDateEdit {
    background: @surface; border: 1px solid @primary; border-radius: 8px;
    padding: 9px 12px; selection-background-color: @primaryContainer; selection-color: @onSurface; }
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {
    border: 2px solid @primary; padding: 8px 11px; }
QLineEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled {
    border-color: @outlineVariant; color: @disabledText; }
QLineEdit[error="true"], QTextEdit[error="true"], QAbstractSpinBox[error="true"], QComboBox[error="true"] {
    border-color: @error; }
/* Drop-downs: a list under the field with whole rows, and the arrow at the right */
QComboBox { combobox-popup: 0; padding-right: 36px; }
QComboBox:focus { padding-right: 35px; }
QComboBox::drop-down { subcontrol-origin: border; subcontrol-position: center right; border: none; width: 36px; }
QComboBox::down-arrow { image: url(:/theme/arrow_drop_down.png); width: 24px; height: 24px; }
QComboBox::down-arrow:disabled { image: url(:/theme/arrow_drop_down_disabled.png); }
QComboBox QAbstractItemView { background: @surface; border: 1px solid @outlineVariant; padding: 4px 0;
                              outline: none; selection-background-color: @secondaryContainer;
                              selection-color: @onSurface; }
QComboBox QAbstractItemView::item { min-height: 36px; padding: 0 12px; color: @onSurface; }
QComboBox QAbstractItemView::item:hover, QComboBox QAbstractItemView::item:selected {
    background: @secondaryContainer; color: @onSurface; }
QLabel#fieldLabel { color: @onSurfaceVariant; font-size: 12px; }
QLabel#fieldError { color: @error; font-size: 12px; }

/* Cards and sheets */
*[card="true"] { background: @surface; border: 1px solid @outlineVariant; border-radius: 12px; }
*[card="true"] QLabel { border: none; background: transparent; }
#bottomSheetPanel { background: @surface; border-top-left-radius: 28px; border-top-right-radius: 28px; }
#bottomSheetHandle { background: @outlineVariant; border-radius: 2px; }

/* Check boxes with a tick, radio buttons with a dot; the focus ring around the box */
QCheckBox, QRadioButton { spacing: 8px; }
QCheckBox::indicator { width: 16px; height: 16px; border: 2px solid @onSurfaceVariant; border-radius: 3px;
                       background: @surface; }
QCheckBox::indicator:checked { background: @primary; border-color: @primary; image: url(:/theme/check.png); }
QCheckBox::indicator:disabled { border-color: @disabledFill; }
QCheckBox::indicator:checked:disabled { background: @disabledFill; }
QRadioButton::indicator { width: 16px; height: 16px; border: 2px solid @onSurfaceVariant; border-radius: 10px;
                          background: @surface; }
QRadioButton::indicator:checked { border-color: @primary;
    background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 @primary,
                                stop: 0.55 @primary, stop: 0.6 @surface, stop: 1 @surface); }
QCheckBox, QRadioButton { border: 2px solid transparent; border-radius: 6px; padding: 0 4px; }
QCheckBox[focusRing="true"]:focus, QRadioButton[focusRing="true"]:focus { border-color: @focusRing; }
QProgressBar { border: none; background: @surfaceContainer; border-radius: 2px; max-height: 4px; }
QProgressBar::chunk { background: @primary; border-radius: 2px; }
QScrollArea { border: none; background: transparent; }
QScrollArea > QWidget > QWidget { background: transparent; }
/* Scroll bars: a dark handle on a light track, the cue that a page goes on. No arrow buttons; the
   handle's border in the track's colour keeps it clear of the track's edges. The width is Fusion's,
   which the views that lay out by the bar's width take. */
QScrollBar:vertical { width: 14px; margin: 0; border: none; }
QScrollBar:horizontal { height: 14px; margin: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: @scrollTrack; }
QScrollBar::handle { background: @scrollHandle; border: 3px solid @scrollTrack; border-radius: 7px; }
QScrollBar::handle:vertical { min-height: 40px; }
QScrollBar::handle:horizontal { min-width: 40px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: @scrollHandleActive; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QTabBar::tab { background: transparent; color: @onSurfaceVariant; padding: 12px 16px; border: none;
               border-bottom: 3px solid transparent; }
QTabBar::tab:selected { color: @primary; border-bottom: 3px solid @primary; }
/* Page backgrounds behind cards */
*[look="pageGreen"] { background: @pageGreen; }
*[look="pageGreen"] QStackedWidget, *[look="pageGreen"] QScrollArea > QWidget > QWidget { background: @pageGreen; }
*[look="pageGrey"] { background: @pageGrey; }
/* A translucent chip on the app bar (the branch) */
#appBar QToolButton#branchChip { background: @onPrimaryWash; border-radius: 16px; padding: 0 12px; min-height: 32px;
                                 max-height: 32px; }
#reportBranchChip { background: @onPrimaryWash; border-radius: 14px; }
#dashboardScreen #appBarTitle { font-weight: bold; }
/* The home screen's bottom navigation: the chosen tab on a green tint */
#bottomNav { background: @surface; border-top: 1px solid @outlineVariant; }
#bottomNav QToolButton { padding: 4px 10px; border-radius: 14px; }
#bottomNav QToolButton[selected="true"] { background: @primaryTint; }
/* Tiles of the home screen's quick actions */
QToolButton[look="quickAction"] { background: @greenContainer; border-radius: 12px; padding: 10px; }
QToolButton[look="quickAction"]:hover { background: @primaryContainer; }
/* The order status circles of the home screen */
QLabel[look="statusCircle"] { border: 2px solid; border-radius: 36px; }
#statusWaitingCount { background: @orangeContainer; border-color: @accentOrange; }
#statusPreparingCount { background: @blueContainer; border-color: @accentBlue; }
#statusReadyCount { background: @greenContainer; border-color: @primary; }
/* Pills and chips on a green tint */
#transactionCountPill { background: @greenContainer; border-radius: 10px; padding: 2px 10px; }
QWidget[look="filterChip"] { background: @greenContainer; border-radius: 14px; }
QWidget[look="filterChip"] QToolButton { padding: 0; }
QToolButton#filterButton { background: @greenContainer; border-radius: 10px; padding: 6px; }
QToolButton#filterButton[filterActive="true"] { background: @primary; }
/* The report menu's cards and their tinted icon circles */
QWidget[look="reportCard"] { background: @surface; border-radius: 16px; border: 1px solid @outlineVariant; }
QWidget[look="reportCard"] QLabel { border: none; background: transparent; }
QLabel[look="iconCircle"] { border-radius: 26px; }
#salesReportCard QLabel[look="iconCircle"] { background: @accentBlueTint; }
#financialReportCard QLabel[look="iconCircle"] { background: @primaryTint; }
/* The settings hub */
QLabel#profileAvatar { background: @primaryContainer; border-radius: 36px; }
#restaurantChip { background: @secondaryContainer; border-radius: 12px; }
QFrame[look="divider"] { color: @outlineVariant; }
/* Cards of the sign-in and information pages */
QLabel[look="logoCard"] { background: @surface; border-radius: 20px; }
#aboutVersion { background: @surfaceContainer; border-radius: 10px; padding: 2px 14px; }
QLabel[look="stepNumber"] { background: @primary; border-radius: 11px; }
#stepsBox { background: @greenContainer; border-radius: 12px; }
/* The printer list's icon circles and the receipt logo box */
QLabel[look="printerIcon"] { background: @surfaceContainer; border-radius: 22px; }
QLabel[look="printerIcon"][isDefault="true"] { background: @primaryContainer; }
QToolButton#receiptLogoBox { background: @surfaceContainer; border: 1px solid @outlineVariant; border-radius: 12px; }
QToolButton#profileAvatarButton { background: @surfaceContainerHigh; border-radius: 48px; } /* round at 96 px */
/* Lists painted by their delegates over the page */
QListView#cartList, QListView#menuGrid, QListView#transactionList { background: transparent; }

QCalendarWidget QWidget#qt_calendar_navigationbar { background: @primary; }
QCalendarWidget QToolButton { color: @onPrimary; font-weight: 500; }
QCalendarWidget QAbstractItemView { selection-background-color: @primary; selection-color: @onPrimary; }
)css");
    // The role rules are added after the main sheet; they contain no '@', so the replacing below
    // leaves them alone.
    css += textRoleRules();

    const struct {
        const char* name;
        QColor color;
    } colours[] = {
        // Longer names first so that "@primaryHover" is not taken for "@primary" plus "Hover".
        {"@onPrimaryContainer", onPrimaryContainer},
        {"@onSecondaryContainer", onSecondaryContainer},
        {"@secondaryContainer", secondaryContainer},
        {"@primaryContainer", primaryContainer},
        {"@inverseOnSurface", inverseOnSurface},
        {"@inverseSurface", inverseSurface},
        {"@onSurfaceVariant", onSurfaceVariant},
        {"@outlineVariant", outlineVariant},
        {"@surfaceContainerHigh", surfaceContainerHigh},
        {"@scrollHandleActive", onSurfaceVariant},
        {"@scrollHandle", outline},
        {"@scrollTrack", surfaceContainerHigh},
        {"@surfaceContainer", surfaceContainer},
        {"@primaryPressed", primary.darker(135)},
        {"@primaryHover", primary.darker(115)},
        {"@primaryWash", QColor(primary.red(), primary.green(), primary.blue(), 20)},
        {"@tonalHover", secondaryContainer.darker(106)},
        {"@errorHover", error.darker(115)},
        {"@errorWash", QColor(error.red(), error.green(), error.blue(), 20)},
        {"@disabledFill", QColor(0x19, 0x1D, 0x17, 30)},
        {"@disabledText", QColor(0x19, 0x1D, 0x17, 97)},
        {"@hoverWash", QColor(0x19, 0x1D, 0x17, 20)},
        {"@fabHover", primaryContainer.darker(106)},
        {"@fabPressed", primaryContainer.darker(112)},
        {"@focusRing", focusRing},
        {"@pinClearHover", QColor(0xEF, 0x9A, 0x9A).lighter(115)},
        {"@pinClear", QColor(0xFF, 0xEB, 0xEE)},
        {"@pinDot", QColor(0xE0, 0xE0, 0xE0)},
        {"@pressWash", QColor(0x19, 0x1D, 0x17, 30)},
        {"@onMessage", onMessage},
        {"@onPrimaryWash", tint(onPrimary, 40)},
        {"@primaryTint", tint(primary, 30)},
        {"@pageGreen", pageGreen},
        {"@pageGrey", pageGrey},
        {"@greenContainer", greenContainer},
        {"@orangeContainer", orangeContainer},
        {"@blueContainer", blueContainer},
        {"@accentOrange", accentOrange},
        {"@accentBlueTint", tint(accentBlue, 30)},
        {"@accentBlue", accentBlue},
        {"@onPrimary", onPrimary},
        {"@onSurface", onSurface},
        {"@background", background},
        {"@surface", surface},
        {"@primary", primary},
        {"@outline", outline},
        {"@error", error},
    };
    // Every occurrence is replaced, in list order, so any name that is a prefix of another must
    // come after it. Opaque colours become hex, translucent ones rgba, e.g. @primaryWash at alpha
    // 20.
    for (const auto& [name, color] : colours)
        css.replace(QLatin1String(name), color.alpha() == 255 ? cssColor(color) : rgba(color));
    return css;
}

void applyTheme(QApplication& application)
{
    // The application takes ownership of the style.
    application.setStyle(new ThemeStyle);

    // The palette serves painting code that reads it. Widgets matched by the style sheet take
    // their colours from the sheet instead.
    QPalette palette;
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, onSurface);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, surfaceContainer);
    palette.setColor(QPalette::Text, onSurface);
    palette.setColor(QPalette::PlaceholderText, onSurfaceVariant);
    palette.setColor(QPalette::Button, surfaceContainer);
    palette.setColor(QPalette::ButtonText, onSurface);
    palette.setColor(QPalette::Highlight, primary);
    palette.setColor(QPalette::HighlightedText, onPrimary);
    palette.setColor(QPalette::Link, primary);
    palette.setColor(QPalette::ToolTipBase, inverseSurface);
    palette.setColor(QPalette::ToolTipText, inverseOnSurface);
    palette.setColor(QPalette::Mid, outlineVariant);
    // Disabled text of every kind gets one colour.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x19, 0x1D, 0x17, 97));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x19, 0x1D, 0x17, 97));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x19, 0x1D, 0x17, 97));
    application.setPalette(palette);
    // Set after the style and palette, so the sheet is applied over them.
    application.setStyleSheet(styleSheet());
    const QString filterName = QStringLiteral("desktopHabits");
    // Looked up by object name, so calling applyTheme again never installs a second filter.
    if (!application.findChild<QObject*>(filterName, Qt::FindDirectChildrenOnly)) {
        auto* filter = new DesktopHabits(&application);
        filter->setObjectName(filterName);
        application.installEventFilter(filter);
    }
}

void setButtonVariant(QWidget* button, ButtonVariant variant)
{
    // Indexed by ButtonVariant. The filled default has the empty name, which matches no [variant]
    // selector, so the plain QPushButton rules apply; BusyButton reads that empty name as primary.
    static const char* const names[] = {"", "tonal", "outlined", "text", "danger", "dangerText", "chip"};
    button->setProperty("variant", QString::fromLatin1(names[static_cast<int>(variant)]));
    repolish(button);
}

void setButtonColors(QWidget* button, const QColor& background, const QColor& foreground)
{
    // Replaces the button's whole style sheet; hover darkens by 108, pressed by 120.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; padding: 7px 8px; }"
                       " QPushButton:hover { background: %3; }"
                       " QPushButton:pressed { background: %4; }")
            .arg(rgba(background), rgba(foreground), rgba(background.darker(108)), rgba(background.darker(120))));
}

void makeCard(QWidget* widget)
{
    // The [card="true"] rule draws the surface, border and radius; WA_StyledBackground lets a
    // plain QWidget paint it.
    widget->setProperty("card", true);
    widget->setAttribute(Qt::WA_StyledBackground, true);
    repolish(widget);
}

void setFieldError(QWidget* field, bool hasError)
{
    // Compared as bool, so repeating the same state skips the repolish.
    if (field->property("error").toBool() == hasError) return;
    field->setProperty("error", hasError);
    repolish(field);
}

} // namespace Theme
