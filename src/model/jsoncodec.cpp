/*
 * Holds the parts of the JSON codecs that need no templates: error texts, 64-bit integer and date
 * decoding, and the writing of request bodies. Decoding reads a JsonValueView and throws at the
 * given path as soon as a value breaks its rule. Encoding first walks the whole body through
 * checkNumbers, and only then writes the text.
 */
#include "jsoncodec.h"

#include <QJsonDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Supplies the "found" half of a mismatch message, such as "Expected a string, found a number". An
// undefined value matches no test and ends as "nothing".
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

// Declared ahead because the object and value overloads call each other.
void checkNumbers(const QJsonValue& v, const QString& path);

// Builds the path while descending: in {"a":{"b":[1,NaN]}} the second element is reported as
// a.b[1]. The empty start path keeps a leading dot off top-level names.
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

QByteArray jsonValueText(const QJsonValue& v) {
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument writes only an object or an array: a scalar is written as one element of one.
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // Compact output has exactly one bracket byte at each end, so ["a"] loses its first and last
    // byte and leaves "a" with its quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

// Exact integers return before the double branch, since a double would round 9007199254740993 to
// 9007199254740992.
qint64 JsonCodec<qint64>::decode(const JsonValueView& v, const JsonPath& path) {
    // Integral literals that fit are exact 64-bit integers; everything else (a fraction, an exponent,
    // beyond 64 bits) arrives as a double, integral or not.
    if (v.isInteger())
        return v.toInteger();
    if (!v.isDouble())
        throwTypeMismatch(path, "an integer", v);
    const double d = v.toDouble();
    // Both bounds are exact doubles. The upper one is excluded because 2^63 does not fit qint64
    // and converting it would be undefined. 1e3 gives 1000, while 1.5 and 9223372036854775808 go
    // on to the error.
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
