// The navigation stack: awaited results, replace and clear, and pages closed while they wait.
#include "widgets/page_stack.h"

#include "fake_request.h"
#include "widgets/theme.h"
#include "support/await.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A page that loads like every screen: it only touches itself when it is still shown afterwards.
class LoadingPage : public Page {
public:
    // Keeps raw pointers to the test's request and flags. Each test awaits the load before those
    // locals go out of scope.
    LoadingPage(FakeRequest* request, bool* applied, bool* sawItGone)
        : Page(QStringLiteral("Loading")), _request(request), _applied(applied), _sawItGone(sawItGone)
    {
    }

    // Copies every member into locals before the first co_await. After resuming, the page may
    // already be deleted, and only `self` may be consulted. ::isMounted(self) decides the outcome:
    // when it reports false, the page records that it saw itself gone and applies nothing.
    QCoro::Task<> load()
    {
        QPointer<LoadingPage> self(this);
        auto request = _request;
        auto applied = _applied;
        auto sawItGone = _sawItGone;
        try {
            const int value = co_await request->wait();
            if (!::isMounted(self)) {
                *sawItGone = true;
                co_return;
            }
            // Reached only after the mounted check passed, so calling into the page here is
            // allowed.
            setTitle(QString::number(value));
            *applied = true;
        } catch (const std::exception&) {
            // A failed request also only notes whether the page was gone; nothing is applied.
            if (!::isMounted(self)) *sawItGone = true;
        }
    }

private:
    FakeRequest* _request;
    bool* _applied;
    bool* _sawItGone;
};

// Each test starts with a shown 800x600 stack holding only `root`. Tests that delete the stack
// themselves set it to nullptr for TearDown.
class PageStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stack = new PageStack;
        stack->resize(800, 600);
        root = new Page(QStringLiteral("Root"));
        stack->clearAndPush(root);
        stack->show();
    }
    void TearDown() override { delete stack; }

    // Pages leave the stack and are deleted later, not at once, so this polls the QPointer for up
    // to 2000 ms.
    template <typename T>
    static bool deleted(const QPointer<T>& page)
    {
        return QTest::qWaitFor([&] { return page.isNull(); }, 2000);
    }

    PageStack* stack = nullptr;
    Page* root = nullptr;
};

TEST_F(PageStackTest, OpenerAwaitsThePushedPageResult)
{
    QPointer<Page> editor = new Page(QStringLiteral("Editor"));
    auto opened = stack->push(editor);
    EXPECT_EQ(stack->top(), editor.data());
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_TRUE(editor->findChild<QToolButton*>(QStringLiteral("backButton"))->isVisible());
    // isVisibleTo(root) reads the button's own visibility, independent of whether root is
    // currently shown under the editor.
    EXPECT_FALSE(root->findChild<QToolButton*>(QStringLiteral("backButton"))->isVisibleTo(root));

    // Closing with a value resolves the opener's task with that value and pops the page.
    editor->close(QStringLiteral("saved"));

    EXPECT_EQ(test::await(std::move(opened)), QVariant(QStringLiteral("saved")));
    EXPECT_EQ(stack->top(), root);
    EXPECT_TRUE(deleted(editor));
}

// A page with a widget of its own style sheet, counting the times that widget is styled again
// after the page is made.
class StyledPage : public Page {
public:
    // The filter is installed only after the badge gets its style sheet, so the counter sees only
    // restyling that happens after construction.
    StyledPage(const QString& title, QWidget* parent = nullptr) : Page(title, parent)
    {
        badge = new QLabel(QStringLiteral("3"), body());
        badge->setStyleSheet(QStringLiteral("background: #123456;"));
        badge->installEventFilter(&restyles);
    }

    struct Counter : QObject {
        int count = 0;
        // Returns false so the label still receives every event it counts.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::StyleChange) ++count;
            return false;
        }
    } restyles;
    QLabel* badge = nullptr;
};

// open makes the page inside the stack: unlike a page made alone and pushed, none of its widgets
// is styled a second time as it moves in. Otherwise it is a push: arguments, result, back button.
TEST_F(PageStackTest, OpenMakesThePageInTheStackAndPushesIt)
{
    // As in the application, whose style sheet styles every widget.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString before = app->styleSheet();
    // The application's style sheet is swapped in here and the previous one is restored at the
    // end.
    app->setStyleSheet(Theme::styleSheet());
    auto* alone = new StyledPage(QStringLiteral("Alone"));
    stack->push(alone);
    // A page made alone is restyled at least once when it is pushed.
    EXPECT_GT(alone->restyles.count, 0);
    alone->close();

    // open builds the page inside the stack from the given arguments. Its badge must then see no
    // StyleChange at all.
    auto opened = stack->open<StyledPage>(QStringLiteral("Editor"));
    auto* editor = dynamic_cast<StyledPage*>(stack->top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), QStringLiteral("Editor"));
    EXPECT_EQ(editor->restyles.count, 0);
    EXPECT_TRUE(editor->findChild<QToolButton*>(QStringLiteral("backButton"))->isVisible());
    editor->close(QStringLiteral("saved"));
    EXPECT_EQ(test::await(std::move(opened)), QVariant(QStringLiteral("saved")));

    // Empties the stack, then opens the new page as its only page.
    stack->clearAndOpen<StyledPage>(QStringLiteral("Home"));
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->top()->title(), QStringLiteral("Home"));
    app->setStyleSheet(before);
}

