#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

// One value that cannot be used, named by its field ("radius", "time-zone"); `message` reads
// after the field's name ("must be from 10 to 10000 metres, not 5").
struct FieldProblem {
    QString field;
    QString message;
    QString text() const { return field + QLatin1Char(' ') + message; }
};

// A refusal, answered as {"statusCode": N, "error": CODE, "message": TEXT or [TEXT, ...]}.
class ServiceError : public std::exception {
public:
    ServiceError(int status, QString code, QString message)
        : status(status), code(std::move(code)), messages{std::move(message)} {}
    // Field validation: the message goes out as a list, one entry per problem.
    ServiceError(int status, QString code, QStringList messages)
        : status(status), code(std::move(code)), messages(std::move(messages)), isList(true) {}
    // Field validation with each problem's field kept, so a form can show it beside the field.
    explicit ServiceError(QList<FieldProblem> problems)
        : status(400), code(QStringLiteral("VALIDATION_FAILED")), isList(true), fields(std::move(problems)) {
        for (const auto& p : fields)
            messages.append(p.text());
    }

    const char* what() const noexcept override { return "refused request"; }

    int status;
    QString code;
    QStringList messages;
    bool isList = false;
    QList<FieldProblem> fields; // empty unless built from field problems
};
