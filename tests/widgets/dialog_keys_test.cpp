// Enter and Escape over the dialogs and sheets: Enter presses the main action (never a disabled one,
// never a destructive one), Escape cancels, also while the focus is in a field.
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/theme.h"

#include "support/await.h"

#include <QCalendarWidget>
#include <QLabel>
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
    // The widget QTest sends the key to: the focused field for the form and the sheet, and the
    // dialog itself for the confirm and date-picker surfaces.
    QWidget* keyTarget = nullptr;
    // Read only after the key was sent; it gives "open" while the surface still shows, otherwise
    // the text the KeyCase table compares against.
    std::function<QString()> outcome;
};

// Reuses the content's layout when it has one and creates a QVBoxLayout only when it has none, so
// the sheet's apply button, later added through content()->layout(), lands in that same layout;
// the field is parented to content and goes with it.
QLineEdit* addField(QWidget* content)
{
    auto* layout = content->layout() ? content->layout() : new QVBoxLayout(content);
    auto* field = new QLineEdit(content);
    layout->addWidget(field);
    return field;
}

Surface confirm(QWidget* window, ConfirmStyle style)
{
    // The task sits in a shared_ptr captured by outcome, so the coroutine outlives this function;
    // findChild runs right away with no wait, so the dialog must already exist when confirmDialog
    // returns.
    auto task = std::make_shared<QCoro::Task<bool>>(confirmDialog(window, QStringLiteral("Hapus?"),
                                                                  QStringLiteral("Yakin?"), QStringLiteral("Batal"),
                                                                  QStringLiteral("Ya"), style));
    auto* dialog = window->findChild<AppDialog*>(QStringLiteral("confirmDialog"));
    // The QPointer turns null if the dialog is deleted as it closes, so the visibility check never
    // touches a freed object; a null guard and a hidden dialog both count as answered.
    QPointer<AppDialog> guard(dialog);
    return {dialog, [task, guard] {
                if (guard && guard->isVisible()) return QStringLiteral("open");
                // Reached only once the dialog is gone or hidden; the task's bool then picks
                // "confirmed" for true and "cancelled" for false.
                return test::await(std::move(*task)) ? QStringLiteral("confirmed") : QStringLiteral("cancelled");
            }};
}

// A form dialog: a field with the focus, "Batal" and a primary "Simpan" whose own handler closes it.
Surface formDialog(QWidget* window, bool saveEnabled)
{
    // Parented to the window, so it is destroyed with the fixture's window even if no key closed
    // it.
    auto* dialog = new AppDialog(window, QStringLiteral("Tambah"));
    QLineEdit* field = addField(dialog->content());
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected);
    // Its clicked handler finishes the dialog with 7, which is neither QDialog::Accepted (1) nor
    // Rejected (0), so "saved" can come only from this button; any other code reads as
    // "cancelled".
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    // With saving disabled, Enter must leave the dialog up: the formSaveDisabled row expects
    // "open".
    save->setEnabled(saveEnabled);
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog] { dialog->done(7); });
    // -1 means finished has not fired yet; it is shared between the finished handler and outcome
    // so it outlives this function.
    auto result = std::make_shared<int>(-1);
    QObject::connect(dialog, &QDialog::finished, dialog, [result](int code) { *result = code; });
    dialog->open();
    // The focus is set after open() so that Enter and Escape are tried from inside a text field
    // rather than from a button.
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
                // Only QDialog::Accepted reads as confirmed; any other finishing code, such as the
                // one Escape produces, reads as "cancelled".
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
    // Closing with the value "applied" is what outcome reports for Enter, so the sheet row proves
    // the apply button itself was pressed.
    QObject::connect(apply, &QPushButton::clicked, sheet, [sheet] { sheet->close(QStringLiteral("applied")); });
    // Makes apply the button Enter presses even though the focus sits in the field; with apply
    // disabled the sheetApplyDisabled row expects the sheet to stay open.
    sheet->setDefaultButton(apply);
    // An empty optional means finished has not fired; a filled one holds the closing value, and an
    // invalid QVariant, which the Escape row expects, reads as "dismissed".
    auto result = std::make_shared<std::optional<QVariant>>();
    QObject::connect(sheet, &BottomSheet::finished, window, [result](const QVariant& value) { *result = value; });
    // The open() task is held in outcome's capture so the coroutine stays alive while the sheet
    // shows; its own value is never read, because the finished signal delivers the result.
    auto opened = std::make_shared<QCoro::Task<QVariant>>(sheet->open());
    field->setFocus();
    return {field, [result, opened] {
                if (!*result) return QStringLiteral("open");
                return (*result)->isValid() ? (*result)->toString() : QStringLiteral("dismissed");
            }};
}

