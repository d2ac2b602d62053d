// Enter and Escape over the dialogs and sheets: Enter presses the main action (never a disabled one,
// never a destructive one), Escape cancels, also while the focus is in a field.
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"

#include "support/await.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

// An opened dialog or sheet: where the key goes, and what became of it afterwards ("open" while it
// still shows).
struct Surface {
    QWidget* keyTarget = nullptr;
    std::function<QString()> outcome;
};

QLineEdit* addField(QWidget* content)
{
    auto* layout = content->layout() ? content->layout() : new QVBoxLayout(content);
    auto* field = new QLineEdit(content);
    layout->addWidget(field);
    return field;
}

Surface confirm(QWidget* window, ConfirmStyle style)
{
    auto task = std::make_shared<QCoro::Task<bool>>(confirmDialog(window, QStringLiteral("Hapus?"),
                                                                  QStringLiteral("Yakin?"), QStringLiteral("Batal"),
                                                                  QStringLiteral("Ya"), style));
    auto* dialog = window->findChild<AppDialog*>(QStringLiteral("confirmDialog"));
    QPointer<AppDialog> guard(dialog);
    return {dialog, [task, guard] {
                if (guard && guard->isVisible()) return QStringLiteral("open");
                return test::await(std::move(*task)) ? QStringLiteral("confirmed") : QStringLiteral("cancelled");
            }};
}

// A form dialog: a field with the focus, "Batal" and a primary "Simpan" whose own handler closes it.
Surface formDialog(QWidget* window, bool saveEnabled)
{
    auto* dialog = new AppDialog(window, QStringLiteral("Tambah"));
    QLineEdit* field = addField(dialog->content());
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected);
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setEnabled(saveEnabled);
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog] { dialog->done(7); });
    auto result = std::make_shared<int>(-1);
    QObject::connect(dialog, &QDialog::finished, dialog, [result](int code) { *result = code; });
    dialog->open();
    field->setFocus();
    return {field, [result] {
                if (*result == -1) return QStringLiteral("open");
                return *result == 7 ? QStringLiteral("saved") : QStringLiteral("cancelled");
            }};
}

Surface datePicker(QWidget* window)
{
    auto* dialog = new DatePickerDialog(window, QDate(2026, 3, 4), {}, {});
    auto result = std::make_shared<int>(-1);
    QObject::connect(dialog, &QDialog::finished, dialog, [result](int code) { *result = code; });
    dialog->open();
    return {dialog, [result] {
                if (*result == -1) return QStringLiteral("open");
                return *result == QDialog::Accepted ? QStringLiteral("confirmed") : QStringLiteral("cancelled");
            }};
}

// A sheet with a field and "Terapkan Filter" as its main action.
Surface sheet(QWidget* window, bool applyEnabled)
{
    auto* sheet = new BottomSheet(window);
    QLineEdit* field = addField(sheet->content());
    auto* apply = new QPushButton(QStringLiteral("Terapkan Filter"), sheet->content());
    apply->setEnabled(applyEnabled);
    sheet->content()->layout()->addWidget(apply);
    QObject::connect(apply, &QPushButton::clicked, sheet, [sheet] { sheet->close(QStringLiteral("applied")); });
    sheet->setDefaultButton(apply);
    auto result = std::make_shared<std::optional<QVariant>>();
    QObject::connect(sheet, &BottomSheet::finished, window, [result](const QVariant& value) { *result = value; });
    auto opened = std::make_shared<QCoro::Task<QVariant>>(sheet->open());
    field->setFocus();
    return {field, [result, opened] {
                if (!*result) return QStringLiteral("open");
                return (*result)->isValid() ? (*result)->toString() : QStringLiteral("dismissed");
            }};
}

struct KeyCase {
    const char* surface;
    Qt::Key key;
    const char* outcome;
};
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.surface << (c.key == Qt::Key_Escape ? " Esc" : " Enter");
}

class DialogKeys : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }

    Surface open(const QString& name)
    {
        if (name == QLatin1String("confirm")) return confirm(window.get(), ConfirmStyle::Normal);
        if (name == QLatin1String("destructive")) return confirm(window.get(), ConfirmStyle::Destructive);
        if (name == QLatin1String("form")) return formDialog(window.get(), true);
        if (name == QLatin1String("formSaveDisabled")) return formDialog(window.get(), false);
        if (name == QLatin1String("datePicker")) return datePicker(window.get());
        if (name == QLatin1String("sheet")) return sheet(window.get(), true);
        return sheet(window.get(), false);
    }

    std::unique_ptr<QWidget> window;
};

TEST_P(DialogKeys, EnterPressesTheMainActionAndEscapeCancels)
{
    const KeyCase& c = GetParam();
    const Surface surface = open(QString::fromLatin1(c.surface));
    ASSERT_NE(surface.keyTarget, nullptr);
    QTest::keyClick(surface.keyTarget, c.key);
    EXPECT_EQ(surface.outcome(), QString::fromLatin1(c.outcome));
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, DialogKeys,
    ::testing::Values(KeyCase{"confirm", Qt::Key_Return, "confirmed"}, KeyCase{"confirm", Qt::Key_Escape, "cancelled"},
                      // Enter never destroys: it keeps the safe answer.
                      KeyCase{"destructive", Qt::Key_Return, "cancelled"},
                      KeyCase{"destructive", Qt::Key_Escape, "cancelled"}, KeyCase{"form", Qt::Key_Return, "saved"},
                      KeyCase{"form", Qt::Key_Enter, "saved"}, KeyCase{"form", Qt::Key_Escape, "cancelled"},
                      KeyCase{"formSaveDisabled", Qt::Key_Return, "open"},
                      KeyCase{"datePicker", Qt::Key_Return, "confirmed"},
                      KeyCase{"datePicker", Qt::Key_Escape, "cancelled"}, KeyCase{"sheet", Qt::Key_Return, "applied"},
                      KeyCase{"sheet", Qt::Key_Escape, "dismissed"},
                      KeyCase{"sheetApplyDisabled", Qt::Key_Return, "open"}),
    [](const auto& info) {
        return std::string(info.param.surface) + (info.param.key == Qt::Key_Escape ? "Escape" : "Enter")
               + std::to_string(info.index);
    });

} // namespace
