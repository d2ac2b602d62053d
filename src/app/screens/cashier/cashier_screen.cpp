#include "screens/cashier/cashier_screen.h"

#include "widgets/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

CashierScreen::CashierScreen(int userId, bool isActive, QWidget* parent)
    : QWidget(parent), _userId(userId), _isActive(isActive)
{
    setObjectName(QStringLiteral("cashierScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(comingSoonLabel(this));
    _loadData();
}

void CashierScreen::setActive(bool value)
{
    const bool turnedOn = value && !_isActive;
    _isActive = value;
    if (turnedOn) _loadData();
}

void CashierScreen::_loadData()
{
    ++_loadCount;
}
