/*
 * Turns a report period, held as a kind (day, month or year) and one date inside it, into its
 * bounds, neighbours, labels and picker limits. The first and last day follow from the kind. Local
 * start-of-day times give contains a half-open range, while the wire bounds run from 00:00 to
 * 23:59:59 of the same days. Steps and picks land on the first of a month or year, so a stored
 * date never overruns a short month. Indonesian month and day names build the labels, and fixed
 * options per screen set the year list and the day picker's range.
 */
#include "utils/report_period.h"

#include <algorithm>

QString periodKindKey(PeriodKind kind)
{
    switch (kind) {
    case PeriodKind::Daily: return QStringLiteral("daily");
    case PeriodKind::Monthly: return QStringLiteral("monthly");
    case PeriodKind::Yearly: return QStringLiteral("yearly");
    }
    // Reached only by a value outside the enum, which gets an empty key.
    return {};
}

QString periodChipLabel(PeriodKind kind)
{
    switch (kind) {
    case PeriodKind::Daily: return QStringLiteral("Harian");
    case PeriodKind::Monthly: return QStringLiteral("Bulanan");
    case PeriodKind::Yearly: return QStringLiteral("Tahunan");
    }
    return {};
}

const QStringList& monthNames()
{
    static const QStringList names{
        QStringLiteral("Januari"),   QStringLiteral("Februari"), QStringLiteral("Maret"),    QStringLiteral("April"),
        QStringLiteral("Mei"),       QStringLiteral("Juni"),     QStringLiteral("Juli"),     QStringLiteral("Agustus"),
        QStringLiteral("September"), QStringLiteral("Oktober"),  QStringLiteral("November"), QStringLiteral("Desember"),
    };
    return names;
}

const QStringList& monthSheetNames()
{
    static const QStringList names = [] {
        QStringList cells;
        // Built from the first three letters of each full name, so August is "Agu" here but "Agt"
        // in shortMonthNames.
        for (const QString& name : monthNames()) cells.append(name.left(3));
        return cells;
    }();
    return names;
}