// One table row: which surface open() builds, the key sent to it, and the outcome text expected
// afterwards.
struct KeyCase {
    const char* surface;
    Qt::Key key;
    const char* outcome;
};
// Lets gtest print a failing row as surface plus key; Key_Return and Key_Enter both print as "
// Enter".
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.surface << (c.key == Qt::Key_Escape ? " Esc" : " Enter");
}

// A window the dialogs and sheets open over.
template <typename Case>
class OverAWindow : public ::testing::TestWithParam<Case> {
protected:
    // Each test gets a fresh 800x600 window, shown so that dialogs open over a visible parent and
    // can take the focus; the unique_ptr deletes it, with every dialog parented to it, when the
    // fixture ends.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }

    std::unique_ptr<QWidget> window;
};

class DialogKeys : public OverAWindow<KeyCase> {
protected:
    // Maps a row's surface name to its builder; any name not listed falls through to the sheet
    // with apply disabled, which in the table is only "sheetApplyDisabled".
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
};

TEST_P(DialogKeys, EnterPressesTheMainActionAndEscapeCancels)
{
    const KeyCase& c = GetParam();
    const Surface surface = open(QString::fromLatin1(c.surface));
    // Stops the row here, rather than sending the key to a null widget, when findChild found no
    // confirm dialog.
    ASSERT_NE(surface.keyTarget, nullptr);
    // outcome is read straight after with no wait in between, so the surface has to close while
    // the key is being handled.
    QTest::keyClick(surface.keyTarget, c.key);
    EXPECT_EQ(surface.outcome(), QString::fromLatin1(c.outcome));
}

// Rows that expect "open" after Enter check that a disabled main action is never pressed by the
// key.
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
        // The row index is appended because direction names repeat: rows 4 and 5 are form with
        // Key_Return and with Key_Enter, which would both be "formEnter" without it and become
        // "formEnter4" and "formEnter5".
        return std::string(info.param.surface) + (info.param.key == Qt::Key_Escape ? "Escape" : "Enter")
               + std::to_string(info.index);
    });

// The application's dialogs with a default, built as the screens build them: whichever widget has
// the focus (a field, the dialog, any button reached by Tab, the first one Qt focuses as it opens),
// Enter presses the default; Space presses the focused button.
struct DefaultCase {
    const char* dialog;
    // The button text Enter must press, compared with the text the clicked handlers record.
    const char* pressedByEnter;
};
void PrintTo(const DefaultCase& c, std::ostream* os)
{
    *os << c.dialog;
}

class DialogDefaults : public OverAWindow<DefaultCase> {
protected:
    // The window goes first, taking every dialog still parented to it, and only then are the held
    // tasks released, so no task is destroyed while a dialog it waits on still exists.
    void TearDown() override
    {
        window.reset();
        tasks.clear();
    }

    // Opens a fresh dialog; `pressed` becomes the text of the button that was pressed.
    QDialog* open(const QString& name, std::shared_ptr<QString> pressed)
    {
        // Every QPushButton present right after building gets a handler that writes its text,
        // captured at connect time, into pressed; the handlers use the window as context.
        QDialog* dialog = build(name);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            QObject::connect(button, &QPushButton::clicked, window.get(),
                             [pressed, text = button->text()] { *pressed = text; });
        return dialog;
    }

