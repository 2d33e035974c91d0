#pragma once

#include "serviceerror.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

// The console's forms name their fields as the API's JSON does ("radiusMeters"); the services
// name them as the commands' flags do ("radius"). Runs `work` and answers its field problems
// under the API's names, so the form can show each one beside its field.
template <class F> auto withFieldNames(const QHash<QString, QString>& names, F&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const ServiceError& error) {
        if (error.fields.isEmpty())
            throw;
        QList<FieldProblem> renamed;
        for (const FieldProblem& problem : error.fields)
            renamed.append({names.value(problem.field, problem.field), problem.message});
        throw ServiceError(renamed);
    }
}

// A member that may come as a JSON number or as text, as text; nullopt when it is missing or
// null. Anything else is a field problem.
std::optional<QString> numberOrText(const QJsonObject& body, const QString& name,
                                    QList<FieldProblem>& problems);
// A member that must be text when present.
std::optional<QString> text(const QJsonObject& body, const QString& name, QList<FieldProblem>& problems);
