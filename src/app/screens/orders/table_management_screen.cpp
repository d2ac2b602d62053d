/*
 * Shows a branch's tables in a card grid with their counts, filters, search and open orders, and
 * runs the per-table actions. Every change to the screen's state (_tables, _activeOrders,
 * _selectedFilter, _searchQuery, _isLoading, _failure) is followed by _render, which rebuilds the
 * grid model rows and the count labels. _applyLayout runs on each resize of the body or the grid
 * viewport. It picks between the desktop side panel and the stats and filter rows, and sizes the
 * grid cells. _loadTables fetches the tables and the open orders of occupied tables, and a
 * generation counter lets only the newest load apply. Each action calls ApiService through a
 * dialog or bottom sheet, then reloads.
 */
#include "screens/orders/table_management_screen.h"

#include "screens/cashier/cashier_screen.h"
#include "screens/orders/table_grid.h"
#include "services/api_service.h"
#include "utils/errors.h"
#include "utils/permission_utils.h"
#include "utils/signed_in_state.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/floating_action_button.h"
#include "widgets/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"
#include "widgets/tap_frame.h"
#include "widgets/theme.h"

#include <QButtonGroup>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Fixed width of the side panel, which is only visible on desktop.
constexpr int kTableSidePanelWidth = 260;
constexpr int kTableDialogWidth = 380;

// Plain text keeps table names from the back end from being read as rich text. An invalid colour,
// the default, leaves the role's own colour.
QLabel* tableBoardLabel(const QString& value, Theme::TextRole role, QWidget* parent, const QColor& color = {})
{
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    Theme::setTextRole(label, role);
    if (color.isValid()) Theme::setTextColor(label, color);
    return label;
}

QString tableActionIcon(TableAction action)
{
    switch (action) {
    case TableAction::NewOrder: return QStringLiteral("point_of_sale");
    case TableAction::Book: return QStringLiteral("event_available");
    case TableAction::CancelBooking: return QStringLiteral("event_busy");
    case TableAction::Free: return QStringLiteral("cleaning_services");
    case TableAction::Edit: return QStringLiteral("edit");
    case TableAction::Delete: return QStringLiteral("delete");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("help");
}

// The per-table actions, the same in the dialog and the bottom sheet: header, the open order, and
// one row per action; `pick` receives the chosen action.
QWidget* buildTableActionContent(const Json& table, const QStringList& lines, const std::vector<TableAction>& actions,
                                 const std::function<void(TableAction)>& pick, QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QString status = tableStatus(table);
    const TableStatusLook look = tableStatusLook(status);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(content);
    icon->setPixmap(Icons::pixmap(look.icon, look.foreground, 32, content->devicePixelRatioF()));
    header->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* name = tableBoardLabel(tableName(table), Theme::TextRole::SectionHeading, content);
    name->setObjectName(QStringLiteral("tableActionsName"));
    titles->addWidget(name);
    auto* badgeRow = new QHBoxLayout;
    auto* badge = tableBoardLabel(look.badge, Theme::TextRole::Badge, content, look.foreground);
    badge->setObjectName(QStringLiteral("tableActionsBadge"));
    badgeRow->addWidget(badge);
    badgeRow->addWidget(tableBoardLabel(QStringLiteral("· ") + tableCapacityText(table), Theme::TextRole::Label,
                                        content, Theme::onSurfaceVariant));
    badgeRow->addStretch(1);
    titles->addLayout(badgeRow);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    // The open-order box appears only for an occupied table with at least one line. The lines are
    // empty when the look-up failed or the order had no items.
    if (status == TableStatus::occupied && !lines.isEmpty()) {
        auto* box = new QFrame(content);
        box->setObjectName(QStringLiteral("tableActiveOrder"));
        Theme::makeCard(box);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setSpacing(2);
        boxLayout->addWidget(
            tableBoardLabel(QStringLiteral("Pesanan Aktif"), Theme::TextRole::Subtitle, box, look.foreground));
        for (const QString& line : lines)
            boxLayout->addWidget(tableBoardLabel(QStringLiteral("• ") + line, Theme::TextRole::Body, box));
        layout->addWidget(box);
    }

    for (TableAction action : actions) {
        // The divider sits before Edit to set edit and delete apart from the status actions. This
        // relies on tableActions putting Edit after them.
        if (action == TableAction::Edit) {
            auto* divider = new QFrame(content);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            layout->addWidget(divider);
        }
        const bool danger = action == TableAction::Delete;
        // Each row holds its own copy of pick and its action, so tapping a row reports exactly
        // that action.
        auto* row = new TapFrame([pick, action] { pick(action); }, content);
        row->setObjectName(QStringLiteral("tableAction"));
        row->setProperty("action", tableActionText(action));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 10, 8, 10);
        rowLayout->setSpacing(14);
        auto* rowIcon = new QLabel(row);
        rowIcon->setPixmap(Icons::pixmap(tableActionIcon(action), danger ? Theme::error : Theme::primary, 22,
                                         content->devicePixelRatioF()));
        rowLayout->addWidget(rowIcon);
        rowLayout->addWidget(tableBoardLabel(tableActionText(action), Theme::TextRole::BodyLarge, row,
                                             danger ? Theme::error : QColor()),
                             1);
        layout->addWidget(row);
    }
    return content;
}

} // namespace

