#include "widgets/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

QLabel* comingSoonLabel(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("Segera hadir"), parent);
    label->setObjectName(QStringLiteral("comingSoon"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: grey; font-size: 16px;"));
    return label;
}

PlaceholderPage::PlaceholderPage(const QString& title, const QString& objectName, QWidget* parent)
    : Page(title, parent)
{
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(body());
    layout->addWidget(comingSoonLabel(body()));
}

BranchReportPlaceholder::BranchReportPlaceholder(const QString& title, const QString& objectName, int userId,
                                                 std::optional<Branch> branch, QWidget* parent)
    : PlaceholderPage(title, objectName, parent), _userId(userId), _branch(std::move(branch))
{
}

AccountPlaceholder::AccountPlaceholder(const QString& title, const QString& objectName, int userId, QWidget* parent)
    : PlaceholderPage(title, objectName, parent), _userId(userId)
{
}
