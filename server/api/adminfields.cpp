/*
 * Reads optional members of a JSON body, giving nullopt both for an absent member and for one of
 * the wrong type; only the latter also adds to `problems`, so callers must check that list.
 */
#include "adminfields.h"

#include <QJsonValue>

std::optional<QString> numberOrText(const QJsonObject& body, const QString& name,
                                    QList<FieldProblem>& problems) {
    const QJsonValue value = body.value(name);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // 15 significant digits keep 0.1 as "0.1", where 17 would give 0.10000000000000001.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isString())
        return value.toString().left(64);
    problems.append({name, QStringLiteral("must be a number")});
    return std::nullopt;
}

std::optional<QString> text(const QJsonObject& body, const QString& name, QList<FieldProblem>& problems) {
    const QJsonValue value = body.value(name);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // Longer text is cut to 1000 characters, not refused.
    if (value.isString())
        return value.toString().left(1000);
    problems.append({name, QStringLiteral("must be text")});
    return std::nullopt;
}
