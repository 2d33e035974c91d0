/*
 * Builds the body as text in one growing buffer. A small writer adds the punctuation, commas and
 * escapes, the put helpers decide whether a member appears, and todayReplyBody calls them in the
 * order the members must have. Nothing here sorts or checks that order, so it rests on the
 * sequence of calls.
 */
#include "todayreply.h"

#include "rfc3339.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// One m_first flag serves every nesting level, which works because an object is closed before its
// parent goes on. After a key the caller must write one value, null() or an open() and close()
// pair; the writer does not check it.
class CompactJson {
public:
    CompactJson() { m_out.reserve(512); }

    void open() {
        m_out += '{';
        m_first = true;
    }
    void close() {
        m_out += '}';
        // The object just closed is itself a member of its parent, so the parent's next key needs
        // a comma, even after an empty object.
        m_first = false;
    }
    // The key of the next member; our own names, plain ASCII.
    CompactJson& key(const char* name) {
        if (!m_first)
            m_out += ',';
        m_first = false;
        m_out += '"';
        m_out += name;
        m_out += "\":";
        return *this;
    }
    // A plain string literal passed to value() would land here, because C++ prefers pointer to
    // bool over the conversion to QString. Pass a QString for text.
    void value(bool b) { m_out += b ? "true" : "false"; }
    void value(qint64 n) { m_out += QByteArray::number(n); }
    void null() { m_out += "null"; }
    void value(const QString& text) {
        // One character from 0x80 up hands the whole text to Qt; otherwise the loop below can copy
        // it byte for byte.
        for (const QChar c : text) {
            if (c.unicode() >= 0x80) {
                // Outside ASCII Qt's own writer says how (UTF-8, escapes for what is not valid).
                const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
                // Strips the array's brackets and keeps the quotes: for é the array is 6 bytes,
                // and the 4 from index 1 are the quoted string.
                m_out += QByteArrayView(quoted).sliced(1, quoted.size() - 2);
                return;
            }
        }
        m_out += '"';
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            switch (u) {
            case u'"':
                m_out += "\\\"";
                break;
            case u'\\':
                m_out += "\\\\";
                break;
            case u'\b':
                m_out += "\\b";
                break;
            case u'\f':
                m_out += "\\f";
                break;
            case u'\n':
                m_out += "\\n";
                break;
            case u'\r':
                m_out += "\\r";
                break;
            case u'\t':
                m_out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    m_out += "\\u00";
                    m_out += hex[u >> 4];
                    m_out += hex[u & 0xf];
                } else {
                    m_out += char(u);
                }
            }
        }
        m_out += '"';
    }

    // Moves the buffer out, so this is the writer's last call.
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
    bool m_first = true;
};

void putInstant(CompactJson& json, const char* name, const std::optional<QDateTime>& at) {
    if (at)
        json.key(name).value(formatInternetDateTime(*at));
}

void putCount(CompactJson& json, const char* name, const std::optional<qint64>& count) {
    if (count)
        json.key(name).value(*count);
}

// Distances go out as numeric strings with two decimals, as the record's other answers give them.
void putDistance(CompactJson& json, const char* name, const std::optional<LenientDouble>& meters) {
    // No distance leaves the member out, a distance without a number becomes null, and 12.5
    // becomes the string "12.50".
    if (!meters)
        return;
    if (meters->value)
        json.key(name).value(QString::number(*meters->value, 'f', 2));
    else
        json.key(name).null();
}
} // namespace

// A new member must be put at its alphabetical place, inside office and record too, as "office"
// stands before "open".
QByteArray todayReplyBody(const TodayResponse& today) {
    CompactJson json;
    json.open();
    json.key("canCheckIn").value(today.canCheckIn);
    json.key("canCheckOut").value(today.canCheckOut);
    json.key("office").open();
    json.key("checkInTime").value(today.office.checkInTime);
    json.key("checkOutTime").value(today.office.checkOutTime);
    json.key("name").value(today.office.name);
    json.key("radiusMeters").value(today.office.radiusMeters);
    json.close();
    json.key("open").value(today.open);
    if (const auto& r = today.record) {
        json.key("record").open();
        putInstant(json, "checkInAt", r->checkInAt);
        putDistance(json, "checkInDistanceMeters", r->checkInDistanceMeters);
        putInstant(json, "checkOutAt", r->checkOutAt);
        putDistance(json, "checkOutDistanceMeters", r->checkOutDistanceMeters);
        putCount(json, "earlyLeaveMinutes", r->earlyLeaveMinutes);
        json.key("id").value(r->id);
        putCount(json, "lateMinutes", r->lateMinutes);
        json.key("status").value(r->status);
        json.key("workDate").value(r->workDate);
        putCount(json, "workingMinutes", r->workingMinutes);
        json.close();
    }
    json.key("workDate").value(today.workDate);
    json.close();
    return json.take();
}