// ---- The screen ---------------------------------------------------------------------------------

TableManagementScreen::TableManagementScreen(int userId, int branchId, QWidget* parent)
    : Page(QStringLiteral("Manajemen Meja"), parent), _userId(userId), _branchId(branchId)
{
    setObjectName(QStringLiteral("tableManagementScreen"));
    // The refresh button and F5 below both start _loadTables. Each call starts a new generation,
    // so an older load still in flight is dropped.
    QToolButton* refresh = addAppBarAction(QString(), QStringLiteral("Muat ulang"));
    refresh->setObjectName(QStringLiteral("tablesRefresh"));
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), Theme::onPrimary));
    connect(refresh, &QToolButton::clicked, this, [this] { _loadTables(); });
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, [this] { _loadTables(); });

    auto* root = new QHBoxLayout(body());
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The side panel and the stats and filter rows are all built. _applyLayout shows the side
    // panel on desktop, or the rows on narrower widths.
    _sidePanel = _buildSidePanel();
    root->addWidget(_sidePanel);
    auto* column = new QVBoxLayout;
    _column = column;
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(10);
    column->addWidget(_buildTopBar());
    _statsRow = _buildStatsRow();
    column->addWidget(_statsRow);
    _filterRow = _buildFilterChips();
    column->addWidget(_filterRow);
    column->addWidget(_buildGrid(), 1);
    root->addLayout(column, 1);

    // The floating button is parented to body() but not placed in a layout, so it floats over the
    // grid. This is why phones leave spaceBelowGrid under the last row.
    auto* add = new FloatingActionButton(body(), QStringLiteral("Tambah Meja"));
    add->setObjectName(QStringLiteral("tablesFab"));
    connect(add, &QToolButton::clicked, this, [this] { _showAddEditDialog(); });

    // Resizes of body() come back through eventFilter so the layout kind follows the width.
    body()->installEventFilter(this);
    // Order matters: _render needs the count labels and the StateStack built above, and the layout
    // must be set before the first render. _loadTables then shows the loading state itself.
    _applyLayout();
    _render();
    _loadTables();
}

TableManagementScreen::~TableManagementScreen() = default;

// ---- Building -------------------------------------------------------------------------------------

QWidget* TableManagementScreen::_buildTopBar()
{
    _search = new QLineEdit(body());
    _search->setObjectName(QStringLiteral("tableSearch"));
    _search->setPlaceholderText(QStringLiteral("Cari meja..."));
    _search->addAction(Icons::icon(QStringLiteral("search"), Theme::onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    _search->setMinimumHeight(40);
    // Each keystroke stores the text and re-renders. setSearch also comes through here, because it
    // sets the text.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _searchQuery = text;
        _render();
    });
    return _search;
}

