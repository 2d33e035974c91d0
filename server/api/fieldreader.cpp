/*
 * Checks the members of a request body and the form of e-mail addresses, passwords and free text.
 * A failed read records one message and returns an empty value, so reading goes on past it and
 * throwIfInvalid must be called before the values are used. The free functions keep no errors of
 * their own and leave it to the caller to report what they find.
 */
#include "fieldreader.h"

#include "serviceerror.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace {
// Both values go in through one arg call, so a "%2" inside a name is not replaced by the kind.
QString typeError(const QString& name, const char* kind) {
    return QStringLiteral("%1 must be %2").arg(name, QLatin1String(kind));
}
}

// Checks run from missing to type to length to blank and stop at the first that fails, so one read
// adds at most one message. The text comes back untrimmed: " Ann " keeps its spaces.
QString FieldReader::requiredString(const QString& name, int maxLength) {
    const QJsonValue v = m_body.value(name);
    if (v.isUndefined() || v.isNull()) {
        fail(QStringLiteral("%1 is required").arg(name));
        return {};
    }
    if (!v.isString()) {
        fail(typeError(name, "a string"));
        return {};
    }
    const QString text = v.toString();
    // size() counts UTF-16 units, so most emoji take two of maxLength.
    if (text.size() > maxLength) {
        fail(QStringLiteral("%1 must be at most %2 characters").arg(name).arg(maxLength));
        return {};
    }
    if (text.trimmed().isEmpty()) {
        fail(QStringLiteral("%1 must not be empty").arg(name));
        return {};
    }
    return text;
}

// nullopt stands for both absent and refused; only the recorded message tells them apart.
std::optional<QString> FieldReader::optionalString(const QString& name, int maxLength) {
    const QJsonValue v = m_body.value(name);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        fail(typeError(name, "a string"));
        return std::nullopt;
    }
    const QString text = v.toString();
    if (text.size() > maxLength) {
        fail(QStringLiteral("%1 must be at most %2 characters").arg(name).arg(maxLength));
        return std::nullopt;
    }
    return text;
}

std::optional<double> FieldReader::requiredNumber(const QString& name, double min, double max) {
    const QJsonValue v = m_body.value(name);
    if (v.isUndefined() || v.isNull()) {
        fail(QStringLiteral("%1 is required").arg(name));
        return std::nullopt;
    }
    if (!v.isDouble()) {
        fail(typeError(name, "a number"));
        return std::nullopt;
    }
    const double x = v.toDouble();
    // Both bounds are themselves allowed: with 0 and 90, 90 passes and 90.5 fails.
    if (!std::isfinite(x) || x < min || x > max) {
        fail(QStringLiteral("%1 must be between %2 and %3").arg(name).arg(min).arg(max));
        return std::nullopt;
    }
    return x;
}

std::optional<bool> FieldReader::optionalBool(const QString& name) {
    const QJsonValue v = m_body.value(name);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool()) {
        fail(typeError(name, "true or false"));
        return std::nullopt;
    }
    return v.toBool();
}

void FieldReader::throwIfInvalid() const {
    if (!m_errors.isEmpty())
        throw ServiceError(400, QStringLiteral("VALIDATION_FAILED"), m_errors);
}

QString normalizedEmail(const QString& email) {
    return email.trimmed().toLower();
}

bool isEmailAddress(const QString& email) {
    // A practical subset of the address grammar: dot-separated atoms of the usual characters,
    // one "@", a domain of letters, digits and hyphens with at least one dot.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
        R"(@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+$)"));
    // The length goes first, so the pattern never runs over a long text.
    return email.size() <= limits::email && pattern.match(email).hasMatch();
}

// Lists every unmet rule, not just the first: "password" lacks an upper-case letter and a digit,
// giving two messages. An empty list means the password passes.
QStringList passwordProblems(const QString& password, const QString& field) {
    QStringList problems;
    if (password.size() < 8)
        problems << QStringLiteral("%1 must be at least 8 characters").arg(field);
    bool upper = false, lower = false, digit = false;
    for (const QChar c : password) {
        upper = upper || c.isUpper();
        lower = lower || c.isLower();
        digit = digit || c.isDigit();
    }
    if (!upper)
        problems << QStringLiteral("%1 must contain an upper-case letter").arg(field);
    if (!lower)
        problems << QStringLiteral("%1 must contain a lower-case letter").arg(field);
    if (!digit)
        problems << QStringLiteral("%1 must contain a digit").arg(field);
    return problems;
}

bool hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        const auto category = c.category();
        // Tabs and line breaks fall in the control category; the two Unicode separators have
        // categories of their own and must be named.
        if (category == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}
