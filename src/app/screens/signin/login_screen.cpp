/*
 * Builds the owner sign-in page and runs its asynchronous flows: e-mail/password sign-in, the
 * forgot-password dialog with its reset e-mail, and the way back to the employee list. Sign-in
 * goes through the auth service, then looks the account up on the back end and bootstraps the
 * owner role and employee. It then records the signed-in owner, picks the first branch and
 * announces the session change on the page stack. The SingleFlight guard _busy lets only one of
 * sign-in, reset or employee-list lookup run at a time. Each coroutine that touches the page keeps
 * a QPointer to it and checks it after awaiting.
 */
#include "screens/signin/login_screen.h"

#include "providers/branch_provider.h"
#include "screens/signin/login_form_field.h"
#include "screens/signin/login_rules.h"
#include "screens/signin/register_screen.h"
#include "services/api_service.h"
#include "services/auth/auth_service.h"
#include "utils/errors.h"
#include "utils/signed_in_state.h"
#include "widgets/app_logo.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Flat text-style buttons shared by the forgot-password, register and employee-PIN links.
QPushButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    Theme::setButtonVariant(button, Theme::ButtonVariant::Text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

LoginScreen::LoginScreen(QWidget* parent) : Page(QString(), parent)
{
    setObjectName(QStringLiteral("loginScreen"));
    setAppBarVisible(false);

    // The stretches added before the logo and after the last link keep the form vertically centred
    // when the scroll column has spare height.
    auto* scroll = ScrollColumn::fill(body(), signInColumnLook);
    QWidget* column = scroll->content();
    QVBoxLayout* form = scroll->column();
    form->addStretch();
    auto* logo = new AppLogo(100, column);
    logo->setObjectName(QStringLiteral("logo"));
    form->addWidget(logo);

    auto* title = new QLabel(QStringLiteral("TAVELO"), column);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(title, Theme::TextRole::Display);
    Theme::setTextColor(title, Theme::primary);
    form->addWidget(title);
    form->addSpacing(16);

    _emailField = new LoginFormField(QStringLiteral("Email"), column);
    _emailField->setObjectName(QStringLiteral("emailField"));
    _emailField->setLeadingIcon(Icons::icon(QStringLiteral("email"), Theme::onSurfaceVariant));
    _emailField->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    form->addWidget(_emailField);

    _passwordField = new LoginFormField(QStringLiteral("Password"), column);
    _passwordField->setObjectName(QStringLiteral("passwordField"));
    _passwordField->setLeadingIcon(Icons::icon(QStringLiteral("lock"), Theme::onSurfaceVariant));
    _passwordField->makePasswordField();
    form->addWidget(_passwordField);

    auto* forgot = linkButton(QStringLiteral("Lupa Password?"), column);
    forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
    form->addWidget(forgot, 0, Qt::AlignRight);

    _loginButton = new BusyButton(QStringLiteral("Login"), column);
    _loginButton->setObjectName(QStringLiteral("loginButton"));
    _loginButton->setMinimumHeight(48);
    _loginButton->setDefault(true);
    _busy.attach(_loginButton);
    form->addWidget(_loginButton);

    auto* registerRow = new QHBoxLayout;
    registerRow->addStretch();
    auto* noAccount = new QLabel(QStringLiteral("Belum punya akun? "), column);
    registerRow->addWidget(noAccount);
    auto* registerLink = linkButton(QStringLiteral("Daftar"), column);
    registerLink->setObjectName(QStringLiteral("registerButton"));
    registerRow->addWidget(registerLink);
    registerRow->addStretch();
    form->addLayout(registerRow);

    auto* pinLink = linkButton(QStringLiteral("Login dengan PIN Karyawan"), column);
    pinLink->setObjectName(QStringLiteral("employeeLoginButton"));
    pinLink->setIcon(Icons::icon(QStringLiteral("dialpad"), Theme::primary));
    form->addWidget(pinLink, 0, Qt::AlignHCenter);
    form->addStretch();

    connect(_loginButton, &QPushButton::clicked, this, [this] { _login(); });
    // Enter in the e-mail field only moves focus; Enter in the password field submits, the same as
    // pressing Login.
    connect(_emailField->edit(), &QLineEdit::returnPressed, this, [this] { _passwordField->setFocus(); });
    connect(_passwordField->edit(), &QLineEdit::returnPressed, this, [this] { _login(); });
    connect(forgot, &QPushButton::clicked, this, [this] { _showForgotPasswordDialog(); });
    connect(registerLink, &QPushButton::clicked, this, [this] {
        // RegisterScreen opens only when the page sits on a page stack.
        if (auto* stack = pageStack()) stack->open<RegisterScreen>();
    });
    connect(pinLink, &QPushButton::clicked, this, [this] { _backToEmployeeLogin(); });
}

QCoro::Task<> LoginScreen::_login()
{
    // Checked before validating, so a second press during a running flow leaves the field errors
    // as they are.
    if (_busy.isBusy()) co_return;
    const auto emailError = loginEmailError(_emailField->text());
    const auto passwordError = loginPasswordError(_passwordField->text());
    // Both fields are always set, so an error from an earlier press is cleared once its field
    // passes.
    _emailField->setError(emailError);
    _passwordField->setError(passwordError);
    if (emailError || passwordError) co_return;

    // tryStart can still refuse, hence the second check. The token held in busy keeps the guard
    // taken while this coroutine runs.
    auto busy = _busy.tryStart();
    if (!busy) co_return;
    // self becomes null if the page is destroyed during an await, which isMounted tests before
    // every later use of the page.
    QPointer<LoginScreen> self(this);
    // Trimmed only for the request; the validation above ran on the untrimmed text.
    const QString email = _emailField->text().trimmed();
    const QString password = _passwordField->text();
    AuthService& auth = AuthService::instance();

    try {
        AuthUser account;
        try {
            // Auth failures are reported by code here; any other exception from the steps below
            // reaches the outer catch and is shown through errorText.
            account = co_await auth.signInWithEmailAndPassword(email, password);
        } catch (const AuthException& e) {
            if (::isMounted(self)) SnackBar::error(this, signInFailureText(e.code(), e.message()));
            co_return;
        }

        // An unverified account is signed out again before the dialog is shown.
        if (!account.emailVerified) {
            co_await auth.signOut();
            if (::isMounted(self)) _showVerificationDialog(email);
            co_return;
        }

        // The service keeps addresses lower-cased; the back end is asked with the same spelling.
        const QString accountEmail = account.email.isEmpty() ? email : account.email;
        std::optional<User> record;
        std::optional<PasswordCheck> lookupFailure;
        try {
            record = co_await ApiService::getUserByEmail(accountEmail);
        } catch (const std::exception& e) {
            lookupFailure = failedRequestCheck(e);
        }
        // A failed request, an absent user and a user without id all sign out again. Only a
        // request failure gets a reason-specific text; the other two get the plain not-found text.
        if (lookupFailure || !record || !record->id) {
            co_await auth.signOut();
            if (::isMounted(self))
                SnackBar::error(this, lookupFailure ? accountLookupFailureText(*lookupFailure)
                                                    : QStringLiteral("Akun tidak ditemukan."));
            co_return;
        }
        const int userId = *record->id;

        // Awaited before the sign-in state is written, so a failure here leaves SignedInState
        // untouched and ends in the outer catch.
        co_await _ensureOwnerEmployee(userId, *record);

        SignedInState::writeOwnerSignIn(userId);
        // The previous account's outlet must not stay active for this one.
        BranchProvider::clear();

        // Only the first returned branch becomes active, and only when it has an id; with no
        // branches the provider stays cleared.
        const std::vector<Branch> branches = co_await ApiService::getBranchesByUserId(userId);
        if (!branches.empty() && branches.front().id)
            BranchProvider::setActiveBranch(*branches.front().id, branches.front().name);

        // SignedInState and the branch are written even if the page closed during the awaits; only
        // the announcement needs the page.
        if (::isMounted(self)) {
            if (auto* stack = pageStack()) stack->announce(SessionChange::SignedIn, userId);
        }
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
    }
}

// Static, and it takes the user by value, so it touches no page member and its data survives the
// page closing mid-await. Employees are read first because an existing Owner employee ends the
// work; roles are read only after that, and a role is created only when none is named "Owner".
QCoro::Task<> LoginScreen::_ensureOwnerEmployee(int userId, User account)
{
    const std::vector<Json> employees = co_await ApiService::getEmployees(userId);
    if (hasOwnerEmployee(employees)) co_return;

    const std::vector<Json> roles = co_await ApiService::getRoles(userId);
    std::optional<int> roleId = ownerRoleId(roles);
    if (!roleId) {
        Json role = ownerRoleRecord(userId);
        // The id returned by createRole is the one the new employee refers to.
        roleId = co_await ApiService::createRole(std::move(role));
    }
    Json employee = ownerEmployeeRecord(userId, *roleId, account);
    co_await ApiService::createEmployee(std::move(employee));
}

void LoginScreen::_showVerificationDialog(QString email)
{
    auto* dialog = new AppDialog(this, QStringLiteral("Email Belum Diverifikasi"));
    dialog->setObjectName(QStringLiteral("verificationDialog"));
    // The page keeps no pointer to this dialog, so it frees itself once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(QStringLiteral("Email ") + email
                    + QStringLiteral(" belum diverifikasi.\n\nKirim ulang email verifikasi?"));
    auto* cancel = dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected);
    Theme::setButtonVariant(cancel, Theme::ButtonVariant::Text);
    auto* resend = dialog->addAction(QStringLiteral("Kirim Ulang"), -1, true);
    resend->setObjectName(QStringLiteral("resendVerificationButton"));
    // With the dialog as the connection context, the slot cannot run after the dialog is gone; it
    // accepts the dialog before calling _resendVerificationEmail.
    connect(resend, &QPushButton::clicked, dialog, [this, dialog] {
        dialog->accept();
        _resendVerificationEmail();
    });
    dialog->open();
}