    QDialog* build(const QString& name)
    {
        QWidget* parent = window.get();
        // The one just opened: those closed before wait for their deletion.
        const auto opened = [parent](const char* objectName) -> QDialog* {
            // Returns nullptr when no match is visible, and the callers pass that straight on.
            for (QDialog* dialog : parent->findChildren<QDialog*>(QString::fromLatin1(objectName)))
                if (dialog->isVisible()) return dialog;
            return nullptr;
        };
        if (name == QLatin1String("confirm") || name == QLatin1String("destructive")) {
            // Only confirmDialog and messageDialog return tasks; keeping them in tasks lets the
            // coroutines outlive build.
            tasks.push_back(std::make_shared<QCoro::Task<bool>>(
                confirmDialog(parent, QStringLiteral("Hapus?"), QStringLiteral("Yakin?"), QStringLiteral("Batal"),
                              QStringLiteral("Ya"),
                              name == QLatin1String("confirm") ? ConfirmStyle::Normal : ConfirmStyle::Destructive)));
            return opened("confirmDialog");
        }
        if (name == QLatin1String("message")) {
            tasks.push_back(std::make_shared<QCoro::Task<>>(
                messageDialog(parent, QStringLiteral("Info"), QStringLiteral("Tersimpan"))));
            return opened("messageDialog");
        }
        // The date pickers are constructed directly, so no task is kept for them; show() only
        // opens them.
        if (name == QLatin1String("datePicker")) return show(new DatePickerDialog(parent, QDate(2026, 3, 4), {}, {}));
        if (name == QLatin1String("dateRangePicker"))
            return show(new DateRangePickerDialog(parent, DateRange{QDate(2026, 3, 4), QDate(2026, 3, 6)}, {}, {}));
        // Every other name builds an AppDialog, and each branch below sets up its content and
        // buttons differently.
        auto* dialog = new AppDialog(parent, QStringLiteral("Judul"));
        auto* layout = new QVBoxLayout(dialog->content());
        if (name == QLatin1String("form")) {
            layout->addWidget(new QLineEdit(dialog->content()));
            dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected);
            // No handler here closes the dialog when Simpan is pressed; the recorded text is what
            // is checked, and dismiss closes the dialog afterwards.
            dialog->addAction(QStringLiteral("Simpan"), -1, true);
        } else if (name == QLatin1String("success")) {
            // Selectable lines, then two actions of their own before the closing one.
            auto* total = new QLabel(QStringLiteral("Rp 40.700"), dialog->content());
            // focusTargets counts a QLabel only when its focus policy is not NoFocus, which is how
            // this label enters the Enter checks.
            Theme::makeSelectable(total);
            layout->addWidget(total);
            // Share and Print are added before Tutup, so being added first is not what makes a
            // button the default here.
            dialog->addAction(QStringLiteral("Share"), -1);
            dialog->addAction(QStringLiteral("Print"), -1);
            dialog->addAction(QStringLiteral("Tutup"), QDialog::Accepted, true);
        } else if (name == QLatin1String("buttonInContent")) {
            // A button in the content ahead of the actions, "Batal" the default.
            layout->addWidget(new QPushButton(QStringLiteral("Lihat POS-000053"), dialog->content()));
            // The default is the rejecting Batal, so Enter must press "Batal" even with a content
            // button and Lanjutkan Pembayaran to choose from.
            dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected, true);
            dialog->addAction(QStringLiteral("Lanjutkan Pembayaran"), QDialog::Accepted);
        } else {
            // The default itself in the content, below the texts.
            auto* close = new QPushButton(QStringLiteral("Tutup"), dialog->content());
            layout->addWidget(close);
            // Here the default is a content button given to setDefaultAction rather than an action
            // flagged true; "defaultInContent" reaches this branch because it matches no other
            // name.
            dialog->setDefaultAction(close);
        }
        return show(dialog);
    }

    static QDialog* show(QDialog* dialog)
    {
        // QDialog::open() shows the dialog window-modal and returns at once, unlike exec(), so the
        // test keeps control.
        dialog->open();
        return dialog;
    }

    // The dialog and every button, field and selectable text in it (a calendar keeps its own Enter).
    static QList<QWidget*> focusTargets(QDialog* dialog)
    {
        // The dialog itself comes first, so index 0 always sends Enter to the dialog.
        QList<QWidget*> targets{dialog};
        for (QWidget* widget : dialog->findChildren<QWidget*>()) {
            // The test picks the i-th target from a new dialog each round, so it relies on a fresh
            // dialog of the same name listing its children in the same order.
            const bool kind = qobject_cast<QPushButton*>(widget) || qobject_cast<QLineEdit*>(widget)
                              || (qobject_cast<QLabel*>(widget) && widget->focusPolicy() != Qt::NoFocus);
            if (kind && widget->isVisible() && !insideCalendar(widget)) targets.push_back(widget);
        }
        return targets;
    }
    static bool insideCalendar(QWidget* widget)
    {
        // Walks up the whole parent chain, so a descendant of a calendar at any depth is left out.
        for (QWidget* w = widget; w; w = w->parentWidget())
            if (qobject_cast<QCalendarWidget*>(w)) return true;
        return false;
    }

    // Closes a dialog the key left open before the next one opens.
    static void dismiss(QPointer<QDialog> dialog)
    {
        // The QPointer is null once the dialog is deleted, and then there is nothing to close.
        if (!dialog) return;
        // reject() hides the dialog and emits finished before deleteLater removes it on a later
        // event-loop turn; until then it stays hidden among the window's children, which is why
        // opened() filters on isVisible.
        dialog->reject();
        dialog->deleteLater();
    }

    // Keeps the confirm and message coroutines alive until TearDown; shared_ptr<void> holds both
    // Task<bool> and Task<> in one vector and still runs the right destructor for each.
    std::vector<std::shared_ptr<void>> tasks;
};

