#include "apierrorbody.h"
#include "errors.h"
#include "jsoncodec.h"

using namespace Qt::StringLiterals;

APIError errorFromResponse(const QByteArray& data, int status) {
    try {
        const APIErrorBody body = decodeJson<APIErrorBody>(data);
        return APIError(body.message ? body.message->text : u"Request failed"_s, body.error, status);
    } catch (const DecodeError&) {
        return APIError(u"Request failed (%1)."_s.arg(status), std::nullopt, status);
    }
}
