#include "jsonview.h"

// Qt's own layout of a parsed tree; only this file depends on it. Another Qt may lay it out
// differently: check the element flags and ByteData against its qcborvalue_p.h before widening this.
#if QT_VERSION < QT_VERSION_CHECK(6, 4, 0) || QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#error "jsonview.cpp reads the private layout of Qt 6.4's QCborValue; build jsonviewpublic.cpp instead"
#endif
#if !ORVANE_JSONVIEW_QT_LAYOUT
#error "jsonview.cpp built with ORVANE_JSON_PUBLIC_API; build jsonviewpublic.cpp instead"
#endif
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

JsonValueView::JsonValueView(const QCborValue& value) : m_type(value.type()) {
    if (value.isInteger() || value.isDouble()) // QCborValue keeps a double's bits in the same place
        m_value = QJsonPrivate::Value::valueHelper(value);
    else if (value.isString() || value.isByteArray())
        m_index = QJsonPrivate::Value::valueHelper(value);
    m_container = QJsonPrivate::Value::container(value);
}

JsonValueView::JsonValueView(const QCborContainerPrivate* container, qsizetype index) {
    const QtCbor::Element& e = container->elements.at(index);
    m_type = e.type;
    if (e.flags & QtCbor::Element::IsContainer) {
        m_container = e.container;
    } else if (e.flags & QtCbor::Element::HasByteData) {
        m_container = container;
        m_index = index;
    } else {
        m_value = e.value;
    }
}

const QtCbor::Element* JsonValueView::stringElement() const {
    if (!isString() || !m_container || m_index < 0 || m_index >= m_container->elements.size())
        return nullptr;
    return &m_container->elements.at(m_index);
}

QAnyStringView JsonValueView::stringView() const {
    const QtCbor::Element* e = stringElement();
    const QtCbor::ByteData* b = e ? m_container->byteData(*e) : nullptr;
    if (!b)
        return QLatin1StringView("");
    if (e->flags & QtCbor::Element::StringIsUtf16)
        return b->asStringView();
    if (e->flags & QtCbor::Element::StringIsAscii)
        return b->asLatin1();
    return b->asUtf8StringView();
}

QString JsonValueView::toString() const {
    const QtCbor::Element* e = stringElement();
    const QtCbor::ByteData* b = e ? m_container->byteData(*e) : nullptr;
    if (!b)
        return {};
    if (e->flags & QtCbor::Element::StringIsUtf16)
        return b->toString();
    if (e->flags & QtCbor::Element::StringIsAscii)
        return QString::fromLatin1(b->byte(), b->len);
    return b->toUtf8String();
}

qsizetype JsonValueView::arraySize() const {
    return isArray() && m_container ? m_container->elements.size() : 0;
}

JsonValueView JsonValueView::arrayElement(qsizetype i) const {
    Q_ASSERT(i >= 0 && i < arraySize());
    return JsonValueView(m_container, i);
}

JsonObjectView::JsonObjectView(const JsonValueView& object) : m_container(object.m_container) {
    Q_ASSERT(object.isMap());
    std::fill(std::begin(m_firstOfLength), std::end(m_firstOfLength), qint8(-1));
    if (!m_container)
        return;
    const QList<QtCbor::Element>& elements = m_container->elements;
    m_members = elements.size() / 2;
    m_indexed = m_members <= indexed;
    qint8 lastOfLength[indexed];
    for (qsizetype m = 0; m < m_members && m_indexed; ++m) {
        const QtCbor::Element& e = elements.at(2 * m);
        const QtCbor::ByteData* b = e.type == QCborValue::String ? m_container->byteData(e) : nullptr;
        if (!b || !(e.flags & QtCbor::Element::StringIsAscii) || b->len >= indexed) {
            m_indexed = false;
            break;
        }
        const auto length = qsizetype(b->len);
        m_nextOfLength[m] = -1;
        if (m_firstOfLength[length] < 0)
            m_firstOfLength[length] = qint8(m);
        else
            m_nextOfLength[lastOfLength[length]] = qint8(m);
        lastOfLength[length] = qint8(m);
    }
}

JsonValueView JsonObjectView::value(QLatin1StringView key) const {
    if (m_indexed) {
        if (key.size() >= indexed)
            return {};
        for (qint8 m = m_firstOfLength[key.size()]; m >= 0; m = m_nextOfLength[m]) {
            const QtCbor::ByteData* b = m_container->byteData(m_container->elements.at(2 * m));
            if (std::memcmp(b->byte(), key.data(), size_t(key.size())) == 0)
                return JsonValueView(m_container, 2 * m + 1);
        }
        return {};
    }
    for (qsizetype m = 0; m < m_members; ++m) {
        if (keyEquals(*m_container, m_container->elements.at(2 * m), key))
            return JsonValueView(m_container, 2 * m + 1);
    }
    return {};
}
