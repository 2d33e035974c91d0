/*
 * Renders a decoding position as text by recursing to the outermost segment first: root "a",
 * element 2, member "b" gives a[2].b.
 */
#include "jsonpath.h"

QString JsonPath::toString() const {
    QString out;
    appendTo(out);
    return out;
}

void JsonPath::appendTo(QString& out) const {
    if (m_parent)
        m_parent->appendTo(out);
    if (m_root) {
        out += *m_root;
    } else if (m_index >= 0) {
        out += u'[' + QString::number(m_index) + u']';
    } else if (m_parent) {
        if (!out.isEmpty())
            out += u'.';
        out += m_key;
    }
}
