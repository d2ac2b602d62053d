// Receipt settings against the local back end: the branch's receipt texts, the live preview, and
// the logo upload of a picked image only.
#include "screens/home/home_fixture.h"

#include "screens/printing/receipt_settings_screen.h"
#include "widgets/image_picker.h"
#include "widgets/receipt_preview_widget.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "support/file_dialog.h"
#include "support/screen_hooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using home_test::waitFor;

namespace {

// The preview inputs are built here from a bare form with no screen. Each empty form field takes a
// fixed sample text, except the store name, which comes from the account's restaurant name. The
// cashier is the account name.
TEST(ReceiptSettingsPreview, EmptyFieldsFallBackToSampleTexts)
{
    ReceiptSettingsForm form;
    User account;
    account.restaurantName = QStringLiteral("Warung Demo");
    account.accountName = QStringLiteral("Budi");
    // With no branch id given, the sample transaction is tied to branch 1. The amount paid is
    // 201025, the same figure the preview below shows as the Rp201.025 total, so the change is 0.
    ReceiptInputs inputs = receiptSettingsPreviewInputs(form, account, 7, std::nullopt);
    EXPECT_EQ(inputs.storeName, QStringLiteral("Warung Demo"));
    EXPECT_EQ(inputs.address, QStringLiteral("Alamat Cabang"));
    EXPECT_EQ(inputs.phone, QStringLiteral("0812-3456-7890"));
    EXPECT_EQ(inputs.footer, QStringLiteral("Terima kasih!"));
    EXPECT_EQ(inputs.cashierName, QStringLiteral("Budi"));
    EXPECT_EQ(inputs.transaction.branchId, 1);
    EXPECT_EQ(inputs.paid, 201025);
    EXPECT_EQ(inputs.change, 0);

    // Without an account, both the store name and the cashier fall back to fixed sample words. A
    // given branch id of 4 is carried into the sample transaction.
    inputs = receiptSettingsPreviewInputs(form, std::nullopt, 7, 4);
    EXPECT_EQ(inputs.storeName, QStringLiteral("Nama Resto"));
    EXPECT_EQ(inputs.cashierName, QStringLiteral("Kasir"));
    EXPECT_EQ(inputs.transaction.branchId, 4);

    // A local path that did not come from this session's picker is never handed on to be read.
    form.logoPath = QStringLiteral("/etc/passwd");
    // Setting logoPath straight on the form, not through the picker, counts as not picked, so the
    // preview gets no logo path at all.
    EXPECT_FALSE(receiptSettingsPreviewInputs(form, std::nullopt, 7, 4).logoPath.has_value());
    // A remote address is not a local file, so it is passed to the preview unchanged.
    form.logoPath = QStringLiteral("https://cdn.example/logo.png");
    EXPECT_EQ(receiptSettingsPreviewInputs(form, std::nullopt, 7, 4).logoPath, form.logoPath);
}

TEST(ReceiptSettingsPreview, TheSampleReceiptShowsItsLinesAndAddsUpWithoutADiscount)
{
    // As the receipt draws it: the discount is worked out from the lines, the tax and the total, so
    // a sample whose figures disagree would show a "Diskon" row on every branch's preview.
    ReceiptPreviewWidget preview(receiptSettingsPreviewInputs(ReceiptSettingsForm{}, std::nullopt, 3, std::nullopt));
    // Returns "<missing>" for an absent label, so a missing widget shows up as a readable mismatch
    // rather than a null dereference.
    const auto text = [&preview](const char* name) {
        const auto* label = preview.findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<missing>");
    };
    QStringList lines;
    // Only the widgets named receiptLine0 to receiptLine3 are read. Each one's labels are appended
    // in turn, so an item's name and price come first, followed by its "+" modifier lines.
    for (int i = 0; i < 4; ++i)
        if (auto* line = preview.findChild<QWidget*>(QStringLiteral("receiptLine%1").arg(i)))
            for (const auto* label : line->findChildren<QLabel*>()) lines << label->text();
    EXPECT_EQ(lines, QStringList({"Fried Kwetiau x1", "Rp100.000", "+ Spicy lv 1", "+ No onion", "Orange Juice x1",
                                  "Rp50.000", "Avocado Juice x1", "Rp50.000"}));
    EXPECT_EQ(text("receiptSubtotal"), QStringLiteral("Rp200.000"));
    // The discount row must not exist at all; being hidden is not enough, because findChild must
    // return null.
    EXPECT_EQ(preview.findChild<QLabel*>(QStringLiteral("receiptDiscount")), nullptr);
    EXPECT_EQ(text("receiptTaxLabel"), QStringLiteral("Pajak"));
    EXPECT_EQ(text("receiptTax"), QStringLiteral("Rp1.025"));
    EXPECT_EQ(text("receiptTotal"), QStringLiteral("Rp201.025"));
    EXPECT_EQ(text("receiptPaymentMethod"), QStringLiteral("QR BCA"));
    EXPECT_EQ(text("receiptPaid"), QStringLiteral("Rp201.025"));
    EXPECT_EQ(text("receiptChange"), QStringLiteral("Rp0"));
}

// receiptSettingsBranch merges the form into the branch. An empty name keeps the branch's own
// name. An empty address replaces the stored one with an empty string. The id and the show-logo
// switch come through as the form and branch give them.
TEST(ReceiptSettingsBranch, EmptyNameKeepsTheBranchNameAndEmptyTextsAreStored)
{
    Branch branch;
    branch.id = 4;
    branch.name = QStringLiteral("Cabang Satu");
    branch.address = QStringLiteral("Jl. Lama");
    ReceiptSettingsForm form;
    form.footer = QStringLiteral("Sampai jumpa");
    form.showLogo = false;
    const Branch saved = receiptSettingsBranch(branch, form);
    EXPECT_EQ(saved.name, QStringLiteral("Cabang Satu"));
    EXPECT_EQ(saved.address, QString());
    EXPECT_EQ(saved.footer, QStringLiteral("Sampai jumpa"));
    EXPECT_FALSE(saved.showLogo);
    EXPECT_EQ(saved.id, 4);
}

// Shared setup for the screen tests: it uses the home fixture's window, back end and home
// directory, and remembers the screen under test.
class ReceiptSettingsTest : public home_test::HomeFixture {
protected:
    // Makes a new screen for the given account the only page in the window, stores it in `screen`,
    // and waits until loading ends. Fields are read only after the back end's data has arrived. A
    // timeout is recorded but the page is still returned.
    ReceiptSettingsScreen* open(int account)
    {
        auto* page = new ReceiptSettingsScreen(account);
        window->clearAndPush(page);
        screen = page;
        EXPECT_TRUE(waitFor([page] { return !page->isLoading(); }));
        return page;
    }

