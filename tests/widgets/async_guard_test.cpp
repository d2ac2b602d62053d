// The screen pattern's guards: a second press while a save runs stores nothing, and only the
// newest of overlapping loads applies its result.
#include "widgets/async_guard.h"
#include "widgets/spinner.h"

#include "fake_request.h"
#include "support/await.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A form with a save button, written the way screens are.
class SaveForm : public QWidget {
public:
    SaveForm()
    {
        auto* layout = new QVBoxLayout(this);
        saveButton = new BusyButton(QStringLiteral("Simpan"), this);
        layout->addWidget(saveButton);
        _saving.attach(saveButton);
        connect(saveButton, &QPushButton::clicked, this, [this] { _pending = _save(); });
    }

    QCoro::Task<> _save()
    {
        auto busy = _saving.tryStart();
        if (!busy) co_return;
        QPointer<SaveForm> self(this);
        FakeRequest* request = new FakeRequest;
        requests.append(request);
        try {
            const int id = co_await request->wait();
            if (!::isMounted(self)) co_return;
            stored.append(id);
        } catch (const std::exception&) {
            if (::isMounted(self)) ++failures;
        }
    }

    BusyButton* saveButton = nullptr;
    QList<QPointer<FakeRequest>> requests;
    QList<int> stored;
    int failures = 0;
    SingleFlight _saving;

private:
    QCoro::Task<> _pending;
};

TEST(SingleFlightTest, SecondPressWhileSavingStoresNothing)
{
    SaveForm form;
    form.show();
    QTest::mouseClick(form.saveButton, Qt::LeftButton);
    EXPECT_TRUE(form.saveButton->isBusy());
    EXPECT_FALSE(form.saveButton->isEnabled());
    // The button is disabled, but code paths that call the slot directly are refused as well.
    QTest::mouseClick(form.saveButton, Qt::LeftButton);
    auto again = form._save();
    ASSERT_EQ(form.requests.size(), 1);

    form.requests[0]->answer(11);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form._saving.isBusy(); }, 2000));
    EXPECT_EQ(form.stored, QList<int>{11});
    EXPECT_FALSE(form.saveButton->isBusy());
    EXPECT_TRUE(form.saveButton->isEnabled());

    // Free again: the next press saves.
    QTest::mouseClick(form.saveButton, Qt::LeftButton);
    ASSERT_EQ(form.requests.size(), 2);
    form.requests[1]->answer(-1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.failures == 1; }, 2000));
    EXPECT_TRUE(form.saveButton->isEnabled());
    for (auto& r : form.requests) delete r.data();
}

// The form goes away while its save waits: the busy token outlives the guard and the button.
TEST(SingleFlightTest, FormDeletedWhileSavingDoesNotCrash)
{
    auto* form = new SaveForm;
    form->show();
    auto saving = form->_save();
    ASSERT_EQ(form->requests.size(), 1);
    QPointer<FakeRequest> request = form->requests[0];
    delete form;
    request->answer(3);
    test::await(std::move(saving));
    delete request.data();
}

TEST(SingleFlightTest, TokenReleasesOnceAndMovesOwnership)
{
    SingleFlight flight;
    QList<bool> changes;
    QObject context;
    flight.onBusyChanged(&context, [&](bool busy) { changes.append(busy); });
    {
        auto token = flight.tryStart();
        ASSERT_TRUE(token);
        EXPECT_FALSE(flight.tryStart());
        auto moved = std::move(token);
        EXPECT_FALSE(token);
        token.release();
        EXPECT_TRUE(flight.isBusy());
    }
    EXPECT_FALSE(flight.isBusy());
    EXPECT_EQ(changes, (QList<bool>{true, false}));
}

TEST(SingleFlightTest, SharedFlightBlocksEveryOperationThatUsesIt)
{
    SingleFlight signInBusy;
    auto signingIn = signInBusy.tryStart();
    EXPECT_FALSE(signInBusy.tryStart()); // the password reset while a sign-in runs
    signingIn.release();
    EXPECT_TRUE(signInBusy.tryStart());
}

// The older of two overlapping loads answers last; its result must not replace the newer one.
TEST(LoadGenerationTest, OnlyTheNewestLoadApplies)
{
    LoadGeneration loads;
    int shown = 0;
    auto load = [&](FakeRequest* request) -> QCoro::Task<> {
        const auto generation = loads.next();
        const int value = co_await request->wait();
        if (!loads.isCurrent(generation)) co_return;
        shown = value;
    };
    FakeRequest older;
    FakeRequest newer;
    auto first = load(&older);
    auto second = load(&newer);
    newer.answer(2);
    test::await(std::move(second));
    older.answer(1);
    test::await(std::move(first));
    EXPECT_EQ(shown, 2);

    loads.invalidate();
    FakeRequest stale;
    const auto generation = loads.next();
    loads.invalidate();
    EXPECT_FALSE(loads.isCurrent(generation));
}

TEST(BusyButtonTest, KeepsItsSizeAndRestoresItsEnabledState)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new BusyButton(QStringLiteral("Login"), &window);
    layout->addWidget(button);
    window.show();
    const QSize before = button->size();
    button->setBusy(true);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Login"));
    EXPECT_GE(button->minimumWidth(), before.width());
    button->grab(); // paints the spinner frame
    button->setBusy(false);
    EXPECT_TRUE(button->isEnabled());

    button->setEnabled(false);
    button->setBusy(true);
    button->setBusy(false);
    EXPECT_FALSE(button->isEnabled());
}

TEST(BusyButtonTest, IconModeKeepsTheLabel)
{
    BusyButton button(QStringLiteral("Daftar"));
    button.setBusyMode(BusyButton::ReplaceIcon);
    button.resize(200, 40);
    button.show();
    button.setBusy(true);
    EXPECT_EQ(button.text(), QStringLiteral("Daftar"));
    EXPECT_FALSE(button.grab().isNull());
}

} // namespace
