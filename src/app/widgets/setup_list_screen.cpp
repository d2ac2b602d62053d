/*
 * Builds the shared list screen for one kind of set-up record and runs its load, filter, form and
 * delete cycles. The constructor lays out a search field, a header area for a screen's own chips,
 * and a state stack that switches between spinner, failure text, empty text and a scrolling column
 * of cards. reload() fetches the records, rebuilds one card per record in the same order, then
 * applyFilter() hides or shows cards and _render() picks the page to show. Form saves and deletes
 * go through the virtual resource hooks, are guarded by single-flight counters, and end with a
 * reload that is not awaited.
 */
#include "widgets/setup_list_screen.h"

#include "utils/errors.h"
#include "utils/json_value.h"
#include "widgets/card_list.h"
#include "widgets/choice_chip_row.h"
#include "widgets/dialogs.h"
#include "widgets/floating_action_button.h"
#include "widgets/icons.h"
#include "widgets/scroll_column.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"
#include "widgets/theme.h"
#include "widgets/tinted_frame.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A card that opens something when clicked (sales types open their form this way).
class ClickableFrame : public QFrame {
public:
    using QFrame::QFrame;
    std::function<void()> onClick;

protected:
    // The base handler runs first; the click fires only for a left-button release that lands
    // inside the card, so pressing and then dragging off the card opens nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onClick();
    }
};

} // namespace

// _loading starts true, so the _render() at the end of this constructor shows the spinner until
// the subclass calls startLoading().
SetupListScreen::SetupListScreen(int userId, Texts texts, QWidget* parent)
    : Page(texts.title, parent), _userId(userId), _texts(std::move(texts))
{
    setSubtitle(_texts.subtitle);
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(16, 16, 16, 0);
    layout->setSpacing(12);

    _search = makeSearchField(_texts.searchHint, QStringLiteral("setupSearchField"), body());
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _searchText = text;
        applyFilter();
    });
    layout->addWidget(_search);

    _header = new QVBoxLayout;
    _header->setContentsMargins(0, 0, 0, 0);
    _header->setSpacing(8);
    layout->addLayout(_header);

    _views = new StateStack(body(), QStringLiteral("setupLoading"));

    _emptyView = new QLabel(_texts.emptyText, _views);
    _emptyView->setObjectName(QStringLiteral("setupEmpty"));
    _emptyView->setAlignment(Qt::AlignCenter);
    _emptyView->setWordWrap(true);
    Theme::setTextColor(_emptyView, Theme::onSurfaceVariant);
    _views->setPage(StateStack::State::Empty, _emptyView);

    // The bottom margin equals the floating button's clearance, so the last card can scroll clear
    // of the button that floats over the list.
    auto* scroll = new ScrollColumn(_views,
                                    {.margins = {0, 0, 0, FloatingActionButton::bottomClearance()}, .spacing = 8});
    _listView = scroll->content();
    _listView->setObjectName(QStringLiteral("setupList"));
    _listLayout = scroll->column();
    // The trailing stretch keeps the cards packed at the top; cards are inserted just before it
    // (see _rebuildCards).
    _listLayout->addStretch(1);
    _views->setPage(StateStack::State::Content, scroll);
    // "Coba lagi" on the failure page simply starts a fresh load.
    connect(_views, &StateStack::retryRequested, this, [this] { reload(); });
    layout->addWidget(_views, 1);

    // With addExtended false the button gets no text, and the label survives only as the tooltip
    // set below.
    _addButton = new FloatingActionButton(body(), _texts.addExtended ? _texts.addText : QString());
    _addButton->setObjectName(QStringLiteral("setupAddButton"));
    _addButton->setToolTip(_texts.addText);
    connect(_addButton, &QToolButton::clicked, this, [this] { showFormDialog(); });

    _render();
}

ChoiceChipRow* SetupListScreen::addFilterChips(const QStringList& labels, const QString& objectName,
                                               std::function<void(const QString&)> onChosen)
{
    auto* chips = new ChoiceChipRow(body());
    chips->setObjectName(objectName);
    // The first label starts chosen; with no labels, value(0) gives an empty string.
    chips->setLabels(labels, labels.value(0));
    connect(chips, &ChoiceChipRow::chosen, this, [this, onChosen = std::move(onChosen)](const QString& label) {
        onChosen(label);
        applyFilter();
    });
    _header->addWidget(chips);
    return chips;
}

