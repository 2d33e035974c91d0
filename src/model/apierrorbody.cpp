/*
 * Decodes the body of a refused answer, tolerating odd shapes of "message" so that the rest stays
 * usable. Both fromJson() functions lead to the matching decode(), which does the work.
 */
#include "apierrorbody.h"

#include "jsoncodec.h"

using namespace Qt::StringLiterals;

MessageField APIErrorBody::MessageField::fromJson(const QJsonValue& v) {
    const JsonDocument value(jsonValueText(v));
    return decode(value.root());
}

MessageField APIErrorBody::MessageField::decode(const JsonValueView& v) {
    if (v.isString())
        return {v.toString(), {}};
    if (v.isArray()) {
        // One element that is not a string discards the whole list: ["a", 1] gives "Request
        // failed" without parts. An empty list gives an empty text.
        QStringList parts;
        for (const JsonValueView part : v.elements()) {
            if (!part.isString())
                return {u"Request failed"_s, {}};
            parts << part.toString();
        }
        return {parts.join(u", "_s), parts};
    }
    return {u"Request failed"_s, {}};
}

APIErrorBody APIErrorBody::fromJson(const QJsonValue& v, const QString& path) {
    return decodeValue<APIErrorBody>(v, path);
}

APIErrorBody APIErrorBody::decode(const JsonValueView& v, const JsonPath& path) {
    const JsonObjectView o = jsonObject(v, path);
    APIErrorBody body;
    body.statusCode = jsonMember<std::optional<qint64>>(o, "statusCode"_L1, path);
    body.error = jsonMember<std::optional<QString>>(o, "error"_L1, path);
    // Read without jsonMember, so a message of the wrong type becomes the fallback text instead of
    // failing the body.
    const JsonValueView message = o.value("message"_L1);
    if (!message.isUndefined() && !message.isNull())
        body.message = MessageField::decode(message);
    return body;
}
