/*
 * Shows the saved printers fetched from the API and lets the user filter them, search them by name
 * and act on each one with a test print, an edit or a delete. The screen keeps the fetched
 * records, the filtered copy, a loading flag and a failure text. `_render` picks the StateStack
 * page from that state, and `_renderList` rebuilds the rows from the filtered copy. The floating
 * button opens an AddPrinterSheet, which shares the screen's PrinterService and closes either with
 * "manual" or with a scanned device's name and address. That answer opens the config dialog, whose
 * save button calls `_saveConfig`, and a successful save reloads the list.
 */
#include "screens/printing/printer_settings_screen.h"

#include "services/api_service.h"
#include "utils/build_features.h"
#include "utils/json_value.h"
#include "widgets/bottom_sheet.h"
#include "widgets/choice_chip_row.h"
#include "widgets/dialogs.h"
#include "widgets/floating_action_button.h"
#include "widgets/icons.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/state_stack.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <exception>
#include <functional>

namespace {

// "is_default" and "auto_print" count as set only for the number 1 (a text "1" does not).
bool flagSet(const Json& record, std::string_view key)
{
    const Json* value = fieldValue(record, key);
    return value && isNumberOne(*value);
}

// Only a numeric zero counts as cleared, so a missing key or a text "0" is false here and false in
// flagSet too; such a record shows under neither the default nor the non-default filter.
bool flagCleared(const Json& record, std::string_view key)
{
    const Json* value = fieldValue(record, key);
    return value && value->is_number() && value->get<double>() == 0;
}

// A card that reports a click (the sheet's option and device cards).
class ClickableCard : public QFrame {
public:
    // The card styles itself and shows a hand cursor; the callback is the card's only behaviour.
    explicit ClickableCard(std::function<void()> onClick, QWidget* parent = nullptr)
        : QFrame(parent), _onClick(std::move(onClick))
    {
        Theme::makeCard(this);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Fires only when the left button is released inside the card, so pressing and dragging
        // off the card cancels the click; an empty callback is skipped.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onClick) _onClick();
    }

private:
    std::function<void()> _onClick;
};

} // namespace

// The name test comes first, is case-insensitive and matches substrings, and an empty search
// matches every name; for example "kit" matches "Kitchen 1". A filter value that is none of the
// three constants shows nothing.
bool printerMatches(const Json& record, const QString& filter, const QString& search)
{
    if (!fieldText(record, "name").toLower().contains(search.toLower())) return false;
    if (filter == printerFilterAll) return true;
    if (filter == printerFilterDefault) return flagSet(record, "is_default");
    if (filter == printerFilterNonDefault) return flagCleared(record, "is_default");
    return false;
}

// Keeps the records in their fetched order and copies each one that matches.
std::vector<Json> filterPrinters(const std::vector<Json>& records, const QString& filter, const QString& search)
{
    std::vector<Json> shown;
    for (const Json& record : records)
        if (printerMatches(record, filter, search)) shown.push_back(record);
    return shown;
}

// Fields are joined as they read, with no check; for example address 00:11:22:33:44:55, paper_size
// 58 and copies 2 give "00:11:22:33:44:55 • 58mm • 2 rangkap".
QString printerDetailLine(const Json& record)
{
    return fieldText(record, "address") + QStringLiteral(" • ") + fieldText(record, "paper_size")
           + QStringLiteral("mm • ") + fieldText(record, "copies") + QStringLiteral(" rangkap");
}

// Surrounding spaces are dropped before parsing, so " 3 " gives 3, while an empty or non-numeric
// text gives 1. Any integer that parses, such as 0 or -2, is returned as it is.
int printerCopiesFromText(const QString& text)
{
    bool ok = false;
    const int copies = text.trimmed().toInt(&ok);
    return ok ? copies : 1;
}

// Both flags are written as the numbers 1 and 0, the only forms that flagSet and flagCleared
// recognise when the record is read back.
Json buildSavedPrinterRecord(const QString& name, const QString& address, int paperSize, int copies, bool isDefault,
                             bool autoPrint)
{
    Json record = Json::object();
    record["name"] = name.toStdString();
    record["address"] = address.toStdString();
    record["paper_size"] = paperSize;
    record["copies"] = copies;
    record["is_default"] = isDefault ? 1 : 0;
    record["auto_print"] = autoPrint ? 1 : 0;
    return record;
}

// ---------------------------------------------------------------------------------------------

