#pragma once

// Stands in until its screen is built: holds what its opener passes and says it is coming.

#include "models/branch.h"
#include "widgets/placeholder_page.h"

#include <optional>

class SalesReportScreen : public BranchReportPlaceholder {
    Q_OBJECT
public:
    SalesReportScreen(int userId, std::optional<Branch> branch, QWidget* parent = nullptr)
        : BranchReportPlaceholder(QStringLiteral("Laporan Penjualan"), QStringLiteral("salesReportScreen"), userId, std::move(branch),
                                  parent)
    {
    }
};