QWidget* TableManagementScreen::_buildStatsRow()
{
    auto* row = new QWidget(body());
    row->setObjectName(QStringLiteral("tableStatsRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The chips run in the same order as the values in _render (all, available, occupied,
    // reserved). _statCounts[i] therefore shows values[i].
    const QList<std::pair<QString, QColor>> chips{
        {QStringLiteral("Semua"), Theme::primary},
        {QStringLiteral("Tersedia"), tableStatusLook(TableStatus::available).foreground},
        {QStringLiteral("Terisi"), tableStatusLook(TableStatus::occupied).foreground},
        {QStringLiteral("Dipesan"), tableStatusLook(TableStatus::reserved).foreground}};
    for (const auto& [label, color] : chips) {
        auto* chip = new QFrame(row);
        chip->setObjectName(QStringLiteral("tableStatChip"));
        Theme::makeCard(chip);
        // An Ignored width lets the four chips share the row equally, whatever their text.
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* chipLayout = new QVBoxLayout(chip);
        chipLayout->setContentsMargins(8, 6, 8, 6);
        chipLayout->setSpacing(0);
        auto* count = tableBoardLabel(QStringLiteral("0"), Theme::TextRole::Amount, chip, color);
        count->setObjectName(QStringLiteral("tableStatCount"));
        count->setAlignment(Qt::AlignCenter);
        auto* text = tableBoardLabel(label, Theme::TextRole::Caption, chip, Theme::onSurfaceVariant);
        text->setAlignment(Qt::AlignCenter);
        chipLayout->addWidget(count);
        chipLayout->addWidget(text);
        layout->addWidget(chip, 1);
        _statCounts.push_back(count);
    }
    return row;
}

QWidget* TableManagementScreen::_buildFilterChips()
{
    auto* row = new QWidget(body());
    row->setObjectName(QStringLiteral("tableFilterChips"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* group = new QButtonGroup(row);
    group->setExclusive(true);
    for (const QString& filter : tableFilters()) {
        auto* chip = new QPushButton(filter, row);
        chip->setObjectName(QStringLiteral("tableFilterChip"));
        chip->setCheckable(true);
        // The chip matching the current filter starts checked. setFilter keeps it in step
        // afterwards.
        chip->setChecked(filter == _selectedFilter);
        Theme::setButtonVariant(chip, Theme::ButtonVariant::Outlined);
        // Four equal chips across the width, down to a phone's.
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        chip->setMinimumWidth(56);
        group->addButton(chip);
        layout->addWidget(chip, 1);
        // Each chip captures its own label, which setFilter then compares against the button
        // texts.
        connect(chip, &QPushButton::clicked, this, [this, filter] { setFilter(filter); });
    }
    // Both the chip group and the side panel group are stored, so a choice in one also checks the
    // matching button in the other.
    _filterGroups.push_back(group);
    return row;
}

QWidget* TableManagementScreen::_buildSidePanel()
{
    auto* panel = new QFrame(body());
    panel->setObjectName(QStringLiteral("tableSidePanel"));
    panel->setFixedWidth(kTableSidePanelWidth);
    Theme::makeCard(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);
    layout->addWidget(
        tableBoardLabel(QStringLiteral("STATUS"), Theme::TextRole::Badge, panel, Theme::onSurfaceVariant));
    const QStringList rows{QStringLiteral("Total Meja"), QStringLiteral("Tersedia"), QStringLiteral("Terisi"),
                           QStringLiteral("Dipesan")};
    // The empty first entry is never read, because row 0 uses the primary colour and the table
    // icon.
    const QStringList statuses{QString(), TableStatus::available, TableStatus::occupied, TableStatus::reserved};
    for (int i = 0; i < rows.size(); ++i) {
        auto* line = new QHBoxLayout;
        const QColor color = i == 0 ? Theme::primary : tableStatusLook(statuses[i]).foreground;
        auto* dot = new QLabel(panel);
        dot->setPixmap(Icons::pixmap(i == 0 ? QStringLiteral("table_restaurant") : tableStatusLook(statuses[i]).icon,
                                     color, 18, devicePixelRatioF()));
        line->addWidget(dot);
        line->addWidget(tableBoardLabel(rows[i], Theme::TextRole::Body, panel), 1);
        auto* count = tableBoardLabel(QStringLiteral("0"), Theme::TextRole::Subtitle, panel, color);
        count->setObjectName(QStringLiteral("tableSidebarCount"));
        line->addWidget(count);
        layout->addLayout(line);
        // The sidebar counts are stored in the same order as _statCounts, and _render fills both
        // from one index.
        _sidebarCounts.push_back(count);
    }
    layout->addSpacing(16);
    layout->addWidget(
        tableBoardLabel(QStringLiteral("FILTER"), Theme::TextRole::Badge, panel, Theme::onSurfaceVariant));
    auto* group = new QButtonGroup(panel);
    group->setExclusive(true);
    for (const QString& filter : tableFilters()) {
        auto* entry = new QPushButton(filter, panel);
        entry->setObjectName(QStringLiteral("tableSidebarFilter"));
        entry->setCheckable(true);
        entry->setChecked(filter == _selectedFilter);
        Theme::setButtonVariant(entry, Theme::ButtonVariant::Text);
        Theme::setLook(entry, "listRow");
        group->addButton(entry);
        layout->addWidget(entry);
        connect(entry, &QPushButton::clicked, this, [this, filter] { setFilter(filter); });
    }
    _filterGroups.push_back(group);
    layout->addStretch(1);
    auto* add = new QPushButton(Icons::icon(QStringLiteral("add"), Theme::onPrimary, 20), QStringLiteral("Tambah Meja"),
                                panel);
    add->setObjectName(QStringLiteral("tableSidebarAdd"));
    Theme::setButtonVariant(add, Theme::ButtonVariant::Filled);
    add->setMinimumHeight(44);
    connect(add, &QPushButton::clicked, this, [this] { _showAddEditDialog(); });
    layout->addWidget(add);
    return panel;
}

QWidget* TableManagementScreen::_buildGrid()
{
    // The stack switches between loading, empty, failure and the grid. Its retry signal starts a
    // new load.
    _gridStates = new StateStack(body(), QStringLiteral("tablesLoading"));

    auto* empty = new QWidget(_gridStates);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* icon = new QLabel(empty);
    icon->setPixmap(Icons::pixmap(QStringLiteral("table_restaurant"), Theme::outlineVariant, 72, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(icon);
    auto* emptyText = tableBoardLabel(QStringLiteral("Meja tidak ditemukan"), Theme::TextRole::BodyLarge, empty,
                                      Theme::onSurfaceVariant);
    emptyText->setObjectName(QStringLiteral("tablesEmpty"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(2);
    _gridStates->setPage(StateStack::State::Empty, empty);

    _grid = new QListView(_gridStates);
    _grid->setObjectName(QStringLiteral("tableGrid"));
    _grid->setFlow(QListView::LeftToRight);
    _grid->setWrapping(true);
    _grid->setResizeMode(QListView::Adjust);
    // Uniform sizes rely on every cell being the delegate's cell size set in _applyLayout.
    _grid->setUniformItemSizes(true);
    _grid->setSelectionMode(QAbstractItemView::NoSelection);
    _grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _grid->setFrameShape(QFrame::NoFrame);
    _grid->setMouseTracking(true);
    _model = new TableGridModel(_grid);
    _grid->setModel(_model);
    _grid->setItemDelegate(new TableCardDelegate(_grid));
    // The viewport's width drives the cell size, so its resizes also re-run _applyLayout.
    _grid->viewport()->installEventFilter(this);
    connect(_grid, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The row's table is copied into the sheet coroutine, so a reload while the sheet is open
        // does not change it.
        if (index.isValid()) _showTableActionSheet(_model->row(index.row()).table);
    });
    _gridStates->setPage(StateStack::State::Content, _grid);
    connect(_gridStates, &StateStack::retryRequested, this, [this] { _loadTables(); });
    return _gridStates;
}

// ---- State ------------------------------------------------------------------------------------------

std::vector<Json> TableManagementScreen::_filteredTables() const
{
    // Recomputed on each call from the full list, the current filter and the current search.
    return filterTables(_tables, _selectedFilter, _searchQuery);
}

void TableManagementScreen::setFilter(const QString& filter)
{
    _selectedFilter = filter;
    for (QButtonGroup* group : _filterGroups)
        for (QAbstractButton* button : group->buttons()) button->setChecked(button->text() == filter);
    _render();
}

void TableManagementScreen::setSearch(const QString& text)
{
    // Only sets the field. The textChanged handler from _buildTopBar stores the query and
    // re-renders.
    _search->setText(text);
}

QRect TableManagementScreen::cardRect(int row) const
{
    // row indexes the filtered rows in the model, not _tables.
    return _grid->visualRect(_model->index(row));
}

void TableManagementScreen::_render()
{
    std::vector<TableGridModel::Row> rows;
    // The loop moves each table out of the temporary filtered copy, so _tables itself is
    // untouched.
    for (Json& table : _filteredTables()) {
        QStringList lines;
        // Open orders are keyed by table name. A table renamed while occupied would lose its
        // lines, which is why checkTableForm refuses that.
        if (const auto found = _activeOrders.find(tableName(table)); found != _activeOrders.end())
            lines = found->second;
        rows.push_back({std::move(table), std::move(lines)});
    }
    _model->setRows(std::move(rows));
    // Counts come from every loaded table, not the filtered ones, so the chips show totals
    // whatever the filter or search.
    const TableCounts counts = countTables(_tables);
    const int values[] = {counts.all, counts.available, counts.occupied, counts.reserved};
    // Four slots: all, available, occupied and reserved, for both the chips and the sidebar.
    for (std::size_t i = 0; i < 4; ++i) {
        // Not a count of zero tables while none could be loaded.
        const QString shown = _failure ? QStringLiteral("–") : QString::number(values[i]);
        _statCounts[i]->setText(shown);
        _sidebarCounts[i]->setText(shown);
    }
    // The failure page shows only when no load is running. During a retry the loading state shows
    // instead.
    if (_failure && !_isLoading) _gridStates->showFailure(*_failure);
    else _gridStates->showLoad(_isLoading, _model->rowCount() == 0);
}

void TableManagementScreen::_applyLayout()
{
    _layout = tableBoardLayout(body()->width());
    const bool desktop = _layout.kind == TableLayoutKind::Desktop;
    _sidePanel->setVisible(desktop);
    _statsRow->setVisible(!desktop);
    _filterRow->setVisible(!desktop);
    for (QLabel* count : _statCounts)
        Theme::setTextRole(count, _layout.compactStatusRow ? Theme::TextRole::Subtitle : Theme::TextRole::Amount);
    // The phone's grid leaves room under its last row for the floating button.
    _column->setContentsMargins(16, 12, 16, _layout.spaceBelowGrid);

    // The width is floored at 60 per column so cells stay usable before the viewport has a width.
    // A viewport of 0 with 5 columns gives 300, so 60 each.
    const int available = std::max(_grid->viewport()->width(), _layout.columns * 60);
    const int cellWidth = available / _layout.columns;
    // The height keeps the aspect on the card without its spacing. A 200-wide cell at aspect 0.82
    // is (200 − spacing) / 0.82 + spacing tall.
    const int cellHeight = int((cellWidth - kTableGridSpacing) / _layout.cellAspect) + kTableGridSpacing;
    // The delegate set in _buildGrid is always a TableCardDelegate.
    auto* delegate = static_cast<TableCardDelegate*>(_grid->itemDelegate());
    // A resize that leaves the cell size unchanged skips the relayout.
    if (delegate->cell != QSize(cellWidth, cellHeight)) {
        delegate->cell = QSize(cellWidth, cellHeight);
        _grid->setGridSize(delegate->cell);
        _grid->doItemsLayout();
    }
}

void TableManagementScreen::resizeEvent(QResizeEvent* event)
{
    Page::resizeEvent(event);
    _applyLayout();
}

bool TableManagementScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Both sources can change what _applyLayout computes. The _grid check covers events that
    // arrive before the grid exists.
    if (event->type() == QEvent::Resize && (watched == body() || (_grid && watched == _grid->viewport())))
        _applyLayout();
    return Page::eventFilter(watched, event);
}

// ---- Loading ----------------------------------------------------------------------------------------

QCoro::Task<> TableManagementScreen::_loadTables()
{
    // An unmounted screen starts no load and does not touch its state.
    if (!::isMounted(this)) co_return;
    // Marks this load. A newer call makes it stale, and each check after an await drops stale
    // results.
    const auto generation = _loads.next();
    ++_loadCount;
    // The guard detects that the screen was destroyed while a request was awaited.
    QPointer self(this);
    _isLoading = true;
    // The loading state shows before the request goes out.
    _render();
    try {
        std::vector<Json> tables = co_await ApiService::getTables(_userId, _branchId);
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        // Every occupied table's open order at once; the board shows them when all have answered.
        std::vector<QString> names;
        std::vector<QCoro::Task<std::optional<Transaction>>> lookUps;
        for (const Json& table : tables) {
            if (tableStatus(table) != TableStatus::occupied) continue;
            names.push_back(tableName(table));
            // Each call starts its request here. The loop below only collects the answers in
            // order, and names[i] matches lookUps[i].
            lookUps.push_back(ApiService::getActiveTransactionByTable(_branchId, names.back()));
        }
        ActiveOrders orders;
        for (std::size_t i = 0; i < lookUps.size(); ++i) {
            std::optional<Transaction> order;
            try {
                order = co_await std::move(lookUps[i]);
            } catch (const std::exception&) {
                // A failed look-up counts as no open order.
            }
            // Only an order with items is recorded. Otherwise the card shows its "Belum ada order"
            // note.
            if (order && !order->items.empty()) orders[names[i]] = activeOrderLines(*order);
        }
        // Checked again because the look-ups awaited. A stale load keeps the newer one's results.
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        _tables = std::move(tables);
        _activeOrders = std::move(orders);
        // Once any load has succeeded, later failures keep the board and show a snack bar instead
        // of the failure page.
        _hasTables = true;
        _failure.reset();
        _isLoading = false;
        _render();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("_loadTables error: ") + errorText(e);
        // A failed load that is stale or unmounted leaves the state alone, like a successful one.
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        const QString message = QStringLiteral("Gagal memuat meja: ") + errorText(e);
        // The tables in sight stay and the message says the refresh failed; without any, the
        // board says what failed.
        if (!_hasTables) _failure = message;
        _isLoading = false;
        _render();
        // The snack bar comes after the render, so the board is out of the loading state when the
        // message appears.
        if (_hasTables) SnackBar::error(this, message);
    }
    // Only a load that stayed current reaches this. Stale or unmounted loads returned earlier
    // without emitting.
    if (::isMounted(self)) emit loadFinished();
}

// ---- Actions ----------------------------------------------------------------------------------------

QCoro::Task<bool> TableManagementScreen::_updateStatus(int id, QString status)
{
    QPointer self(this);
    // The record sent is the loaded one with only its status changed, so the other fields go back
    // as loaded. An id that is no longer loaded gives false with no request.
    const auto found = std::find_if(_tables.begin(), _tables.end(), [id](const Json& t) { return tableId(t) == id; });
    if (found == _tables.end()) co_return false;
    const Json record = tableWithStatus(*found, status);
    try {
        co_await ApiService::updateTable(id, record);
    } catch (const std::exception& e) {
        if (::isMounted(self)) SnackBar::error(this, errorText(e));
        // false stops a NewOrder from opening the cashier.
        co_return false;
    }
    // The reload is started, not awaited, so true comes back at once.
    if (::isMounted(self)) _loadTables();
    co_return true;
}

QCoro::Task<> TableManagementScreen::_showTableActionSheet(Json table)
{
    QPointer self(this);
    // The open-order lines are copied when the sheet opens.
    const auto lines = [&]() -> QStringList {
        const auto found = _activeOrders.find(tableName(table));
        return found == _activeOrders.end() ? QStringList() : found->second;
    }();
    const bool posAccess = PermissionUtils::hasPermission(SignedInState::userPermissions().value_or(QString()),
                                                          QStringLiteral("pos_access"));
    // posAccess decides whether NewOrder is offered. The status picks the booking or freeing
    // action.
    const std::vector<TableAction> actions = tableActions(tableStatus(table), posAccess);

    std::optional<TableAction> chosen;
    // Desktop and tablet get a dialog; a phone gets a bottom sheet.
    if (_layout.actionsAsDialog) {
        auto* dialog = new AppDialog(this);
        dialog->setObjectName(QStringLiteral("tableActions"));
        dialog->setMaximumWidth(kTableDialogWidth);
        auto* layout = new QVBoxLayout(dialog->content());
        layout->setContentsMargins(0, 0, 0, 0);
        // Shared, so the choice made in the row callback is still there after the dialog closes.
        // Closing without a choice leaves it empty.
        auto picked = std::make_shared<std::optional<TableAction>>();
        layout->addWidget(buildTableActionContent(
            table, lines, actions,
            [dialog, picked](TableAction action) {
                *picked = action;
                dialog->accept();
            },
            dialog->content()));
        dialog->titleLabel()->hide();
        co_await showDialog(dialog);
        // Returns before deleteLater when the screen is gone, because the dialog is its child and
        // was destroyed with it.
        if (!::isMounted(self)) co_return;
        dialog->deleteLater();
        chosen = *picked;
    } else {
        auto* sheet = new BottomSheet(this);
        sheet->setObjectName(QStringLiteral("tableActions"));
        auto* layout = new QVBoxLayout(sheet->content());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(buildTableActionContent(
            table, lines, actions, [sheet](TableAction action) { sheet->close(static_cast<int>(action)); },
            sheet->content()));
        const QVariant picked = co_await sheet->open();
        if (!::isMounted(self)) co_return;
        // An invalid result, as when the sheet is closed without a choice, runs no action.
        if (picked.isValid()) chosen = static_cast<TableAction>(picked.toInt());
    }
    // The action runs only after the dialog or sheet has closed.
    if (chosen) co_await _runAction(std::move(table), *chosen);
}

QCoro::Task<> TableManagementScreen::_runAction(Json table, TableAction action)
{
    QPointer self(this);
    const std::optional<int> id = tableId(table);
    const QString name = tableName(table);
    switch (action) {
    case TableAction::NewOrder: {
        // The table is marked occupied first. Without an id, or if the update fails, the cashier
        // never opens.
        if (!id || !co_await _updateStatus(*id, TableStatus::occupied)) co_return;
        if (!::isMounted(self)) co_return;
        PageStack* stack = pageStack();
        if (!stack) co_return;
        // Awaits until the cashier screen is closed.
        co_await stack->open<CashierScreen>(_userId, name, true);
        // What the cashier did to the table shows when it closes.
        if (::isMounted(self)) co_await _loadTables();
        co_return;
    }
    case TableAction::Book:
        if (id) co_await _updateStatus(*id, TableStatus::reserved);
        co_return;
    case TableAction::CancelBooking:
    // Cancelling a booking and freeing a table both set it back to available.
    case TableAction::Free:
        if (id) co_await _updateStatus(*id, TableStatus::available);
        co_return;
    case TableAction::Edit: co_await _showAddEditDialog(table); co_return;
    case TableAction::Delete:
        if (id) co_await _confirmDelete(*id, name);
        co_return;
    }
}

QCoro::Task<> TableManagementScreen::_showAddEditDialog(std::optional<Json> table)
{
    QPointer self(this);
    auto* dialog = new AppDialog(this, table ? QStringLiteral("Edit Meja") : QStringLiteral("Tambah Meja"));
    dialog->setObjectName(QStringLiteral("tableForm"));
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Builds a label, an edit and a hidden error label named objectName + "Error".
    // _submitTableForm finds the fields by these names, so they must stay in step.
    const auto field = [&](const QString& label, const QString& value, const QString& objectName) {
        layout->addWidget(tableBoardLabel(label, Theme::TextRole::Label, dialog->content(), Theme::onSurfaceVariant));
        auto* edit = new QLineEdit(value, dialog->content());
        edit->setObjectName(objectName);
        edit->setMinimumWidth(300);
        layout->addWidget(edit);
        auto* error = tableBoardLabel(QString(), Theme::TextRole::Caption, dialog->content(), Theme::error);
        error->setObjectName(objectName + QStringLiteral("Error"));
        error->hide();
        layout->addWidget(error);
        layout->addSpacing(8);
        return edit;
    };
    QLineEdit* name = field(QStringLiteral("Nama / Nomor Meja"), table ? tableName(*table) : QString(),
                            QStringLiteral("tableFormName"));
    QString capacity = QStringLiteral("2");
    // Strips the " kursi" suffix, so "4 kursi" gives "4". An unreadable capacity gives an empty
    // field.
    if (table) capacity = tableCapacityText(*table).chopped(int(QStringLiteral(" kursi").size()));
    QLineEdit* seats = field(QStringLiteral("Kapasitas"), capacity, QStringLiteral("tableFormCapacity"));
    seats->setInputMethodHints(Qt::ImhDigitsOnly);
    name->setFocus();

    dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected);
    // Save is wired below to _submitTableForm, which accepts the dialog only after the back end
    // has answered.
    auto* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setObjectName(QStringLiteral("tableFormSave"));
    // The button is disabled while _saving is busy, a state that deleting a table also uses.
    _saving.onBusyChanged(save, [save](bool busy) { save->setEnabled(!busy); });
    connect(save, &QPushButton::clicked, dialog,
            [this, dialog, table] { _submitTableForm(QPointer<AppDialog>(dialog), table); });

    const int result = co_await showDialog(dialog);
    if (!::isMounted(self)) co_return;
    dialog->deleteLater();
    // Only a successful save accepts, so only then are the tables reloaded.
    if (result == QDialog::Accepted) _loadTables();
}

QCoro::Task<> TableManagementScreen::_submitTableForm(QPointer<AppDialog> dialog, std::optional<Json> edited)
{
    if (!dialog) co_return;
    auto busy = _saving.tryStart();
    // While an earlier save or delete holds _saving, a further press returns here without sending.
    if (!busy) co_return;
    QPointer self(this);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("tableFormName"));
    auto* seats = dialog->findChild<QLineEdit*>(QStringLiteral("tableFormCapacity"));
    auto* nameError = dialog->findChild<QLabel*>(QStringLiteral("tableFormNameError"));
    auto* seatsError = dialog->findChild<QLabel*>(QStringLiteral("tableFormCapacityError"));
    // Checked against the tables as last loaded. Both error labels are set or cleared on every
    // press.
    const TableFormResult form = checkTableForm(name->text(), seats->text(), edited, _tables, _userId, _branchId);
    const auto showError = [](QLineEdit* field, QLabel* label, const QString& text) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
        Theme::setFieldError(field, !text.isEmpty());
    };
    showError(name, nameError, form.nameError);
    showError(seats, seatsError, form.capacityError);
    if (!form.record) co_return; // a blank name says nothing, as an empty one always did

    try {
        if (edited) {
            const auto id = tableId(*edited);
            // An edited record without a readable id sends nothing and leaves the dialog open.
            if (!id) co_return;
            co_await ApiService::updateTable(*id, *form.record);
        } else {
            co_await ApiService::createTable(*form.record);
        }
    } catch (const std::exception& e) {
        if (::isMounted(self))
            SnackBar::error(dialog ? static_cast<QWidget*>(dialog) : this, errorText(e));
        co_return;
    }
    // Accepting closes the dialog, and _showAddEditDialog then reloads.
    if (::isMounted(self) && dialog) dialog->accept();
}

QCoro::Task<> TableManagementScreen::_confirmDelete(int id, QString tableName)
{
    QPointer self(this);
    auto* dialog = new AppDialog(this, QStringLiteral("Hapus Meja?"));
    dialog->setObjectName(QStringLiteral("tableDelete"));
    auto* layout = new QVBoxLayout(dialog->content());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(dialog->content());
    icon->setPixmap(Icons::pixmap(QStringLiteral("delete_forever"), Theme::error, 40, devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    // The table name is shown as plain text through tableBoardLabel.
    auto* text = tableBoardLabel(QStringLiteral("Meja \"") + tableName + QStringLiteral("\" akan dihapus permanen."),
                                 Theme::TextRole::Body, dialog->content());
    text->setWordWrap(true);
    layout->addWidget(text);
    // Enter never deletes: it presses "Batal".
    dialog->setDefaultAction(dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected));
    auto* remove = dialog->addAction(QStringLiteral("Hapus"), -1);
    remove->setObjectName(QStringLiteral("tableDeleteConfirm"));
    Theme::setButtonVariant(remove, Theme::ButtonVariant::Danger);
    connect(remove, &QPushButton::clicked, dialog,
            [this, dialog, id] { _deleteTable(QPointer<AppDialog>(dialog), id); });

    const int result = co_await showDialog(dialog);
    if (!::isMounted(self)) co_return;
    dialog->deleteLater();
    // Only a completed delete accepts, so only then are the tables reloaded.
    if (result == QDialog::Accepted) _loadTables();
}

QCoro::Task<> TableManagementScreen::_deleteTable(QPointer<AppDialog> dialog, int id)
{
    auto busy = _saving.tryStart();
    // This shares the busy state with the table form, and nothing is sent once the dialog is gone.
    if (!busy || !dialog) co_return;
    QPointer self(this);
    try {
        co_await ApiService::deleteTable(id);
    } catch (const std::exception& e) {
        if (::isMounted(self))
            SnackBar::error(dialog ? static_cast<QWidget*>(dialog) : this, errorText(e));
        co_return;
    }
    // Accepting closes the dialog, and _confirmDelete then reloads.
    if (::isMounted(self) && dialog) dialog->accept();
}