PrinterSettingsScreen::PrinterSettingsScreen(QWidget* parent)
    : Page(QStringLiteral("Pengaturan Printer"), parent), _printerService(std::make_shared<PrinterService>())
{
    // The object names set here and below are the handles that other code uses to find these
    // widgets.
    setObjectName(QStringLiteral("printerSettingsScreen"));
    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    // The notice is added above the state stack only in builds without Bluetooth printing; the
    // screen still lists, edits and saves printers.
    if (!BuildFeatures::bluetoothPrinting) {
        auto* notice = Theme::label(BuildFeatures::bluetoothPrintingMissing(), Theme::TextRole::Small, body(),
                                    Theme::onSurfaceVariant);
        notice->setObjectName(QStringLiteral("bluetoothUnavailable"));
        notice->setWordWrap(true);
        notice->setContentsMargins(16, 12, 16, 0);
        outer->addWidget(notice);
    }
    _views = new StateStack(body(), QStringLiteral("printerLoading"));
    // The stack's retry runs a full reload, which bumps the load generation like any other load.
    connect(_views, &StateStack::retryRequested, this, [this] { _loadSavedPrinters(); });
    outer->addWidget(_views);

    // The empty-state view is built once and handed to the stack, which parents it.
    _views->setPage(StateStack::State::Empty, _buildEmptyState());

    _listView = new QWidget(_views);
    auto* listLayout = new QVBoxLayout(_listView);
    listLayout->setContentsMargins(16, 16, 16, 0);
    listLayout->setSpacing(12);
    _searchField = new QLineEdit(_listView);
    _searchField->setObjectName(QStringLiteral("printerSearchField"));
    _searchField->setPlaceholderText(QStringLiteral("Cari printer tersimpan..."));
    _searchField->addAction(Icons::icon(QStringLiteral("search"), Theme::onSurfaceVariant, 20),
                            QLineEdit::LeadingPosition);
    _searchField->setClearButtonEnabled(true);
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        _searchQuery = text;
        _filterList();
    });
    listLayout->addWidget(_searchField);

    _filterChips = new ChoiceChipRow(_listView);
    _filterChips->setChoices({{printerFilterAll, printerFilterAll, QStringLiteral("printerFilterAll")},
                              {printerFilterDefault, printerFilterDefault, QStringLiteral("printerFilterDefault")},
                              {printerFilterNonDefault, printerFilterNonDefault,
                               QStringLiteral("printerFilterNonDefault")}},
                             _selectedFilter);
    connect(_filterChips, &ChoiceChipRow::chosen, this, [this](const QString& filter) {
        _selectedFilter = filter;
        _filterList();
    });
    listLayout->addWidget(_filterChips);

    // The bottom margin leaves room under the last row so the floating button does not cover it.
    auto* scroll = new ScrollColumn(_listView,
                                    {.margins = {0, 0, 0, FloatingActionButton::bottomClearance()}, .spacing = 8});
    _listContent = scroll->content();
    _listContent->setObjectName(QStringLiteral("printerList"));
    _listLayout = scroll->column();
    // This stretch must stay the last item: `_renderList` deletes everything before it and inserts
    // rows ahead of it.
    _listLayout->addStretch(1);
    listLayout->addWidget(scroll, 1);
    _views->setPage(StateStack::State::Content, _listView);

    _addButton = new FloatingActionButton(body());
    _addButton->setObjectName(QStringLiteral("addPrinterButton"));
    _addButton->setToolTip(QStringLiteral("Tambah Printer"));
    connect(_addButton, &QToolButton::clicked, this, [this] { _openAddSheet(); });

    // Renders the initial state before the first fetch starts; `_loadSavedPrinters` renders again
    // as soon as it marks itself loading.
    _render();
    _loadSavedPrinters();
}

