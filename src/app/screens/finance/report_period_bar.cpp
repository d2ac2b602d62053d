/*
 * Builds the period bar: kind chips, plus a date bar whose arrows step the period and whose label
 * opens a picker for the current kind. Every user action goes through _choose, which stores the
 * period, redraws the chips and label in _render and emits periodChanged; setPeriod takes the same
 * path without the signal. The month and year pickers are bottom sheets whose cells close the
 * sheet with a value that the coroutine awaits. A QPointer taken before each await makes the
 * result be dropped when the bar was destroyed while the picker was open.
 */
#include "screens/finance/report_period_bar.h"

#include "screens/finance/finance_widgets.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// This order fixes both the chips' order on screen and their index in _chips, which _render
// matches back to the period's kind.
constexpr std::array<PeriodKind, 3> kKinds{PeriodKind::Daily, PeriodKind::Monthly, PeriodKind::Yearly};

QString kindIcon(PeriodKind kind)
{
    switch (kind) {
    case PeriodKind::Daily: return QStringLiteral("today");
    case PeriodKind::Monthly: return QStringLiteral("calendar_month");
    case PeriodKind::Yearly: return QStringLiteral("date_range");
    }
    return {};
}

// Shared by the date bar's arrows and the month sheet's year arrows; the fixed width of 34 keeps
// them narrow beside the stretching label.
QToolButton* arrowButton(const QString& icon, const QString& objectName, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(Icons::icon(icon, FinanceColors::green));
    button->setIconSize(QSize(24, 24));
    button->setFixedWidth(34);
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A year of the reports' year sheet: green bold with a check mark when it is the selected one.
class YearRow : public QAbstractButton {
public:
    // The selection is fixed when the row is made; the year sheet is built anew on each opening,
    // so the row never needs to change it.
    YearRow(int year, bool selected, QWidget* parent) : QAbstractButton(parent), _selected(selected)
    {
        setText(QString::number(year));
        setObjectName(QStringLiteral("yearCell_%1").arg(year));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(48);
        setCheckable(true);
        setChecked(selected);
    }

protected:
    // The green wash is drawn only under the mouse; WA_Hover, set in the constructor, makes the
    // row repaint on enter and leave. The text is inset 16 px on each side, and the 24 px check
    // sits 40 px from the right edge, centred vertically.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(FinanceColors::greenWash);
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        QFont font = Theme::font(Theme::TextRole::BodyLarge);
        font.setBold(_selected);
        painter.setFont(font);
        painter.setPen(_selected ? FinanceColors::green : Theme::onSurface);
        painter.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (_selected)
            Icons::paint(painter, QRectF(width() - 40, height() / 2.0 - 12, 24, 24), QStringLiteral("check"),
                         FinanceColors::green);
    }

private:
    bool _selected;
};

} // namespace

// The period starts on today with the kind the screen's options name as initial. The layout
// differs by arrangement, but each one builds both the chips and the date bar, so the closing
// _render fills the checked chip and the label once.
ReportPeriodBar::ReportPeriodBar(PeriodScreen screen, Arrangement arrangement, QWidget* parent)
    : QWidget(parent), _screen(screen), _period{periodOptions(screen).initialKind, QDate::currentDate()}
{
    setObjectName(QStringLiteral("reportPeriodBar"));
    if (arrangement == Arrangement::Sidebar) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(
            Theme::label(QStringLiteral("Filter Periode"), Theme::TextRole::Label, this, FinanceColors::muted));
        column->addWidget(_buildChips(true));
        column->addSpacing(8);
        column->addWidget(Theme::label(QStringLiteral("Tanggal"), Theme::TextRole::Label, this, FinanceColors::muted));
        column->addWidget(_buildDateBar());
        // The sidebar is narrow: a smaller label without its icon keeps "15 Desember 2026" whole.
        Theme::setTextRole(_label, Theme::TextRole::BodyStrong);
        // Found by object name because _buildDateBar keeps no pointer to the icon.
        if (auto* icon = findChild<QLabel*>(QStringLiteral("periodCalendarIcon"))) icon->hide();
    } else if (arrangement == Arrangement::Row) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(_buildChips(false), 3);
        row->addWidget(_buildDateBar(), 4);
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(_buildChips(false));
        column->addWidget(_buildDateBar());
    }
    _render();
}

QWidget* ReportPeriodBar::_buildChips(bool vertical)
{
    auto* strip = financeCard(this, 14);
    // The cast gives both sides of the conditional the same type, so one pointer serves either
    // direction.
    QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(strip)) : new QHBoxLayout(strip);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(vertical ? 4 : 2);
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        const PeriodKind kind = kKinds[i];
        auto* chip = new ChipButton(periodChipLabel(kind), strip, vertical ? kindIcon(kind) : QString());
        chip->setObjectName(QStringLiteral("periodChip_") + periodKindKey(kind));
        chip->setLeftAligned(vertical);
        // A tap on the chip already checked still emits periodChanged, since _choose does not
        // compare with the current period.
        connect(chip, &QAbstractButton::clicked, this, [this, kind] { _choose(_period.withKind(kind)); });
        layout->addWidget(chip);
        _chips[i] = chip;
    }
    return strip;
}

