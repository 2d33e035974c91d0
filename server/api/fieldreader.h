#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the members of a request body, collecting every problem before anything is done with
// them; throwIfInvalid() then refuses the request with the whole list (400 VALIDATION_FAILED).
// Lengths are checked here, first, so no long text reaches hashing or the database.
class FieldReader {
public:
    explicit FieldReader(QJsonObject body) : m_body(std::move(body)) {}

    // Required: present, a string, not blank, at most maxLength characters. Empty on failure.
    QString requiredString(const QString& name, int maxLength);
    // Missing or null gives nullopt; otherwise the same type and length rules as above (blank allowed).
    std::optional<QString> optionalString(const QString& name, int maxLength);
    // Required JSON number, finite, within [min, max].
    std::optional<double> requiredNumber(const QString& name, double min, double max);
    std::optional<bool> optionalBool(const QString& name);

    void fail(const QString& message) { m_errors.append(message); }
    bool ok() const { return m_errors.isEmpty(); }
    const QStringList& errors() const { return m_errors; }
    void throwIfInvalid() const;

private:
    QJsonObject m_body;
    QStringList m_errors;
};

// Addresses are compared trimmed and in lower case.
QString normalizedEmail(const QString& email);
bool isEmailAddress(const QString& email);
// The sign-up rule: at least 8 characters with an upper-case letter, a lower-case letter and a digit.
QStringList passwordProblems(const QString& password, const QString& field);
// Control characters have no place in a name, a phone number or a device description.
bool hasControlCharacters(const QString& text);

namespace limits {
inline constexpr int email = 254;
inline constexpr int fullName = 100;
inline constexpr int phone = 32;
inline constexpr int password = 128;
inline constexpr int device = 128;
inline constexpr int instituteCode = 32;
inline constexpr int code = 16;
inline constexpr int token = 256;
} // namespace limits
