/*
 * Runs a three-step sign-up for a new owner. Step 1 checks the typed address, creates a cloud auth
 * account for it with a temporary password and sends a verification mail. Step 2 reloads that
 * account until it reports the address verified. Step 3 checks the names and password, sets the
 * chosen password, creates the user record through ApiService and signs out. _setStep alone
 * switches the stacked page, the animated indicator and the fields that depend on the step. The
 * four step actions share the SingleFlight _busy, and after their awaits they check
 * ::isMounted(self) before touching widgets.
 */
#include "screens/signin/register_screen.h"

#include "models/user.h"
#include "screens/signin/login_form_field.h"
#include "screens/signin/register_rules.h"
#include "services/api_service.h"
#include "utils/errors.h"
#include "widgets/icons.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Colour of steps not yet reached and connectors not yet done; blend fades from it toward
// Theme::primary.
const QColor stepGrey{0xBD, 0xBD, 0xBD};

// Mixes the two colours channel by channel in a straight line; for example t = 0.25 gives three
// quarters of from and one quarter of to. The result is always opaque.
QColor blend(const QColor& from, const QColor& to, double t)
{
    // Callers pass raw distances such as _shownStep - i, which run below 0 and above 1. Clamping
    // turns anything under 0 into plain from and anything over 1 into plain to.
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

// A heading or note of the steps: centred and wrapped.
QLabel* centred(QLabel* label)
{
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The large heading icon of each step page, drawn in the primary colour.
QLabel* iconLabel(const QString& icon, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(icon, Theme::primary, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// ---- StepItem ------------------------------------------------------------------------------------

StepItem::StepItem(const QString& number, const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    // A fixed 22 px circle holds the number, aligned to the top so that wrapped text leaves the
    // badge beside its first line.
    auto* circle = new QLabel(number, this);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(22, 22);
    Theme::setLook(circle, "stepNumber");
    Theme::setTextRole(circle, Theme::TextRole::Badge);
    Theme::setTextColor(circle, Theme::onPrimary);
    row->addWidget(circle, 0, Qt::AlignTop);
    auto* line = new QLabel(text, this);
    line->setWordWrap(true);
    // Stretch 1 lets the text take all the width the circle leaves.
    row->addWidget(line, 1);
}

// ---- RegisterStepIndicator -----------------------------------------------------------------------

RegisterStepIndicator::RegisterStepIndicator(QWidget* parent) : QWidget(parent)
{
    // The animation moves _shownStep, a fractional step position, from its current value to the
    // new step over 300 ms. Each new value triggers a repaint, so colours fade rather than jump.
    _animation = new QVariantAnimation(this);
    _animation->setDuration(300);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _shownStep = value.toDouble();
        update();
    });
    setMinimumHeight(64);
}

// _step changes at once and drives the numbers, check marks and captions; only the colours follow
// the animated _shownStep. Setting the same step again returns early, so a running fade is not
// restarted.
void RegisterStepIndicator::setCurrentStep(int step)
{
    if (step == _step) return;
    _step = step;
    _animation->stop();
    // Starting from _shownStep rather than the old step means a change made mid-fade continues
    // from what is on screen.
    _animation->setStartValue(_shownStep);
    _animation->setEndValue(double(step));
    _animation->start();
}

QSize RegisterStepIndicator::sizeHint() const
{
    return {360, 64};
}

// The drawing is at most 420 px wide and centred, with the outer circle centres 40 px in from each
// side. At a width of 360: w = 360, left = 40, spacing = 140, so the centres sit at x = 40, 180
// and 320. At 600: w = 420, left = 130, spacing = 170.
void RegisterStepIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString captions[] = {QStringLiteral("Email"), QStringLiteral("Verifikasi"), QStringLiteral("Detail")};
    const double radius = 16;
    const double w = std::min(width(), 420);
    const double left = (width() - w) / 2 + 40;
    const double spacing = (w - 80) / 2;
    const double cy = 20;
    for (int i = 0; i < 2; ++i) {
        // A connector turns green once the step on its left is done.
        const double done = _shownStep - (i + 1);
        p.setPen(QPen(blend(stepGrey, Theme::primary, done), 2));
        // Each connector stops radius + 6 px short of both circles, leaving a gap around them.
        p.drawLine(QPointF(left + i * spacing + radius + 6, cy), QPointF(left + (i + 1) * spacing - radius - 6, cy));
    }
    for (int i = 0; i < 3; ++i) {
        const int number = i + 1;
        const QPointF centre(left + i * spacing, cy);
        const double reached = _shownStep - i; // >= 1 once this step is current or done
        p.setPen(Qt::NoPen);
        // Circle i is fully primary once _shownStep reaches i + 1, i.e. when its step is current
        // or done.
        p.setBrush(blend(stepGrey, Theme::primary, reached));
        p.drawEllipse(centre, radius, radius);
        p.setFont(Theme::font(Theme::TextRole::BodyStrong));
        const QRectF circle(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
        // Done steps show a check icon inset 7 px in the circle, and the current step shows its
        // number on the primary colour. Later steps show a grey number.
        if (number < _step) {
            p.drawPixmap(circle.adjusted(7, 7, -7, -7).toRect(),
                         Icons::pixmap(QStringLiteral("check"), Theme::onPrimary, 18));
        } else {
            p.setPen(number == _step ? Theme::onPrimary : QColor(0x75, 0x75, 0x75));
            p.drawText(circle, Qt::AlignCenter, QString::number(number));
        }
        QFont font = Theme::font(Theme::TextRole::Caption);
        font.setBold(number == _step);
        p.setFont(font);
        // Caption colours are primary for the current step, the surface text colour for done steps
        // and light grey for later ones.
        p.setPen(number == _step ? Theme::primary : (number < _step ? Theme::onSurface : QColor(0x9E, 0x9E, 0x9E)));
        // Each caption sits in a 100 px box centred under its circle, 4 px below it.
        p.drawText(QRectF(centre.x() - 50, cy + radius + 4, 100, 18), Qt::AlignCenter, captions[i]);
    }
}

// ---- RegisterStepButton --------------------------------------------------------------------------

RegisterStepButton::RegisterStepButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent), _icon(icon)
{
    setIconSize(QSize(20, 20));
    setMinimumHeight(48);
    setCursor(Qt::PointingHandCursor);
    // The spinner is a child of the button, hidden until setBusy(true). It ignores the mouse, so
    // it never takes the button's clicks.
    _spinner = new Spinner(this, 18);
    _spinner->setStrokeWidth(2.5);
    _spinner->setColor(Theme::outline);
    _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    _spinner->hide();
}

void RegisterStepButton::setBusy(bool busy)
{
    // Repeating the same state does nothing, so the saved icon is never swapped twice.
    if (busy == _busy) return;
    _busy = busy;
    // Disabling the button blocks further clicks while the step runs.
    setEnabled(!busy);
    if (busy) {
        // A blank icon of the same size keeps the label where it was.
        QPixmap blank(iconSize());
        blank.fill(Qt::transparent);
        setIcon(QIcon(blank));
        _placeSpinner();
        _spinner->show();
    } else {
        // Puts back the icon saved at construction, since setIcon replaced it with the blank one.
        setIcon(_icon);
        _spinner->hide();
    }
}

void RegisterStepButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // The button's width decides where the icon slot lands, so the spinner is moved on every
    // resize.
    _placeSpinner();
}

