#pragma once

// The saved thermal printers: list with search and default filter, the add sheet (scan or by hand),
// the add/edit dialog, test print and delete.

#include "services/printing/printer_service.h"
#include "utils/json.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class BottomSheet;
class ChoiceChipRow;
class FloatingActionButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class StateStack;
class QVBoxLayout;

// The filter chips of the list.
inline const QString printerFilterAll = QStringLiteral("Semua");
inline const QString printerFilterDefault = QStringLiteral("Default");
inline const QString printerFilterNonDefault = QStringLiteral("Non-Default");

// Whether a saved-printer record is listed under `filter` for `search`: its name contains the
// search text (any letter case), and the filter is "Semua", or "Default" with "is_default" the
// number 1, or "Non-Default" with "is_default" the number 0.
bool printerMatches(const Json& record, const QString& filter, const QString& search);
std::vector<Json> filterPrinters(const std::vector<Json>& records, const QString& filter, const QString& search);

// "00:11:22:33:44:55 • 58mm • 1 rangkap".
QString printerDetailLine(const Json& record);

// The copies field read as a whole number; 1 when it is not one.
int printerCopiesFromText(const QString& text);

// The record the dialog sends, keys in the order the back end stores them.
Json buildSavedPrinterRecord(const QString& name, const QString& address, int paperSize, int copies, bool isDefault,
                             bool autoPrint);

class PrinterSettingsScreen : public Page {
    Q_OBJECT
public:
    explicit PrinterSettingsScreen(QWidget* parent = nullptr);

    bool isLoading() const { return _isLoading; }
    const std::vector<Json>& savedPrinters() const { return _savedPrinters; }
    const std::vector<Json>& filteredPrinters() const { return _filteredPrinters; }
    QString selectedFilter() const { return _selectedFilter; }

private:
    QCoro::Task<> _loadSavedPrinters();
    void _filterList();
    QCoro::Task<> _openAddSheet();
    // Both absent for a printer typed in by hand.
    QCoro::Task<> _showConfigDialog(std::optional<Json> existingData = std::nullopt,
                                    std::optional<Json> prefillData = std::nullopt);
    QCoro::Task<> _testPrint(Json record);
    QCoro::Task<> _deletePrinter(int id);

    QWidget* _buildEmptyState();
    QWidget* _buildPrinterRow(const Json& record);
    void _render();
    void _renderList();
    QCoro::Task<> _saveConfig(QPointer<QDialog> dialog, std::optional<int> existingId);

    std::vector<Json> _savedPrinters;
    std::vector<Json> _filteredPrinters;
    QString _selectedFilter = printerFilterAll;
    QString _searchQuery;
    bool _isLoading = true;
    bool _hasLoaded = false;
    // What stopped the printers from loading while none are in sight.
    std::optional<QString> _failure;
    // Shared with running prints, which may outlive the screen.
    std::shared_ptr<PrinterService> _printerService;

    LoadGeneration _loads;
    SingleFlight _saving;

    StateStack* _views = nullptr;
    QWidget* _listView = nullptr;
    QLineEdit* _searchField = nullptr;
    ChoiceChipRow* _filterChips = nullptr;
    QWidget* _listContent = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    FloatingActionButton* _addButton = nullptr;
};

// The sheet in which a new printer is found by a scan or chosen to be typed in. It closes its
// BottomSheet with "manual", a map with "name" and "address", or nothing when dismissed.
class AddPrinterSheet : public QWidget {
    Q_OBJECT
public:
    AddPrinterSheet(BottomSheet* sheet, std::shared_ptr<PrinterService> printerService);

    bool isScanMode() const { return _scanMode; }
    bool isScanning() const { return _isScanning; }
    const std::vector<PrinterDevice>& devices() const { return _devices; }

private:
    QCoro::Task<> _startScan();

    QWidget* _buildOptionCard(const QString& objectName, const QString& title, const QString& subtitle);
    void _render();

    QPointer<BottomSheet> _sheet;
    std::shared_ptr<PrinterService> _printerService;
    bool _scanMode = false;
    bool _isScanning = false;
    std::vector<PrinterDevice> _devices;

    QStackedWidget* _modes = nullptr;
    QWidget* _scanning = nullptr;
    QWidget* _nothingFound = nullptr;
    QWidget* _deviceScroll = nullptr;
    QWidget* _deviceList = nullptr;
    QVBoxLayout* _deviceLayout = nullptr;
};
