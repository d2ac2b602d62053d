/*
 * Builds and runs the employee sign-in page. The constructor lays out the logo, the greeting, a
 * state stack that holds a spinner or the employee picker, and the owner link, then starts the
 * first load. _loadEmployees fetches the owner's employees, keeps the active ones and calls
 * _render, which picks the stack's state and refills the picker. Picking an employee stores the
 * selection and, after a short delay, opens the PIN page if that employee has a PIN. The owner
 * link clears the person on duty and the branch, then announces sign-out.
 */
#include "screens/signin/employee_login_screen.h"

#include "providers/branch_provider.h"
#include "screens/signin/employee_login_rules.h"
#include "screens/signin/login_form_field.h"
#include "screens/signin/pin_entry_screen.h"
#include "services/api_service.h"
#include "utils/errors.h"
#include "utils/signed_in_state.h"
#include "widgets/app_logo.h"
#include "widgets/icons.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

EmployeeLoginScreen::EmployeeLoginScreen(int userId, QWidget* parent) : Page(QString(), parent), _userId(userId)
{
    setObjectName(QStringLiteral("employeeLoginScreen"));
    setAppBarVisible(false);
    Theme::setLook(body(), "pageGrey");

    auto* scroll = ScrollColumn::fill(body(), signInColumnLook);
    QWidget* column = scroll->content();
    QVBoxLayout* layout = scroll->column();
    layout->addStretch();

    auto* logoCard = new QLabel(column);
    logoCard->setObjectName(QStringLiteral("logo"));
    logoCard->setAlignment(Qt::AlignCenter);
    logoCard->setFixedSize(120, 120);
    Theme::setLook(logoCard, "logoCard");
    const QPixmap logo = appLogo();
    if (!logo.isNull()) {
        // The logo is scaled to 160 device pixels and marked as ratio 2, so it paints 80 logical
        // pixels tall inside the 120-pixel card and stays sharp on high-density screens.
        QPixmap scaled = logo.scaledToHeight(160, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(2.0);
        logoCard->setPixmap(scaled);
    } else {
        logoCard->setPixmap(Icons::pixmap(QStringLiteral("store"), Theme::primary, 50));
    }
    layout->addWidget(logoCard, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    auto* welcome = new QLabel(QStringLiteral("Selamat Datang Kembali"), column);
    welcome->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(welcome, Theme::TextRole::Headline);
    layout->addWidget(welcome);
    auto* hint = new QLabel(QStringLiteral("Pilih karyawan untuk melanjutkan"), column);
    hint->setAlignment(Qt::AlignCenter);
    Theme::setTextColor(hint, Theme::onSurfaceVariant);
    layout->addWidget(hint);
    layout->addSpacing(16);

    // The picker, or while it loads a spinner, or what stopped it loading with "Coba lagi": never
    // an empty picker that hides a failed load.
    _states = new StateStack(column);
    _states->setSeeThrough();
    _spinner = new Spinner(_states);
    _spinner->setObjectName(QStringLiteral("loadingSpinner"));
    _spinner->setColor(Theme::primary);
    auto* spinnerPage = new QWidget(_states);
    auto* spinnerRow = new QVBoxLayout(spinnerPage);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    spinnerRow->addWidget(_spinner, 0, Qt::AlignHCenter);
    _states->setPage(StateStack::State::Loading, spinnerPage);

    _employeePicker = new QComboBox(_states);
    _employeePicker->setObjectName(QStringLiteral("employeePicker"));
    _employeePicker->setPlaceholderText(QStringLiteral("Pilih Karyawan"));
    _employeePicker->setMinimumHeight(48);
    _employeePicker->setIconSize(QSize(20, 20));
    auto* pickerPage = new QWidget(_states);
    auto* pickerRow = new QVBoxLayout(pickerPage);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->addWidget(_employeePicker, 0, Qt::AlignTop);
    _states->setPage(StateStack::State::Content, pickerPage);
    // Retry starts a fresh load, and its new generation makes any load still running be ignored
    // when it finishes.
    connect(_states, &StateStack::retryRequested, this, [this] { _loadEmployees(); });
    layout->addWidget(_states);
    layout->addStretch();

    auto* ownerLink = new QPushButton(QStringLiteral("Masuk dengan Email (Owner)"), column);
    ownerLink->setObjectName(QStringLiteral("ownerLoginButton"));
    Theme::setButtonVariant(ownerLink, Theme::ButtonVariant::Text);
    ownerLink->setCursor(Qt::PointingHandCursor);
    layout->addWidget(ownerLink, 0, Qt::AlignHCenter);

    // activated fires only on a user's choice, so the index changes that _render makes (also
    // signal-blocked) never open the PIN page.
    connect(_employeePicker, &QComboBox::activated, this, [this](int index) { _selectEmployee(index); });
    connect(ownerLink, &QPushButton::clicked, this, [this] { _logoutAndSwitch(); });

    _render();
    _loadEmployees();
}

QCoro::Task<> EmployeeLoginScreen::_loadEmployees()
{
    // Each call takes a new generation. After the await, a result is applied only if the screen
    // still exists and no later call has started, so a slow earlier load cannot overwrite a newer
    // one.
    const auto generation = _loads.next();
    QPointer<EmployeeLoginScreen> self(this);
    _isLoading = true;
    // Clearing the error before rendering turns the failure page back into the spinner while a
    // retry runs.
    _loadError.reset();
    _render();
    try {
        const std::vector<Json> rows = co_await ApiService::getEmployees(_userId);
        std::vector<Employee> employees;
        employees.reserve(rows.size());
        for (const Json& row : rows) employees.push_back(Employee::fromMap(row));
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        _employees = activeEmployees(employees);
        _isLoading = false;
        _render();
    } catch (const std::exception& e) {
        // Said on the page, with "Coba lagi"; the owner link still works.
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        _loadError = QStringLiteral("Gagal memuat karyawan: ") + errorText(e);
        _isLoading = false;
        _render();
    }
}

void EmployeeLoginScreen::_render()
{
    if (_loadError) _states->showFailure(*_loadError);
    else _states->showLoad(_isLoading);
    // Signals are blocked while the picker is cleared and refilled, so the rebuild fires no
    // selection handlers.
    const QSignalBlocker blocker(_employeePicker);
    _employeePicker->clear();
    const QIcon person = Icons::icon(QStringLiteral("person"), Theme::onSurfaceVariant);
    for (const Employee& employee : _employees) _employeePicker->addItem(person, employee.name);
    // Index -1 shows the placeholder. If the selected employee, matched by id, is still in the
    // list, its entry is selected again.
    _employeePicker->setCurrentIndex(-1);
    if (_selectedEmployee) {
        for (size_t i = 0; i < _employees.size(); ++i) {
            if (_employees[i].id == _selectedEmployee->id) _employeePicker->setCurrentIndex(static_cast<int>(i));
        }
    }
}

void EmployeeLoginScreen::_selectEmployee(int index)
{
    // Indices outside the list, such as -1 for no choice, are ignored.
    if (index < 0 || index >= static_cast<int>(_employees.size())) return;
    _selectedEmployee = _employees[static_cast<size_t>(index)];
    // The employee is copied into the lambda, so the 150 ms delay opens the PIN page for this pick
    // even if the list reloads in the meantime. The timer is bound to this screen, and isMounted
    // is checked again before it navigates.
    const Employee picked = *_selectedEmployee;
    QTimer::singleShot(150, this, [this, picked] {
        if (::isMounted(this)) _navigateToPinScreen(picked);
    });
}

void EmployeeLoginScreen::_clearSelection()
{
    _selectedEmployee.reset();
    const QSignalBlocker blocker(_employeePicker);
    _employeePicker->setCurrentIndex(-1);
}

void EmployeeLoginScreen::_navigateToPinScreen(Employee employee)
{
    // An employee without a PIN cannot sign in here, so an error snack bar is shown and the picker
    // goes back to its placeholder.
    if (!employeeHasPin(employee)) {
        SnackBar::error(this, QStringLiteral("Karyawan ini belum mengatur PIN di Pengaturan."));
        _clearSelection();
        return;
    }
    auto* stack = pageStack();
    if (!stack) return;
    QPointer<EmployeeLoginScreen> self(this);
    // The PIN page gets a callback that clears the selection. The QPointer makes that callback do
    // nothing if this screen is already gone.
    stack->open<PinEntryScreen>(employee, _userId, [self] {
        if (self) self->_clearSelection();
    });
}

void EmployeeLoginScreen::_logoutAndSwitch()
{
    // Clears the person on duty and the branch, then announces sign-out for the page stack to act
    // on. Without a stack, the announcement is skipped.
    SignedInState::clearPersonOnDuty();
    BranchProvider::clear();
    if (auto* stack = pageStack()) stack->announce(SessionChange::SignedOut);
}
