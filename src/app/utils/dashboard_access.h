#pragma once

// What the signed-in person may see and do on the home screen and in the settings hub, from the
// stored permission text ("ALL" or keys joined with ","; see PermissionUtils::hasPermission).

#include <QString>
#include <QStringList>

#include <vector>

struct DashboardAccess {
    bool fullAccess = false;
    bool dashboard = false;       // "dash_view": the dashboard tab's content
    bool profit = false;          // "dash_profit": profit on the transaction cards
    bool cashierTab = false;      // "pos_access": the cashier tab
    bool quickCashier = false;    // "qa_order" and "pos_access"
    bool quickTable = false;      // "qa_table"
    bool quickFinance = false;    // "qa_finance" and "finance_view"
    bool quickReport = false;     // "qa_report"
    bool branchChip = false;      // "set_business"
    bool openTransaction = false; // "trx_view": a card opens the transaction detail
    bool financeView = false;     // "finance_view": the finance home and the financial report
    bool customersTab = false;    // "pos_access": the customers tab (phone numbers, deletes)
    bool pointSettings = false;   // "set_payment": the loyalty point settings of the customers tab

    bool anyQuickAction() const { return quickCashier || quickTable || quickFinance || quickReport; }
};

DashboardAccess dashboardAccess(const QString& storedPermissions);

// The entries of the settings hub, one per screen or dialog it opens.
enum class SettingsEntryId {
    MenuPage,
    Ingredients,
    ReceiptSettings,
    Branches,
    Tables,
    SalesTypes,
    PaymentMethods,
    TaxSettings,
    Promos,
    EditProfile,
    Roles,
    Employees,
    PrinterSettings,
    ResetData,
    About,
    PrivacyPolicy,
    Terms,
};

struct SettingsEntry {
    SettingsEntryId id;
    QString objectName;
    QString title;
    bool fullAccessOnly = false;
};

struct SettingsSection {
    QString permissionKey; // empty for the information section, which is always there
    QString objectName;
    QString heading;
    std::vector<SettingsEntry> entries;
};

// The six settings permission keys, in the hub's order.
const QStringList& settingsSectionKeys();

// True when none of the six keys passes: the hub shows the profile card and the logout only.
bool showsReducedSettingsPage(const QString& storedPermissions);

// The sections of the full page in order, each holding only the entries the person may open.
std::vector<SettingsSection> visibleSettingsSections(const QString& storedPermissions);
