/*
 * Turns a list of fields into one CSV line; an empty list gives just the line ending.
 */
#include "csv.h"

QByteArray csvRecord(const QStringList& fields) {
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QString field = fields[i];
        // Done before quoting, so the apostrophe lands inside the quotes: =1,2 becomes "'=1,2".
        if (!field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.front()))
            field.prepend(QLatin1Char('\''));
        if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
            field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')))
            field =
                QLatin1Char('"') + field.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        if (i > 0)
            line += ',';
        line += field.toUtf8();
    }
    return line + "\r\n";
}
