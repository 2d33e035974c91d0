#include "jsonview.h"

// Qt's own layout of a parsed tree (Qt 6.4); only this file depends on it.
#include <QtCore/private/qcborvalue_p.h>
#include <QtCore/private/qjson_p.h>

#include <algorithm>
#include <cstring>

namespace {

bool keyEquals(const QCborContainerPrivate& c, const QtCbor::Element& e, QLatin1StringView key) {
    if (e.type != QCborValue::String)
        return false;
    const QtCbor::ByteData* b = c.byteData(e);
    if (!b)
        return key.isEmpty();
    // Almost every key of an answer is ASCII: compare the bytes.
    if (e.flags & QtCbor::Element::StringIsAscii)
        return b->len == key.size() && std::memcmp(b->byte(), key.data(), size_t(key.size())) == 0;
    if (e.flags & QtCbor::Element::StringIsUtf16)
        return b->asStringView() == key;
    return QAnyStringView::equal(b->asUtf8StringView(), key);
}

} // namespace

JsonObjectView::JsonObjectView(const QCborValue& object) : m_container(QJsonPrivate::Value::container(object)) {
    Q_ASSERT(object.isMap());
    if (!m_container)
        return;
    const QList<QtCbor::Element>& elements = m_container->elements;
    m_members = elements.size() / 2;
    for (qsizetype m = 0, n = std::min<qsizetype>(m_members, indexed); m < n; ++m) {
        const QtCbor::Element& e = elements.at(2 * m);
        const QtCbor::ByteData* b = e.type == QCborValue::String ? m_container->byteData(e) : nullptr;
        m_keyLength[m] = b && (e.flags & QtCbor::Element::StringIsAscii) ? qint32(b->len) : -1;
    }
}

QCborValue JsonObjectView::value(QLatin1StringView key) const {
    for (qsizetype m = 0; m < m_members; ++m) {
        if (m < indexed && m_keyLength[m] >= 0 && m_keyLength[m] != key.size())
            continue;
        if (keyEquals(*m_container, m_container->elements.at(2 * m), key))
            return m_container->valueAt(2 * m + 1);
    }
    return {};
}

QAnyStringView jsonStringView(const QCborValue& string) {
    Q_ASSERT(string.isString());
    const QCborContainerPrivate* c = QJsonPrivate::Value::container(string);
    const qint64 index = QJsonPrivate::Value::valueHelper(string);
    if (!c || index < 0 || index >= c->elements.size())
        return QLatin1StringView("");
    const QtCbor::Element& e = c->elements.at(index);
    const QtCbor::ByteData* b = c->byteData(e);
    if (!b)
        return QLatin1StringView("");
    if (e.flags & QtCbor::Element::StringIsUtf16)
        return b->asStringView();
    if (e.flags & QtCbor::Element::StringIsAscii)
        return b->asLatin1();
    return b->asUtf8StringView();
}
