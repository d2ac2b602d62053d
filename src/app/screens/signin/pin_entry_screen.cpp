/*
 * Shows a keypad for the chosen employee's four-digit PIN and signs the employee in when it
 * matches. On-screen keys and the keyboard both go through _onKeypadTap, which updates _enteredPin
 * with pinEntryAfterDigit and redraws the four dots. It starts _verifyPin once four characters are
 * in. A match loads the account's roles, stores the employee's permissions and role name in
 * SignedInState and announces the sign-in on the page stack; a mismatch clears the entry. Leaving
 * by the back arrow or Escape runs the caller's onBack callback, then closes the page.
 */
#include "screens/signin/pin_entry_screen.h"

#include "screens/signin/employee_login_rules.h"
#include "services/api_service.h"
#include "utils/errors.h"
#include "utils/signed_in_state.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/scroll_column.h"
#include "widgets/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <iostream>

namespace {
// Tint for the clear key, used for both its icon and its text colour.
const QColor lightRed{0xEF, 0x9A, 0x9A};
} // namespace

PinEntryScreen::PinEntryScreen(Employee employee, int userId, std::function<void()> onBack, QWidget* parent)
    : Page(QString(), parent), _employee(std::move(employee)), _userId(userId), _onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("pinEntryScreen"));
    // StrongFocus lets the page itself receive key presses for keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // A transparent bar of its own: the back arrow and the greeting on the page's background.
    setAppBarVisible(false);
    // Lower than the keypad (a small screen at a large scale), the page scrolls; the keys typed
    // still reach the page.
    ScrollColumn* scroll = ScrollColumn::fill(body(), {.margins = {8, 8, 8, 24}});
    // The scroll area and the keypad buttons take no focus, so typed digits keep reaching the
    // page.
    scroll->setFocusPolicy(Qt::NoFocus);
    QVBoxLayout* layout = scroll->column();

    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton(body());
    back->setObjectName(QStringLiteral("pinBackButton"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Theme::onSurface));
    back->setIconSize(QSize(24, 24));
    back->setToolTip(QStringLiteral("Back"));
    back->setCursor(Qt::PointingHandCursor);
    bar->addWidget(back);
    auto* title = new QLabel(QStringLiteral("Selamat Datang ") + _employee.name, body());
    title->setObjectName(QStringLiteral("pinTitle"));
    Theme::setTextRole(title, Theme::TextRole::Title);
    bar->addWidget(title, 1);
    layout->addLayout(bar);
    layout->addStretch();

    auto* lock = new QLabel(body());
    lock->setPixmap(Icons::pixmap(QStringLiteral("lock"), Theme::primary, 64));
    lock->setAlignment(Qt::AlignCenter);
    layout->addWidget(lock);
    auto* heading = new QLabel(QStringLiteral("Masukkan PIN Anda"), body());
    heading->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(heading, Theme::TextRole::PageTitle);
    layout->addWidget(heading);
    auto* hint = new QLabel(QStringLiteral("Masukkan PIN 4 digit Anda untuk melanjutkan"), body());
    hint->setAlignment(Qt::AlignCenter);
    Theme::setTextColor(hint, Theme::onSurfaceVariant);
    layout->addWidget(hint);
    layout->addSpacing(24);

    auto* dots = new QHBoxLayout;
    dots->setSpacing(16);
    dots->addStretch();
    // Four dots; _renderDots fills as many as _enteredPin has characters.
    for (int i = 0; i < 4; ++i) {
        auto* dot = new QLabel(body());
        dot->setObjectName(QStringLiteral("pinDot%1").arg(i));
        dot->setFixedSize(20, 20);
        _dots.append(dot);
        dots->addWidget(dot);
    }
    dots->addStretch();
    layout->addLayout(dots);
    layout->addSpacing(32);

    auto* keypad = new QGridLayout;
    keypad->setHorizontalSpacing(24);
    keypad->setVerticalSpacing(16);
    const char* digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // Digits 1 to 9 fill a 3×3 grid row by row: index i goes to row i/3, column i%3, so "5" (i =
    // 4) lands at row 1, column 1.
    for (int i = 0; i < 9; ++i) keypad->addWidget(_buildKeypadButton(QString::fromLatin1(digits[i])), i / 3, i % 3);
    // The bottom row holds clear, 0 and backspace.
    keypad->addWidget(_buildKeypadButton(QStringLiteral("clear"), Icons::icon(QStringLiteral("close"), lightRed),
                                         lightRed),
                      3, 0);
    keypad->addWidget(_buildKeypadButton(QStringLiteral("0")), 3, 1);
    keypad->addWidget(_buildKeypadButton(QStringLiteral("backspace"),
                                         Icons::icon(QStringLiteral("backspace"), Theme::onSurfaceVariant)),
                      3, 2);
    auto* keypadRow = new QHBoxLayout;
    keypadRow->addStretch();
    keypadRow->addLayout(keypad);
    keypadRow->addStretch();
    layout->addLayout(keypadRow);
    layout->addStretch();

    connect(back, &QToolButton::clicked, this, [this] { onBackPressed(); });
    _renderDots();
}

