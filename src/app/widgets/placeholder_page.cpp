#include "widgets/placeholder_page.h"

#include "widgets/theme.h"

#include <QLabel>
#include <QVBoxLayout>

// The label is parented to the caller's widget and given an object name so it can be found by
// name.
QLabel* comingSoonLabel(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("Segera hadir"), parent);
    label->setObjectName(QStringLiteral("comingSoon"));
    label->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(label, Theme::TextRole::BodyLarge);
    Theme::setTextColor(label, Theme::outline);
    return label;
}

PlaceholderPage::PlaceholderPage(const QString& title, const QString& objectName, QWidget* parent) : Page(title, parent)
{
    setObjectName(objectName);
    // The layout goes on the page's body, so the title area of `Page` is left as it is.
    auto* layout = new QVBoxLayout(body());
    layout->addWidget(comingSoonLabel(body()));
}

// The branch is moved in and only read back through the accessor.
BranchReportPlaceholder::BranchReportPlaceholder(const QString& title, const QString& objectName, int userId,
                                                 std::optional<Branch> branch, QWidget* parent)
    : PlaceholderPage(title, objectName, parent), _userId(userId), _branch(std::move(branch))
{
}

AccountPlaceholder::AccountPlaceholder(const QString& title, const QString& objectName, int userId, QWidget* parent)
    : PlaceholderPage(title, objectName, parent), _userId(userId)
{
}
