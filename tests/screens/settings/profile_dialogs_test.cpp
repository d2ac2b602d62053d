// Profile editing and the branch data reset against the local back end.
#include "screens/home/home_fixture.h"

#include "screens/settings/settings_screen.h"
#include "services/sales_changes.h"
#include "support/file_dialog.h"
#include "support/raw_http_server.h"
#include "support/whole_text.h"
#include "widgets/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using home_test::waitFor;

namespace {

// Signs the owner in, puts a settings screen into a page's body layout, pushes that page as the
// only one, and waits for the screen to finish loading.
class ProfileDialogsTest : public home_test::HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        SignedInState::writeOwnerSignIn(userId);
        auto* page = new Page(QStringLiteral("Settings"));
        auto* layout = new QVBoxLayout(page->body());
        hub = new SettingsScreen(userId, page->body());
        layout->addWidget(hub);
        window->clearAndPush(page);
        ASSERT_TRUE(waitFor([this] { return !hub->isLoading(); }));
    }

    // Clicks a settings entry and waits for the named dialog. The wait's result is ignored: if the
    // dialog never appears, null is returned, and each caller asserts that it is not null.
    QDialog* openDialog(const char* entry, const char* dialogName)
    {
        click(hub->findChild<QWidget*>(QString::fromLatin1(entry)));
        QDialog* dialog = nullptr;
        waitFor([&] { return (dialog = hub->findChild<QDialog*>(QString::fromLatin1(dialogName))) != nullptr; });
        return dialog;
    }

    // The fatal assertion here only returns from this helper. The calling test carries on after
    // recording the failure.
    static void setField(QDialog* dialog, const char* name, const QString& text)
    {
        auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->setText(text);
    }

    QString writeImage(const QString& name) const
    {
        // An 8x8 solid image, saved in the format its suffix names.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QString path = home->path() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Picks `path` in the profile dialog's photo picker, as the user does.
    static void pickPhoto(QDialog* dialog, const QString& path)
    {
        // The picker opens after the avatar click, so it is waited for. A QPointer lets the later
        // wait see the picker being deleted without touching freed memory.
        click(dialog->findChild<QToolButton*>(QStringLiteral("profileAvatarButton")));
        QPointer<QFileDialog> picker;
        ASSERT_TRUE(waitFor(
            [&] { return (picker = dialog->findChild<QFileDialog*>(QStringLiteral("imageFileDialog"))) != nullptr; }));
        test::chooseFile(picker, path);
        // The picker reads its answer before it goes, and the avatar takes the file in that same step.
        ASSERT_TRUE(waitFor([&] { return picker.isNull(); }));
    }

    // Counts files the back end stored as uploads. A value of 0 shows that no file was sent.
    int uploadedFiles() const { return static_cast<int>(QDir(backend->uploadsDir()).entryList(QDir::Files).size()); }
    // Reads the account from the back end each time, so checks see what was really stored.
    User account() const { return *test::await(ApiService::getUserById(userId)); }

    QPointer<SettingsScreen> hub;
};

TEST_F(ProfileDialogsTest, SaveUploadsThePickedPhotoAndTrimsTheTexts)
{
    const QString photo = writeImage(QStringLiteral("me.png"));
    QDialog* dialog = openDialog("entryEditProfile", "editProfileDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("profileAccountName"))->text(), account().accountName);

    pickPhoto(dialog, photo);

    // Leading and trailing spaces are trimmed on save, and an empty phone is stored as an empty
    // string.
    setField(dialog, "profileAccountName", QStringLiteral("  Budi Baru  "));
    setField(dialog, "profileRestaurantName", QStringLiteral("Warung Baru "));
    setField(dialog, "profileEmail", QStringLiteral(" baru@tavelo.test"));
    setField(dialog, "profilePhoneField", QStringLiteral(""));
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("profileSave"));
    click(save);
    // The save button is disabled right after the click, before the save's answer arrives.
    EXPECT_FALSE(save->isEnabled()) << "a second press is ignored while the save runs";
    ASSERT_TRUE(waitForSnack(QStringLiteral("Profil berhasil diupdate")));

    const User saved = account();
    EXPECT_EQ(saved.accountName, QStringLiteral("Budi Baru"));
    EXPECT_EQ(saved.restaurantName, QStringLiteral("Warung Baru"));
    EXPECT_EQ(saved.email, QStringLiteral("baru@tavelo.test"));
    EXPECT_EQ(saved.phone, QString());
    // The picked photo is uploaded exactly once and stored as an http address.
    ASSERT_TRUE(saved.profileImage);
    EXPECT_TRUE(saved.profileImage->startsWith(QStringLiteral("http")));
    EXPECT_EQ(uploadedFiles(), 1);
    // The settings screen reloads the account after the save, so the new name is waited for there.
    ASSERT_TRUE(waitFor([&] { return !hub->isLoading() && hub->user()->accountName == QStringLiteral("Budi Baru"); }));
}