void SetupListScreen::startLoading()
{
    reload();
}

std::vector<Json> SetupListScreen::shownRecords() const
{
    std::vector<Json> shown;
    // _records and _cards are matched by index; the bound on both sizes keeps the loop inside
    // whichever vector is shorter.
    for (std::size_t i = 0; i < _records.size() && i < _cards.size(); ++i)
        if (!_cards[i]->isHidden()) shown.push_back(_records[i]);
    return shown;
}

bool SetupListScreen::passesFilter(const Json&) const
{
    return true;
}

QString SetupListScreen::emptyMessage() const
{
    return _texts.emptyText;
}

QString SetupListScreen::loadFailureText() const
{
    return QStringLiteral("Gagal memuat ") + _texts.title.toLower();
}

void SetupListScreen::loadFailed(const std::exception& error)
{
    qWarning().noquote() << title() << "- gagal memuat:" << error.what();
}

void SetupListScreen::saveSucceeded(bool) {}

void SetupListScreen::saveFailed(AppDialog*, const std::exception& error)
{
    qWarning().noquote() << title() << "- gagal menyimpan:" << errorText(error);
}

std::optional<SetupListScreen::DeleteConfirmation> SetupListScreen::deleteConfirmation(const Json&) const
{
    return std::nullopt;
}

void SetupListScreen::deleteSucceeded() {}

void SetupListScreen::deleteFailed(const std::exception& error)
{
    qWarning().noquote() << title() << "- gagal menghapus:" << errorText(error);
}

QCoro::Task<> SetupListScreen::reload()
{
    // Each load takes a new ticket. If load A is still running when load B starts and A finishes
    // later, A's ticket is no longer current, so A changes nothing and B's result stands.
    const auto ticket = _loads.next();
    QPointer self(this);
    _loading = true;
    _render();
    std::optional<std::vector<Json>> rows;
    try {
        rows = co_await fetchRecords();
    } catch (const std::exception& e) {
        // The failure is recorded only when the screen still exists and this load is the newest; a
        // first load that fails keeps its message in _failure for _render().
        if (::isMounted(self) && _loads.isCurrent(ticket)) {
            // Without a list in sight the page says what failed, not that there is nothing.
            if (_hasLoaded) loadFailed(e);
            else _failure = loadFailureText() + QStringLiteral(": ") + errorText(e);
        }
    }
    // A stale or orphaned load returns here without clearing _loading, leaving the flag to the
    // newer load that superseded it.
    if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
    // rows stays empty when the fetch threw, so the previous records and cards are kept as they
    // were.
    if (rows) {
        _records = std::move(*rows);
        _hasLoaded = true;
        _failure.reset();
        _rebuildCards();
    }
    // Both paths reach here: on failure _render() shows _failure if no list ever loaded, otherwise
    // the old list stays in sight.
    _loading = false;
    applyFilter();
}

void SetupListScreen::_rebuildCards()
{
    for (QWidget* card : _cards) {
        card->hide();
        card->setParent(nullptr); // gone from lookups at once, deleted when the loop comes back
        card->deleteLater();
    }
    _cards.clear();
    _cards.reserve(_records.size());
    for (const Json& record : _records) {
        QWidget* card = buildCard(record);
        // Inserting at count() - 1 places the card before the stretch; with only the stretch
        // present, count() is 1 and the first card goes to index 0.
        _listLayout->insertWidget(_listLayout->count() - 1, card);
        _cards.push_back(card);
    }
}

void SetupListScreen::applyFilter()
{
    // The search is not trimmed, and an empty search is contained in every name, so clearing the
    // field shows every card that passesFilter() accepts.
    const QString search = _searchText.toLower();
    for (std::size_t i = 0; i < _records.size() && i < _cards.size(); ++i) {
        // The "name" test runs first; passesFilter() is called only for records whose name
        // matches.
        const bool shown = fieldText(_records[i], "name").toLower().contains(search) && passesFilter(_records[i]);
        _cards[i]->setVisible(shown);
    }
    _render();
}