QCoro::Task<> PrinterSettingsScreen::_loadSavedPrinters()
{
    // Each load takes a new generation; a response that arrives after a newer load has started is
    // dropped, so an older, slower fetch never overwrites a newer list.
    const auto generation = _loads.next();
    QPointer self(this);
    // The previous list and rows stay in place while loading; only the stack's state changes.
    _isLoading = true;
    _render();
    try {
        auto records = co_await ApiService::getSavedPrinters();
        // The coroutine may resume after the screen is gone, so members are touched only after
        // this check.
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        _savedPrinters = std::move(records);
        _hasLoaded = true;
        _failure.reset();
        // The filter is reapplied before `_render` so the content page already holds the new rows
        // when it is shown.
        _filterList();
        _isLoading = false;
        _render();
    } catch (const std::exception& e) {
        // The list in sight stays; without one, the page says what failed rather than that no
        // printer is saved.
        if (!::isMounted(self) || !_loads.isCurrent(generation)) co_return;
        // A failure text replaces the page only while no list has ever loaded; after one success,
        // later failures keep the old list and only raise a snack bar.
        if (!_hasLoaded) _failure = QStringLiteral("Gagal memuat printer: ") + errorText(e);
        else SnackBar::error(this, QStringLiteral("Gagal memuat printer: ") + errorText(e));
        _isLoading = false;
        _render();
    }
}

void PrinterSettingsScreen::_filterList()
{
    _filteredPrinters = filterPrinters(_savedPrinters, _selectedFilter, _searchQuery);
    _renderList();
}

// A failure is shown only while no load is running, so pressing retry first shows loading again.
// The emptiness passed is that of the whole saved list, not of the filtered list.
void PrinterSettingsScreen::_render()
{
    if (_failure && !_isLoading) _views->showFailure(*_failure);
    else _views->showLoad(_isLoading, _savedPrinters.empty());
}

// Removes every layout item except the final stretch and then inserts one row per filtered record
// ahead of it.
void PrinterSettingsScreen::_renderList()
{
    while (_listLayout->count() > 1) {
        QLayoutItem* item = _listLayout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Hiding first makes the row disappear at once; `deleteLater` frees it only after the
            // current event finishes, which matters when the click that led here came from inside
            // a row.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    int index = 0;
    for (const Json& record : _filteredPrinters) {
        QWidget* row = _buildPrinterRow(record);
        // Inserting at index 0, 1, 2 and so on keeps the filtered order and keeps the stretch
        // last.
        _listLayout->insertWidget(index++, row);
        row->show(); // at once, not on the layout's next pass: the list is what the user just filtered
    }
}

QWidget* PrinterSettingsScreen::_buildEmptyState()
{
    // Created without a parent; the StateStack takes it in `setPage`.
    auto* view = new QWidget();
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* card = new QFrame(view);
    card->setObjectName(QStringLiteral("printerEmptyState"));
    Theme::makeCard(card);
    card->setMinimumWidth(340);
    card->setMaximumWidth(420);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 32, 24, 32);
    layout->setSpacing(12);
    auto* icon = new QLabel(card);
    icon->setPixmap(Icons::pixmap(QStringLiteral("print_disabled"), Theme::outline, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = Theme::label(QStringLiteral("Printer Tidak Ditemukan"), Theme::TextRole::SectionHeading, card,
                               Theme::onSurface);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* hint = Theme::label(QStringLiteral(
                                  "Belum ada printer yang disimpan.\nTekan tombol + untuk menambahkan printer."),
                              Theme::TextRole::Body, card, Theme::onSurfaceVariant);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    outer->addStretch(1);
    // Centred between stretches rather than by alignment: an aligned card is given the height of
    // its preferred width, which cuts the last line of the wrapped hint at the width it gets.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(card, 4);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(2);
    return view;
}

QWidget* PrinterSettingsScreen::_buildPrinterRow(const Json& record)
{
    // Rows are parented to the scroll content so that `_renderList` can own and replace them.
    auto* row = new QFrame(_listContent);
    row->setObjectName(QStringLiteral("printerRow"));
    Theme::makeCard(row);
    // A record without an id still gets a row, but its printerId property is an empty QVariant and
    // its delete entry does nothing.
    const std::optional<int> id = recordId(record);
    row->setProperty("printerId", id ? QVariant(*id) : QVariant());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 8, 12);
    layout->setSpacing(16);

    // Only the number 1 marks a row as default, which sets both the icon's colour and its
    // highlight properties.
    const bool isDefault = flagSet(record, "is_default");
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("printerIcon"));
    icon->setProperty("highlighted", isDefault);
    icon->setFixedSize(44, 44);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(Icons::pixmap(QStringLiteral("print"), isDefault ? Theme::primary : Theme::outline, 26));
    icon->setProperty("isDefault", isDefault);
    Theme::setLook(icon, "printerIcon");
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* name = Theme::label(fieldText(record, "name"), Theme::TextRole::Subtitle, row, Theme::onSurface);
    name->setObjectName(QStringLiteral("printerName"));
    texts->addWidget(name);
    auto* detail = Theme::label(printerDetailLine(record), Theme::TextRole::Label, row, Theme::onSurfaceVariant);
    detail->setObjectName(QStringLiteral("printerDetail"));
    texts->addWidget(detail);
    layout->addLayout(texts, 1);

    auto* menuButton = new QToolButton(row);
    menuButton->setToolTip(QStringLiteral("Opsi Printer"));
    menuButton->setObjectName(QStringLiteral("printerMenuButton"));
    menuButton->setIcon(Icons::icon(QStringLiteral("more_vert"), Theme::onSurfaceVariant));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("printerMenu"));
    QAction* test = menu->addAction(QStringLiteral("Test Print"));
    test->setObjectName(QStringLiteral("printerTestPrint"));
    QAction* edit = menu->addAction(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("printerEdit"));
    // A QMenu item cannot be coloured alone: the delete entry is a red widget action.
    auto* remove = new QWidgetAction(menu);
    remove->setObjectName(QStringLiteral("printerDelete"));
    remove->setText(QStringLiteral("Hapus"));
    auto* deleteEntry = new QPushButton(QStringLiteral("Hapus"), menu);
    deleteEntry->setFlat(true);
    deleteEntry->setCursor(Qt::PointingHandCursor);
    Theme::setLook(deleteEntry, "menuEntry");
    Theme::setTextColor(deleteEntry, Theme::error);
    // Clicking the red button closes the menu and then triggers the action, so the delete handler
    // runs the same way as for a normal menu item.
    connect(deleteEntry, &QPushButton::clicked, menu, [menu, remove] {
        menu->close();
        remove->trigger();
    });
    remove->setDefaultWidget(deleteEntry);
    menu->addAction(remove);
    menuButton->setMenu(menu);
    layout->addWidget(menuButton, 0, Qt::AlignVCenter);

    // Each handler captures a copy of the record, so it stays valid after `_renderList` rebuilds
    // `_filteredPrinters` and the rows.
    connect(test, &QAction::triggered, this, [this, record] { _testPrint(record); });
    connect(edit, &QAction::triggered, this, [this, record] { _showConfigDialog(record); });
    // The id was read once when the row was built; without an id, choosing delete does nothing.
    connect(remove, &QAction::triggered, this, [this, id] {
        if (id) _deletePrinter(*id);
    });
    return row;
}