QWidget* ReportPeriodBar::_buildDateBar()
{
    auto* bar = financeCard(this, 14);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    auto* previous = arrowButton(QStringLiteral("chevron_left"), QStringLiteral("periodPrevious"),
                                 QStringLiteral("Sebelumnya"), bar);
    connect(previous, &QToolButton::clicked, this, [this] { _choose(_period.stepped(-1)); });
    row->addWidget(previous);

    // A clickable panel with a stretch on each side, so the icon and label stay centred between
    // the arrows.
    auto* labelArea = new Panel(bar, FinanceColors::white, 10);
    labelArea->setObjectName(QStringLiteral("periodLabelButton"));
    labelArea->setClickable(true);
    auto* labelRow = new QHBoxLayout(labelArea);
    labelRow->setContentsMargins(4, 6, 4, 6);
    labelRow->setSpacing(6);
    labelRow->addStretch(1);
    auto* calendarIcon = iconLabel(QStringLiteral("calendar_today"), FinanceColors::green, 18, labelArea);
    calendarIcon->setObjectName(QStringLiteral("periodCalendarIcon"));
    labelRow->addWidget(calendarIcon);
    _label = Theme::label(QString(), Theme::TextRole::Subtitle, labelArea, Theme::onSurface);
    _label->setObjectName(QStringLiteral("periodLabel"));
    // A narrow sidebar cuts the label rather than widening the page.
    _label->setMinimumWidth(40);
    labelRow->addWidget(_label);
    labelRow->addStretch(1);
    connect(labelArea, &Panel::clicked, this, [this] { openPicker(); });
    row->addWidget(labelArea, 1);

    auto* next = arrowButton(QStringLiteral("chevron_right"), QStringLiteral("periodNext"),
                             QStringLiteral("Berikutnya"), bar);
    connect(next, &QToolButton::clicked, this, [this] { _choose(_period.stepped(1)); });
    row->addWidget(next);
    return bar;
}

// Used by the screen to show its own period; no signal, so the screen is not asked to load again.
void ReportPeriodBar::setPeriod(const ReportPeriod& period)
{
    _period = period;
    _render();
}

// Order matters: the period is stored and drawn before the signal, so a handler that reads
// period() sees the new value.
void ReportPeriodBar::_choose(const ReportPeriod& period)
{
    _period = period;
    _render();
    emit periodChanged(_period);
}

// Exactly one chip ends up checked, the one whose kind equals the period's; the label includes the
// day name only when the screen's options ask for it.
void ReportPeriodBar::_render()
{
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (_chips[i]) _chips[i]->setChecked(kKinds[i] == _period.kind);
    if (_label) _label->setText(_period.label(periodOptions(_screen).dayNameInLabel));
}

// The task completes when the picker closes, whether or not anything was picked.
QCoro::Task<> ReportPeriodBar::openPicker()
{
    switch (_period.kind) {
    case PeriodKind::Daily: co_await _pickDay(); break;
    case PeriodKind::Monthly: co_await _showMonthPicker(); break;
    case PeriodKind::Yearly: co_await _showYearPicker(); break;
    }
}

// The calendar's initial, first and last days come from dayPickerLimits, using the screen's
// options, the current period's date and today. A dismissed calendar gives no day and leaves the
// period as it was.
QCoro::Task<> ReportPeriodBar::_pickDay()
{
    QPointer<ReportPeriodBar> self(this);
    const DayPickerLimits limits = dayPickerLimits(periodOptions(_screen), _period.date, QDate::currentDate());
    const std::optional<QDate> day = co_await pickDate(this, limits.initial, limits.first, limits.last);
    if (!::isMounted(self) || !day) co_return;
    _choose(_period.withDay(*day));
}