void SetupListScreen::_render()
{
    // Loading takes priority over a failure, and a failure over the list or empty page.
    if (_loading) {
        _views->showState(StateStack::State::Loading);
        return;
    }
    if (_failure) {
        _views->showFailure(*_failure);
        return;
    }
    const bool anyShown = std::any_of(_cards.begin(), _cards.end(), [](QWidget* card) { return !card->isHidden(); });
    // emptyMessage() is read on every render, so a screen whose message depends on its filter
    // always shows the current text.
    _emptyView->setText(emptyMessage());
    _views->showLoad(false, !anyShown);
}

QWidget* SetupListScreen::makeRecordCard(const Json& record, const CardSpec& spec)
{
    auto* card = new ClickableFrame(_listView);
    card->setObjectName(QStringLiteral("setupCard"));
    Theme::makeCard(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(16);

    // The icon is created without a parent; it is reparented either into the badge through its
    // layout or directly onto the card.
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(spec.icon, spec.iconColor, 24));
    if (spec.badge) {
        auto* badge = new TintedFrame(spec.iconColor, 22, card);
        badge->setFixedSize(44, 44);
        auto* centre = new QVBoxLayout(badge);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(icon, 0, Qt::AlignCenter);
        row->addWidget(badge, 0, Qt::AlignVCenter);
    } else {
        icon->setParent(card);
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(spec.title, card);
    name->setObjectName(QStringLiteral("setupCardTitle"));
    Theme::setTextRole(name, Theme::TextRole::Subtitle);
    texts->addWidget(name);
    for (const CardLine& line : spec.lines) {
        auto* label = new QLabel(line.text, card);
        label->setObjectName(QStringLiteral("setupCardLine"));
        label->setWordWrap(true);
        Theme::setTextRole(label, Theme::TextRole::Label);
        Theme::setTextColor(label, line.color.isValid() ? line.color : Theme::onSurfaceVariant);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);

    // Edit, delete and tap-to-open appear only for a record with an id, since update and remove
    // both need it.
    const std::optional<int> id = recordId(record);
    if (spec.editButton && id) {
        auto* edit = makeIconButton(QStringLiteral("edit"), spec.editColor.isValid() ? spec.editColor : Theme::info,
                                    QStringLiteral("Edit"), QStringLiteral("setupEdit"), card);
        // The record is captured by value, so the button keeps its own copy even after a reload
        // replaces _records.
        connect(edit, &QToolButton::clicked, this, [this, record] { showFormDialog(record); });
        row->addWidget(edit, 0, Qt::AlignVCenter);
    }
    if (spec.deleteButton && id) {
        auto* remove = makeIconButton(QStringLiteral("delete"), Theme::error, QStringLiteral("Hapus"),
                                      QStringLiteral("setupDelete"), card);
        connect(remove, &QToolButton::clicked, this, [this, record] { deleteRecord(record); });
        row->addWidget(remove, 0, Qt::AlignVCenter);
    }
    if (spec.tapOpensForm && id) {
        card->setCursor(Qt::PointingHandCursor);
        card->onClick = [this, record] { showFormDialog(record); };
    }
    return card;
}

QCoro::Task<> SetupListScreen::showFormDialog(std::optional<Json> record)
{
    QPointer self(this);
    // The dialog is held through a QPointer because it can be destroyed while the coroutine waits
    // in showDialog().
    QPointer<AppDialog> dialog = new AppDialog(this, formTitle(record ? &*record : nullptr));
    dialog->setObjectName(QStringLiteral("setupFormDialog"));
    dialog->setMinimumWidth(380);
    buildForm(dialog, record ? &*record : nullptr);
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("setupFormCancel"));
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setObjectName(QStringLiteral("setupFormSave"));
    // Ties the save button's enabled state to the shared save counter, so it greys out while any
    // save runs.
    _saving.onBusyChanged(save, [save](bool busy) { save->setEnabled(!busy); });
    // The id is worked out once here; a missing id makes the save a create.
    const std::optional<int> id = record ? recordId(*record) : std::nullopt;
    connect(save, &QPushButton::clicked, this, [this, dialog, id] { _save(dialog, id); });
    // Only after the dialog closes does the coroutine go on; deleteLater defers destruction until
    // the event loop runs again.
    co_await showDialog(dialog);
    if (dialog) dialog->deleteLater();
}