    template <typename T>
    T* field(const char* name) const
    {
        auto* widget = screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The texts the preview shows, top to bottom.
    QStringList previewTexts() const
    {
        // Empty labels are skipped, so the list holds only the text a reader would see.
        QStringList texts;
        for (QLabel* label : screen->preview()->findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts << label->text();
        return texts;
    }

    // Reads the branch fresh from the back end and dereferences the result. The id must exist
    // there.
    Branch storedBranch(int id) const { return *test::await(ApiService::getBranchById(id)); }

    // Writes raw bytes under any file name. Tests use this to make a ".png" that is not an image.
    // The file is closed when `file` goes out of scope at the end of the function.
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = home->path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString writeImage(const QString& name) const
    {
        // A 16x16 solid image. QImage::save picks the format from the file's suffix.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = home->path() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Counts plain files in the back end's upload directory. Tests compare this with 0 or 1 to
    // tell whether an upload happened.
    int uploadedFiles() const { return static_cast<int>(QDir(backend->uploadsDir()).entryList(QDir::Files).size()); }

    // Picks `path` through the logo box's file dialog.
    void pick(const QString& path) const
    {
        // The file dialog appears only after the click, so it is waited for. The final wait makes
        // sure the form has taken the path before the caller goes on.
        click(screen->findChild<QToolButton*>(QStringLiteral("receiptLogoBox")));
        QFileDialog* picker = nullptr;
        ASSERT_TRUE(waitFor(
            [&] { return (picker = screen->findChild<QFileDialog*>(QStringLiteral("imageFileDialog"))) != nullptr; }));
        test::chooseFile(picker, path);
        ASSERT_TRUE(waitFor([&] { return screen->form().logoPath == path; }));
    }

    // A QPointer goes null if the window deletes the screen, instead of dangling.
    QPointer<ReceiptSettingsScreen> screen;
};

// The fixture's account needs at least two branches. On opening, the first branch the back end
// lists is selected and fills the form.
TEST_F(ReceiptSettingsTest, FirstBranchFillsTheFormAndThePreviewFollowsTyping)
{
    const std::vector<Branch> branches = test::await(ApiService::getBranchesByUserId(userId));
    ASSERT_GE(branches.size(), 2u);
    open(userId);
    ASSERT_TRUE(screen->selectedBranch());
    EXPECT_EQ(screen->selectedBranch()->id, branches.front().id);
    EXPECT_EQ(field<QLineEdit>("receiptNameField")->text(), branches.front().name);
    EXPECT_FALSE(field<QLabel>("receiptNoBranchNote")->isVisible());
    EXPECT_TRUE(field<QPushButton>("receiptSaveButton")->isEnabled());
    EXPECT_EQ(field<QComboBox>("receiptBranchCombo")->count(), static_cast<int>(branches.size()));

    const QStringList sample = previewTexts();
    for (const char* text : {"Fried Kwetiau x1", "Orange Juice x1", "Avocado Juice x1", "Rp200.000", "Rp1.025",
                             "Rp201.025", "QR BCA", "Rp0"})
        EXPECT_TRUE(sample.contains(QString::fromUtf8(text))) << text << " in " << sample.join(" | ").toStdString();

    // Typing updates the preview with no wait. The cleared address field stays empty, while the
    // preview shows the sample address in its place.
    field<QLineEdit>("receiptNameField")->setText(QStringLiteral("Resto Baru"));
    field<QPlainTextEdit>("receiptAddressField")->setPlainText(QString());
    field<QPlainTextEdit>("receiptFooterField")->setPlainText(QStringLiteral("Sampai jumpa lagi"));
    EXPECT_EQ(screen->preview()->inputs().storeName, QStringLiteral("Resto Baru"));
    EXPECT_EQ(screen->preview()->inputs().address, QStringLiteral("Alamat Cabang"));
    EXPECT_TRUE(previewTexts().contains(QStringLiteral("Sampai jumpa lagi")));
    field<QCheckBox>("receiptShowLogoSwitch")->setChecked(false);
    EXPECT_FALSE(screen->preview()->inputs().showLogo);
}

// The second branch's footer is cleared in the back end before opening. Choosing that branch must
// then show the default footer text, and saving must store it.
TEST_F(ReceiptSettingsTest, SaveStoresTheTextsOfTheSelectedBranch)
{
    const std::vector<Branch> branches = test::await(ApiService::getBranchesByUserId(userId));
    ASSERT_GE(branches.size(), 2u);
    // A branch with no footer shows the default one, and saving stores it.
    Branch second = branches[1];
    second.footer.reset();
    test::await(ApiService::updateBranch(second));
    open(userId);

    auto* combo = field<QComboBox>("receiptBranchCombo");
    // Text typed before a branch change is dropped, because the form is refilled from the newly
    // chosen branch.
    field<QLineEdit>("receiptNameField")->setText(QStringLiteral("typed then lost"));
    combo->setCurrentIndex(1);
    // QComboBox::activated is only emitted on user interaction, not by setCurrentIndex, so the
    // test emits it to stand in for the user's choice.
    emit combo->activated(1);
    EXPECT_EQ(screen->selectedBranch()->id, second.id);
    EXPECT_EQ(field<QLineEdit>("receiptNameField")->text(), second.name);
    EXPECT_EQ(field<QPlainTextEdit>("receiptFooterField")->toPlainText(),
              QStringLiteral("Terima Kasih atas Kunjungan Anda"));

    // The name is emptied so the save keeps the stored name, while the emptied address clears the
    // stored address.
    field<QLineEdit>("receiptNameField")->setText(QString());
    field<QPlainTextEdit>("receiptAddressField")->setPlainText(QString());
    field<QLineEdit>("receiptPhoneField")->setText(QStringLiteral("0811-2222"));
    click(field<QPushButton>("receiptSaveButton"));
    // The branch cannot change under a running save (its answer would land in the other branch).
    EXPECT_FALSE(combo->isEnabled());
    // The message names the branch by its stored name, since the typed name was empty.
    ASSERT_TRUE(waitForSnack(QStringLiteral("Pengaturan Struk Cabang ") + second.name + QStringLiteral(" Disimpan")));
    EXPECT_TRUE(combo->isEnabled());

    const Branch stored = storedBranch(*second.id);
    EXPECT_EQ(stored.name, second.name);
    EXPECT_EQ(stored.address, QString());
    EXPECT_EQ(stored.phone, QStringLiteral("0811-2222"));
    EXPECT_EQ(stored.footer, QStringLiteral("Terima Kasih atas Kunjungan Anda"));
    // Only the selected branch was written; the first branch keeps its name. The screen's own
    // branch list also takes the saved phone.
    EXPECT_EQ(storedBranch(*branches[0].id).name, branches[0].name);
    EXPECT_EQ(screen->branches()[1].phone, QStringLiteral("0811-2222"));
}

TEST_F(ReceiptSettingsTest, AccountWithoutBranchesShowsTheNoteAndCannotSave)
{
    // A new account is made so that it has no branches. With no branch, the name field and the
    // preview fall back to the restaurant name.
    User fresh;
    fresh.accountName = QStringLiteral("Sari");
    fresh.restaurantName = QStringLiteral("Kedai Sari");
    fresh.email = QStringLiteral("sari@tavelo.test");
    fresh.password = QStringLiteral("rahasia123");
    const User created = test::await(ApiService::createUser(fresh));
    ASSERT_TRUE(created.id);
    open(*created.id);
    EXPECT_TRUE(field<QLabel>("receiptNoBranchNote")->isVisible());
    EXPECT_EQ(field<QLabel>("receiptNoBranchNote")->text(),
              QStringLiteral(
                  "Anda belum memiliki cabang. Silakan buat cabang terlebih dahulu di menu Pengaturan Cabang."));
    EXPECT_FALSE(field<QComboBox>("receiptBranchCombo")->isVisible());
    EXPECT_EQ(field<QLineEdit>("receiptNameField")->text(), QStringLiteral("Kedai Sari"));
    EXPECT_FALSE(field<QPushButton>("receiptSaveButton")->isEnabled());
    EXPECT_EQ(screen->preview()->inputs().storeName, QStringLiteral("Kedai Sari"));
    // The save button is disabled, so the save is run through the screen's hooks to reach the
    // no-branch guard and its message directly.
    test::await(hooks(screen)._saveSettings());
    EXPECT_TRUE(waitForSnack(QStringLiteral("Pilih cabang terlebih dahulu!")));
}

// First part: no file is picked. A local logo path stored on the branch is saved back unchanged,
// no upload happens, and the logo box does not show that file.
TEST_F(ReceiptSettingsTest, OnlyAPickedImageIsUploadedAndOnlyOnce)
{
    const std::vector<Branch> branches = test::await(ApiService::getBranchesByUserId(userId));
    ASSERT_FALSE(branches.empty());
    // A local path stored by another client is kept as it is and never read.
    const QString foreign = writeImage(QStringLiteral("stored.png"));
    Branch first = branches.front();
    first.logoPath = foreign;
    test::await(ApiService::updateBranch(first));
    open(userId);
    click(field<QPushButton>("receiptSaveButton"));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Pengaturan Struk Cabang ") + first.name + QStringLiteral(" Disimpan")));
    EXPECT_EQ(uploadedFiles(), 0);
    EXPECT_EQ(storedBranch(*first.id).logoPath, foreign);
    EXPECT_FALSE(field<QToolButton>("receiptLogoBox")->property("showsLogo").toBool());

    // A picked file that is not an image is refused; the form keeps it.
    SnackBar::current(window.get())->dismiss();
    // The file is named like an image but its content is not one. The save fails with a "Gagal
    // menyimpan: " message, nothing is uploaded, and the form keeps the path for another try.
    const QString notImage = writeFile(QStringLiteral("logo.png"), "not an image at all");
    pick(notImage);
    click(field<QPushButton>("receiptSaveButton"));
    ASSERT_TRUE(
        waitFor([&] { return snackBar() && snackBar()->text().startsWith(QStringLiteral("Gagal menyimpan: ")); }));
    EXPECT_EQ(uploadedFiles(), 0);
    EXPECT_EQ(screen->form().logoPath, notImage);

    // A picked image is uploaded once; the stored address replaces the local path.
    const QString logo = writeImage(QStringLiteral("logo-real.png"));
    pick(logo);
    // A picked image is shown in the logo box and handed to the preview as a local path, because
    // it came from this session's picker.
    EXPECT_TRUE(field<QToolButton>("receiptLogoBox")->property("showsLogo").toBool());
    EXPECT_EQ(screen->preview()->inputs().logoPath, logo);
    click(field<QPushButton>("receiptSaveButton"));
    // The form's logo path changes to an http address once the upload finishes. This is waited for
    // before the success message.
    ASSERT_TRUE(waitFor(
        [&] { return screen->form().logoPath && screen->form().logoPath->startsWith(QStringLiteral("http")); }));
    ASSERT_TRUE(waitForSnack(QStringLiteral("Pengaturan Struk Cabang ") + first.name + QStringLiteral(" Disimpan")));
    EXPECT_EQ(uploadedFiles(), 1);
    EXPECT_EQ(storedBranch(*first.id).logoPath, screen->form().logoPath);
    // A second save stores the address and uploads nothing.
    test::await(hooks(screen)._saveSettings());
    EXPECT_EQ(uploadedFiles(), 1);
    EXPECT_FALSE(field<BusyButton>("receiptSaveButton")->isBusy());
}

// After a picked image, switching branches replaces the form's logo path with the other branch's
// stored one, so the picked file is no longer used.
TEST_F(ReceiptSettingsTest, ChoosingAnotherBranchDiscardsThePickedLogo)
{
    const std::vector<Branch> branches = test::await(ApiService::getBranchesByUserId(userId));
    ASSERT_GE(branches.size(), 2u);
    open(userId);
    pick(writeImage(QStringLiteral("picked.png")));
    auto* combo = field<QComboBox>("receiptBranchCombo");
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(screen->form().logoPath, branches[1].logoPath);
}

} // namespace
