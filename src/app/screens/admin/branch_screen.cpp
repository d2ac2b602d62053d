/*
 * Shows the user's branches with an add form and lets them switch to, rename or delete one,
 * keeping BranchProvider's active branch in step. _loadAll fetches the list, makes the first
 * branch active when none is, and calls _render, which rebuilds every card from _branches. Each
 * add, rename or delete awaits its server call, then _loadAll, then shows its success message.
 * _adding guards adds and _changing guards renames and deletes, and every awaited step checks
 * isMounted before it touches the screen.
 */
#include "screens/admin/branch_screen.h"

#include "providers/branch_provider.h"
#include "screens/admin/admin_rules.h"
#include "services/api_service.h"
#include "utils/errors.h"
#include "widgets/card_list.h"
#include "widgets/dialogs.h"
#include "widgets/form_field.h"
#include "widgets/icons.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// A branch's card: painted border (green and twice as thick for the active branch); a click on it
// runs `onTap` when there is one.
class BranchCard : public QFrame {
public:
    // Only a tappable card shows the pointing hand.
    BranchCard(bool active, std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), _active(active), _onTap(std::move(onTap))
    {
        if (_onTap) setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Drawn 1 px inside the widget so the 2 px border of the active card is not cut at the
        // edges.
        CardDelegate::paintCard(painter, QRectF(rect()).adjusted(1, 1, -1, -1),
                                _active ? Theme::primary : Theme::outlineVariant, _active ? 2 : 1);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        // Runs only for a left-button release inside the card, so pressing and dragging off the
        // card cancels the tap.
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
    }

private:
    bool _active;
    std::function<void()> _onTap;
};

QPixmap branchAvatar(bool active)
{
    const int size = 44;
    // 88 device pixels at ratio 2 draw a sharp 44 px circle; the 24 px icon at a 10 px offset is
    // centred, since (44 - 24) / 2 = 10.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(active ? Theme::primary : Theme::surfaceContainerHigh);
    painter.drawEllipse(QRectF(0, 0, size, size));
    Icons::paint(painter, QRect(10, 10, 24, 24), QStringLiteral("store"), active ? Theme::onPrimary : Theme::outline);
    return pixmap;
}

} // namespace