QCoro::Task<> ReportPeriodBar::_showMonthPicker()
{
    QPointer<ReportPeriodBar> self(this);
    const PeriodOptions& options = periodOptions(_screen);
    auto* sheet = new BottomSheet(this, options.monthSheetTitle);
    sheet->setObjectName(QStringLiteral("monthSheet"));
    if (options.sheetHeightFactor > 0) sheet->setHeightFactor(options.sheetHeightFactor);
    auto* column = new QVBoxLayout(sheet->content());
    column->setContentsMargins(20, 0, 20, 20);
    column->setSpacing(16);

    // The year browsed in the sheet lives in one shared int, so the arrow handlers, the month
    // cells and paint, each holding a copy of the pointer, read and change the same value. It
    // starts at the period's year and changes the period only when a month is picked.
    auto sheetYear = std::make_shared<int>(_period.date.year());
    auto* yearRow = new QHBoxLayout;
    auto* lower = arrowButton(QStringLiteral("chevron_left"), QStringLiteral("sheetYearPrevious"),
                              QStringLiteral("Tahun sebelumnya"), sheet->content());
    auto* yearLabel = Theme::label(QString::number(*sheetYear), Theme::TextRole::SectionHeading, sheet->content(),
                                   Theme::onSurface);
    yearLabel->setObjectName(QStringLiteral("sheetYear"));
    yearLabel->setAlignment(Qt::AlignCenter);
    auto* raise = arrowButton(QStringLiteral("chevron_right"), QStringLiteral("sheetYearNext"),
                              QStringLiteral("Tahun berikutnya"), sheet->content());
    yearRow->addWidget(lower);
    yearRow->addWidget(yearLabel, 1);
    yearRow->addWidget(raise);
    column->addLayout(yearRow);

    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    std::vector<ChipButton*> cells;
    // Four rows of three: month 5 lands in row 1, column 1.
    for (int month = 1; month <= 12; ++month) {
        auto* cell = new ChipButton(monthSheetNames().at(month - 1), sheet->content());
        cell->setObjectName(QStringLiteral("monthCell_%1").arg(month));
        cell->setOutlined(true);
        cell->setMinimumHeight(44);
        // The sheet closes with the first day of the month in the browsed year: browsing back to
        // 2025 and tapping month 3 gives 1 March 2025.
        connect(cell, &QAbstractButton::clicked, sheet,
                [sheet, sheetYear, month] { sheet->close(QDate(*sheetYear, month, 1)); });
        grid->addWidget(cell, (month - 1) / 3, (month - 1) % 3);
        cells.push_back(cell);
    }
    column->addLayout(grid);
    column->addStretch(1);

    const QDate selected = _period.date;
    // Only the period's own month is checked, and only while the sheet shows the period's year;
    // other years show no checked cell.
    auto paint = [cells, sheetYear, yearLabel, selected] {
        yearLabel->setText(QString::number(*sheetYear));
        for (int month = 1; month <= 12; ++month)
            cells[month - 1]->setChecked(*sheetYear == selected.year() && month == selected.month());
    };
    paint();
    connect(lower, &QToolButton::clicked, sheet, [sheetYear, paint] {
        --*sheetYear;
        paint();
    });
    connect(raise, &QToolButton::clicked, sheet, [sheetYear, paint] {
        ++*sheetYear;
        paint();
    });

    // An invalid QVariant means the sheet was dismissed without a pick.
    const QVariant picked = co_await sheet->open();
    if (!::isMounted(self) || !picked.isValid()) co_return;
    const QDate month = picked.toDate();
    _choose(_period.withMonth(month.year(), month.month()));
}

QCoro::Task<> ReportPeriodBar::_showYearPicker()
{
    QPointer<ReportPeriodBar> self(this);
    const PeriodOptions& options = periodOptions(_screen);
    auto* sheet = new BottomSheet(this, options.yearSheetTitle);
    sheet->setObjectName(QStringLiteral("yearSheet"));
    if (options.sheetHeightFactor > 0) sheet->setHeightFactor(options.sheetHeightFactor);
    // The years offered come from the screen's options and the current year; the period's year is
    // marked only if it is among them.
    const QList<int> years = yearChoices(options, QDate::currentDate().year());
    const int selectedYear = _period.date.year();

    if (options.yearGrid) {
        auto* grid = new QGridLayout(sheet->content());
        grid->setContentsMargins(20, 0, 20, 20);
        grid->setSpacing(10);
        // Three per row: the fifth year (i = 4) lands in row 1, column 1.
        for (int i = 0; i < years.size(); ++i) {
            const int year = years.at(i);
            auto* cell = new ChipButton(QString::number(year), sheet->content());
            cell->setObjectName(QStringLiteral("yearCell_%1").arg(year));
            cell->setOutlined(true);
            cell->setMinimumHeight(44);
            cell->setChecked(year == selectedYear);
            connect(cell, &QAbstractButton::clicked, sheet, [sheet, year] { sheet->close(year); });
            grid->addWidget(cell, i / 3, i % 3);
        }
    } else {
        auto* column = new QVBoxLayout(sheet->content());
        column->setContentsMargins(12, 0, 12, 12);
        column->setSpacing(0);
        for (const int year : years) {
            auto* row = new YearRow(year, year == selectedYear, sheet->content());
            connect(row, &QAbstractButton::clicked, sheet, [sheet, year] { sheet->close(year); });
            column->addWidget(row);
        }
        column->addStretch(1);
    }

    // As with the month sheet, a dismissed sheet gives an invalid value and the period stays.
    const QVariant picked = co_await sheet->open();
    if (!::isMounted(self) || !picked.isValid()) co_return;
    _choose(_period.withYear(picked.toInt()));
}