void LoginScreen::_resendVerificationEmail()
{
    // No e-mail is sent here; by the time this runs, _login has already signed the account out,
    // and the page only shows a warning.
    SnackBar::warning(this, QStringLiteral("Silakan login ulang lalu klik \"Kirim Ulang Verifikasi\"."));
}

QCoro::Task<> LoginScreen::_showForgotPasswordDialog()
{
    // The guard is only checked here; it is taken later, in _sendPasswordReset, so other flows are
    // not blocked while the dialog is open.
    if (_busy.isBusy()) co_return;
    QPointer<LoginScreen> self(this);

    auto* dialog = new AppDialog(this, QStringLiteral("Reset Password"));
    dialog->setObjectName(QStringLiteral("forgotPasswordDialog"));
    // The key icon is inserted in the title's parent layout just before the title, and hidden when
    // that layout is not a box layout. indexOf gives -1 if the title is missing, which std::max
    // turns into position 0.
    auto* titleIcon = new QLabel(dialog->titleLabel()->parentWidget());
    titleIcon->setPixmap(Icons::pixmap(QStringLiteral("vpn_key"), Theme::primary, 24));
    if (auto* titleRow = qobject_cast<QBoxLayout*>(dialog->titleLabel()->parentWidget()->layout())) {
        const int at = titleRow->indexOf(dialog->titleLabel());
        titleRow->insertWidget(std::max(at, 0), titleIcon);
    } else {
        titleIcon->hide();
    }
    auto* content = new QVBoxLayout(dialog->content());
    content->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(QStringLiteral("Masukkan email akunmu. Kami akan kirim link reset password ke inbox kamu."),
                            dialog->content());
    text->setWordWrap(true);
    content->addWidget(text);
    auto* emailField = new LoginFormField(QStringLiteral("Email"), dialog->content());
    emailField->setObjectName(QStringLiteral("resetEmailField"));
    emailField->setLeadingIcon(Icons::icon(QStringLiteral("email"), Theme::onSurfaceVariant));
    emailField->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Prefilled with the sign-in form's e-mail, trimmed.
    emailField->setText(_emailField->text().trimmed());
    content->addWidget(emailField);
    auto* cancel = dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected);
    Theme::setButtonVariant(cancel, Theme::ButtonVariant::Text);
    Theme::setTextColor(cancel, Theme::outline);
    auto* send = dialog->addAction(QStringLiteral("Kirim"), -1, true);
    send->setObjectName(QStringLiteral("sendResetButton"));
    // An empty address leaves the dialog open and sends nothing.
    connect(send, &QPushButton::clicked, dialog, [dialog, emailField] {
        if (!emailField->text().trimmed().isEmpty()) dialog->accept();
    });
    emailField->setFocus();

    QPointer<AppDialog> open(dialog);
    // Suspends until the dialog finishes and yields its result code.
    const int result = co_await showDialog(dialog);
    // The dialog and its field go with the screen when it closes meanwhile.
    if (!::isMounted(self) || !open) co_return;
    // Read before deleteLater, since the field is a child of the dialog.
    const QString email = emailField->text().trimmed();
    // This dialog has no WA_DeleteOnClose, so it is scheduled for deletion here after its field
    // has been read.
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return;
    co_await _sendPasswordReset(email);
}

