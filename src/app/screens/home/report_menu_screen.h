/*
 * Declares a page that keeps the user id and the optional branch it was built with and gives both
 * back read-only. Its menu cards are built from an accent colour, an icon, a tap callback and
 * their texts, and the sales and financial report actions are private methods.
 */
#pragma once

// The entry to the two reports of the home screen's selected branch.

#include "models/branch.h"
#include "widgets/page_stack.h"

#include <functional>
#include <optional>

class QFrame;

class ReportMenuScreen : public Page {
    Q_OBJECT
public:
    ReportMenuScreen(int userId, std::optional<Branch> branch, QWidget* parent = nullptr);

    int userId() const { return _userId; }
    const std::optional<Branch>& branch() const { return _branch; }

private:
    QFrame* _buildMenuCard(const QColor& accent, const QString& icon, std::function<void()> onTap,
                           const QString& subtitle, const QString& title, const QString& objectName);
    void _openSalesReport();
    void _openFinancialReport();

    int _userId;
    std::optional<Branch> _branch;
};