// Estimates where the button draws its icon: icon, a 4 px gap and the text centred as one group,
// with the spinner centred over the icon slot. For width 300, icon 20 and text 156: total = 180, x
// = 60 + (20 - 18) / 2 = 61. A label wider than the button clamps x to 0.
void RegisterStepButton::_placeSpinner()
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int total = iconSize().width() + 4 + textWidth;
    const int x = (width() - total) / 2 + (iconSize().width() - _spinner->width()) / 2;
    _spinner->move(std::max(0, x), (height() - _spinner->height()) / 2);
}

// ---- RegisterScreen ------------------------------------------------------------------------------

RegisterScreen::RegisterScreen(QWidget* parent) : Page(QStringLiteral("Daftar Akun"), parent)
{
    setObjectName(QStringLiteral("registerScreen"));
    // The column stays between 320 and 480 px wide and scrolls when the steps are taller than the
    // screen.
    auto* scroll = ScrollColumn::fill(body(), {.margins = {24, 16, 24, 24},
                                               .spacing = 16,
                                               .maximumWidth = 480,
                                               .minimumWidth = 320,
                                               .styleColumnMargins = true});
    QWidget* column = scroll->content();
    QVBoxLayout* layout = scroll->column();
    layout->addWidget(_buildStepIndicator());
    // _steps must exist before the builders run, because each page takes it as its parent.
    _steps = new QStackedWidget(column);
    _steps->setObjectName(QStringLiteral("registerSteps"));
    // Insertion order fixes page index = step - 1, which _setStep relies on.
    _steps->addWidget(_buildStep1());
    _steps->addWidget(_buildStep2());
    _steps->addWidget(_buildStep3());
    layout->addWidget(_steps);
    layout->addStretch();
    // _setStep(1) runs last, because it uses the indicator and the fields that the builders
    // create.
    _setStep(1);
}

