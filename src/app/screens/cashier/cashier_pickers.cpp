// CashierScreen: the customer and promotion pickers and the member-card scan. They stand in until
// the pickers are built: the order panel already calls them from its customer block, scan button,
// note button and promotion row.
#include "screens/cashier/cashier_screen.h"

#include "widgets/snack_bar.h"

QCoro::Task<> CashierScreen::_showCustomerPicker()
{
    SnackBar::show(this, QStringLiteral("Segera hadir"));
    co_return;
}

QCoro::Task<> CashierScreen::_showScanDialog()
{
    SnackBar::show(this, QStringLiteral("Segera hadir"));
    co_return;
}

QCoro::Task<> CashierScreen::_showPromoPicker()
{
    SnackBar::show(this, QStringLiteral("Segera hadir"));
    co_return;
}
