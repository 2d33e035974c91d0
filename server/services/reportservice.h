#pragma once

#include "monthlysummary.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

class Clock;
class Database;

// One employee's day in a month's report; times are the office's local ones.
struct ReportRow {
    QDate date;
    QString email;
    QString name;
    QString office;
    QString status;
    std::optional<QTime> checkIn;
    std::optional<QTime> checkOut;
    std::optional<qint64> workedMinutes;
    std::optional<qint64> lateMinutes;
};

// One employee's month: the same counts the app's summary shows that employee.
struct ReportTotals {
    QString email;
    QString name;
    QString office;
    MonthlySummary summary;
};

struct MonthReport {
    QString organisationCode;
    QString month;              // yyyy-MM
    QString office;             // empty: every office
    QList<ReportRow> rows;      // by employee, then by day
    QList<ReportTotals> totals; // by employee

    // A header row, then one row per day, then one TOTAL row per employee.
    QByteArray csv() const;
    QJsonObject toJson() const;
};

// The month's attendance of an organisation's employees (or of one office's), built from the
// same days and counts as each employee's own summary.
class ReportService {
public:
    ReportService(Database& db, const Clock& clock) : m_db(db), m_clock(clock) {}

    // `month` as yyyy-MM; `office` the name of one of the organisation's offices.
    MonthReport month(const QString& orgCode, const QString& month,
                      const std::optional<QString>& office = std::nullopt);

private:
    Database& m_db;
    const Clock& m_clock;
};