// The record is taken by value because the coroutine keeps running after the row that started it
// may be gone.
QCoro::Task<> PrinterSettingsScreen::_testPrint(Json record)
{
    QPointer self(this);
    auto service = _printerService; // kept alive while the print runs, even if the screen closes
    SnackBar::show(this, QStringLiteral("Menghubungkan ke printer..."));
    // Connects to the address as stored in the record; a false result means no connection, not an
    // exception.
    const bool connected = co_await service->connectThermal(fieldText(record, "address"));
    if (!::isMounted(self)) co_return;
    if (!connected) {
        SnackBar::error(this, QStringLiteral("Gagal terhubung. Pastikan printer menyala dan bluetooth aktif."));
        co_return;
    }
    // Removes the connecting message before the printing message replaces it.
    if (SnackBar* connecting = SnackBar::current(this)) connecting->dismiss();
    SnackBar::show(this, QStringLiteral("Mencetak test print..."));
    try {
        co_await service->printTest();
    } catch (const std::exception& e) {
        // The printer connected, so the user would otherwise take the silence for a printed page.
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Gagal mencetak test print: ") + errorText(e));
    }
}

// On success the list is reloaded from the API rather than edited locally; on failure nothing is
// reloaded.
QCoro::Task<> PrinterSettingsScreen::_deletePrinter(int id)
{
    QPointer self(this);
    try {
        co_await ApiService::deleteSavedPrinter(id);
    } catch (const std::exception& e) {
        // The list stays as it is.
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Gagal menghapus printer: ") + errorText(e));
        co_return;
    }
    if (::isMounted(self)) co_await _loadSavedPrinters();
}

