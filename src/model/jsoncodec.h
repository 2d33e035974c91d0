#pragma once

#include "errors.h"
#include "jsonpath.h"
#include "jsonview.h"
#include "lenientdouble.h"
#include "rfc3339.h"
#include "wirerules.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <concepts>
#include <optional>
#include <type_traits>

// Typed JSON decoding with the wire rules: a required member must be present, not null and of its
// type; an optional member may be missing or null; extra members are ignored; nothing is defaulted.
// Every failure is a DecodeError naming the member path.
//
//   decodeJson<T>(body)      one whole answer; any JSON value at the top level, including a bare null
//   decodeValue<T>(v, path)  one nested value
//
// T is a record (static decode(JsonValueView, JsonPath); toJson() for encoding), std::optional<T> (null
// gives absent), QList<T>, QString, qint64, double, bool, QDateTime (internet date-time) or LenientDouble.
//
// The codecs walk simdjson's parse of the answer through the views of jsonview.h, which copy nothing
// until a record takes a value: no tree of Qt's is built, which matters for long histories.

template<class T>
struct JsonCodec;

namespace jsoncodec_detail {
template<class T>
struct IsOptional : std::false_type {};
template<class T>
struct IsOptional<std::optional<T>> : std::true_type {};
} // namespace jsoncodec_detail

template<class T>
concept JsonRecord = requires(const JsonValueView& v, const JsonPath& p) {
    { T::decode(v, p) } -> std::same_as<T>;
};

// The compact JSON text of one value of any kind, for decoding a value that is already a QJsonValue.
QByteArray jsonValueText(const QJsonValue& v);

// Error helpers shared by the codecs; each throws DecodeError at `path`.
[[noreturn]] void throwTypeMismatch(const JsonPath& path, const char* expected, const JsonValueView& found);
[[noreturn]] void throwMissingMember(const JsonPath& path);

// The object a record decodes from, or a type-mismatch error. It must not outlive `v`.
inline JsonObjectView jsonObject(const JsonValueView& v, const JsonPath& path) {
    if (!v.isMap())
        throwTypeMismatch(path, "an object", v);
    return JsonObjectView(v);
}

template<>
struct JsonCodec<QString> {
    static QString decode(const JsonValueView& v, const JsonPath& path) {
        if (!v.isString())
            throwTypeMismatch(path, "a string", v);
        return v.toString();
    }
    static QJsonValue encode(const QString& s) { return s; }
};

template<>
struct JsonCodec<bool> {
    static bool decode(const JsonValueView& v, const JsonPath& path) {
        if (!v.isBool())
            throwTypeMismatch(path, "a bool", v);
        return v.toBool();
    }
    static QJsonValue encode(bool b) { return b; }
};

template<>
struct JsonCodec<double> {
    static double decode(const JsonValueView& v, const JsonPath& path) {
        if (!v.isDouble() && !v.isInteger())
            throwTypeMismatch(path, "a number", v);
        return v.toDouble();
    }
    static QJsonValue encode(double d) { return d; }
};

// An integral JSON number that fits a signed 64-bit integer.
template<>
struct JsonCodec<qint64> {
    static qint64 decode(const JsonValueView& v, const JsonPath& path);
    static QJsonValue encode(qint64 i) { return i; }
};

template<>
struct JsonCodec<QDateTime> {
    static QDateTime decode(const JsonValueView& v, const JsonPath& path);
    static QJsonValue encode(const QDateTime& d) { return formatInternetDateTime(d); }
};

template<>
struct JsonCodec<LenientDouble> {
    static LenientDouble decode(const JsonValueView& v, const JsonPath&) { return LenientDouble::decode(v); }
    static QJsonValue encode(const LenientDouble& d) { return d.toJson(); }
};

template<JsonRecord T>
struct JsonCodec<T> {
    static T decode(const JsonValueView& v, const JsonPath& path) { return T::decode(v, path); }
    static QJsonValue encode(const T& t) { return t.toJson(); }
};

