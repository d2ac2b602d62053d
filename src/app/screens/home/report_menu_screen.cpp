/*
 * Builds the report menu page: a branch-name chip in the app bar when a branch is given, and a
 * column of tappable cards. The sales report card is always shown; the financial report card only
 * when the signed-in user's permissions grant finance view. Each card is made by _buildMenuCard
 * and, on tap, calls back into the screen, which opens the report on the page stack with the same
 * user id and branch.
 */
#include "screens/home/report_menu_screen.h"

#include "screens/finance/financial_report_screen.h"
#include "screens/finance/sales_report_screen.h"
#include "utils/dashboard_access.h"
#include "utils/signed_in_state.h"
#include "widgets/icons.h"
#include "widgets/plain_text.h"
#include "widgets/tap_frame.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

} // namespace

ReportMenuScreen::ReportMenuScreen(int userId, std::optional<Branch> branch, QWidget* parent)
    : Page(QStringLiteral("Laporan"), parent), _userId(userId), _branch(std::move(branch))
{
    setObjectName(QStringLiteral("reportMenuScreen"));
    Theme::setLook(body(), "pageGreen");

    // The chip is made only when a branch was passed; without one the app bar gets no chip, and
    // the reports still receive the empty branch.
    if (_branch) {
        auto* chip = new QWidget(this);
        chip->setObjectName(QStringLiteral("reportBranchChip"));
        chip->setAttribute(Qt::WA_StyledBackground, true);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 4, 12, 4);
        auto* icon = new QLabel(chip);
        icon->setPixmap(Icons::pixmap(QStringLiteral("store"), Theme::onPrimary, 16));
        row->addWidget(icon);
        auto* name = new QLabel(chip);
        name->setObjectName(QStringLiteral("reportBranchName"));
        // The width cap and the elision below both use 180 pixels, so a long name ends in an
        // ellipsis instead of widening the app bar, while the tooltip keeps the full name.
        name->setMaximumWidth(180);
        name->setText(name->fontMetrics().elidedText(_branch->name, Qt::ElideRight, 180));
        name->setToolTip(plainToolTip(_branch->name));
        row->addWidget(name);
        addAppBarAction(chip);
    }

    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(_buildMenuCard(
        Theme::accentBlue, QStringLiteral("bar_chart"), [this] { _openSalesReport(); },
        QStringLiteral("Lihat grafik penjualan murni, laba, dan menu terlaris"),
        QStringLiteral("Laporan Penjualan (Kasir)"), QStringLiteral("salesReportCard")));
    // The financial report leads to editing cash-book entries: "finance_view" only.
    if (dashboardAccess(SignedInState::userPermissions().value_or(QString())).financeView)
        column->addWidget(_buildMenuCard(
            Theme::primary, QStringLiteral("account_balance_wallet"), [this] { _openFinancialReport(); },
            QStringLiteral("Riwayat Pemasukan, pengeluaran, dan Detail Keuangan"), QStringLiteral("Laporan Keuangan"),
            QStringLiteral("financialReportCard")));
    // The stretch takes the leftover height so the cards stay packed at the top rather than
    // spreading down the page.
    column->addStretch(1);
}

QFrame* ReportMenuScreen::_buildMenuCard(const QColor& accent, const QString& icon, std::function<void()> onTap,
                                         const QString& subtitle, const QString& title, const QString& objectName)
{
    // The card lives in body(), where the constructor's column lays it out, and the tap callback
    // is moved into the frame.
    auto* card = new TapFrame(std::move(onTap), body());
    card->setObjectName(objectName);
    card->setAttribute(Qt::WA_StyledBackground, true);
    Theme::setLook(card, "reportCard");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(16);
    auto* badge = new QLabel(card);
    badge->setFixedSize(52, 52);
    badge->setAlignment(Qt::AlignCenter);
    Theme::setLook(badge, "iconCircle"); // tinted in the card's accent by the card's name
    badge->setPixmap(Icons::pixmap(icon, accent, 28));
    row->addWidget(badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* heading = new QLabel(title, card);
    Theme::setTextRole(heading, Theme::TextRole::Subtitle);
    texts->addWidget(heading);
    auto* sub = new QLabel(subtitle, card);
    sub->setWordWrap(true);
    Theme::setTextRole(sub, Theme::TextRole::Label);
    Theme::setTextColor(sub, Theme::outline);
    texts->addWidget(sub);
    // Stretch factor 1 gives the text column the spare width, which pushes the chevron to the
    // right edge and lets the subtitle wrap.
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(card);
    chevron->setPixmap(Icons::pixmap(QStringLiteral("chevron_right"), Theme::outline, 20));
    row->addWidget(chevron);
    return card;
}

void ReportMenuScreen::_openSalesReport()
{
    // When the page is in no stack, pageStack() yields null and the tap does nothing.
    if (auto* stack = pageStack()) stack->open<SalesReportScreen>(_userId, _branch);
}

void ReportMenuScreen::_openFinancialReport()
{
    if (auto* stack = pageStack()) stack->open<FinancialReportScreen>(_userId, _branch);
}
