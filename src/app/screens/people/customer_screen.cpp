#include "screens/people/customer_screen.h"

#include "widgets/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

CustomerScreen::CustomerScreen(int userId, bool isTabVisible, QWidget* parent)
    : QWidget(parent), _userId(userId), _isTabVisible(isTabVisible)
{
    setObjectName(QStringLiteral("customerScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(comingSoonLabel(this));
    _loadData();
}

void CustomerScreen::setTabVisible(bool value)
{
    const bool turnedOn = value && !_isTabVisible;
    _isTabVisible = value;
    if (turnedOn) _loadData();
}

void CustomerScreen::_loadData()
{
    ++_loadCount;
}