TEST_P(DialogDefaults, EnterPressesTheDefaultWhereverTheFocusIs)
{
    const DefaultCase& c = GetParam();
    const QString name = QString::fromLatin1(c.dialog);
    // A throwaway dialog is opened only to count its targets; every round below opens a new one,
    // so each focus position starts from the same fresh state.
    QPointer<QDialog> counted = open(name, std::make_shared<QString>());
    const qsizetype count = focusTargets(counted).size();
    dismiss(counted);
    // At least the dialog and one child must be targets, otherwise the loop would check Enter only
    // on the dialog itself.
    ASSERT_GE(count, 2);
    for (qsizetype i = 0; i < count; ++i) {
        auto pressed = std::make_shared<QString>();
        QPointer<QDialog> dialog = open(name, pressed);
        // value(i) gives nullptr instead of failing when a fresh dialog has fewer targets than the
        // counted one, and the ASSERT reports that.
        QWidget* target = focusTargets(dialog).value(i);
        ASSERT_NE(target, nullptr);
        // Puts the focused widget's class and object name into any failure, since the loop index
        // alone does not say which widget had the focus.
        SCOPED_TRACE(target->metaObject()->className() + (" " + target->objectName().toStdString()));
        // The focus arrives with Tab's reason, the way a keyboard user reaches the widget.
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Return);
        // pressed stays empty when Enter pressed nothing, so a missed press fails as an empty
        // string against the expected text.
        EXPECT_EQ(pressed->toStdString(), c.pressedByEnter);
        dismiss(dialog);
    }

    // The first widget that takes Tab has the focus as the dialog opens: Enter from there too.
    auto pressed = std::make_shared<QString>();
    QPointer<QDialog> dialog = open(name, pressed);
    QWidget* first = dialog;
    // Walks the focus chain from the dialog to the first widget that accepts Tab focus; if none
    // does, the walk ends back at the dialog itself.
    while ((first = first->nextInFocusChain()) != dialog && !(first->focusPolicy() & Qt::TabFocus)) {}
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(pressed->toStdString(), c.pressedByEnter);
    dismiss(dialog);
}

TEST_P(DialogDefaults, SpacePressesTheFocusedButton)
{
    const QString name = QString::fromLatin1(GetParam().dialog);
    QPointer<QDialog> counted = open(name, std::make_shared<QString>());
    // Counts push buttons on a throwaway dialog; each round then opens a fresh one and takes its
    // i-th button, again relying on a stable findChildren order.
    const qsizetype count = counted->findChildren<QPushButton*>().size();
    dismiss(counted);
    for (qsizetype i = 0; i < count; ++i) {
        auto pressed = std::make_shared<QString>();
        QPointer<QDialog> dialog = open(name, pressed);
        QPushButton* button = dialog->findChildren<QPushButton*>().value(i);
        ASSERT_NE(button, nullptr);
        const QString text = button->text();
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        // Space must press exactly the focused button, not the default: in "success", Space on
        // Share records "Share" where Enter would give "Tutup".
        EXPECT_EQ(*pressed, text);
        dismiss(dialog);
    }
}

// message and datePicker expect "OK" and dateRangePicker "Save", texts those dialogs provide
// themselves, since build never sets them.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogDefaults,
                         ::testing::Values(DefaultCase{"confirm", "Ya"}, DefaultCase{"destructive", "Batal"},
                                           DefaultCase{"message", "OK"}, DefaultCase{"datePicker", "OK"},
                                           DefaultCase{"dateRangePicker", "Save"}, DefaultCase{"form", "Simpan"},
                                           DefaultCase{"success", "Tutup"}, DefaultCase{"buttonInContent", "Batal"},
                                           DefaultCase{"defaultInContent", "Tutup"}),
                         [](const auto& info) { return std::string(info.param.dialog); });

} // namespace