QCoro::Task<> SetupListScreen::_save(QPointer<AppDialog> dialog, std::optional<int> id)
{
    if (!dialog) co_return;
    // busy lives in the coroutine frame until _save returns, so the save stays marked as running
    // across the awaited request.
    auto busy = _saving.tryStart();
    if (!busy) co_return;
    std::optional<Json> map = readForm(dialog);
    // A form that reads as none leaves the dialog open with nothing sent.
    if (!map) co_return;
    // The id travels only as the argument to updateRecord, never inside the map.
    map->erase("id");
    QPointer self(this);
    try {
        if (id) co_await updateRecord(*id, std::move(*map));
        else co_await createRecord(std::move(*map));
    } catch (const std::exception& e) {
        if (::isMounted(self)) saveFailed(dialog, e);
        co_return;
    }
    if (!::isMounted(self)) co_return;
    // The dialog is accepted before the reload starts, and saveSucceeded(!id) receives true for a
    // new record and false for an edit.
    if (dialog) dialog->accept();
    reload();
    saveSucceeded(!id);
}

QCoro::Task<> SetupListScreen::deleteRecord(Json record)
{
    const std::optional<int> id = recordId(record);
    if (!id) co_return;
    // With a confirmation the dialog path handles success itself, so this function returns without
    // calling deleteSucceeded() again.
    if (auto confirmation = deleteConfirmation(record)) {
        co_await _confirmAndRemove(*id, std::move(*confirmation));
        co_return;
    }
    QPointer self(this);
    // The short-circuit checks that the screen still exists only after the removal has finished
    // successfully.
    if (co_await _remove(*id) && ::isMounted(self)) deleteSucceeded();
}

QCoro::Task<bool> SetupListScreen::_remove(int id)
{
    auto busy = _deleting.tryStart();
    // A second delete while one is running returns false without calling deleteFailed().
    if (!busy) co_return false;
    QPointer self(this);
    try {
        co_await removeRecord(id);
    } catch (const std::exception& e) {
        if (::isMounted(self)) deleteFailed(e);
        co_return false;
    }
    if (!::isMounted(self)) co_return false;
    reload();
    co_return true;
}

QCoro::Task<> SetupListScreen::_confirmAndRemove(int id, DeleteConfirmation confirmation)
{
    QPointer self(this);
    QPointer<AppDialog> dialog = new AppDialog(this, confirmation.title);
    dialog->setObjectName(QStringLiteral("setupDeleteDialog"));
    dialog->setText(confirmation.text);
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("setupDeleteCancel"));
    QPushButton* confirm = dialog->addAction(confirmation.confirmText, -1, true);
    confirm->setObjectName(QStringLiteral("setupDeleteConfirm"));
    Theme::setButtonVariant(confirm, Theme::ButtonVariant::Danger);
    _deleting.onBusyChanged(confirm, [confirm](bool busy) { confirm->setEnabled(!busy); });
    // The slot itself cannot be a coroutine, so it starts an immediately invoked coroutine lambda.
    // The screen, dialog and id are passed as parameters rather than captures because parameters
    // are copied into the coroutine frame, while captures would die with the temporary lambda.
    connect(confirm, &QPushButton::clicked, this, [this, dialog, id]() -> void {
        [](QPointer<SetupListScreen> screen, QPointer<AppDialog> box, int recordId) -> QCoro::Task<> {
            if (!screen) co_return;
            const bool removed = co_await screen->_remove(recordId);
            if (!removed || !::isMounted(screen)) co_return;
            // The dialog is accepted only after a successful removal; on failure it stays open so
            // the user can press confirm again.
            if (box) box->accept();
            screen->deleteSucceeded();
        }(this, dialog, id);
    });
    co_await showDialog(dialog);
    if (dialog) dialog->deleteLater();
}
