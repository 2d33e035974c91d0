#include "jsoncodec.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString describe(const JsonValueView& v) {
    if (v.isNull())
        return u"null"_s;
    if (v.isBool())
        return u"a bool"_s;
    if (v.isInteger() || v.isDouble())
        return u"a number"_s;
    if (v.isString())
        return u"a string"_s;
    if (v.isArray())
        return u"an array"_s;
    if (v.isMap())
        return u"an object"_s;
    return u"nothing"_s;
}

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void checkNumbers(const QJsonValue& v, const QString& path);

void checkNumbers(const QJsonObject& o, const QString& path) {
    for (auto it = o.begin(); it != o.end(); ++it)
        checkNumbers(it.value(), path.isEmpty() ? it.key() : path + u'.' + it.key());
}

void checkNumbers(const QJsonValue& v, const QString& path) {
    if (v.isDouble() && !std::isfinite(v.toDouble()))
        throw EncodeError(path, u"A number JSON cannot carry: %1"_s.arg(v.toDouble()));
    if (v.isObject()) {
        checkNumbers(v.toObject(), path);
    } else if (v.isArray()) {
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            checkNumbers(a.at(i), path + u'[' + QString::number(i) + u']');
    }
}

} // namespace

void throwTypeMismatch(const JsonPath& path, const char* expected, const JsonValueView& found) {
    throw DecodeError(path.toString(), u"Expected %1, found %2"_s.arg(QLatin1StringView(expected), describe(found)));
}

void throwMissingMember(const JsonPath& path) {
    throw DecodeError(path.toString(), u"No value for a required member"_s);
}

QJsonValue parseJsonValue(const QByteArray& body) {
    qsizetype first = 0;
    while (first < body.size() && isJsonSpace(body[first]))
        ++first;
    QJsonParseError error;
    if (first < body.size() && (body[first] == '{' || body[first] == '[')) {
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError)
            throw DecodeError({}, u"Not valid JSON: "_s + error.errorString());
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    // QJsonDocument takes only an object or an array at the top level, so a bare null, number or
    // string travels as the one element of an array. Anything but exactly one value fails.
    QByteArray wrapped;
    wrapped.reserve(body.size() + 2);
    wrapped.append('[').append(body).append(']');
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodeError({}, u"Not valid JSON: "_s + error.errorString());
    const QJsonArray array = doc.array();
    if (array.size() != 1)
        throw DecodeError({}, array.isEmpty() ? u"No JSON value"_s : u"Not valid JSON: more than one value"_s);
    return array.at(0);
}

qint64 JsonCodec<qint64>::decode(const JsonValueView& v, const JsonPath& path) {
    // The parser keeps integral literals that fit as exact 64-bit integers; everything else (a fraction,
    // an exponent, beyond 64 bits) arrives as a double, integral or not.
    if (v.isInteger())
        return v.toInteger();
    if (!v.isDouble())
        throwTypeMismatch(path, "an integer", v);
    const double d = v.toDouble();
    if (d >= -0x1p63 && d < 0x1p63 && std::trunc(d) == d)
        return qint64(d);
    throw DecodeError(path.toString(), u"Expected an integer, found %1"_s.arg(d));
}

QDateTime JsonCodec<QDateTime>::decode(const JsonValueView& v, const JsonPath& path) {
    if (!v.isString())
        throwTypeMismatch(path, "a date string", v);
    if (std::optional<QDateTime> d = parseInternetDateTime(v.stringView()))
        return *d;
    throw DecodeError(path.toString(), u"Bad date: "_s + v.toString());
}

QByteArray encodeJson(const QJsonObject& body) {
    checkNumbers(body, QString());
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}