TEST_F(PageStackTest, BackButtonClosesWithoutResult)
{
    QPointer<Page> page = new Page;
    auto opened = stack->push(page);
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
    // The back button closes the page with an invalid QVariant and deletes it.
    EXPECT_FALSE(test::await(std::move(opened)).isValid());
    EXPECT_TRUE(deleted(page));
}

TEST_F(PageStackTest, TheRootPageIsNeverPopped)
{
    // pop refuses on the root page and returns false. The root's own close(1) is ignored too.
    EXPECT_FALSE(stack->pop(1));
    root->close(1);
    EXPECT_EQ(stack->top(), root);
    EXPECT_TRUE(root->isMounted());
}

TEST_F(PageStackTest, ReplaceHandsTheResultToTheReplacedPageOpener)
{
    QPointer<Page> signIn = new Page;
    auto opened = stack->push(signIn);
    QPointer<Page> home = new Page;
    // `home` takes signIn's slot, so the depth stays 2, and signIn's opener receives 7.
    stack->replace(home, 7);
    EXPECT_FALSE(signIn->isMounted());

    EXPECT_EQ(test::await(std::move(opened)), QVariant(7));
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_EQ(stack->top(), home.data());
    EXPECT_TRUE(deleted(signIn));
}

TEST_F(PageStackTest, ClearAndPushLeavesOnlyTheNewPage)
{
    QPointer<Page> oldRoot = root;
    QPointer<Page> second = new Page;
    auto opened = stack->push(second);
    QPointer<Page> home = new Page;
    // Every earlier page is unmounted and deleted, the root included. Second's opener is released
    // with an invalid result, and the new only page shows no back button.
    stack->clearAndPush(home);

    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->top(), home.data());
    EXPECT_FALSE(home->findChild<QToolButton*>(QStringLiteral("backButton"))->isVisibleTo(home));
    EXPECT_FALSE(oldRoot->isMounted());
    EXPECT_FALSE(second->isMounted());
    EXPECT_FALSE(test::await(std::move(opened)).isValid());
    EXPECT_TRUE(deleted(oldRoot));
    EXPECT_TRUE(deleted(second));
}

TEST_F(PageStackTest, StackIsFoundFromAnyWidgetOfAPage)
{
    auto* page = new Page;
    auto* field = new QWidget(page->body());
    stack->push(page);
    // of walks up from a widget nested in a page's body; a null widget gives null.
    EXPECT_EQ(PageStack::of(field), stack);
    EXPECT_EQ(PageStack::of(nullptr), nullptr);
}

TEST_F(PageStackTest, PageDeletedByItsOwnerLeavesTheStack)
{
    auto* page = new Page;
    auto opened = stack->push(page);
    // A page deleted directly is dropped from the stack, and its opener gets an invalid result.
    delete page;
    EXPECT_FALSE(test::await(std::move(opened)).isValid());
    EXPECT_EQ(stack->top(), root);
    EXPECT_EQ(stack->depth(), 1);
}

// The answer arrives after the page was closed but before it was deleted: the page must not
// apply it, though the object still exists.
TEST_F(PageStackTest, PageClosedWhileItWaitsIgnoresTheAnswer)
{
    FakeRequest request;
    bool applied = false;
    bool sawItGone = false;
    QPointer<LoadingPage> page = new LoadingPage(&request, &applied, &sawItGone);
    stack->push(page);
    auto loading = page->load();

    // The answer is given right after pop, before the page's deletion has run. The object still
    // exists but is no longer mounted, so load must take the gone branch.
    stack->pop();
    request.answer(5);
    test::await(std::move(loading));

    EXPECT_FALSE(applied);
    EXPECT_TRUE(sawItGone);
}

// The page is deleted before the answer arrives: the coroutine resumes without touching it.
TEST_F(PageStackTest, PageDeletedWhileItWaitsDoesNotCrash)
{
    FakeRequest request;
    bool applied = false;
    bool sawItGone = false;
    QPointer<LoadingPage> page = new LoadingPage(&request, &applied, &sawItGone);
    stack->push(page);
    auto loading = page->load();

    stack->pop();
    // Here the page is already deleted when the answer comes, so the coroutine may rely only on
    // its locals and the null QPointer.
    ASSERT_TRUE(deleted(page));
    request.answer(5);
    test::await(std::move(loading));

    EXPECT_FALSE(applied);
    EXPECT_TRUE(sawItGone);
}

TEST_F(PageStackTest, DestroyingTheStackReleasesAwaitingOpeners)
{
    QPointer<Page> page = new Page;
    auto opened = stack->push(page);
    // Deleting the stack deletes its pages and releases the waiting opener with an invalid result.
    delete stack;
    stack = nullptr;
    EXPECT_FALSE(test::await(std::move(opened)).isValid());
    EXPECT_TRUE(page.isNull());
}

TEST_F(PageStackTest, PageShownAgainAfterThePageAboveCloses)
{
    FakeRequest request;
    bool applied = false;
    bool sawItGone = false;
    auto* page = new LoadingPage(&request, &applied, &sawItGone);
    stack->push(page);
    auto loading = page->load();
    auto* above = new Page;
    // A page that stays under another page remains mounted. Once the page above closes, the later
    // answer is applied: its title becomes "9" and it is shown again.
    auto opened = stack->push(above);
    above->close();
    test::await(std::move(opened));

    request.answer(9);
    test::await(std::move(loading));
    EXPECT_TRUE(applied);
    EXPECT_EQ(page->title(), QStringLiteral("9"));
    EXPECT_TRUE(page->isVisible());
}

} // namespace