TEST_F(ProfileDialogsTest, MissingNameIsRefusedAndAStoredLocalPathIsNeverRead)
{
    // A path stored by another client: it exists here, but it did not come from this session's picker.
    const QString stored = writeImage(QStringLiteral("stored.png"));
    // The account is given a local photo path, and the screen is reloaded so the dialog opens with
    // that path already in place.
    User before = account();
    before.profileImage = stored;
    test::await(ApiService::updateUser(before));
    test::await(hub->reload());

    QDialog* dialog = openDialog("entryEditProfile", "editProfileDialog");
    ASSERT_NE(dialog, nullptr);
    // An empty name is refused with a message, and the dialog stays open.
    setField(dialog, "profileAccountName", QString());
    click(dialog->findChild<QPushButton*>(QStringLiteral("profileSave")));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Nama dan Restoran wajib diisi")));
    EXPECT_TRUE(dialog->isVisible());

    // Three spaces are not empty, so the check passes and the name is trimmed to nothing when
    // stored.
    setField(dialog, "profileAccountName", QStringLiteral("   "));
    click(dialog->findChild<QPushButton*>(QStringLiteral("profileSave")));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Profil berhasil diupdate")));
    const User saved = account();
    EXPECT_EQ(saved.accountName, QString()) << "blanks pass the check and are saved trimmed";
    EXPECT_EQ(saved.profileImage, stored) << "saved again as it was";
    EXPECT_EQ(uploadedFiles(), 0) << "the stored path was not opened";
}

TEST_F(ProfileDialogsTest, AFailedPhotoUploadKeepsTheFormAndWritesNothing)
{
    // Picked, but not an image the back end takes.
    const QString photo = home->path() + QStringLiteral("/broken.png");
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    const User before = account();

    QDialog* dialog = openDialog("entryEditProfile", "editProfileDialog");
    ASSERT_NE(dialog, nullptr);
    pickPhoto(dialog, photo);
    setField(dialog, "profileAccountName", QStringLiteral("Budi Baru"));
    setField(dialog, "profilePhoneField", QStringLiteral("0812 3456"));
    click(dialog->findChild<QPushButton*>(QStringLiteral("profileSave")));

    // The failed upload is shown as an error message with the "Gagal menyimpan: " prefix. The
    // checks after it confirm the dialog, its fields and the stored account are as they were, with
    // nothing uploaded.
    ASSERT_TRUE(waitFor([&] {
        return snackBar() && snackBar()->text().startsWith(QStringLiteral("Gagal menyimpan: "));
    })) << (snackBar() ? snackBar()->text().toStdString() : "no snack");
    EXPECT_EQ(snackBar()->kind(), SnackBar::Error);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("profileAccountName"))->text(), QStringLiteral("Budi Baru"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("profilePhoneField"))->text(), QStringLiteral("0812 3456"));
    EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("profileSave"))->isEnabled()) << "ready to try again";
    const User after = account();
    EXPECT_EQ(after.accountName, before.accountName);
    EXPECT_EQ(after.phone, before.phone);
    EXPECT_EQ(after.profileImage, before.profileImage);
    EXPECT_EQ(uploadedFiles(), 0);
}

