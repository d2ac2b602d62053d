#include "screens/home_screen.h"

#include <QLabel>
#include <QVBoxLayout>

DashboardScreen::DashboardScreen(int userId, QWidget* parent) : QWidget(parent), _userId(userId)
{
    setObjectName(QStringLiteral("dashboardScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Tavelo"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