BranchScreen::BranchScreen(int userId, QWidget* parent) : Page(QStringLiteral("Kelola Cabang"), parent), _userId(userId)
{
    setObjectName(QStringLiteral("branchScreen"));
    // The list reloads with this button or F5, where a phone would pull it down.
    addRefreshAction(this, QStringLiteral("branchReload"), [this] { _loadAll(); });

    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    // Holds the list page set below and shows loading or failure over it as _render decides; its
    // retry request reloads.
    _views = new StateStack(body(), QStringLiteral("branchLoading"));
    connect(_views, &StateStack::retryRequested, this, [this] { _loadAll(); });
    outer->addWidget(_views);

    auto* scroll = new ScrollColumn(_views);
    QWidget* list = scroll->content();
    QVBoxLayout* layout = scroll->column();
    layout->setSpacing(12);

    auto* addCard = new QFrame(list);
    Theme::makeCard(addCard);
    auto* addLayout = new QVBoxLayout(addCard);
    addLayout->setContentsMargins(16, 12, 16, 16);
    auto* addTitle = new QLabel(QStringLiteral("Tambah Cabang Baru"), addCard);
    Theme::setTextRole(addTitle, Theme::TextRole::Subtitle);
    addLayout->addWidget(addTitle);
    auto* addRow = new QHBoxLayout;
    _nameField = new FormField(QString(), addCard);
    _nameField->setObjectName(QStringLiteral("branchName"));
    _nameField->setHint(QStringLiteral("Contoh: Cabang Sudirman"));
    _nameField->setLeadingIcon(QStringLiteral("store"));
    // Enter in the name field adds, like the button.
    connect(_nameField->edit(), &QLineEdit::returnPressed, this, [this] { _addBranch(); });
    addRow->addWidget(_nameField, 1);
    _addButton = new BusyButton(QStringLiteral("Tambah"), addCard);
    _addButton->setObjectName(QStringLiteral("branchAdd"));
    _addButton->setIcon(Icons::icon(QStringLiteral("add"), Theme::onPrimary, 20));
    // The button is attached to _adding, the guard _addBranch starts before each add.
    _adding.attach(_addButton);
    connect(_addButton, &QPushButton::clicked, this, [this] { _addBranch(); });
    addRow->addWidget(_addButton, 0, Qt::AlignBottom);
    addLayout->addLayout(addRow);
    layout->addWidget(addCard);

    auto* activeRow = new QHBoxLayout;
    auto* activeIcon = new QLabel(list);
    activeIcon->setPixmap(Icons::pixmap(QStringLiteral("store"), Theme::primary, 20));
    activeRow->addWidget(activeIcon);
    _activeLine = new QLabel(list);
    _activeLine->setObjectName(QStringLiteral("branchActiveLine"));
    Theme::setTextRole(_activeLine, Theme::TextRole::BodyLarge);
    activeRow->addWidget(_activeLine, 1);
    layout->addLayout(activeRow);

    auto* heading = new QLabel(QStringLiteral("Daftar Cabang"), list);
    Theme::setTextRole(heading, Theme::TextRole::SectionHeading);
    layout->addWidget(heading);
    _emptyLabel = new QLabel(QStringLiteral("Belum ada cabang"), list);
    _emptyLabel->setObjectName(QStringLiteral("branchEmpty"));
    _emptyLabel->setAlignment(Qt::AlignCenter);
    Theme::setTextColor(_emptyLabel, Theme::onSurfaceVariant);
    layout->addWidget(_emptyLabel);
    _cardsLayout = new QVBoxLayout;
    _cardsLayout->setSpacing(8);
    layout->addLayout(_cardsLayout);
    layout->addStretch(1);
    _views->setPage(StateStack::State::Content, scroll);

    // The first render fills the active line and empty label from the provider before the fetch
    // starts.
    _render();
    _loadAll();
}

bool BranchScreen::_isActive(const Branch& branch) const
{
    // The id must be set: without that check an id-less branch would equal an unset active id and
    // count as active.
    return branch.id && branch.id == BranchProvider::activeBranchId;
}

void BranchScreen::_render()
{
    // A failure shows only once loading ends; while a reload runs, the loading state is shown
    // instead.
    if (_failure && !_loading) _views->showFailure(*_failure);
    else _views->showLoad(_loading);
    // While no branch is active (an account without branches) the line shows a dash.
    const QString activeName = BranchProvider::activeBranchName.value_or(QString());
    _activeLine->setText(
        QStringLiteral("Cabang Aktif: ")
        + (BranchProvider::activeBranchId && !activeName.isEmpty() ? activeName : QStringLiteral("-")));
    // Old cards are hidden and detached at once so they leave the layout now; deleteLater frees
    // them after the current event.
    for (QWidget* card : _cards) {
        card->hide();
        card->setParent(nullptr);
        card->deleteLater();
    }
    _cards.clear();
    // With no branches loaded, the empty label takes the cards' place.
    _emptyLabel->setVisible(_branches.empty());
    for (const Branch& branch : _branches) {
        QWidget* card = _branchCard(branch, _isActive(branch));
        _cardsLayout->addWidget(card);
        _cards.push_back(card);
    }
}

