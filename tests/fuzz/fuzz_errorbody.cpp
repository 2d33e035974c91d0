// The body of a refused answer, under a client error and a server error status. Building the error never
// throws and always keeps the answer's own status; the error written back in the server's format
// builds the same error again.
#include "fuzzcheck.h"

#include "errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr int statuses[] = {401, 503};
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const int status : statuses) {
        const APIError error = errorFromResponse(body, status);
        FUZZ_CHECK(error.httpStatus == status, QString::number(status));
        // A list of problems goes back as the list it came as.
        const QJsonValue message = error.problems.isEmpty() ? QJsonValue(error.message)
                                                            : QJsonValue(QJsonArray::fromStringList(error.problems));
        QJsonObject written{{"statusCode", status}, {"message", message}};
        if (error.code)
            written.insert("error", *error.code);
        const APIError again =
            errorFromResponse(QJsonDocument(written).toJson(QJsonDocument::Compact), status);
        FUZZ_CHECK(again == error, error.message);
    }
    return 0;
}