const QStringList& shortMonthNames()
{
    static const QStringList names{
        QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("Mei"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Agt"),
        QStringLiteral("Sep"), QStringLiteral("Okt"), QStringLiteral("Nov"), QStringLiteral("Des"),
    };
    return names;
}

const QStringList& dayNames()
{
    static const QStringList names{QStringLiteral("Senin"), QStringLiteral("Selasa"), QStringLiteral("Rabu"),
                                   QStringLiteral("Kamis"), QStringLiteral("Jumat"),  QStringLiteral("Sabtu"),
                                   QStringLiteral("Minggu")};
    return names;
}

QDate ReportPeriod::firstDay() const
{
    switch (kind) {
    case PeriodKind::Daily: return date;
    case PeriodKind::Monthly: return QDate(date.year(), date.month(), 1);
    case PeriodKind::Yearly: return QDate(date.year(), 1, 1);
    }
    return date;
}

QDate ReportPeriod::lastDay() const
{
    switch (kind) {
    case PeriodKind::Daily: return date;
    // daysInMonth accounts for leap years: February 2024 ends on the 29th.
    case PeriodKind::Monthly: return QDate(date.year(), date.month(), date.daysInMonth());
    case PeriodKind::Yearly: return QDate(date.year(), 12, 31);
    }
    return date;
}

QDateTime ReportPeriod::start() const
{
    return firstDay().startOfDay();
}

QDateTime ReportPeriod::nextStart() const
{
    // Because this is the start of the day after lastDay, contains is half-open: March 2024 runs
    // from 1 March 00:00 up to but not including 1 April 00:00, so 31 March 23:59:59.5 is still
    // inside.
    return lastDay().addDays(1).startOfDay();
}

bool ReportPeriod::contains(const QDateTime& time) const
{
    return time >= start() && time < nextStart();
}

QDateTime ReportPeriod::wireStart() const
{
    // Built from the clock time directly rather than through startOfDay. The end stops at a whole
    // second, so a time after 23:59:59 on the last day falls outside the wire span even though
    // contains accepts it.
    return QDateTime(firstDay(), QTime(0, 0));
}

QDateTime ReportPeriod::wireEnd() const
{
    return QDateTime(lastDay(), QTime(23, 59, 59));
}

ReportPeriod ReportPeriod::withKind(PeriodKind newKind) const
{
    return {newKind, date};
}

ReportPeriod ReportPeriod::stepped(int direction) const
{
    switch (kind) {
    case PeriodKind::Daily: return {kind, date.addDays(direction)};
    // Monthly steps start from the first of the month, so 31 January stepped by 1 gives 1
    // February. Yearly steps land on 1 January.
    case PeriodKind::Monthly: return {kind, QDate(date.year(), date.month(), 1).addMonths(direction)};
    case PeriodKind::Yearly: return {kind, QDate(date.year() + direction, 1, 1)};
    }
    return *this;
}

ReportPeriod ReportPeriod::withDay(QDate day) const
{
    return {kind, day};
}

ReportPeriod ReportPeriod::withMonth(int year, int month) const
{
    return {kind, QDate(year, month, 1)};
}

ReportPeriod ReportPeriod::withYear(int year) const
{
    // Day 1 keeps the date valid in any year: 29 February 2024 with withYear(2025) becomes 1
    // February 2025.
    return {kind, QDate(year, date.month(), 1)};
}

QString ReportPeriod::label(bool withDayName) const
{
    const QString month = monthNames().at(date.month() - 1);
    const QString year = QString::number(date.year());
    switch (kind) {
    case PeriodKind::Daily: {
        // The day is padded to two digits: 5 March 2024 gives "05 Maret 2024", and with the day
        // name "Selasa, 05 Maret 2024", since dayOfWeek counts from Monday as 1.
        const QString day = QStringLiteral("%1 %2 %3").arg(date.day(), 2, 10, QLatin1Char('0')).arg(month, year);
        return withDayName ? dayNames().at(date.dayOfWeek() - 1) + QStringLiteral(", ") + day : day;
    }
    case PeriodKind::Monthly: return month + QLatin1Char(' ') + year;
    case PeriodKind::Yearly: return year;
    }
    return {};
}

const PeriodOptions& periodOptions(PeriodScreen screen)
{
    static const PeriodOptions financialReport{
        PeriodKind::Monthly,           false, 0,   5, 10, QStringLiteral("Pilih Bulan"),
        QStringLiteral("Pilih Tahun"), false, 0.55};
    static const PeriodOptions salesReport{
        PeriodKind::Daily, true, 365, 5, 10, QStringLiteral("Pilih Bulan"), QStringLiteral("Pilih Tahun"), false, 0.55};
    static const PeriodOptions financialHistory{PeriodKind::Monthly,
                                                false,
                                                365,
                                                6,
                                                12,
                                                QStringLiteral("Pilih Bulan Transaksi"),
                                                QStringLiteral("Pilih Tahun Transaksi"),
                                                true,
                                                0};
    switch (screen) {
    case PeriodScreen::FinancialReport: return financialReport;
    case PeriodScreen::SalesReport: return salesReport;
    case PeriodScreen::FinancialHistory: return financialHistory;
    }
    // Reached only by a value outside the enum.
    return financialReport;
}

QList<int> yearChoices(const PeriodOptions& options, int currentYear)
{
    QList<int> years;
    // yearCount years, oldest first, starting yearsBack years before currentYear: with 5 back and
    // a count of 10, 2025 gives 2020 through 2029.
    for (int i = 0; i < options.yearCount; ++i) years.append(currentYear - options.yearsBack + i);
    return years;
}

DayPickerLimits dayPickerLimits(const PeriodOptions& options, QDate selected, QDate today)
{
    const QDate first(2020, 1, 1);
    // The last pickable day is pickerDaysAhead days after today, but never earlier than 1 January
    // 2020. The selected day is clamped into that range, so with 0 days ahead a future selection
    // falls back to today.
    const QDate last = std::max(first, today.addDays(options.pickerDaysAhead));
    return {first, last, std::clamp(selected, first, last)};
}