QWidget* BranchScreen::_branchCard(const Branch& branch, bool active)
{
    auto* card = new BranchCard(
        active, active ? std::function<void()>() : [this, branch] { _switchBranch(branch); }, nullptr);
    card->setObjectName(active ? QStringLiteral("branchCardActive") : QStringLiteral("branchCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(16);
    auto* avatar = new QLabel(card);
    avatar->setPixmap(branchAvatar(active));
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(branch.name, card);
    name->setObjectName(QStringLiteral("branchCardName"));
    Theme::setTextRole(name, active ? Theme::TextRole::Subtitle : Theme::TextRole::BodyLarge);
    texts->addWidget(name);
    if (active) {
        auto* badge = new QLabel(QStringLiteral("Aktif"), card);
        Theme::setTextRole(badge, Theme::TextRole::Label);
        Theme::setTextColor(badge, Theme::primary);
        texts->addWidget(badge);
    }
    row->addLayout(texts, 1);
    // Switch and delete buttons appear only on inactive branches; edit is offered on every card.
    if (!active) {
        auto* pick = makeIconButton(QStringLiteral("swap_horiz"), Theme::primary, QStringLiteral("Pilih Cabang"),
                                    QStringLiteral("branchSwitch"), card);
        connect(pick, &QToolButton::clicked, this, [this, branch] { _switchBranch(branch); });
        row->addWidget(pick);
    }
    auto* edit = makeIconButton(QStringLiteral("edit"), Theme::info, QStringLiteral("Edit"),
                                QStringLiteral("branchEdit"), card);
    connect(edit, &QToolButton::clicked, this, [this, branch] { _showEditDialog(branch); });
    row->addWidget(edit);
    if (!active) {
        auto* remove = makeIconButton(QStringLiteral("delete"), Theme::error, QStringLiteral("Hapus"),
                                      QStringLiteral("branchDelete"), card);
        connect(remove, &QToolButton::clicked, this, [this, branch] { _deleteBranch(branch); });
        row->addWidget(remove);
    }
    return card;
}

QCoro::Task<> BranchScreen::_loadAll()
{
    // Each load takes a new ticket; when a newer load has started, this one's results are dropped
    // and the newer load ends the loading state.
    const auto ticket = _loads.next();
    QPointer self(this);
    _loading = true;
    _render();
    try {
        std::vector<Branch> branches = co_await ApiService::getBranchesByUserId(_userId);
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        _branches = std::move(branches);
        // Only when no branch is active does the first loaded one become active, and only if it
        // has an id.
        if (!BranchProvider::activeBranchId && !_branches.empty() && _branches.front().id)
            BranchProvider::setActiveBranch(*_branches.front().id, _branches.front().name);
        // Clears any earlier failure so _render shows the list again.
        _hasLoaded = true;
        _failure.reset();
    } catch (const std::exception& e) {
        if (!::isMounted(self) || !_loads.isCurrent(ticket)) co_return;
        // The branches in sight stay; without any, the page says what failed.
        if (_hasLoaded) SnackBar::error(this, errorText(e));
        else _failure = QStringLiteral("Gagal memuat cabang: ") + errorText(e);
    }
    _loading = false;
    _render();
}

QCoro::Task<> BranchScreen::_addBranch()
{
    // Returns at once while another add is running.
    auto busy = _adding.tryStart();
    if (!busy) co_return;
    // Checked against the branches loaded last, in any letter case.
    const BranchNameCheck check = checkNewBranchName(_nameField->text(), _branches);
    if (check.refusal) {
        SnackBar::error(this, *check.refusal);
        co_return;
    }
    Branch branch;
    branch.userId = _userId;
    branch.name = check.name;
    QPointer self(this);
    try {
        co_await ApiService::createBranch(branch);
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
        co_return;
    }
    if (!::isMounted(self)) co_return;
    // The field is emptied only after the server accepts, so a failed add keeps the text for
    // another try.
    _nameField->setText(QString());
    // The list is reloaded before the success message, so the new branch is in sight when it
    // shows.
    co_await _loadAll();
    if (!::isMounted(self)) co_return;
    SnackBar::success(this, QStringLiteral("Cabang \"%1\" berhasil ditambahkan.").arg(check.name));
}

QCoro::Task<> BranchScreen::_showEditDialog(Branch branch)
{
    QPointer self(this);
    // Held weakly, so a dialog deleted during the await is seen as null rather than used.
    QPointer<AppDialog> dialog = new AppDialog(this, QStringLiteral("Edit Nama Cabang"));
    dialog->setObjectName(QStringLiteral("branchEditDialog"));
    dialog->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* field = new FormField(QStringLiteral("Nama Baru"), dialog->content());
    field->setObjectName(QStringLiteral("branchNewName"));
    field->setText(branch.name);
    layout->addWidget(field);
    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected)->setObjectName(QStringLiteral("branchEditCancel"));
    dialog->addAction(QStringLiteral("Simpan"), QDialog::Accepted, true)
        ->setObjectName(QStringLiteral("branchEditSave"));
    field->edit()->setFocus();
    const int result = co_await showDialog(dialog);
    if (!dialog) co_return;
    // The text is read before the dialog is scheduled for deletion.
    const QString typed = field->text();
    dialog->deleteLater();
    // A cancelled dialog or a closed screen leaves the name unchanged.
    if (!::isMounted(self) || result != QDialog::Accepted) co_return;
    co_await _editBranch(std::move(branch), typed);
}

QCoro::Task<> BranchScreen::_editBranch(Branch branch, QString typed)
{
    // A branch without an id cannot be named to the server.
    if (!branch.id) co_return;
    const BranchNameCheck check = checkBranchRename(typed, *branch.id, _branches);
    // An empty trimmed name is dropped silently, with no message.
    if (check.name.isEmpty()) co_return;
    if (check.refusal) {
        SnackBar::error(this, *check.refusal);
        co_return;
    }
    // Taken after the checks, so a refused name never holds the guard; a rename or delete already
    // running stops this one.
    auto busy = _changing.tryStart();
    if (!busy) co_return;
    QPointer self(this);
    try {
        co_await ApiService::updateBranch(branch.copyWith(check.name));
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
        co_return;
    }
    // Placed before the mount check because the provider outlives the screen: a renamed active
    // branch gets its new name even if the screen has closed.
    if (BranchProvider::activeBranchId == branch.id) BranchProvider::setActiveBranch(*branch.id, check.name);
    if (!::isMounted(self)) co_return;
    co_await _loadAll();
    if (!::isMounted(self)) co_return;
    SnackBar::success(this, QStringLiteral("Nama cabang berhasil diubah"));
}

QCoro::Task<> BranchScreen::_deleteBranch(Branch branch)
{
    if (!branch.id) co_return;
    // The rules refuse before any confirmation is asked.
    if (const auto refusal = branchDeleteRefusal(_branches.size(), _isActive(branch))) {
        SnackBar::error(this, *refusal);
        co_return;
    }
    // No confirmation is shown while a rename or delete runs.
    if (_changing.isBusy()) co_return;
    QPointer self(this);
    const bool confirmed = co_await confirmDialog(
        this, QStringLiteral("Hapus Cabang"),
        QStringLiteral("Yakin ingin menghapus cabang \"%1\"?\nTransaksi di cabang ini akan tetap tersimpan.")
            .arg(branch.name),
        QStringLiteral("Batal"), QStringLiteral("Hapus"), ConfirmStyle::Destructive);
    if (!confirmed || !::isMounted(self)) co_return;
    // Tried again after the dialog, since another change may have started while it was open.
    auto busy = _changing.tryStart();
    if (!busy) co_return;
    try {
        co_await ApiService::deleteBranch(*branch.id);
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
        co_return;
    }
    if (!::isMounted(self)) co_return;
    co_await _loadAll();
    if (!::isMounted(self)) co_return;
    SnackBar::success(this, QStringLiteral("Cabang berhasil dihapus"));
}

// Switching is local, with no server call: only the provider and a fresh render, which moves the
// green border and the buttons to the new card.
void BranchScreen::_switchBranch(const Branch& branch)
{
    if (!branch.id || _isActive(branch)) return;
    BranchProvider::setActiveBranch(*branch.id, branch.name);
    _render();
    SnackBar::success(this, QStringLiteral("Beralih ke cabang \"%1\"").arg(branch.name), 2000);
}