TEST_F(ProfileDialogsTest, ResetChecksThePasswordAndErasesOnlyTheBranchData)
{
    // Counts for every kind of data are taken before the reset so they can be compared afterwards.
    // Both branches must have sales for the checks to mean anything.
    const auto branches = activeBranches();
    ASSERT_GE(branches.size(), 2u);
    const int target = *branches[0].id;
    const int other = *branches[1].id;
    BranchProvider::setActiveBranch(target, branches[0].name);
    const auto otherSales = test::await(ApiService::getTransactionsByBranchId(other)).size();
    ASSERT_GT(test::await(ApiService::getTransactionsByBranchId(target)).size(), 0u);
    ASSERT_GT(otherSales, 0u);
    const auto employees = test::await(ApiService::getEmployees(userId)).size();
    const auto roles = test::await(ApiService::getRoles(userId)).size();
    const auto customers = test::await(ApiService::getCustomersByUserId(userId)).size();
    const auto menu = test::await(ApiService::getMenuItemsByUserId(userId)).size();
    ASSERT_GT(customers, 0u);

    QDialog* dialog = openDialog("entryResetData", "resetDataDialog");
    ASSERT_NE(dialog, nullptr);
    // The warning names the branch in HTML-escaped form, which is how the name appears in that
    // label's text.
    EXPECT_TRUE(
        dialog->findChild<QLabel*>(QStringLiteral("resetDataText"))->text().contains(branches[0].name.toHtmlEscaped()));
    auto* error = dialog->findChild<QLabel*>(QStringLiteral("resetError"));
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("resetConfirm"));

    // An empty password is caught before any request is sent, so the error text is checked with no
    // wait.
    click(confirm);
    EXPECT_EQ(error->text(), QStringLiteral("Password tidak boleh kosong!"));
    setField(dialog, "resetPassword", QStringLiteral("salah123"));
    // The field's label stays in sight above what was typed.
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("resetPasswordLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Masukkan Password Akun Anda"));
    // A wrong password is checked by the back end. The error arrives later, and the branch's sales
    // are still there.
    click(confirm);
    ASSERT_TRUE(waitFor([&] { return error->text() == QStringLiteral("Password salah!"); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_GT(test::await(ApiService::getTransactionsByBranchId(target)).size(), 0u);

    // The branch was captured when the dialog opened.
    BranchProvider::setActiveBranch(other, branches[1].name);
    setField(dialog, "resetPassword", QStringLiteral("demo1234"));
    std::vector<int> announced;
    // Records every branch id the sales-change signal announces during the reset. The connection
    // is dropped once the success message appears, so no later signal writes into this local
    // vector after it is gone.
    const QMetaObject::Connection watch = QObject::connect(&SalesChanges::instance(), &SalesChanges::changed,
                                                           [&](int branchId) { announced.push_back(branchId); });
    click(confirm);
    ASSERT_TRUE(
        waitForSnack(QStringLiteral("Data cabang \"") + branches[0].name + QStringLiteral("\" berhasil di-reset ✨")));
    QObject::disconnect(watch);
    // Exactly one announcement, for the reset branch only.
    EXPECT_EQ(announced, std::vector<int>{target}) << "an open finance home reloads the reset branch";
    EXPECT_TRUE(test::await(ApiService::getTransactionsByBranchId(target)).empty());
    EXPECT_EQ(test::await(ApiService::getTransactionsByBranchId(other)).size(), otherSales);
    // The account has another branch: what belongs to the account and not to a branch stays.
    EXPECT_EQ(test::await(ApiService::getCustomersByUserId(userId)).size(), customers);
    EXPECT_EQ(test::await(ApiService::getMenuItemsByUserId(userId)).size(), menu);
    EXPECT_EQ(activeBranches().size(), branches.size());
    EXPECT_EQ(test::await(ApiService::getEmployees(userId)).size(), employees);
    EXPECT_EQ(test::await(ApiService::getRoles(userId)).size(), roles);
    EXPECT_EQ(account().email, QStringLiteral("demo@tavelo.test"));
    // The progress dialog is gone once the reset has finished.
    EXPECT_EQ(hub->findChild<QDialog*>(QStringLiteral("resetProgress")), nullptr);
}

TEST_F(ProfileDialogsTest, AResetWithoutActiveBranchFailsWithItsError)
{
    // The back end resets one branch at a time and refuses a request without one, in its own words.
    BranchProvider::clear();
    QDialog* dialog = openDialog("entryResetData", "resetDataDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("resetDataText"))->text().contains("tidak ada cabang aktif"));
    setField(dialog, "resetPassword", QStringLiteral("demo1234"));
    click(dialog->findChild<QPushButton*>(QStringLiteral("resetConfirm")));
    ASSERT_TRUE(waitFor([&] {
        return snackBar() && snackBar()->text().startsWith(QStringLiteral("Gagal mereset data: Cabang wajib dipilih"));
    })) << (snackBar() ? snackBar()->text().toStdString() : "no snack");
    EXPECT_FALSE(test::await(ApiService::getCustomersByUserId(userId)).empty());
}

// Only a refused password reads "Password salah!"; a check that could not be made says why, and the
// dialog says that it is checking while the back end keeps the check waiting its turn.
TEST_F(ProfileDialogsTest, AResetSaysWhyThePasswordCouldNotBeChecked)
{
    QDialog* dialog = openDialog("entryResetData", "resetDataDialog");
    ASSERT_NE(dialog, nullptr);
    auto* error = dialog->findChild<QLabel*>(QStringLiteral("resetError"));
    auto* checking = dialog->findChild<QLabel*>(QStringLiteral("resetChecking"));
    auto* warning = dialog->findChild<QLabel*>(QStringLiteral("resetDataText"));
    setField(dialog, "resetPassword", QStringLiteral("demo1234"));
    // When answering is turned off, the server holds requests until it is told to answer. Status 0
    // uses a server built and destroyed inside the else block, so nothing listens at its address
    // by the time of the click.
    test::RawHttpServer server;
    struct Case {
        int status; // 0: nothing listens
        const char* text;
    };
    for (const Case& c : {Case{429, "Terlalu banyak percobaan password. Tunggu sebentar, lalu coba lagi."},
                          Case{503, "Server sedang sibuk. Coba lagi sebentar lagi."},
                          Case{0, "Tidak dapat terhubung ke server. Periksa koneksi, lalu coba lagi."}}) {
        SCOPED_TRACE(c.status);
        if (c.status) {
            setApiBaseAddress(server.baseAddress());
            server.setAnswering(false);
        } else {
            test::RawHttpServer closed;
            setApiBaseAddress(closed.baseAddress());
        }
        click(dialog->findChild<QPushButton*>(QStringLiteral("resetConfirm")));
        if (c.status) {
            // While exactly one request is held, the checking label is visible.
            ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
            EXPECT_TRUE(checking->isVisible());
            test::RawHttpServer::Reply refusal;
            refusal.status = c.status;
            refusal.body = R"({"success":false,"message":"coba lagi"})";
            // The refusal's own message is not shown. The dialog shows its own text for each
            // status, as the expected texts give it.
            server.answerHeld(0, refusal);
        }
        ASSERT_TRUE(waitFor([&] { return error->text() == QString::fromUtf8(c.text); })) << error->text().toStdString();
        // Longer than the dialog is wide, the text wraps instead of losing its end, and the dialog
        // grows to its lines instead of squeezing the warning above.
        EXPECT_TRUE(waitFor([&] { return test::showsWholeText(*error) && test::showsWholeText(*warning); }))
            << error->width() << "x" << error->height() << " for " << error->sizeHint().width() << "; warning "
            << warning->height() << " of " << warning->heightForWidth(warning->width());
        // The checking label is hidden once an answer or a connection failure is known.
        EXPECT_FALSE(checking->isVisible());
        EXPECT_TRUE(dialog->isVisible());
    }
    // The API is pointed back at the fixture's back end. No request to the test server may have
    // reached the reset endpoint, since every password check failed.
    setApiBaseAddress(backend->baseAddress());
    for (const auto& request : server.requests()) EXPECT_FALSE(request.path.endsWith("reset_data"));
}

} // namespace