// The sheet answers with the text "manual" for a blank form or with a map of name and address for
// a scanned device; any other answer, such as closing the sheet, opens nothing.
QCoro::Task<> PrinterSettingsScreen::_openAddSheet()
{
    QPointer self(this);
    auto* sheet = new BottomSheet(this, QStringLiteral("Tambah Printer"));
    sheet->setObjectName(QStringLiteral("addPrinterBottomSheet"));
    sheet->setHeightFactor(0.75);
    auto* layout = new QVBoxLayout(sheet->content());
    layout->setContentsMargins(0, 0, 0, 0);
    // The sheet gets the screen's PrinterService, so scanning and test printing use the same
    // service.
    layout->addWidget(new AddPrinterSheet(sheet, _printerService));
    const QVariant answer = co_await sheet->open();
    if (!::isMounted(self)) co_return;
    if (answer.typeId() == QMetaType::QString && answer.toString() == QLatin1String("manual")) {
        co_await _showConfigDialog();
    } else if (answer.typeId() == QMetaType::QVariantMap) {
        const QVariantMap device = answer.toMap();
        Json prefill = Json::object();
        prefill["name"] = device.value(QStringLiteral("name")).toString().toStdString();
        prefill["address"] = device.value(QStringLiteral("address")).toString().toStdString();
        // A prefill fills only the name and address; the other fields keep their new-printer
        // values.
        co_await _showConfigDialog(std::nullopt, prefill);
    }
}

// With existingData the dialog edits that printer; with only prefillData it creates a new one that
// starts from the given name and address; with neither it opens blank.
QCoro::Task<> PrinterSettingsScreen::_showConfigDialog(std::optional<Json> existingData,
                                                       std::optional<Json> prefillData)
{
    // existingData wins over prefillData, and with neither each field starts empty.
    const auto initialText = [&](std::string_view key) {
        if (existingData) return fieldText(*existingData, key);
        if (prefillData) return fieldText(*prefillData, key);
        return QString();
    };
    // Paper size falls back to 58 when there is no record, no paper_size field or a value that
    // `readParsedInt` rejects.
    int paperSize = 58;
    if (existingData) {
        if (const Json* value = fieldValue(*existingData, "paper_size")) {
            try {
                paperSize = readParsedInt(*value, "paper_size");
            } catch (const std::exception&) {
            }
        }
    }
    // A new printer starts at one copy; an edit shows the stored copies as text, which
    // `printerCopiesFromText` parses again on save.
    const QString copiesText = existingData ? fieldText(*existingData, "copies") : QStringLiteral("1");
    // The id chooses between updating and inserting in `_saveConfig`; a record without an id is
    // inserted as a new one.
    const std::optional<int> existingId = existingData ? recordId(*existingData) : std::nullopt;

    auto* dialog = new AppDialog(this,
                                 existingData ? QStringLiteral("Edit Printer") : QStringLiteral("Simpan Printer"));
    dialog->setObjectName(QStringLiteral("printerConfigDialog"));
    dialog->setMinimumWidth(380);
    auto* form = new QVBoxLayout(dialog->content());
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);
    const auto addCaption = [&](const QString& text) {
        form->addWidget(Theme::label(text, Theme::TextRole::Label, dialog->content(), Theme::onSurfaceVariant));
    };

    addCaption(QStringLiteral("Nama Printer"));
    auto* name = new QLineEdit(initialText("name"), dialog->content());
    name->setObjectName(QStringLiteral("printerNameField"));
    name->setPlaceholderText(QStringLiteral("Ex: Kasir Depan"));
    form->addWidget(name);

    addCaption(QStringLiteral("MAC Address"));
    auto* address = new QLineEdit(initialText("address"), dialog->content());
    address->setObjectName(QStringLiteral("printerAddressField"));
    address->setPlaceholderText(QStringLiteral("00:11:22:33:44:55"));
    form->addWidget(address);

    addCaption(QStringLiteral("Ukuran Kertas"));
    auto* paper = new QComboBox(dialog->content());
    paper->setObjectName(QStringLiteral("printerPaperSizeField"));
    paper->addItem(QStringLiteral("58mm (Kecil)"), 58);
    paper->addItem(QStringLiteral("80mm (Besar)"), 80);
    // A stored width other than 58 or 80 still shows, so saving without touching it keeps it.
    if (paper->findData(paperSize) < 0) paper->addItem(QStringLiteral("%1mm").arg(paperSize), paperSize);
    // The entry added just above guarantees that findData finds paperSize, so this index is always
    // valid.
    paper->setCurrentIndex(paper->findData(paperSize));
    form->addWidget(paper);

    addCaption(QStringLiteral("Jumlah Salinan"));
    auto* copies = new QLineEdit(copiesText, dialog->content());
    copies->setObjectName(QStringLiteral("printerCopiesField"));
    copies->setInputMethodHints(Qt::ImhDigitsOnly);
    form->addWidget(copies);

    auto* makeDefault = new QCheckBox(QStringLiteral("Jadikan Default"), dialog->content());
    makeDefault->setObjectName(QStringLiteral("printerDefaultSwitch"));
    makeDefault->setChecked(existingData && flagSet(*existingData, "is_default"));
    form->addWidget(makeDefault);
    auto* autoPrint = new QCheckBox(QStringLiteral("Auto Print"), dialog->content());
    autoPrint->setObjectName(QStringLiteral("printerAutoPrintSwitch"));
    autoPrint->setChecked(existingData && flagSet(*existingData, "auto_print"));
    form->addWidget(autoPrint);

    // Cancel closes the dialog as rejected. The dialog is accepted only in `_saveConfig` after the
    // record is stored, so a failed save keeps the form and what was typed.
    QPushButton* cancel = dialog->addAction(QStringLiteral("Batal"), QDialog::Rejected);
    cancel->setObjectName(QStringLiteral("printerCancelButton"));
    QPushButton* save = dialog->addAction(QStringLiteral("Simpan"), -1, true);
    save->setObjectName(QStringLiteral("printerSaveButton"));
    // The guarded pointer lets `_saveConfig` and the cleanup below see that the dialog has already
    // been deleted.
    QPointer<QDialog> dialogRef(dialog);
    connect(save, &QPushButton::clicked, this, [this, dialogRef, existingId] { _saveConfig(dialogRef, existingId); });

    co_await showDialog(dialog);
    // The dialog is freed after it closes only if it still exists.
    if (dialogRef) dialogRef->deleteLater();
}

