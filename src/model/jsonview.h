#pragma once

#include <QAnyStringView>
#include <QCborValue>
#include <QLatin1StringView>
#include <QString>

#include <cstring>

// On Qt 6.4 the views read the parsed tree in Qt's own layout (jsonview.cpp), as described below;
// any other Qt, or a build with ORVANE_JSON_PUBLIC_API, reads it through the public API only
// (jsonviewpublic.cpp), holding references and string copies, slower. The build picks the file;
// both give the same results under the same rules.
#if !defined(ORVANE_JSON_PUBLIC_API) && QT_VERSION >= QT_VERSION_CHECK(6, 4, 0) &&                           \
    QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
#define ORVANE_JSONVIEW_QT_LAYOUT 1
#else
#define ORVANE_JSONVIEW_QT_LAYOUT 0
#endif

#if ORVANE_JSONVIEW_QT_LAYOUT
QT_FORWARD_DECLARE_CLASS(QCborContainerPrivate)
QT_BEGIN_NAMESPACE
namespace QtCbor {
struct Element;
}
QT_END_NAMESPACE
#else
#include <QCborMap>
#endif

// Reads of a parsed answer that copy nothing and take no reference on the tree. The parser stores
// keys and strings as ASCII where it can; QCborMap::value compares each key by decoding it as UTF-8,
// QCborValue::toString copies, and every QCborValue taken out of a container counts a reference on
// it: on a long history that cost more than the parse itself.
// A view must not outlive the value it was made from, nor a stringView() the view it came from.

// One value of a parsed answer: the scalars inline, strings and containers where the tree keeps them.
class JsonValueView {
public:
    // An undefined value: no such member.
    JsonValueView() = default;
    // `value` itself, which must outlive the view.
    explicit JsonValueView(const QCborValue& value);

    QCborValue::Type type() const { return m_type; }
    bool isUndefined() const { return m_type == QCborValue::Undefined; }
    bool isNull() const { return m_type == QCborValue::Null; }
    bool isBool() const { return m_type == QCborValue::False || m_type == QCborValue::True; }
    bool isInteger() const { return m_type == QCborValue::Integer; }
    bool isDouble() const { return m_type == QCborValue::Double; }
    bool isString() const { return m_type == QCborValue::String; }
    bool isArray() const { return m_type == QCborValue::Array; }
    bool isMap() const { return m_type == QCborValue::Map; }

    bool toBool() const { return m_type == QCborValue::True; }
    // An integer's value; 0 for anything else.
    qint64 toInteger() const { return isInteger() ? m_value : 0; }
    // A number's value; 0 for anything else.
    double toDouble() const {
        if (isInteger())
            return double(m_value);
        if (!isDouble())
            return 0;
        double d;
        std::memcpy(&d, &m_value, sizeof d);
        return d;
    }
    // A string's text in the form it is stored in; empty for anything else.
    QAnyStringView stringView() const;
    // A copy of a string's text; empty for anything else.
    QString toString() const;

    // The number of elements of an array, or 0.
    qsizetype arraySize() const;
    // Element `i` of an array, 0 <= i < arraySize().
    JsonValueView arrayElement(qsizetype i) const;

private:
    friend class JsonObjectView;
#if ORVANE_JSONVIEW_QT_LAYOUT
    JsonValueView(const QCborContainerPrivate* container, qsizetype index);
    const QtCbor::Element* stringElement() const;

    // The container holding a string (at m_index), or the container a map or array is.
    const QCborContainerPrivate* m_container = nullptr;
    qsizetype m_index = -1;
#else
    // A map or an array, sharing the tree's storage; a string's text, copied once.
    QCborValue m_container;
    QString m_string;
#endif
    qint64 m_value = 0; // integer, or the bits of a double
    QCborValue::Type m_type = QCborValue::Undefined;
};

// A JSON object's members by name.
class JsonObjectView {
public:
    // `object` must be a map.
    explicit JsonObjectView(const JsonValueView& object);

    // The first member named `key`, as QCborMap::value finds it, or an undefined value.
    JsonValueView value(QLatin1StringView key) const;

private:
#if ORVANE_JSONVIEW_QT_LAYOUT
    // Members by the byte length of their ASCII keys, filled in one pass: a lookup then reads only the
    // keys of its own length. An object with other keys (not ASCII, 32 bytes or longer, beyond the
    // first 32 members) is searched one member after the other instead.
    static constexpr int indexed = 32;
    const QCborContainerPrivate* m_container;
    qsizetype m_members = 0;
    bool m_indexed = true;
    qint8 m_firstOfLength[indexed]; // member index, or -1
    qint8 m_nextOfLength[indexed];  // the next member with the same key length, or -1
#else
    QCborMap m_map;
#endif
};
