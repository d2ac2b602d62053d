#pragma once

// Pages that the home screen and the settings hub open before their real screens exist: each holds
// what its opener passes and shows that it is coming. A screen's placeholder goes when it lands.

#include "models/branch.h"
#include "widgets/page_stack.h"

#include <optional>

// A page that only says it is coming.
class PlaceholderPage : public Page {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, const QString& objectName, QWidget* parent = nullptr);
};

// A report of the account for one branch, or of none (then it shows no data).
class BranchReportPlaceholder : public PlaceholderPage {
    Q_OBJECT
public:
    BranchReportPlaceholder(const QString& title, const QString& objectName, int userId, std::optional<Branch> branch,
                            QWidget* parent = nullptr);
    int userId() const { return _userId; }
    const std::optional<Branch>& branch() const { return _branch; }

private:
    int _userId;
    std::optional<Branch> _branch;
};

// A screen of the account, constructed with the owner account id alone.
class AccountPlaceholder : public PlaceholderPage {
    Q_OBJECT
public:
    AccountPlaceholder(const QString& title, const QString& objectName, int userId, QWidget* parent = nullptr);
    int userId() const { return _userId; }

private:
    int _userId;
};

// The "Segera hadir" label of a placeholder, also for the placeholder tabs.
class QLabel;
QLabel* comingSoonLabel(QWidget* parent);