QCoro::Task<> PrinterSettingsScreen::_saveConfig(QPointer<QDialog> dialog, std::optional<int> existingId)
{
    if (!dialog) co_return;
    // While a save is running, a second press of the button returns here without saving again.
    auto busy = _saving.tryStart();
    if (!busy) co_return; // a second press while the first save runs
    QPointer self(this);
    // The fields are found by the object names given in `_showConfigDialog`; renaming one there
    // breaks this lookup.
    const QString name = dialog->findChild<QLineEdit*>(QStringLiteral("printerNameField"))->text();
    const QString address = dialog->findChild<QLineEdit*>(QStringLiteral("printerAddressField"))->text();
    // The empty check uses the raw text; an address made only of spaces passes it and is caught by
    // the address check after trimming.
    if (name.isEmpty() || address.isEmpty()) {
        SnackBar::error(this, QStringLiteral("Nama dan Alamat Printer wajib diisi!"));
        co_return;
    }
    // The link can only connect to a device address; anything else would be saved but never print.
    const QString mac = address.trimmed();
    if (!isPrinterAddress(mac)) {
        SnackBar::error(this, QStringLiteral("MAC Address tidak valid (contoh: 00:11:22:33:44:55)"));
        co_return;
    }
    // The combo's item data holds the width as an int, including an extra width added for a stored
    // value.
    const int paperSize = dialog->findChild<QComboBox*>(QStringLiteral("printerPaperSizeField"))->currentData().toInt();
    const int copies = printerCopiesFromText(
        dialog->findChild<QLineEdit*>(QStringLiteral("printerCopiesField"))->text());
    const bool isDefault = dialog->findChild<QCheckBox*>(QStringLiteral("printerDefaultSwitch"))->isChecked();
    const bool autoPrint = dialog->findChild<QCheckBox*>(QStringLiteral("printerAutoPrintSwitch"))->isChecked();
    // The trimmed address is what gets stored; the name is stored as typed.
    Json record = buildSavedPrinterRecord(name, mac, paperSize, copies, isDefault, autoPrint);
    try {
        if (existingId) co_await ApiService::updateSavedPrinter(*existingId, std::move(record));
        else co_await ApiService::insertSavedPrinter(std::move(record));
    } catch (const std::exception& e) {
        // The dialog stays open with what was typed.
        if (::isMounted(self)) SnackBar::error(this, QStringLiteral("Gagal menyimpan printer: ") + errorText(e));
        co_return;
    }
    if (!::isMounted(self)) co_return;
    // The dialog may have closed while the request ran, so it is accepted only if it still exists.
    if (dialog) dialog->accept();
    // The busy flag is released before the reload so the reload does not keep saves blocked.
    busy.release();
    co_await _loadSavedPrinters();
}

// ---------------------------------------------------------------------------------------------