QCoro::Task<> LoginScreen::_sendPasswordReset(QString email)
{
    // When another flow holds the guard, the reset request is dropped without a message.
    auto busy = _busy.tryStart();
    if (!busy) co_return;
    QPointer<LoginScreen> self(this);
    try {
        co_await AuthService::instance().sendPasswordResetEmail(email);
        if (!::isMounted(self)) co_return;
        auto* dialog = new AppDialog(this, QStringLiteral("Email Terkirim!"));
        dialog->setObjectName(QStringLiteral("resetSentDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* titleIcon = new QLabel(dialog->titleLabel()->parentWidget());
        titleIcon->setPixmap(Icons::pixmap(QStringLiteral("email"), Theme::primary, 24));
        if (auto* titleRow = qobject_cast<QBoxLayout*>(dialog->titleLabel()->parentWidget()->layout()))
            titleRow->insertWidget(std::max(titleRow->indexOf(dialog->titleLabel()), 0), titleIcon);
        else titleIcon->hide();
        dialog->setText(
            QStringLiteral("Link reset password telah dikirim ke:\n\n") + email
            + QStringLiteral("\n\nCek inbox (atau folder Spam) kamu dan ikuti instruksi di email tersebut."));
        dialog->addAction(QStringLiteral("OK"), QDialog::Accepted, true);
        dialog->open();
    } catch (const AuthException& e) {
        if (::isMounted(self)) SnackBar::error(this, passwordResetFailureText(e.code(), e.message()));
    } catch (const std::exception&) {
        // Other failures (a service that never started) are not reported on this page.
    }
}

// Three outcomes. A user id saved in SignedInState goes straight to the employee list without any
// input. Otherwise a typed e-mail is looked up on the back end and the typed password is verified
// against that user. Otherwise, or when no such user exists, a warning asks for the owner's
// e-mail.
QCoro::Task<> LoginScreen::_backToEmployeeLogin()
{
    if (_busy.isBusy()) co_return;
    QPointer<LoginScreen> self(this);
    try {
        if (const auto savedId = SignedInState::userId()) {
            if (auto* stack = pageStack()) stack->announce(SessionChange::AccountChosen, *savedId);
            co_return;
        }

        const QString email = _emailField->text().trimmed();
        const QString password = _passwordField->text();
        if (!email.isEmpty()) {
            // The token is released by hand before each snack bar or announcement, so the guard is
            // already free when the outcome is shown.
            auto busy = _busy.tryStart();
            std::optional<User> record;
            std::optional<PasswordCheck> lookupFailure;
            try {
                record = co_await ApiService::getUserByEmail(email);
            } catch (const std::exception& e) {
                lookupFailure = failedRequestCheck(e);
            }
            if (lookupFailure) {
                busy.release();
                if (::isMounted(self)) SnackBar::error(this, accountLookupFailureText(*lookupFailure));
                co_return;
            }
            if (record && record->id) {
                // The password is checked by the back end against the found user, not by the auth
                // service; an empty password field is sent as it is.
                const PasswordCheck check = co_await ApiService::verifyPassword(password, *record->id);
                busy.release();
                if (!::isMounted(self)) co_return;
                if (check != PasswordCheck::Accepted) {
                    // For any result other than Accepted, passwordCheckText chooses the text, with
                    // "Password salah." as its second argument.
                    SnackBar::error(this, passwordCheckText(check, QStringLiteral("Password salah.")));
                    co_return;
                }
                if (auto* stack = pageStack()) stack->announce(SessionChange::AccountChosen, *record->id);
                co_return;
            }
            // An unknown e-mail or a record without id ends in the same warning as an empty e-mail
            // field.
            busy.release();
        }
        if (::isMounted(self))
            SnackBar::warning(this, QStringLiteral("Masukkan email Owner di kolom email, lalu tekan tombol ini lagi."));
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
    }
}