QWidget* RegisterScreen::_buildStepIndicator()
{
    _indicator = new RegisterStepIndicator(body());
    _indicator->setObjectName(QStringLiteral("stepIndicator"));
    return _indicator;
}

QWidget* RegisterScreen::_buildStep1()
{
    auto* page = new QWidget(_steps);
    page->setObjectName(QStringLiteral("step1"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->addWidget(iconLabel(QStringLiteral("email"), 72, page));
    layout->addWidget(centred(Theme::label(QStringLiteral("Masukkan Email Kamu"), Theme::TextRole::PageTitle, page)));
    layout->addWidget(centred(Theme::label(QStringLiteral("Kami akan mengirim link verifikasi ke email anda."),
                                           Theme::TextRole::Body, page, Theme::onSurfaceVariant)));
    layout->addSpacing(8);
    _emailField = new LoginFormField(QStringLiteral("Email"), page);
    _emailField->setObjectName(QStringLiteral("emailField"));
    _emailField->setLeadingIcon(Icons::icon(QStringLiteral("email"), Theme::onSurfaceVariant));
    _emailField->edit()->setPlaceholderText(QStringLiteral("contoh@email.com"));
    _emailField->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    layout->addWidget(_emailField);

    auto* send = new RegisterStepButton(Icons::icon(QStringLiteral("send"), Theme::onPrimary, 20),
                                        QStringLiteral("Kirim Email Verifikasi"), page);
    send->setObjectName(QStringLiteral("sendVerificationButton"));
    // Joins this button to the shared busy guard.
    _busy.attach(send);
    layout->addWidget(send);
    connect(send, &QPushButton::clicked, this, [this] { _sendVerificationEmail(); });
    // Pressing Enter in the field does the same as clicking. _sendVerificationEmail itself ignores
    // calls while _busy is taken.
    connect(_emailField->edit(), &QLineEdit::returnPressed, this, [this] { _sendVerificationEmail(); });
    layout->addStretch(1);
    return page;
}

QWidget* RegisterScreen::_buildStep2()
{
    auto* page = new QWidget(_steps);
    page->setObjectName(QStringLiteral("step2"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->addWidget(iconLabel(QStringLiteral("mark_email_unread"), 72, page));
    layout->addWidget(centred(Theme::label(QStringLiteral("Cek Email Kamu"), Theme::TextRole::PageTitle, page)));
    // Left empty until _setStep(2) writes the address into it. Rich text is needed for the <br>
    // and coloured <b> it gets.
    _sentToLabel = centred(Theme::label(QString(), Theme::TextRole::Body, page));
    _sentToLabel->setObjectName(QStringLiteral("sentToLabel"));
    _sentToLabel->setTextFormat(Qt::RichText);
    layout->addWidget(_sentToLabel);

    auto* box = new QWidget(page);
    // Lets a style-sheet background show on this plain QWidget.
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setObjectName(QStringLiteral("stepsBox"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 12, 16, 12);
    auto* boxTitle = new QLabel(QStringLiteral("Langkah-langkah:"), box);
    Theme::setTextRole(boxTitle, Theme::TextRole::BodyStrong);
    boxLayout->addWidget(boxTitle);
    const QString lines[] = {
        QStringLiteral("Buka aplikasi email di HP kamu"),
        QStringLiteral("Cari email dari Firebase/Tavelo"),
        QStringLiteral("Klik link \"Verify Email\""),
        QStringLiteral("Kalau tidak muncul, cek folder Spam"),
        QStringLiteral("Kembali ke sini dan klik tombol di bawah"),
    };
    for (int i = 0; i < 5; ++i) boxLayout->addWidget(new StepItem(QString::number(i + 1), lines[i], box));
    layout->addWidget(box);

    auto* check = new RegisterStepButton(Icons::icon(QStringLiteral("verified_user"), Theme::onPrimary, 20),
                                         QStringLiteral("Saya Sudah Verifikasi"), page);
    check->setObjectName(QStringLiteral("checkVerificationButton"));
    _busy.attach(check);
    layout->addWidget(check);

    auto* resend = new QPushButton(Icons::icon(QStringLiteral("refresh"), Theme::primary, 20),
                                   QStringLiteral("Kirim Ulang Email"), page);
    resend->setObjectName(QStringLiteral("resendVerificationButton"));
    Theme::setButtonVariant(resend, Theme::ButtonVariant::Outlined);
    resend->setMinimumHeight(44);
    resend->setCursor(Qt::PointingHandCursor);
    // Resend is not attached as a step button, yet it is disabled while any step action runs. The
    // change-email button has no such link.
    _busy.onBusyChanged(resend, [resend](bool busy) { resend->setEnabled(!busy); });
    layout->addWidget(resend);

    auto* change = new QPushButton(QStringLiteral("Ganti Email"), page);
    change->setObjectName(QStringLiteral("changeEmailButton"));
    Theme::setButtonVariant(change, Theme::ButtonVariant::Text);
    change->setCursor(Qt::PointingHandCursor);
    layout->addWidget(change, 0, Qt::AlignHCenter);

    connect(check, &QPushButton::clicked, this, [this] { _checkVerification(); });
    connect(resend, &QPushButton::clicked, this, [this] { _resendVerification(); });
    connect(change, &QPushButton::clicked, this, [this] { _changeEmail(); });
    layout->addStretch(1);
    return page;
}

QWidget* RegisterScreen::_buildStep3()
{
    auto* page = new QWidget(_steps);
    page->setObjectName(QStringLiteral("step3"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->addWidget(iconLabel(QStringLiteral("store"), 72, page));
    layout->addWidget(centred(Theme::label(QStringLiteral("Lengkapi Akun Kamu"), Theme::TextRole::PageTitle, page)));
    layout->addWidget(
        centred(Theme::label(QStringLiteral("Isi data pemilik, nama usaha, dan buat password untuk login."),
                             Theme::TextRole::Body, page, Theme::onSurfaceVariant)));

    // Read-only; _setStep(3) fills it with the verified address.
    _emailReadOnlyField = new LoginFormField(QStringLiteral("Email"), page);
    _emailReadOnlyField->setObjectName(QStringLiteral("verifiedEmailField"));
    _emailReadOnlyField->setLeadingIcon(Icons::icon(QStringLiteral("email"), Theme::onSurfaceVariant));
    _emailReadOnlyField->edit()->setReadOnly(true);
    layout->addWidget(_emailReadOnlyField);

    _accountNameField = new LoginFormField(QStringLiteral("Nama Akun / Pemilik"), page);
    _accountNameField->setObjectName(QStringLiteral("accountNameField"));
    _accountNameField->setLeadingIcon(Icons::icon(QStringLiteral("person"), Theme::onSurfaceVariant));
    _accountNameField->setHelperText(QStringLiteral("Nama pemilik atau pengelola akun ini"));
    _accountNameField->edit()->setPlaceholderText(QStringLiteral("Budi Santoso"));
    layout->addWidget(_accountNameField);

    _businessNameField = new LoginFormField(QStringLiteral("Nama Usaha / Restoran"), page);
    _businessNameField->setObjectName(QStringLiteral("businessNameField"));
    _businessNameField->setLeadingIcon(Icons::icon(QStringLiteral("store"), Theme::onSurfaceVariant));
    _businessNameField->setHelperText(QStringLiteral("Nama bisnis atau restoran yang akan ditampilkan di struk"));
    _businessNameField->edit()->setPlaceholderText(QStringLiteral("Warung Makan Sederhana"));
    layout->addWidget(_businessNameField);

    _passwordField = new LoginFormField(QStringLiteral("Buat Password"), page);
    _passwordField->setObjectName(QStringLiteral("newPasswordField"));
    _passwordField->setLeadingIcon(Icons::icon(QStringLiteral("lock"), Theme::onSurfaceVariant));
    _passwordField->edit()->setPlaceholderText(QStringLiteral("Minimal 6 karakter"));
    _passwordField->makePasswordField();
    layout->addWidget(_passwordField);

    _confirmField = new LoginFormField(QStringLiteral("Konfirmasi Password"), page);
    _confirmField->setObjectName(QStringLiteral("confirmPasswordField"));
    _confirmField->setLeadingIcon(Icons::icon(QStringLiteral("lock"), Theme::onSurfaceVariant));
    _confirmField->makePasswordField();
    layout->addWidget(_confirmField);

    auto* complete = new RegisterStepButton(Icons::icon(QStringLiteral("check"), Theme::onPrimary, 20),
                                            QStringLiteral("Selesaikan Pendaftaran"), page);
    complete->setObjectName(QStringLiteral("completeRegistrationButton"));
    _busy.attach(complete);
    layout->addWidget(complete);
    connect(complete, &QPushButton::clicked, this, [this] { _completeRegistration(); });
    // Pressing Enter in the confirmation field submits the same way as the button.
    connect(_confirmField->edit(), &QLineEdit::returnPressed, this, [this] { _completeRegistration(); });
    layout->addStretch(1);
    return page;
}

// The step number, the indicator and the visible page are switched before the dependent fields are
// filled.
void RegisterScreen::_setStep(int step)
{
    _currentStep = step;
    _indicator->setCurrentStep(step);
    _steps->setCurrentIndex(step - 1);
    // The stack is as tall as the step it shows, not as the tallest of the three.
    for (int index = 0; index < _steps->count(); ++index)
        _steps->widget(index)->setSizePolicy(QSizePolicy::Preferred,
                                             index == step - 1 ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // Asks the layout to re-read the size policies just changed.
    _steps->updateGeometry();
    // At step 3 the address comes from the verified account when there is one; otherwise it is the
    // typed text, trimmed.
    const QString email = _verifiedUser && step == 3 ? _verifiedUser->email : _emailField->text().trimmed();
    if (step == 2) {
        // The address is HTML-escaped because the label renders rich text.
        _sentToLabel->setText(
            QStringLiteral("Link verifikasi telah dikirim ke:<br><b style=\"color: %1;\">%2</b><br><br>"
                           "Buka email tersebut dan klik tombol<br>\"Verify Email\", lalu kembali ke sini.")
                .arg(Theme::cssColor(Theme::primary), email.toHtmlEscaped()));
    }
    if (step == 3) {
        _emailReadOnlyField->setText(email);
        _accountNameField->setFocus();
    }
    if (step == 1) _emailField->setFocus();
}

// Validates the address, then tries to create the account. If the address is taken, it tries to
// resume an earlier attempt with the same temporary password. A resumed account that is already
// verified goes straight to step 3, unless it already has a user record. Otherwise a verification
// mail is sent and the screen moves to step 2.
QCoro::Task<> RegisterScreen::_sendVerificationEmail()
{
    // Returns before validating, so the field's error is not changed while another action runs.
    if (_busy.isBusy()) co_return;
    const auto emailError = registerEmailError(_emailField->text());
    _emailField->setError(emailError);
    // An invalid address stops here with its error shown and _busy untaken.
    if (emailError) co_return;

    // If tryStart yields nothing, another action holds _busy and this one does nothing.
    auto busy = _busy.tryStart();
    if (!busy) co_return;
    // The QPointer goes null if the screen is destroyed during an await, which is what the later
    // ::isMounted(self) checks look at.
    QPointer<RegisterScreen> self(this);
    const QString email = _emailField->text().trimmed();
    // The resume path signs in with this value, so it succeeds only when it matches the password
    // used when the account was first created.
    const QString temporaryPassword = registrationTemporaryPassword();
    AuthService& auth = AuthService::instance();

    try {
        bool alreadyInUse = false;
        try {
            co_await auth.createUserWithEmailAndPassword(email, temporaryPassword);
        } catch (const AuthException& e) {
            // Only an address already in use is absorbed; every other auth error is rethrown to
            // the outer handlers.
            if (e.code() != QLatin1String("email-already-in-use")) throw;
            alreadyInUse = true;
        }

        if (alreadyInUse) {
            // A registration begun earlier still carries the temporary password: resume it.
            std::optional<AuthUser> resumed;
            try {
                // Any failure of this sign-in counts as "not resumable" and ends with the warning
                // below, with no step change.
                resumed = co_await auth.signInWithEmailAndPassword(email, temporaryPassword);
            } catch (const std::exception&) {
                resumed.reset();
            }
            if (!resumed) {
                if (::isMounted(self))
                    SnackBar::warning(this, QStringLiteral(
                                                "Email sudah terdaftar. Gunakan fitur \"Lupa Password\" untuk reset."));
                co_return;
            }
            if (resumed->emailVerified) {
                // Verified but never completed: without an account record it goes on at step 3.
                const std::optional<User> record = co_await ApiService::getUserByEmail(resumed->email);
                if (!::isMounted(self)) co_return;
                // A user record means registration was finished before, so the screen closes.
                if (record) {
                    SnackBar::warning(this,
                                      QStringLiteral("Email ini sudah terdaftar & terverifikasi. Silakan Login."));
                    close();
                    co_return;
                }
                _verifiedUser = resumed;
                _setStep(3);
                SnackBar::success(this, QStringLiteral("✅ Email berhasil diverifikasi!"));
                co_return;
            }
        }

        // Reached for a new account or a resumed unverified one. Either way the signed-in account
        // gets a fresh verification mail.
        co_await auth.sendEmailVerification();
        if (::isMounted(self)) _setStep(2);
    } catch (const AuthException& e) {
        // Auth errors are turned into text by their code; any other exception uses errorText.
        if (::isMounted(self)) SnackBar::error(this, registrationStartFailureText(e.code(), e.message()));
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
    }
}

// Reloads the signed-in account made in step 1 so that emailVerified is fresh. It moves on to step
// 3 only if the address is verified.
QCoro::Task<> RegisterScreen::_checkVerification()
{
    auto busy = _busy.tryStart();
    if (!busy) co_return;
    QPointer<RegisterScreen> self(this);
    AuthService& auth = AuthService::instance();
    try {
        // With no signed-in account there is nothing to check, so the flow goes back to step 1.
        if (!auth.currentUser()) {
            SnackBar::error(this, QStringLiteral("Sesi habis. Mulai ulang pendaftaran."));
            _setStep(1);
            co_return;
        }
        co_await auth.reload();
        if (!::isMounted(self)) co_return;
        const std::optional<AuthUser> account = auth.currentUser();
        if (!account || !account->emailVerified) {
            SnackBar::warning(this,
                              QStringLiteral("Email belum diverifikasi. Cek inbox kamu dan klik link yang dikirim."),
                              3000);
            co_return;
        }
        // Step 3 and _completeRegistration both depend on _verifiedUser being set here.
        _verifiedUser = account;
        _setStep(3);
        SnackBar::success(this, QStringLiteral("✅ Email berhasil diverifikasi!"));
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
    }
}

QCoro::Task<> RegisterScreen::_resendVerification()
{
    auto busy = _busy.tryStart();
    if (!busy) co_return;
    QPointer<RegisterScreen> self(this);
    AuthService& auth = AuthService::instance();
    try {
        if (!auth.currentUser()) {
            SnackBar::error(this, QStringLiteral("Sesi habis. Mulai ulang pendaftaran."));
            _setStep(1);
            co_return;
        }
        co_await auth.sendEmailVerification();
        if (::isMounted(self))
            SnackBar::success(this,
                              QStringLiteral("Email verifikasi dikirim ulang ke ") + _emailField->text().trimmed());
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Gagal kirim ulang: ") + errorText(e));
    }
}

namespace {
// Deletes the signed-in cloud account and ignores every failure; nobody waits for it.
QCoro::Task<> deleteCloudAccountQuietly()
{
    try {
        co_await AuthService::instance().deleteUser();
    } catch (...) {
    }
}
} // namespace

// Starts deleting the signed-in cloud account without waiting for it. It then forgets the verified
// user and returns to step 1, where the old address is still in the field.
void RegisterScreen::_changeEmail()
{
    if (AuthService::instance().currentUser()) deleteCloudAccountQuietly();
    _verifiedUser.reset();
    _setStep(1);
}

// Validates all four fields, replaces the temporary password with the chosen one and makes sure no
// user record exists yet. It then creates the record and signs out.
QCoro::Task<> RegisterScreen::_completeRegistration()
{
    if (_busy.isBusy()) co_return;
    const auto nameError = accountNameError(_accountNameField->text());
    const auto businessError = businessNameError(_businessNameField->text());
    const auto passwordError = newPasswordError(_passwordField->text());
    // All four errors are computed and set together, so every field shows its own message in one
    // pass.
    const auto confirmError = passwordConfirmationError(_confirmField->text(), _passwordField->text());
    _accountNameField->setError(nameError);
    _businessNameField->setError(businessError);
    _passwordField->setError(passwordError);
    _confirmField->setError(confirmError);
    // Besides field errors, it stops when no verified account is held.
    if (nameError || businessError || passwordError || confirmError || !_verifiedUser) co_return;

    auto busy = _busy.tryStart();
    if (!busy) co_return;
    QPointer<RegisterScreen> self(this);
    // The address as the cloud service keeps it, so that sign-in finds the record by it.
    const QString email = _verifiedUser->email.isEmpty() ? _emailField->text().trimmed() : _verifiedUser->email;
    const QString accountName = _accountNameField->text().trimmed();
    const QString businessName = _businessNameField->text().trimmed();
    const QString password = _passwordField->text();
    AuthService& auth = AuthService::instance();

    try {
        // The password is changed first. A requires-recent-login failure here sends the user back
        // to step 1, where the address is sent again.
        co_await auth.updatePassword(password);

        // An existing record for this address means the account is already set up, so the screen
        // closes without creating another.
        const std::optional<User> existing = co_await ApiService::getUserByEmail(email);
        if (existing) {
            if (::isMounted(self)) {
                SnackBar::warning(this, QStringLiteral("Email sudah terdaftar di perangkat ini. Silakan Login."));
                close();
            }
            co_return;
        }

        User user;
        user.accountName = accountName;
        user.email = email;
        user.password = password;
        user.restaurantName = businessName;
        co_await ApiService::createUser(std::move(user));
        // Ends the cloud session once the record exists, so the screen closes signed out.
        co_await auth.signOut();

        if (::isMounted(self)) {
            SnackBar::success(this, QStringLiteral("✅ Akun berhasil dibuat! Silakan Login."), 3000);
            close();
        }
    } catch (const AuthException& e) {
        if (::isMounted(self)) {
            if (e.code() == QLatin1String("requires-recent-login")) _setStep(1);
            SnackBar::error(this, registrationCompleteFailureText(e.code(), e.message()));
        }
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
    }
}

// Starts _leave without waiting for it.
void RegisterScreen::onBackPressed()
{
    _leave();
}

// At step 1 the screen closes at once. At later steps it first deletes the cloud account. _leaving
// makes repeated back presses return while the delete is pending.
QCoro::Task<> RegisterScreen::_leave()
{
    if (_leaving) co_return;
    if (_currentStep == 1) {
        close();
        co_return;
    }
    _leaving = true;
    QPointer<RegisterScreen> self(this);
    try {
        // Any failure of the delete is swallowed and closing goes ahead.
        co_await AuthService::instance().deleteUser();
    } catch (...) {
        // Leaving goes on whatever the service says.
    }
    // If the screen was destroyed meanwhile, no member may be touched.
    if (!::isMounted(self)) co_return;
    _leaving = false;
    close();
}
