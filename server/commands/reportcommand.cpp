// report --org CODE --month YYYY-MM [--office NAME] [--format csv|json], on standard output.
#include "commandcontext.h"
#include "reportservice.h"
#include "serviceerror.h"

#include <QJsonDocument>

#include <cstdio>

// Builds one organisation's report for a month and writes it to standard output as CSV, or as
// indented JSON on request.
void runReportCommand(CommandContext& c) {
    const QString format = c.command.optional(QStringLiteral("--format")).value_or(QStringLiteral("csv"));
    // Checked before the report is built, so a bad format leaves standard output empty. The match
    // is case-sensitive: "CSV" is refused. The message quotes at most 32 characters of the value.
    if (format != QLatin1String("csv") && format != QLatin1String("json"))
        throw ServiceError(
            QList<FieldProblem>{{QStringLiteral("format"),
                                 QStringLiteral("must be csv or json, not \"%1\"").arg(format.left(32))}});
    const MonthReport report =
        ReportService(c.db, c.clock)
            .month(c.command.value(QStringLiteral("--org")), c.command.value(QStringLiteral("--month")),
                   c.command.optional(QStringLiteral("--office")));
    const QByteArray out = format == QLatin1String("csv")
                               ? report.csv()
                               : QJsonDocument(report.toJson()).toJson(QJsonDocument::Indented);
    // Written by length, so the bytes go out as built, with no newline added.
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
}