AddPrinterSheet::AddPrinterSheet(BottomSheet* sheet, std::shared_ptr<PrinterService> printerService)
    : QWidget(sheet->content()), _sheet(sheet), _printerService(std::move(printerService))
{
    // Two pages are stacked: index 0 holds the option cards and index 1 the scan view, and
    // `_render` picks between them from `_scanMode`.
    setObjectName(QStringLiteral("addPrinterSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _modes = new QStackedWidget(this);
    outer->addWidget(_modes);

    auto* menu = new QWidget(_modes);
    auto* menuLayout = new QVBoxLayout(menu);
    menuLayout->setContentsMargins(16, 8, 16, 16);
    menuLayout->setSpacing(12);
    QWidget* scanCard = _buildOptionCard(QStringLiteral("scanOptionCard"), QStringLiteral("Cari Printer Bluetooth"),
                                         BuildFeatures::bluetoothPrinting
                                             ? QStringLiteral("Pindai dan hubungkan ke printer bluetooth")
                                             : BuildFeatures::bluetoothPrintingMissing());
    // A disabled card gets no mouse events, so in builds without Bluetooth printing the scan
    // option cannot start a scan.
    scanCard->setEnabled(BuildFeatures::bluetoothPrinting);
    menuLayout->addWidget(scanCard);
    menuLayout->addWidget(_buildOptionCard(QStringLiteral("manualOptionCard"), QStringLiteral("Pengaturan Manual"),
                                           QStringLiteral("Tambahkan printer dengan konfigurasi manual")));
    menuLayout->addStretch(1);
    _modes->addWidget(menu);

    auto* scan = new QWidget(_modes);
    auto* scanLayout = new QVBoxLayout(scan);
    scanLayout->setContentsMargins(16, 0, 16, 16);
    scanLayout->setSpacing(12);
    auto* back = new QToolButton(scan);
    back->setObjectName(QStringLiteral("scanBackButton"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Theme::onSurface));
    back->setToolTip(QStringLiteral("Kembali"));
    back->setAutoRaise(true);
    // Going back keeps the last scan's devices, so they show again when the scan page is opened
    // next.
    connect(back, &QToolButton::clicked, this, [this] {
        _scanMode = false;
        _render();
    });
    scanLayout->addWidget(back, 0, Qt::AlignLeft);

    _scanning = new QWidget(scan);
    _scanning->setObjectName(QStringLiteral("scanProgress"));
    auto* scanningLayout = new QVBoxLayout(_scanning);
    scanningLayout->addStretch(1);
    scanningLayout->addWidget(new Spinner(_scanning), 0, Qt::AlignCenter);
    auto* scanningText = Theme::label(QStringLiteral("Memindai perangkat..."), Theme::TextRole::Body, _scanning,
                                      Theme::onSurfaceVariant);
    scanningText->setAlignment(Qt::AlignCenter);
    scanningLayout->addWidget(scanningText);
    scanningLayout->addStretch(2);
    scanLayout->addWidget(_scanning, 1);

    _nothingFound = new QWidget(scan);
    _nothingFound->setObjectName(QStringLiteral("scanNothingFound"));
    auto* nothingLayout = new QVBoxLayout(_nothingFound);
    nothingLayout->addStretch(1);
    auto* nothingText = Theme::label(QStringLiteral("Tidak ada perangkat ditemukan"), Theme::TextRole::Body,
                                     _nothingFound, Theme::onSurfaceVariant);
    nothingText->setAlignment(Qt::AlignCenter);
    nothingLayout->addWidget(nothingText);
    auto* retry = new QPushButton(QStringLiteral("Coba Lagi"), _nothingFound);
    retry->setObjectName(QStringLiteral("scanRetryButton"));
    // Retry runs the same scan as the option card and is refused while a scan is already running.
    connect(retry, &QPushButton::clicked, this, [this] { _startScan(); });
    nothingLayout->addWidget(retry, 0, Qt::AlignCenter);
    nothingLayout->addStretch(2);
    scanLayout->addWidget(_nothingFound, 1);

    // The device list is the third of the scan page's views; `_render` keeps exactly one of
    // scanning, nothing-found and list visible.
    auto* scroll = new ScrollColumn(scan, {.margins = {}, .spacing = 8});
    _deviceScroll = scroll;
    _deviceList = scroll->content();
    _deviceList->setObjectName(QStringLiteral("scanDeviceList"));
    _deviceLayout = scroll->column();
    scanLayout->addWidget(scroll, 1);
    _modes->addWidget(scan);

    _render();
}

QWidget* AddPrinterSheet::_buildOptionCard(const QString& objectName, const QString& title, const QString& subtitle)
{
    // The card's kind is decided by its object name: the scan card starts a scan, and any other
    // card closes the sheet with "manual", the answer that `_openAddSheet` checks for.
    const bool isScan = objectName == QLatin1String("scanOptionCard");
    auto* card = new ClickableCard([this, isScan] {
        if (isScan) _startScan();
        else if (_sheet) _sheet->close(QStringLiteral("manual"));
    });
    card->setObjectName(objectName);
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(16);
    auto* icon = new QLabel(card);
    icon->setPixmap(Icons::pixmap(isScan ? QStringLiteral("search") : QStringLiteral("edit"), Theme::primary, 28));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(Theme::label(title, Theme::TextRole::Subtitle, card, Theme::onSurface));
    auto* sub = Theme::label(subtitle, Theme::TextRole::Label, card, Theme::onSurfaceVariant);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    auto* chevron = new QLabel(card);
    chevron->setPixmap(Icons::pixmap(QStringLiteral("chevron_right"), Theme::outline, 20));
    layout->addWidget(chevron);
    return card;
}

void AddPrinterSheet::_render()
{
    // The title follows the page, so leaving the scan page restores the sheet's original title.
    if (_sheet) _sheet->setTitle(_scanMode ? QStringLiteral("Pindai Perangkat") : QStringLiteral("Tambah Printer"));
    _modes->setCurrentIndex(_scanMode ? 1 : 0);
    // Scanning shows only the progress view; after a scan, no devices shows the nothing-found view
    // and one or more devices shows the list. For example, two found devices make only the scroll
    // list visible.
    _scanning->setVisible(_isScanning);
    _nothingFound->setVisible(!_isScanning && _devices.empty());
    _deviceScroll->setVisible(!_isScanning && !_devices.empty());

    // Unlike the printer list, this layout is emptied completely, including the old stretch, which
    // is added again after the cards.
    while (QLayoutItem* item = _deviceLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const PrinterDevice& device : _devices) {
        // Each card captures its device by value and answers with a map whose name and address
        // keys are read by `_openAddSheet`.
        auto* card = new ClickableCard([this, device] {
            if (!_sheet) return;
            QVariantMap answer;
            answer.insert(QStringLiteral("name"), device.name);
            answer.insert(QStringLiteral("address"), device.address);
            _sheet->close(answer);
        });
        card->setObjectName(QStringLiteral("scanDeviceCard"));
        auto* layout = new QHBoxLayout(card);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(16);
        auto* icon = new QLabel(card);
        icon->setPixmap(Icons::pixmap(QStringLiteral("print"), Theme::primary, 24));
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addWidget(Theme::label(device.name, Theme::TextRole::Subtitle, card, Theme::onSurface));
        texts->addWidget(Theme::label(device.address, Theme::TextRole::Label, card, Theme::onSurfaceVariant));
        layout->addLayout(texts, 1);
        _deviceLayout->addWidget(card);
    }
    _deviceLayout->addStretch(1);
}

QCoro::Task<> AddPrinterSheet::_startScan()
{
    // A second request during a scan is ignored, so results never arrive from two scans at once.
    if (_isScanning) co_return;
    QPointer self(this);
    // A local copy keeps the service alive while the scan is awaited, even if the sheet is
    // destroyed.
    auto service = _printerService;
    _scanMode = true;
    _isScanning = true;
    _render();
    // A desktop grants Bluetooth and location without a run-time request; the scan goes on either way.
    const auto shown = [&] { return self && _sheet && !_sheet->isClosing(); };
    try {
        // The list comes from the service's bonded devices and replaces the previous results in
        // full.
        auto devices = co_await service->getBondedDevices();
        if (!shown()) co_return;
        _devices = std::move(devices);
        _isScanning = false;
        _render();
    } catch (const std::exception& e) {
        // The view leaves the scanning state on any failure, but only a PrinterLinkError produces
        // a message; other exceptions end the scan without one.
        if (!shown()) co_return;
        _isScanning = false;
        _render();
        // No adapter, or the scan itself failed: say so, the previous devices stay.
        if (dynamic_cast<const PrinterLinkError*>(&e)) SnackBar::error(this, QString::fromStdString(e.what()));
    }
}
