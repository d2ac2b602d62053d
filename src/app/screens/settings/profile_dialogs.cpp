// The settings hub's two full-access dialogs: profile editing and the branch data reset.
#include "screens/settings/settings_screen.h"

#include "providers/branch_provider.h"
#include "services/api_service.h"
#include "services/sales_changes.h"
#include "utils/errors.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/image_picker.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QAction>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Side, in pixels, of the square avatar button and of the picked or fetched picture drawn on it;
// both drawing paths scale to it.
constexpr int kAvatarSize = 96;

// Builds one pre-filled form field. The object name is how _saveProfile finds the field again
// through findChild, so each name used here must match the one read there.
QLineEdit* field(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(objectName);
    return edit;
}

// The dialog's avatar: an address is fetched; a local file only when picked in this session.
void paintChosenImage(QToolButton* avatar, const std::optional<QString>& image)
{
    // The camera icon is set first and stays whenever there is no image, the picked file cannot be
    // decoded or the fetch fails or returns nothing.
    avatar->setIcon(Icons::icon(QStringLiteral("camera_alt"), Theme::outline, 36));
    avatar->setIconSize(QSize(36, 36));
    if (!image || image->isEmpty()) return;
    if (isPickedImageFile(*image)) {
        const QPixmap local(*image);
        if (!local.isNull()) {
            // KeepAspectRatioByExpanding fills the whole square and lets the longer side overflow:
            // a 200×100 picture becomes 192×96.
            avatar->setIcon(QIcon(
                local.scaled(kAvatarSize, kAvatarSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
            avatar->setIconSize(QSize(kAvatarSize, kAvatarSize));
        }
        return;
    }
    if (!isRemoteImageAddress(*image)) return;
    // The lambda is called at once and its task is not awaited. The QPointer becomes null if the
    // button is deleted while the fetch is pending, and the check after the await then skips the
    // drawing.
    [](QPointer<QToolButton> target, QString address) -> QCoro::Task<> {
        const QPixmap fetched = co_await fetchNetworkImage(address);
        if (!target || fetched.isNull()) co_return;
        target->setIcon(
            QIcon(fetched.scaled(kAvatarSize, kAvatarSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
        target->setIconSize(QSize(kAvatarSize, kAvatarSize));
    }(QPointer<QToolButton>(avatar), *image);
}

} // namespace

// Builds the profile form, wires the avatar and save buttons, and awaits the dialog. Saving
// happens in _saveProfile, not here. Without a loaded user nothing opens.
QCoro::Task<> SettingsScreen::_showEditDialog()
{
    if (!_user) co_return;
    QPointer self(this);
    QPointer<AppDialog> dialog = new AppDialog(this, QStringLiteral("Edit Profil"));
    dialog->setObjectName(QStringLiteral("editProfileDialog"));
    dialog->setMinimumWidth(420);
    // Shared by the avatar click handler and the save handler. It starts at the stored image and
    // holds the newest pick, so a pick made before "Simpan" is what gets saved.
    auto chosenImage = std::make_shared<std::optional<QString>>(_user->profileImage);

    auto* column = new QVBoxLayout(dialog->content());
    auto* avatar = new QToolButton(dialog->content());
    avatar->setToolTip(QStringLiteral("Ganti Foto Profil"));
    avatar->setObjectName(QStringLiteral("profileAvatarButton"));
    avatar->setFixedSize(kAvatarSize, kAvatarSize);
    avatar->setCursor(Qt::PointingHandCursor);
    paintChosenImage(avatar, *chosenImage);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(QStringLiteral("Tap foto untuk ubah"), dialog->content());
    Theme::setTextRole(hint, Theme::TextRole::Caption);
    Theme::setTextColor(hint, Theme::outline);
    column->addWidget(hint, 0, Qt::AlignHCenter);

    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->addRow(QStringLiteral("Nama Akun"),
                 field(_user->accountName, QStringLiteral("profileAccountName"), dialog->content()));
    form->addRow(QStringLiteral("Nama Restoran"),
                 field(_user->restaurantName, QStringLiteral("profileRestaurantName"), dialog->content()));
    form->addRow(QStringLiteral("Email Address"),
                 field(_user->email, QStringLiteral("profileEmail"), dialog->content()));
    auto* phone = field(_user->phone.value_or(QString()), QStringLiteral("profilePhoneField"), dialog->content());
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    form->addRow(QStringLiteral("No Telfon"), phone);
    column->addLayout(form);

    // The dialog is the connection's context object, so the connection ends when the dialog is
    // destroyed. The inner task is not awaited.
    connect(avatar, &QToolButton::clicked, dialog, [dialog, avatar, chosenImage] {
        [](QPointer<AppDialog> owner, QPointer<QToolButton> button,
           std::shared_ptr<std::optional<QString>> chosen) -> QCoro::Task<> {
            try {
                const std::optional<QString> picked = co_await pickImageFile(owner.data(), ImageSource::Gallery);
                // While the picker was open, the dialog or button may have been closed. A nullopt
                // pick means the user chose nothing, and the earlier choice stays.
                if (!owner || !button || !picked) co_return;
                *chosen = *picked;
                paintChosenImage(button, *chosen);
            } catch (const std::exception& e) {
                // A picker failure shows an error on the dialog and leaves the current choice
                // unchanged.
                if (owner) SnackBar::error(owner, errorText(e));
            }
        }(dialog, avatar, chosenImage);
    });

    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("profileCancel"));
    // Passes -1 rather than a dialog result code. The dialog is accepted only by _saveProfile once
    // the update succeeds, so a failed save keeps the typed values.
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setObjectName(QStringLiteral("profileSave"));
    // The save button is disabled while a save is running, matching the tryStart guard in
    // _saveProfile.
    _profileSaving.onBusyChanged(save, [save](bool busy) { save->setEnabled(!busy); });
    // Each press starts a _saveProfile task that is not awaited. The QPointer lets that task
    // notice a dialog closed meanwhile.
    connect(save, &QPushButton::clicked, dialog, [this, dialog, chosenImage] { _saveProfile(dialog, chosenImage); });

    // Returns when the dialog closes by any path. The dialog is then deleted later, if it still
    // exists.
    co_await showDialog(dialog.data());
    if (dialog) dialog->deleteLater();
}

// Reads the form, uploads a newly picked photo if there is one, then sends the whole updated user.
// On success it closes the dialog, reloads the hub and reports. Any failure leaves the dialog open
// with an error snack bar.
QCoro::Task<> SettingsScreen::_saveProfile(QPointer<AppDialog> dialog,
                                           std::shared_ptr<std::optional<QString>> chosenImage)
{
    // A press while the save runs is ignored: one press, one update.
    auto busy = _profileSaving.tryStart();
    if (!busy || !dialog || !_user) co_return;
    QPointer self(this);
    // A field that cannot be found reads as an empty string, so it fails the required-field check
    // below rather than crashing.
    const auto text = [&dialog](const char* name) {
        auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        return edit ? edit->text() : QString();
    };
    const QString accountName = text("profileAccountName");
    const QString restaurantName = text("profileRestaurantName");
    const QString email = text("profileEmail");
    const QString phone = text("profilePhoneField");
    // The check is made on the untrimmed text, and returning here leaves the dialog open for
    // correction: an empty "Nama Akun" shows the error and sends nothing.
    if (accountName.isEmpty() || restaurantName.isEmpty()) {
        SnackBar::error(this, QStringLiteral("Nama dan Restoran wajib diisi"));
        co_return;
    }
    try {
        // By default the stored image value is sent unchanged; it is replaced only by a fresh
        // upload's result.
        std::optional<QString> profileImage = _user->profileImage;
        const std::optional<QString> chosen = *chosenImage;
        // Only a file the user picked in this session is read and uploaded; a stored path from the
        // back end is never opened as a file.
        if (chosen && !isRemoteImageAddress(*chosen) && isPickedImageFile(*chosen)) {
            QFile file(*chosen);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("Foto tidak dapat dibaca: " + file.errorString().toStdString());
            // The whole file is sent as Latin-1 Base64 text. The value returned by the upload
            // becomes the user's new image.
            const QString base64 = QString::fromLatin1(file.readAll().toBase64());
            profileImage = co_await ApiService::uploadProfileImage(base64, userId);
            // The screen may have been destroyed during the upload; then nothing more is done, not
            // even the user update.
            if (!::isMounted(self)) co_return;
        }
        UserChanges changes;
        changes.accountName = accountName.trimmed();
        changes.restaurantName = restaurantName.trimmed();
        changes.email = email.trimmed();
        changes.phone = phone.trimmed();
        changes.profileImage = profileImage;
        // copyWith builds the update from the current user and the changes. The trimmed texts go
        // to the back end, so " Budi " is saved as "Budi".
        const User updated = _user->copyWith(changes);
        co_await ApiService::updateUser(updated);
        if (!::isMounted(self)) co_return;
        if (dialog) dialog->accept();
        // Reloads the user and permissions so the profile card shows the saved values; the task is
        // not awaited.
        _loadPermissionsAndUser();
        SnackBar::success(this, QStringLiteral("Profil berhasil diupdate"));
    } catch (const std::exception& e) {
        // An upload or update failure lands here. The dialog stays open, so the user can try
        // again.
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Gagal menyimpan: ") + errorText(e));
    }
}

// Builds the branch-reset warning with a password field and awaits the dialog. A press on "Hapus
// Data" hands the captured branch to _verifyAndReset.
QCoro::Task<> SettingsScreen::_showResetDataDialog()
{
    // The branch is captured now: the reset acts on the branch that was active when it opened.
    const std::optional<int> branchId = BranchProvider::activeBranchId;
    // Is empty when no branch is active; in that case the text below shows the no-branch wording
    // instead of a name.
    const QString branchName = BranchProvider::activeBranchName.value_or(QString());

    QPointer<AppDialog> dialog = new AppDialog(this, QStringLiteral("Reset Data Cabang"));
    dialog->setObjectName(QStringLiteral("resetDataDialog"));
    dialog->setMinimumWidth(440);
    // Title, warning icon and emphasis are all set in the error color to mark the action as
    // destructive.
    Theme::setTextColor(dialog->titleLabel(), Theme::error);
    auto* column = new QVBoxLayout(dialog->content());
    auto* warning = new QLabel(dialog->content());
    warning->setPixmap(Icons::pixmap(QStringLiteral("warning"), Theme::error, 32));
    column->addWidget(warning, 0, Qt::AlignLeft);

    // The label renders rich text, so the branch name is HTML-escaped: a name "A&B" is stored as
    // "A&amp;B" and shown as "A&B".
    const QString target = branchId ? QStringLiteral("🏪 <b>%1</b>").arg(branchName.toHtmlEscaped())
                                    : QStringLiteral("🏪 <b>(tidak ada cabang aktif)</b>");
    auto* text = new QLabel(dialog->content());
    text->setObjectName(QStringLiteral("resetDataText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    // %1 takes the error color as CSS and %2 the branch line, in that order, in one arg call.
    text->setText(
        QStringLiteral("Tindakan ini akan menghapus <b style=\"color:%1\">PERMANEN </b>seluruh data Transaksi, "
                       "Menu, Bahan Baku, Varian, dan Pelanggan untuk cabang:<br><br>%2<br><br>"
                       "(Data Akun, Cabang &amp; Karyawan tetap aman).")
            .arg(Theme::cssColor(Theme::error), target));
    column->addWidget(text);

    // A label above the field, not a placeholder: it stays in sight once the user types.
    auto* passwordLabel = new QLabel(QStringLiteral("Masukkan Password Akun Anda"), dialog->content());
    passwordLabel->setObjectName(QStringLiteral("resetPasswordLabel"));
    Theme::setTextRole(passwordLabel, Theme::TextRole::Label);
    column->addWidget(passwordLabel);
    auto* password = new QLineEdit(dialog->content());
    password->setObjectName(QStringLiteral("resetPassword"));
    // Setting the buddy ties the label to the field for keyboard focus.
    passwordLabel->setBuddy(password);
    password->setEchoMode(QLineEdit::Password);
    password->addAction(Icons::icon(QStringLiteral("lock"), Theme::outline, 20), QLineEdit::LeadingPosition);
    QAction* toggle = password->addAction(Icons::icon(QStringLiteral("visibility_off"), Theme::outline, 20),
                                          QLineEdit::TrailingPosition);
    toggle->setObjectName(QStringLiteral("resetPasswordToggle"));
    // Flips between hidden and plain text. The icon names the new state: while the text is visible
    // it shows "visibility", and when hidden "visibility_off".
    connect(toggle, &QAction::triggered, password, [password, toggle] {
        const bool hidden = password->echoMode() == QLineEdit::Password;
        password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setIcon(
            Icons::icon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), Theme::outline, 20));
    });
    column->addWidget(password);
    auto* error = new QLabel(dialog->content());
    error->setObjectName(QStringLiteral("resetError"));
    // The connection and server texts are longer than the dialog is wide.
    error->setWordWrap(true);
    Theme::setTextRole(error, Theme::TextRole::Caption);
    Theme::setTextColor(error, Theme::error);
    // Stays hidden until showError gives it a non-empty message.
    error->hide();
    column->addWidget(error);
    // The back end checks an account's passwords in turn: the check may take a while.
    auto* checking = new QLabel(QStringLiteral("Memeriksa password…"), dialog->content());
    checking->setObjectName(QStringLiteral("resetChecking"));
    Theme::setTextRole(checking, Theme::TextRole::Caption);
    // Shown by _verifyAndReset only for the length of the server check.
    checking->hide();
    column->addWidget(checking);

    // Enter never erases: it presses "Batal".
    QPushButton* cancel = dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected);
    cancel->setObjectName(QStringLiteral("resetCancel"));
    dialog->setDefaultAction(cancel);
    // Passes -1 rather than a dialog result code. The dialog closes only after _verifyAndReset
    // accepts the password.
    QPushButton* erase = dialog->addAction(QStringLiteral("Hapus Data"), -1);
    erase->setObjectName(QStringLiteral("resetConfirm"));
    Theme::setButtonVariant(erase, Theme::ButtonVariant::Danger);
    // Passes the branch id and name captured when the dialog opened, not the provider's values at
    // the moment of the press.
    connect(erase, &QPushButton::clicked, dialog,
            [this, dialog, branchId, branchName] { _verifyAndReset(dialog, branchId, branchName); });

    co_await showDialog(dialog.data());
    if (dialog) dialog->deleteLater();
}

// Checks the typed password against the back end and, only when the result is Accepted, closes the
// dialog and starts the reset. Every other path leaves the dialog open with a message.
QCoro::Task<> SettingsScreen::_verifyAndReset(QPointer<AppDialog> dialog, std::optional<int> branchId,
                                              QString branchName)
{
    // A second press while a check is pending returns here and has no effect.
    auto busy = _resetVerifying.tryStart();
    if (!busy || !dialog) co_return;
    QPointer self(this);
    auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("resetPassword"));
    auto* error = dialog->findChild<QLabel*>(QStringLiteral("resetError"));
    // An empty message both clears and hides the error label.
    const auto showError = [error](const QString& message) {
        error->setText(message);
        error->setVisible(!message.isEmpty());
    };
    // As typed: a password of blanks goes to the back end unchanged.
    const QString typed = password->text();
    if (typed.isEmpty()) {
        showError(QStringLiteral("Password tidak boleh kosong!"));
        co_return;
    }
    // Clears an earlier failure before the new check starts.
    showError(QString());
    auto* checking = dialog->findChild<QLabel*>(QStringLiteral("resetChecking"));
    checking->show();
    const PasswordCheck check = co_await ApiService::verifyPassword(typed, userId);
    // After the await, the screen or the dialog may be gone, for example when "Batal" was pressed
    // during the check; then the result is dropped.
    if (!::isMounted(self) || !dialog) co_return;
    checking->hide();
    if (check != PasswordCheck::Accepted) {
        // passwordCheckText picks the message for each non-accepted result, with "Password salah!"
        // as the fallback wording.
        showError(passwordCheckText(check, QStringLiteral("Password salah!")));
        co_return;
    }
    dialog->accept();
    // The check guard is freed before the reset starts. The reset runs under its own _resetting
    // guard, so it does not depend on this one.
    busy.release();
    co_await _performFactoryReset(branchId, branchName);
}

// Runs the reset under a blocking progress dialog, announces the sales change, and reports success
// or failure. A reset already in progress makes a second call return at once.
QCoro::Task<> SettingsScreen::_performFactoryReset(std::optional<int> branchId, QString branchName)
{
    auto busy = _resetting.tryStart();
    if (!busy) co_return;
    QPointer self(this);
    QPointer<BlockingProgressDialog> progress = BlockingProgressDialog::start(this, QStringLiteral("Mereset data..."));
    if (progress) {
        progress->setObjectName(QStringLiteral("resetProgress"));
        progress->setIndicatorColor(Theme::error);
    }
    try {
        // A nullopt branch id is passed through as is.
        co_await ApiService::resetAllData(userId, branchId);
        // The branch's sales are gone: every screen that shows them reloads.
        SalesChanges::announce(branchId.value_or(-1));
        // The progress dialog is finished before the mount check, so it closes even when the
        // screen is already gone.
        if (progress) progress->finish();
        if (!::isMounted(self)) co_return;
        SnackBar::success(this, branchId ? QStringLiteral("Data cabang \"") + branchName
                                               + QStringLiteral("\" berhasil di-reset ✨")
                                         : QStringLiteral("Data berhasil di-reset ✨"));
    } catch (const std::exception& e) {
        // A reset whose answer was lost may have been made all the same.
        if (const auto* network = dynamic_cast<const NetworkError*>(&e); network && network->maybeApplied())
            SalesChanges::announce(branchId.value_or(-1));
        if (progress) progress->finish();
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Gagal mereset data: ") + errorText(e));
    }
}