QPushButton* PinEntryScreen::_buildKeypadButton(const QString& key, const std::optional<QIcon>& icon,
                                                const std::optional<QColor>& iconColor)
{
    auto* button = new QPushButton(body());
    // The key string is both the object-name suffix and, for "clear" and "backspace", the command
    // the click dispatches on.
    button->setObjectName(QStringLiteral("key_") + key);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    const bool isClear = key == QLatin1String("clear");
    Theme::setLook(button, isClear ? "pinClear" : "pinKey");
    Theme::setTextRole(button, Theme::TextRole::Headline);
    // Without a given colour the text uses onSurface; only the clear key passes one.
    Theme::setTextColor(button, iconColor.value_or(Theme::onSurface));
    if (icon) {
        button->setIcon(*icon);
        button->setIconSize(QSize(28, 28));
    } else {
        button->setText(key);
    }
    // The key is captured by value, so each button dispatches on its own string.
    connect(button, &QPushButton::clicked, this, [this, key] {
        if (key == QLatin1String("clear")) _onClear();
        else if (key == QLatin1String("backspace")) _onBackspace();
        else _onKeypadTap(key);
    });
    return button;
}

void PinEntryScreen::_renderDots()
{
    for (int i = 0; i < _dots.size(); ++i) {
        const bool filled = i < _enteredPin.size();
        // Dots with an index below the entered length are filled: with "12" entered, dots 0 and 1
        // are filled and dots 2 and 3 are empty.
        Theme::setLook(_dots[i], "pinDot");
        Theme::setStyleProperty(_dots[i], "filled", filled);
    }
}

void PinEntryScreen::_onKeypadTap(const QString& digit)
{
    _enteredPin = pinEntryAfterDigit(_enteredPin, digit);
    _renderDots();
    // Verification starts by itself on the fourth character, and its task is not awaited here.
    if (_enteredPin.size() == 4) _verifyPin();
}

void PinEntryScreen::_onBackspace()
{
    _enteredPin = pinEntryAfterBackspace(_enteredPin);
    _renderDots();
}

void PinEntryScreen::_onClear()
{
    _enteredPin.clear();
    _renderDots();
}

QCoro::Task<> PinEntryScreen::_verifyPin()
{
    // The PIN is compared locally with the one already held in _employee, so a wrong PIN makes no
    // request.
    if (!pinMatches(_employee.pin, _enteredPin)) {
        SnackBar::error(this, QStringLiteral("PIN Salah! Silakan coba lagi."));
        _enteredPin.clear();
        _renderDots();
        co_return;
    }
    QPointer<PinEntryScreen> self(this);
    // Copied to locals so the values stay usable if the page is destroyed during the roles
    // request.
    const Employee employee = _employee;
    const int userId = _userId;
    try {
        const std::vector<Json> roles = co_await ApiService::getRoles(userId);
        // roleGrantFor looks up the employee's roleId among the account's roles to get permissions
        // and role name.
        const RoleGrant grant = roleGrantFor(roles, employee.roleId);
        // An employee without an id becomes an exception, so nothing is written to SignedInState.
        if (!employee.id) throw FormatError("employee without \"id\"");
        SignedInState::writeEmployeeSignIn(grant.permissions, grant.roleName, *employee.id);
        if (::isMounted(self)) {
            if (auto* stack = pageStack()) stack->announce(SessionChange::SignedIn, userId);
        }
    } catch (const std::exception& e) {
        // Failures go only to standard error; the page stays open and the four entered digits
        // remain.
        std::cerr << "Error load role/permissions: " << e.what() << std::endl;
    }
}

void PinEntryScreen::onBackPressed()
{
    if (_onBack) _onBack();
    close();
}

void PinEntryScreen::keyPressEvent(QKeyEvent* event)
{
    // The keyboard works as the keypad does.
    const QString text = event->text();
    // Only ASCII digits count, so a digit of another script is not taken into the PIN. Backspace
    // and Escape mirror the keypad and the back arrow, and every other key goes to Page.
    if (text.size() == 1 && text.at(0).isDigit() && text.at(0).unicode() < 128) _onKeypadTap(text);
    else if (event->key() == Qt::Key_Backspace) _onBackspace();
    else if (event->key() == Qt::Key_Escape) onBackPressed();
    else Page::keyPressEvent(event);
}