template<class T>
struct JsonCodec<std::optional<T>> {
    static std::optional<T> decode(const JsonValueView& v, const JsonPath& path) {
        if (v.isNull() || v.isUndefined())
            return std::nullopt;
        return JsonCodec<T>::decode(v, path);
    }
    static QJsonValue encode(const std::optional<T>& t) {
        return t ? JsonCodec<T>::encode(*t) : QJsonValue(QJsonValue::Null);
    }
};

template<class T>
struct JsonCodec<QList<T>> {
    static QList<T> decode(const JsonValueView& v, const JsonPath& path) {
        if (!v.isArray())
            throwTypeMismatch(path, "an array", v);
        QList<T> out;
        out.reserve(v.arraySize());
        qsizetype i = 0;
        for (const JsonValueView element : v.elements())
            out.append(JsonCodec<T>::decode(element, path.element(i++)));
        return out;
    }
    static QJsonValue encode(const QList<T>& list) {
        QJsonArray array;
        for (const T& t : list)
            array.append(JsonCodec<T>::encode(t));
        return array;
    }
};

template<class T>
T decodeJson(const QByteArray& body) {
    const JsonDocument answer(body);
    return JsonCodec<T>::decode(answer.root(), JsonPath());
}

template<class T>
T decodeValue(const QJsonValue& v, const QString& path) {
    const JsonDocument value(jsonValueText(v));
    return JsonCodec<T>::decode(value.root(), JsonPath(path));
}

template<class T>
QJsonValue encodeValue(const T& t) {
    return JsonCodec<T>::encode(t);
}

// One member of a record. For std::optional<T> a missing member or null gives absent; otherwise the
// member must be present and decode as T.
template<class T>
T jsonMember(const JsonObjectView& o, QLatin1StringView key, const JsonPath& path) {
    const JsonValueView v = o.value(key);
    if constexpr (jsoncodec_detail::IsOptional<T>::value) {
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return JsonCodec<typename T::value_type>::decode(v, path.member(key));
    } else {
        if (v.isUndefined())
            throwMissingMember(path.member(key));
        return JsonCodec<T>::decode(v, path.member(key));
    }
}

// A member holding a count of days or minutes, or a distance in metres, by jsonMember's rules and
// within the bounds of wirerules.
template<class T>
T jsonCountMember(const JsonObjectView& o, QLatin1StringView key, const JsonPath& path) {
    return wirerules::requireCount(jsonMember<T>(o, key, path), path.member(key));
}
template<class T>
T jsonDistanceMember(const JsonObjectView& o, QLatin1StringView key, const JsonPath& path) {
    if constexpr (std::is_same_v<T, std::optional<LenientDouble>>)
        return wirerules::plausibleDistance(jsonMember<T>(o, key, path));
    else
        return wirerules::requireDistance(jsonMember<T>(o, key, path), path.member(key));
}

// A list whose elements fail only themselves: one that does not decode is left out, and the rest
// stand. The answer as a whole must still be an array.
template<class T>
struct SkippingList {
    QList<T> items;
    qsizetype skipped = 0;
};

template<class T>
struct JsonCodec<SkippingList<T>> {
    static SkippingList<T> decode(const JsonValueView& v, const JsonPath& path) {
        if (!v.isArray())
            throwTypeMismatch(path, "an array", v);
        SkippingList<T> out;
        out.items.reserve(v.arraySize());
        qsizetype i = 0;
        for (const JsonValueView element : v.elements()) {
            try {
                out.items.append(JsonCodec<T>::decode(element, path.element(i)));
            } catch (const DecodeError&) {
                ++out.skipped;
            }
            ++i;
        }
        return out;
    }
    static QJsonValue encode(const SkippingList<T>& list) { return JsonCodec<QList<T>>::encode(list.items); }
};

// Writes one member; an absent optional is omitted.
template<class T>
void putJsonMember(QJsonObject& o, QLatin1StringView key, const T& value) {
    if constexpr (jsoncodec_detail::IsOptional<T>::value) {
        if (value)
            o.insert(key, JsonCodec<typename T::value_type>::encode(*value));
    } else {
        o.insert(key, JsonCodec<T>::encode(value));
    }
}

// Compact JSON text of a request body. Throws EncodeError for a number JSON cannot carry (NaN,
// infinity), naming its path, instead of letting it turn silently into null.
QByteArray encodeJson(const QJsonObject& body);
