#pragma once

#include <QAnyStringView>
#include <QCborValue>
#include <QLatin1StringView>

QT_FORWARD_DECLARE_CLASS(QCborContainerPrivate)

// Reads of a parsed answer that copy nothing. The parser stores keys and strings as ASCII where it
// can; QCborMap::value compares each key by decoding it as UTF-8 and QCborValue::toString copies,
// which together cost more than the parse itself on a long history.
// A view must not outlive the value it was made from.

// A JSON object's members by name.
class JsonObjectView {
public:
    // `object` must be a map.
    explicit JsonObjectView(const QCborValue& object);

    // The first member named `key`, as QCborMap::value finds it, or an undefined value.
    QCborValue value(QLatin1StringView key) const;

private:
    // The byte length of each of the first members' keys when ASCII, otherwise -1: one pass over the
    // members here, then a lookup skips every key of another length without touching its text.
    static constexpr int indexed = 32;
    const QCborContainerPrivate* m_container;
    qsizetype m_members = 0;
    qint32 m_keyLength[indexed];
};

// The text of a string value in the form it is stored in. `string` must be a string.
QAnyStringView jsonStringView(const QCborValue& string);
