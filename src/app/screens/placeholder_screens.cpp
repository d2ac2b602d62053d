#include "screens/placeholder_screens.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* comingSoon(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("Segera hadir"), parent);
    label->setObjectName(QStringLiteral("comingSoon"));
    label->setAlignment(Qt::AlignCenter);
    // The grey and font size come from an inline style sheet, not from Theme, so theme changes do
    // not reach this label.
    label->setStyleSheet(QStringLiteral("color: grey; font-size: 16px;"));
    return label;
}

} // namespace

PlaceholderPage::PlaceholderPage(const QString& title, const QString& objectName, QWidget* parent)
    : Page(title, parent)
{
    setObjectName(objectName);
    // The label goes into body(), the page's content area, rather than onto the page itself.
    auto* layout = new QVBoxLayout(body());
    layout->addWidget(comingSoon(body()));
}

CashierScreen::CashierScreen(int userId, bool isActive, QWidget* parent)
    : QWidget(parent), _userId(userId), _isActive(isActive)
{
    setObjectName(QStringLiteral("cashierScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(comingSoon(this));
    // The first load runs whatever isActive is, so a screen made inactive still starts with
    // loadCount 1.
    _loadData();
}

void CashierScreen::setActive(bool active)
{
    // Only the false-to-true edge loads: from inactive, setActive(true) twice takes the count from
    // 1 to 2 and leaves it there, and setActive(false) never loads.
    const bool turnedOn = active && !_isActive;
    _isActive = active;
    if (turnedOn) _loadData();
}

void CashierScreen::_loadData()
{
    // A load only counts here, which is what loadCount reports.
    ++_loadCount;
}

CustomerScreen::CustomerScreen(int userId, bool isTabVisible, QWidget* parent)
    : QWidget(parent), _userId(userId), _isTabVisible(isTabVisible)
{
    setObjectName(QStringLiteral("customerScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(comingSoon(this));
    _loadData();
}

void CustomerScreen::setTabVisible(bool visible)
{
    // Same edge rule as CashierScreen::setActive, keyed on tab visibility.
    const bool turnedOn = visible && !_isTabVisible;
    _isTabVisible = visible;
    if (turnedOn) _loadData();
}

void CustomerScreen::_loadData()
{
    ++_loadCount;
}

// The branch and tab are only stored for the getters; the page always shows the same label.
OrderManagementScreen::OrderManagementScreen(int branchId, int initialTab, QWidget* parent)
    : PlaceholderPage(QStringLiteral("Manajemen Pesanan"), QStringLiteral("orderManagementScreen"), parent),
      _branchId(branchId), _initialTab(initialTab)
{
}

TableManagementScreen::TableManagementScreen(int userId, int branchId, QWidget* parent)
    : PlaceholderPage(QStringLiteral("Manajemen Meja"), QStringLiteral("tableManagementScreen"), parent),
      _userId(userId), _branchId(branchId)
{
}

TransactionDetailScreen::TransactionDetailScreen(Transaction transaction, QWidget* parent)
    : PlaceholderPage(QStringLiteral("Detail Transaksi"), QStringLiteral("transactionDetailScreen"), parent),
      _transaction(std::move(transaction))
{
}

// The branch may be none; it is moved in and kept as given.
BranchReportPlaceholder::BranchReportPlaceholder(const QString& title, const QString& objectName, int userId,
                                                 std::optional<Branch> branch, QWidget* parent)
    : PlaceholderPage(title, objectName, parent), _userId(userId), _branch(std::move(branch))
{
}

SalesReportScreen::SalesReportScreen(int userId, std::optional<Branch> branch, QWidget* parent)
    : BranchReportPlaceholder(QStringLiteral("Laporan Penjualan"), QStringLiteral("salesReportScreen"), userId,
                              std::move(branch), parent)
{
}

FinancialReportScreen::FinancialReportScreen(int userId, std::optional<Branch> branch, QWidget* parent)
    : BranchReportPlaceholder(QStringLiteral("Laporan Keuangan"), QStringLiteral("financialReportScreen"), userId,
                              std::move(branch), parent)
{
}

// The account id is only stored; each subclass differs solely in its fixed title and object name.
AccountPlaceholder::AccountPlaceholder(const QString& title, const QString& objectName, int userId, QWidget* parent)
    : PlaceholderPage(title, objectName, parent), _userId(userId)
{
}

FinancialScreen::FinancialScreen(int userId, QWidget* parent)
    : AccountPlaceholder(QStringLiteral("Keuangan"), QStringLiteral("financialScreen"), userId, parent)
{
}

MenuPage::MenuPage(int userId, QWidget* parent)
    : AccountPlaceholder(QStringLiteral("Manajemen Menu"), QStringLiteral("menuPage"), userId, parent)
{
}

IngredientScreen::IngredientScreen(int userId, QWidget* parent)
    : AccountPlaceholder(QStringLiteral("Bahan Baku"), QStringLiteral("ingredientScreen"), userId, parent)
{
}

BranchScreen::BranchScreen(int userId, QWidget* parent)
    : AccountPlaceholder(QStringLiteral("Cabang"), QStringLiteral("branchScreen"), userId, parent)
{
}

SalesTypeScreen::SalesTypeScreen(int userId, QWidget* parent)
    : AccountPlaceholder(QStringLiteral("Jenis Penjualan"), QStringLiteral("salesTypeScreen"), userId, parent)
{
}

PaymentMethodScreen::PaymentMethodScreen(int userId, QWidget* parent)
    : AccountPlaceholder(QStringLiteral("Metode Pembayaran"), QStringLiteral("paymentMethodScreen"), userId, parent)
{
}

TaxSettingsScreen::TaxSettingsScreen(int userId, QWidget* parent)
    : AccountPlaceholder(QStringLiteral("Pengaturan Pajak"), QStringLiteral("taxSettingsScreen"), userId, parent)
{
}

PromoScreen::PromoScreen(int userId, QWidget* parent)
    : AccountPlaceholder(QStringLiteral("Promo & Diskon"), QStringLiteral("promoScreen"), userId, parent)
{
}

RoleManagementScreen::RoleManagementScreen(int userId, QWidget* parent)
    : AccountPlaceholder(QStringLiteral("Manajemen Peran"), QStringLiteral("roleManagementScreen"), userId, parent)
{
}

EmployeeManagementScreen::EmployeeManagementScreen(int userId, QWidget* parent)
    : AccountPlaceholder(QStringLiteral("Manajemen Karyawan"), QStringLiteral("employeeManagementScreen"), userId, parent)
{
}
