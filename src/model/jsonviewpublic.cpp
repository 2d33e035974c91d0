#include "jsonview.h"

// The views through Qt's public API, for any Qt: each holds a reference on its container and a copy
// of its string, so it is slower than reading the tree in place but keeps the same results.
#if ORVANE_JSONVIEW_QT_LAYOUT
#error "jsonviewpublic.cpp needs ORVANE_JSON_PUBLIC_API on Qt 6.4; the build defines it with this file"
#endif

#include <QCborArray>

JsonValueView::JsonValueView(const QCborValue& value) : m_type(value.type()) {
    if (value.isInteger()) {
        m_value = value.toInteger();
    } else if (value.isDouble()) {
        const double d = value.toDouble();
        std::memcpy(&m_value, &d, sizeof d);
    } else if (value.isString()) {
        m_string = value.toString();
    } else if (value.isArray() || value.isMap()) {
        m_container = value;
    }
}

QAnyStringView JsonValueView::stringView() const {
    if (m_string.isEmpty()) // also for anything but a string
        return QLatin1StringView("");
    return m_string;
}

QString JsonValueView::toString() const {
    return isString() ? m_string : QString();
}

qsizetype JsonValueView::arraySize() const {
    return isArray() ? m_container.toArray().size() : 0;
}

JsonValueView JsonValueView::arrayElement(qsizetype i) const {
    Q_ASSERT(i >= 0 && i < arraySize());
    return JsonValueView(m_container.toArray().at(i));
}

JsonObjectView::JsonObjectView(const JsonValueView& object) : m_map(object.m_container.toMap()) {
    Q_ASSERT(object.isMap());
}

JsonValueView JsonObjectView::value(QLatin1StringView key) const {
    return JsonValueView(m_map.value(key));
}
