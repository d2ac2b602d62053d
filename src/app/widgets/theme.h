#pragma once

// The application's look: Material Design 3 colours from the seed 0xFF2E7D32 on the Fusion style,
// with one application style sheet. Screens use the named colours below for their own accents and
// the variant helpers to pick a button or card style.

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>

class QApplication;
class QLabel;
class QWidget;

namespace Theme {

// Scheme of the seed colour; primary is the seed itself (the theme green of every screen).
inline const QColor primary{0x2E, 0x7D, 0x32};
inline const QColor onPrimary{0xFF, 0xFF, 0xFF};
inline const QColor primaryContainer{0xB7, 0xF3, 0xB1};
inline const QColor onPrimaryContainer{0x00, 0x21, 0x05};
inline const QColor secondaryContainer{0xD4, 0xE8, 0xD0};
inline const QColor onSecondaryContainer{0x10, 0x1F, 0x10};
inline const QColor background{0xFF, 0xFF, 0xFF};       // page background
inline const QColor surface{0xFF, 0xFF, 0xFF};          // cards, sheets, dialogs
inline const QColor surfaceContainer{0xEF, 0xF3, 0xEA}; // chips, tonal fills, pressed states
inline const QColor surfaceContainerHigh{0xE9, 0xEE, 0xE4};
inline const QColor onSurface{0x19, 0x1D, 0x17};
inline const QColor onSurfaceVariant{0x42, 0x49, 0x40};
inline const QColor outline{0x72, 0x79, 0x6F};
inline const QColor outlineVariant{0xC2, 0xC9, 0xBD};
inline const QColor inverseSurface{0x2E, 0x32, 0x2C}; // default snack bar
inline const QColor inverseOnSurface{0xEF, 0xF2, 0xE9};
inline const QColor scrim{0x00, 0x00, 0x00, 0x66};

// Message colours: red for errors, orange for warnings, the theme green for success.
inline const QColor error{0xD3, 0x2F, 0x2F};
inline const QColor warning{0xEF, 0x6C, 0x00};
inline const QColor success = primary;
inline const QColor onMessage{0xFF, 0xFF, 0xFF};
// Accents of lists and states: blue for edit actions and corrections, purple for rare states.
inline const QColor info{0x19, 0x76, 0xD2};
inline const QColor accent{0x7B, 0x1F, 0xA2};

// Accents of cards and badges besides the theme green: members and points in orange, information in
// blue, each with the light tint it sits on.
inline const QColor accentOrange = warning;
inline const QColor orangeContainer{0xFF, 0xF3, 0xE0};
inline const QColor accentBlue{0x19, 0x76, 0xD2};
inline const QColor blueContainer{0xE3, 0xF2, 0xFD};
inline const QColor greenContainer{0xE8, 0xF5, 0xE9};
inline const QColor neutralContainer{0xEE, 0xEE, 0xEE};
inline const QColor neutralIcon{0x9E, 0x9E, 0x9E};
// Light page backgrounds behind cards: grey on the sign-in and information pages, a green tint on
// the home and report pages.
inline const QColor pageGrey{0xF5, 0xF5, 0xF5};
inline const QColor pageGreen{0xF1, 0xF8, 0xF1};
// The keyboard focus ring of every control (a deep theme green, visible on the green fill too).
inline const QColor focusRing{0x0B, 0x3D, 0x0E};

// Spacing steps (margins, gaps) and corner radii: screens pick a step, never a number of their own.
inline constexpr int spaceXs = 4;
inline constexpr int spaceS = 8;
inline constexpr int spaceM = 12;
inline constexpr int spaceL = 16;
inline constexpr int spaceXl = 24;
inline constexpr int radiusS = 8;   // fields, chips
inline constexpr int radiusM = 12;  // cards, tiles
inline constexpr int radiusL = 16;  // large cards, the floating button
inline constexpr int radiusXl = 28; // sheets

// A colour made translucent: washes behind an accent (a selected tab, a badge's circle). `alpha`
// is 0 (clear) to 255.
QColor tint(const QColor& color, int alpha);

// Fusion base style, the palette and the style sheet, on the whole application.
void applyTheme(QApplication& application);
QString styleSheet();

// Button looks (QPushButton/QToolButton): Filled is the default raised button in the theme green.
// Chip: a checkable filter chip, outlined, filled in the theme green with a bold label while checked.
enum class ButtonVariant { Filled, Tonal, Outlined, Text, Danger, DangerText, Chip };
void setButtonVariant(QWidget* button, ButtonVariant variant);
// A filled button in colours of its own (a brand colour, a white button with a red label); hover
// and press darken the fill. Its side padding is smaller, so a row of three fits a narrow dialog.
void setButtonColors(QWidget* button, const QColor& background, const QColor& foreground);

// A rounded white card with a thin border (for QFrame or any QWidget that paints its background).
void makeCard(QWidget* widget);

// A field shows the red error border while `hasError` is true.
void setFieldError(QWidget* field, bool hasError);

// "#RRGGBB" of a colour, for screens writing small style sheets of their own.
QString cssColor(const QColor& color);

// Names a look that the application's style sheet gives a widget (a PIN key, a floating button, a
// page with a tinted background): the rules are keyed by the property "look".
void setLook(QWidget* widget, const char* look);
// Sets a property that the style sheet's rules read (a state such as "filled" or "selected") and
// restyles the widget when it changed.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value);

// The text roles of the screens. A screen names the role of a label (or button) and the theme
// gives it its size and weight; colours come from setTextColor. No screen writes font sizes.
enum class TextRole {
    Display,        // 32 px bold: the big number of a success or summary panel
    Headline,       // 24 px bold: a page's own large heading, a total to pay
    PageTitle,      // 22 px bold: the title inside a page body or dialog header
    Title,          // 20 px medium: the app bar's title size, a card's main line
    SectionHeading, // 18 px bold: a section of a page
    Amount,         // 18 px bold: a money figure standing on its own
    Subtitle,       // 16 px bold: a card's title, a list row's name
    BodyLarge,      // 16 px: a prominent line of text
    Body,           // 14 px: ordinary text (the default)
    BodyStrong,     // 14 px bold: a heading or name within ordinary text
    Label,          // 13 px: secondary lines
    Caption,        // 12 px: hints, time stamps, small print
    Badge,          // 11 px bold: chips and badges
    Small,          // 11 px: the smallest print
};
void setTextRole(QWidget* widget, TextRole role);
// The QFont of a role, for painting delegates.
QFont font(TextRole role);
// A text colour of its own (status colours, muted lines); an invalid colour goes back to the theme's.
// The widget's own style sheet (a badge's background, a chip's border) stays; set that first.
void setTextColor(QWidget* widget, const QColor& color);
// A filled button in a colour of its own (white text), darker while hovered.
void setButtonColor(QWidget* button, const QColor& color);

// A label in a text role and an optional colour of its own. The text is always plain: names and
// notes typed by users never turn into markup.
QLabel* label(const QString& text, TextRole role, QWidget* parent, const QColor& color = {});
// A label whose value a person may copy (a transaction number, an amount, a phone number, an error
// text): selectable with the mouse and the keyboard.
void makeSelectable(QLabel* label);

} // namespace Theme
