/*
 * Turns a refused answer into an APIError: a body that decodes supplies message, code and problem
 * list, while one that does not leaves only the status, as in "Request failed (502)."
 */
#include "apierrorbody.h"
#include "errors.h"
#include "jsoncodec.h"

using namespace Qt::StringLiterals;

APIError errorFromResponse(const QByteArray& data, int status) {
    try {
        const APIErrorBody body = decodeJson<APIErrorBody>(data);
        if (!body.message)
            return APIError(u"Request failed"_s, body.error, status);
        return APIError(body.message->text, body.error, status, body.message->parts);
    } catch (const DecodeError&) {
        return APIError(u"Request failed (%1)."_s.arg(status), std::nullopt, status);
    }
}
