/*
 * Turns the stored permission text into the flags the home screen reads and into the settings
 * sections and entries a person may open. Each flag but fullAccess, and each section test, is a
 * PermissionUtils::hasPermission lookup on the same stored text. Only the exact text "ALL" sets
 * fullAccess, and only fullAccess unlocks the entries marked fullAccessOnly. allSections rebuilds
 * the complete hub in display order on every call, and visibleSettingsSections filters that fresh
 * copy. settingsSectionKeys repeats the table's six non-empty section keys in the same order for
 * the reduced-page test.
 */
#include "utils/dashboard_access.h"

#include "utils/permission_utils.h"

#include <algorithm>

namespace {

// Compared exactly, with no trimming or case folding, so " ALL" or "all" never set fullAccess
// here.
const QString kAll = QStringLiteral("ALL");

// Each section is its permission key, object name, heading and entries; each entry is its id,
// object name, title and an optional fullAccessOnly flag. The info section has an empty key, so
// visibleSettingsSections keeps it for everyone. showsReducedSettingsPage tests
// settingsSectionKeys instead of this table, so a new keyed section needs its key added there too.
std::vector<SettingsSection> allSections()
{
    using E = SettingsEntryId;
    return {
        {QStringLiteral("set_product"),
         QStringLiteral("sectionProduct"),
         QStringLiteral("Manajemen Produk"),
         {{E::MenuPage, QStringLiteral("entryMenuPage"), QStringLiteral("Manajemen Menu")},
          {E::Ingredients, QStringLiteral("entryIngredients"), QStringLiteral("Bahan Baku")}}},
        {QStringLiteral("set_display"),
         QStringLiteral("sectionDisplay"),
         QStringLiteral("Tampilan & Display"),
         {{E::ReceiptSettings, QStringLiteral("entryReceiptSettings"), QStringLiteral("Pengaturan Struk")}}},
        {QStringLiteral("set_business"),
         QStringLiteral("sectionBusiness"),
         QStringLiteral("Pengaturan Bisnis"),
         {{E::Branches, QStringLiteral("entryBranches"), QStringLiteral("Cabang")},
          {E::Tables, QStringLiteral("entryTables"), QStringLiteral("Manajemen Meja")},
          {E::SalesTypes, QStringLiteral("entrySalesTypes"), QStringLiteral("Jenis Penjualan")}}},
        {QStringLiteral("set_payment"),
         QStringLiteral("sectionPayment"),
         QStringLiteral("Transaksi & Promo"),
         {{E::PaymentMethods, QStringLiteral("entryPaymentMethods"), QStringLiteral("Metode Pembayaran")},
          {E::TaxSettings, QStringLiteral("entryTaxSettings"), QStringLiteral("Pengaturan Pajak")},
          {E::Promos, QStringLiteral("entryPromos"), QStringLiteral("Promo & Diskon")}}},
        {QStringLiteral("set_staff"),
         QStringLiteral("sectionStaff"),
         QStringLiteral("Manajemen Orang"),
         {{E::EditProfile, QStringLiteral("entryEditProfile"), QStringLiteral("Edit Profil"), true},
          {E::Roles, QStringLiteral("entryRoles"), QStringLiteral("Manajemen Peran")},
          {E::Employees, QStringLiteral("entryEmployees"), QStringLiteral("Manajemen Karyawan")}}},
        {QStringLiteral("set_system"),
         QStringLiteral("sectionSystem"),
         QStringLiteral("Sistem"),
         {{E::PrinterSettings, QStringLiteral("entryPrinterSettings"), QStringLiteral("Pengaturan Printer")},
          {E::ResetData, QStringLiteral("entryResetData"), QStringLiteral("Reset Semua Data"), true}}},
        {QString(),
         QStringLiteral("sectionInfo"),
         QStringLiteral("Info & Legal"),
         {{E::About, QStringLiteral("entryAbout"), QStringLiteral("Tentang Aplikasi")},
          {E::PrivacyPolicy, QStringLiteral("entryPrivacyPolicy"), QStringLiteral("Kebijakan Privasi")},
          {E::Terms, QStringLiteral("entryTerms"), QStringLiteral("Syarat & Ketentuan")}}},
    };
}

} // namespace

// Each flag is one hasPermission lookup, except quickCashier and quickFinance, which also need the
// flag of the tab or page their shortcut opens. Example: "qa_order,qa_finance" sets neither quick
// flag, because "pos_access" and "finance_view" are both absent.
DashboardAccess dashboardAccess(const QString& stored)
{
    const auto has = [&stored](const char* key) {
        return PermissionUtils::hasPermission(stored, QString::fromLatin1(key));
    };
    DashboardAccess access;
    access.fullAccess = stored == kAll;
    access.dashboard = has("dash_view");
    access.profit = has("dash_profit");
    access.cashierTab = has("pos_access");
    // Reads cashierTab, which the line above has already set; moving this line above it would
    // always give false.
    access.quickCashier = has("qa_order") && access.cashierTab;
    access.quickTable = has("qa_table");
    // Must be set before quickFinance, which reads it.
    access.financeView = has("finance_view");
    // The finance home edits the cash book: the quick action alone does not open it.
    access.quickFinance = has("qa_finance") && access.financeView;
    access.quickReport = has("qa_report");
    access.branchChip = has("set_business");
    access.openTransaction = has("trx_view");
    // Uses the same "pos_access" key as cashierTab, so the two flags are always equal.
    access.customersTab = has("pos_access");
    access.pointSettings = has("set_payment");
    return access;
}

// A function-local static, built once on the first call and returned by reference, so callers may
// keep the reference.
const QStringList& settingsSectionKeys()
{
    static const QStringList keys{QStringLiteral("set_product"),  QStringLiteral("set_display"),
                                  QStringLiteral("set_business"), QStringLiteral("set_payment"),
                                  QStringLiteral("set_staff"),    QStringLiteral("set_system")};
    return keys;
}

// True when hasPermission refuses every one of the six keys. std::none_of stops at the first key
// that passes, so one granted section is enough for the full page. The keyless info section plays
// no part.
bool showsReducedSettingsPage(const QString& stored)
{
    const QStringList& keys = settingsSectionKeys();
    return std::none_of(keys.begin(), keys.end(),
                        [&stored](const QString& key) { return PermissionUtils::hasPermission(stored, key); });
}

std::vector<SettingsSection> visibleSettingsSections(const QString& stored)
{
    // Computed once, outside the loop, for the entry filter below.
    const bool fullAccess = stored == kAll;
    std::vector<SettingsSection> visible;
    // The section is taken by value from a temporary vector, so erasing its entries and moving it
    // out touch only this copy.
    for (SettingsSection section : allSections()) {
        // An empty key shows the section to everyone; otherwise a refused key drops the whole
        // section with all its entries.
        if (!section.permissionKey.isEmpty() && !PermissionUtils::hasPermission(stored, section.permissionKey))
            continue;
        // Without fullAccess, EditProfile and ResetData are removed, leaving set_staff with Roles
        // and Employees and set_system with PrinterSettings alone. A section is still pushed even
        // if this leaves it with no entries.
        std::erase_if(section.entries,
                      [fullAccess](const SettingsEntry& entry) { return entry.fullAccessOnly && !fullAccess; });
        visible.push_back(std::move(section));
    }
    return visible;
}
