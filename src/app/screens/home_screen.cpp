/*
 * Builds a page titled "Tavelo" whose body shows only that word, centred. The user id is only
 * stored for its accessor.
 */
#include "screens/home_screen.h"

#include <QLabel>
#include <QVBoxLayout>

DashboardScreen::DashboardScreen(int userId, QWidget* parent)
    : Page(QStringLiteral("Tavelo"), parent), _userId(userId)
{
    setObjectName(QStringLiteral("dashboardScreen"));
    auto* layout = new QVBoxLayout(body());
    auto* label = new QLabel(QStringLiteral("Tavelo"), body());
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
