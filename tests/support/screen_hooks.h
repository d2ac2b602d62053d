/*
 * Specializations of TestAccess for each screen the tests drive. Each holds the screen pointer
 * that hooks() fills in, and exposes forwarding members made by TAVELO_TEST_HOOK, which compile
 * only because the screen befriends its TestAccess. Giving a test another private method means
 * adding one hook line under that screen; the method's own parameters and defaults apply through
 * the forwarding template. The pointer is not owned. When hooks() is given a QPointer whose screen
 * is already gone, the pointer is null.
 */
#pragma once

// The hooks of the screens whose private steps the tests and benchmarks drive (test_access.h).

#include "screens/admin/branch_screen.h"
#include "screens/admin/tax_settings_screen.h"
#include "screens/cashier/cashier_screen.h"
#include "screens/catalog/add_menu_screen.h"
#include "screens/catalog/menu_item_list_screen.h"
#include "screens/catalog/stock_history_screen.h"
#include "screens/catalog/stock_management_screen.h"
#include "screens/finance/cashbox_history_screen.h"
#include "screens/finance/financial_history_screen.h"
#include "screens/finance/financial_report_screen.h"
#include "screens/finance/financial_screen.h"
#include "screens/finance/sales_report_screen.h"
#include "screens/orders/order_management_screen.h"
#include "screens/orders/table_management_screen.h"
#include "screens/orders/transaction_detail_screen.h"
#include "screens/people/customer_screen.h"
#include "screens/people/employee_management_screen.h"
#include "screens/people/role_management_screen.h"
#include "screens/printing/receipt_settings_screen.h"
#include "support/test_access.h"

// A specialization needs the screen's full class from the headers above, since its hooks call
// members, and it must be seen before hooks() is used for that screen.
template <>
struct TestAccess<AddMenuScreen> {
    // Every hook dereferences this pointer, so the screen must still exist when a hook is called.
    AddMenuScreen* screen;
    // Arguments are forwarded as given, so omitted ones take the private method's defaults, and
    // decltype(auto) keeps its return type, reference or value.
    TAVELO_TEST_HOOK(_loadRecipes)
};

template <>
struct TestAccess<BranchScreen> {
    BranchScreen* screen;
    // Each hook name must match a private member of BranchScreen exactly, or the call fails to
    // compile when used.
    TAVELO_TEST_HOOK(_deleteBranch)
    TAVELO_TEST_HOOK(_showEditDialog) // the screenshots' form of the area
};

template <>
struct TestAccess<CashboxHistoryScreen> {
    CashboxHistoryScreen* screen;
    TAVELO_TEST_HOOK(_deleteTransaction)
    TAVELO_TEST_HOOK(_loadHistory)
    TAVELO_TEST_HOOK(_setRange)
    TAVELO_TEST_HOOK(_showEditTransactionSheet)
};

// Besides forwarding hooks, this one writes a private field directly. shortenRetryPauses sets only
// _saleRetry.firstDelay to 20 ms; any other retry settings stay as the screen set them.
template <>
struct TestAccess<CashierScreen> {
    CashierScreen* screen;
    TAVELO_TEST_HOOK(_showCartBottomSheet) // the screenshots' cart sheet at every width
    TAVELO_TEST_HOOK(_showCustomerPicker)
    TAVELO_TEST_HOOK(_showPromoPicker)
    TAVELO_TEST_HOOK(_showScanDialog)
    TAVELO_TEST_HOOK(_saleDraft) // the screenshots' earlier sale of the same order
    // Payments sent as often as ever, with short pauses between: a sale whose every answer is lost
    // ends unclear at once instead of after seconds.
    void shortenRetryPauses() { screen->_saleRetry.firstDelay = std::chrono::milliseconds(20); }
};

template <>
struct TestAccess<CustomerScreen> {
    CustomerScreen* screen;
    TAVELO_TEST_HOOK(_loadData)
    TAVELO_TEST_HOOK(_showAddDialog) // the screenshots' form of the area
    TAVELO_TEST_HOOK(_showMemberCard)
};

template <>
struct TestAccess<EmployeeManagementScreen> {
    EmployeeManagementScreen* screen;
    TAVELO_TEST_HOOK(_deleteEmployee)
};

template <>
struct TestAccess<FinancialHistoryScreen> {
    FinancialHistoryScreen* screen;
    TAVELO_TEST_HOOK(_deleteTransaction)
    TAVELO_TEST_HOOK(_loadHistory)
    TAVELO_TEST_HOOK(_setTypeFilter)
    TAVELO_TEST_HOOK(_showEditTransactionSheet)
};

template <>
struct TestAccess<SalesReportScreen> {
    SalesReportScreen* screen;
    TAVELO_TEST_HOOK(_setPeriod)
};

template <>
struct TestAccess<FinancialReportScreen> {
    FinancialReportScreen* screen;
    TAVELO_TEST_HOOK(_loadData)
};

// FinancialScreen exposes five hooks, more than any other screen here, covering its loading, menu
// and each transaction dialog.
template <>
struct TestAccess<FinancialScreen> {
    FinancialScreen* screen;
    TAVELO_TEST_HOOK(_loadData)
    TAVELO_TEST_HOOK(_showActionMenu)
    TAVELO_TEST_HOOK(_showTransactionDialog)
    TAVELO_TEST_HOOK(_showTransferAntarCabangDialog)
    TAVELO_TEST_HOOK(_showTransferDialog)
};

template <>
struct TestAccess<MenuItemListScreen> {
    MenuItemListScreen* screen;
    TAVELO_TEST_HOOK(_loadData)
};

template <>
struct TestAccess<OrderManagementScreen> {
    OrderManagementScreen* screen;
    TAVELO_TEST_HOOK(_loadOrders)
};

template <>
struct TestAccess<ReceiptSettingsScreen> {
    ReceiptSettingsScreen* screen;
    TAVELO_TEST_HOOK(_loadData)
    TAVELO_TEST_HOOK(_saveSettings)
};

template <>
struct TestAccess<RoleManagementScreen> {
    RoleManagementScreen* screen;
    TAVELO_TEST_HOOK(_deleteRole)
};

template <>
struct TestAccess<StockHistoryScreen> {
    StockHistoryScreen* screen;
    TAVELO_TEST_HOOK(_load)
};

template <>
struct TestAccess<StockManagementScreen> {
    StockManagementScreen* screen;
    TAVELO_TEST_HOOK(_load)
};

template <>
struct TestAccess<TableManagementScreen> {
    TableManagementScreen* screen;
    // _filteredTables returns a result rather than acting, and decltype(auto) passes that result
    // back unchanged.
    TAVELO_TEST_HOOK(_filteredTables)
    TAVELO_TEST_HOOK(_loadTables)
};

template <>
struct TestAccess<TaxSettingsScreen> {
    TaxSettingsScreen* screen;
    TAVELO_TEST_HOOK(_saveSettings)
};

template <>
struct TestAccess<TransactionDetailScreen> {
    TransactionDetailScreen* screen;
    // Reprint and share are reached here without going through the screen's buttons.
    TAVELO_TEST_HOOK(_reprintReceipt)
    TAVELO_TEST_HOOK(_shareReceipt)
};
