#pragma once

// The period of a report: one day, one calendar month or one calendar year around a selected date,
// with its bounds, its arrows, its pickers' choices and its label. Everything steps by calendar
// days in local time, so a daylight-saving change never skips or repeats a day.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

enum class PeriodKind { Daily, Monthly, Yearly };

// "daily", "monthly", "yearly".
QString periodKindKey(PeriodKind kind);
// "Harian", "Bulanan", "Tahunan".
QString periodChipLabel(PeriodKind kind);

// "Januari" .. "Desember".
const QStringList& monthNames();
// The month sheet's cells: "Jan" .. "Agu" .. "Des".
const QStringList& monthSheetNames();
// Dates on cards and the sales buckets: "Jan" .. "Agt" .. "Des".
const QStringList& shortMonthNames();
// "Senin" .. "Minggu", Monday first.
const QStringList& dayNames();

struct ReportPeriod {
    PeriodKind kind = PeriodKind::Monthly;
    QDate date = QDate::currentDate();

    QDate firstDay() const;
    QDate lastDay() const;
    // The period is [start, nextStart) in local time.
    QDateTime start() const;
    QDateTime nextStart() const;
    bool contains(const QDateTime& time) const;
    // The bounds a request carries: 00:00:00.000 of the first day and 23:59:59.000 of the last (the
    // back end counts that whole second).
    QDateTime wireStart() const;
    QDateTime wireEnd() const;

    // The same date under another kind (15 March stays 15 March).
    ReportPeriod withKind(PeriodKind newKind) const;
    // An arrow: one calendar day; the first of the previous or next month; 1 January of the
    // previous or next year. `direction` is -1 or +1.
    ReportPeriod stepped(int direction) const;
    ReportPeriod withDay(QDate day) const;
    // The month sheet: the first of that month.
    ReportPeriod withMonth(int year, int month) const;
    // The year sheet: the first of the selected month in that year.
    ReportPeriod withYear(int year) const;

    // "05 Januari 2025" (with the day name: "Minggu, 05 Januari 2025"), "Januari 2025", "2025".
    QString label(bool withDayName = false) const;

    bool operator==(const ReportPeriod&) const = default;
};

// The screens that show a period and what differs between them.
enum class PeriodScreen { FinancialReport, SalesReport, FinancialHistory };

struct PeriodOptions {
    PeriodKind initialKind;
    bool dayNameInLabel;
    // The day picker offers 1 January 2020 up to today plus this many days.
    int pickerDaysAhead;
    // The year sheet: `yearCount` years from the current year minus `yearsBack`.
    int yearsBack;
    int yearCount;
    QString monthSheetTitle;
    QString yearSheetTitle;
    // The financial history shows its years as a grid without a check mark.
    bool yearGrid;
    // The sheets' share of the window height (0: as tall as their content).
    double sheetHeightFactor;
};
const PeriodOptions& periodOptions(PeriodScreen screen);

// The year sheet's years, counted from the clock's year (not the selected one).
QList<int> yearChoices(const PeriodOptions& options, int currentYear);

struct DayPickerLimits {
    QDate first;
    QDate last;
    // The selected day, or the nearest selectable one when the arrows moved it out of range.
    QDate initial;
};
DayPickerLimits dayPickerLimits(const PeriodOptions& options, QDate selected, QDate today);
