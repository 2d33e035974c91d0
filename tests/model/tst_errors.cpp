// Server error bodies, errorFromResponse, the error types' user-facing descriptions, and refusing to
// encode numbers JSON cannot carry.
#include "apierrorbody.h"
#include "errors.h"
#include "jsoncodec.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

// Follows a server error from its raw body to the text a user sees. A body is decoded into an
// APIError holding message, code and status; errorDescription gives the message as stored, while
// shownMessage also rewrites a list of problems into sentences. The last two tests cover the other
// error types and the encoder's refusal.
class TestErrors : public QObject {
    Q_OBJECT

private slots:
    void errorFromResponse_data();
    void errorFromResponse();
    void messageField_data();
    void messageField();
    void problemSentences_data();
    void problemSentences();
    void descriptions();
    void encodeJsonRefusesNonFiniteNumbers();
};

void TestErrors::errorFromResponse_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariant>("code"); // invalid: absent

    // An invalid QVariant means that no code is expected. An empty string would not do, as it is a
    // valid QVariant and would demand a code.
    const QVariant none;
    QTest::newRow("string message, code, statusCode")
        << QByteArray(R"({"statusCode":401,"error":"INVALID_CREDENTIALS","message":"Wrong e-mail or password."})")
        << 401 << u"Wrong e-mail or password."_s << QVariant(u"INVALID_CREDENTIALS"_s);
    // The entries are joined with a comma and a space.
    QTest::newRow("list of two strings")
        << QByteArray(R"({"statusCode":400,"error":"Bad Request","message":["email must be an email","password is too short"]})")
        << 400 << u"email must be an email, password is too short"_s << QVariant(u"Bad Request"_s);
    // An empty list is a readable message without text, so the result is empty and the generic
    // "Request failed" is not used.
    QTest::newRow("empty list") << QByteArray(R"({"error":"Bad Request","message":[]})") << 400 << QString()
                                << QVariant(u"Bad Request"_s);
    // One non-string entry spoils the whole list: "a" is not kept. The code survives, because only
    // the message was unreadable.
    QTest::newRow("list with a non-string") << QByteArray(R"({"error":"X","message":["a",2]})") << 400
                                            << u"Request failed"_s << QVariant(u"X"_s);
    QTest::newRow("message a number") << QByteArray(R"({"error":"EMAIL_NOT_VERIFIED","message":42})") << 403
                                      << u"Request failed"_s << QVariant(u"EMAIL_NOT_VERIFIED"_s);
    QTest::newRow("message an object") << QByteArray(R"({"error":"E","message":{"text":"x"}})") << 409
                                       << u"Request failed"_s << QVariant(u"E"_s);
    // A missing message is treated like one of the wrong type.
    QTest::newRow("no message") << QByteArray(R"({"statusCode":404,"error":"Not Found"})") << 404
                                << u"Request failed"_s << QVariant(u"Not Found"_s);
    QTest::newRow("message null") << QByteArray(R"({"error":"Gone","message":null})") << 410
                                  << u"Request failed"_s << QVariant(u"Gone"_s);
    // A null error counts as absent and leaves the message usable.
    QTest::newRow("error null") << QByteArray(R"({"error":null,"message":"Try later"})") << 429 << u"Try later"_s
                                << none;
    QTest::newRow("empty object") << QByteArray("{}") << 500 << u"Request failed"_s << none;
    // The status passed in is kept, 422 here; the 200 in the body has no effect on it.
    QTest::newRow("answer status wins over statusCode")
        << QByteArray(R"({"statusCode":200,"message":"Nope"})") << 422 << u"Nope"_s << none;
    QTest::newRow("extra members ignored") << QByteArray(R"({"message":"Nope","path":"/api/x","timestamp":1})")
                                           << 400 << u"Nope"_s << none;

    // From here on the body as a whole is unusable: even the good message "m" is dropped, no code
    // is kept, and the text names the status that was passed in. A wrong type in statusCode or
    // error has this effect, unlike one in message.
    QTest::newRow("statusCode a string") << QByteArray(R"({"statusCode":"503","error":"E","message":"m"})") << 503
                                         << u"Request failed (503)."_s << none;
    QTest::newRow("statusCode fractional") << QByteArray(R"({"statusCode":503.5,"message":"m"})") << 503
                                           << u"Request failed (503)."_s << none;
    QTest::newRow("error a number") << QByteArray(R"({"error":17,"message":"m"})") << 400
                                    << u"Request failed (400)."_s << none;
    QTest::newRow("empty body") << QByteArray() << 503 << u"Request failed (503)."_s << none;
    // The text is built from the status alone, so markup from a gateway page never reaches the
    // user in this case.
    QTest::newRow("HTML page") << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>") << 502
                               << u"Request failed (502)."_s << none;
    QTest::newRow("plain text") << QByteArray("Service Unavailable") << 503 << u"Request failed (503)."_s << none;
    QTest::newRow("JSON string") << QByteArray(R"("Service Unavailable")") << 503 << u"Request failed (503)."_s
                                 << none;
    QTest::newRow("JSON null") << QByteArray("null") << 500 << u"Request failed (500)."_s << none;
    // Valid JSON, but not an object, so the word inside is not taken for a member.
    QTest::newRow("JSON array") << QByteArray(R"(["message"])") << 500 << u"Request failed (500)."_s << none;
    // The closing brace is missing; the readable part of the message is not salvaged.
    QTest::newRow("truncated JSON") << QByteArray(R"({"message":"Nope")") << 500 << u"Request failed (500)."_s
                                    << none;
}

void TestErrors::errorFromResponse() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QVariant, code);

    // The leading :: is needed because the test slot of the same name hides the free function
    // inside this class.
    const APIError error = ::errorFromResponse(body, status);
    QCOMPARE(error.message, message);
    // Presence is compared first, so the dereference below happens only when a code was expected
    // and found.
    QCOMPARE(error.code.has_value(), code.isValid());
    if (code.isValid())
        QCOMPARE(*error.code, code.toString());
    // The status is kept for unusable bodies too.
    QCOMPARE(error.httpStatus, std::optional<int>(status));
    QCOMPARE(error.errorDescription(), message);
}

void TestErrors::messageField_data() {
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<QString>("text");

    QTest::newRow("string") << QJsonValue(u"Nope"_s) << u"Nope"_s;
    // An empty string stays empty, as an empty list does; the fallback is for wrong types only.
    QTest::newRow("empty string") << QJsonValue(u""_s) << QString();
    QTest::newRow("one string in a list") << QJsonValue(QJsonArray{"a"}) << u"a"_s;
    QTest::newRow("three strings") << QJsonValue(QJsonArray{"a", "b", "c"}) << u"a, b, c"_s;
    QTest::newRow("empty list") << QJsonValue(QJsonArray{}) << QString();
    // Lists are not flattened: an inner list is a non-string entry and brings the fallback.
    QTest::newRow("nested list") << QJsonValue(QJsonArray{QJsonArray{"a"}}) << u"Request failed"_s;
    QTest::newRow("bool") << QJsonValue(true) << u"Request failed"_s;
}

void TestErrors::messageField() {
    QFETCH(QJsonValue, json);
    QFETCH(QString, text);
    // A wrong type does not throw here but yields the fallback text, which is why
    // errorFromResponse can keep the code beside an unreadable message.
    QCOMPARE(MessageField::fromJson(json).text, text);
}

void TestErrors::problemSentences_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");

    // The field name is written once, and its problems are joined by commas with "and" before the
    // last. The mixed-case newPassword keeps its small first letter, whereas email and code below
    // get a capital.
    QTest::newRow("one field, three problems")
        << QByteArray(
               R"({"error":"VALIDATION_FAILED","message":["newPassword must be at least 8 characters",)"
               R"("newPassword must contain an upper-case letter","newPassword must contain a digit"]})")
        << u"newPassword must be at least 8 characters, must contain an upper-case letter and must contain a digit."_s;
    // The entries alternate between the fields. They are gathered by field, with email first
    // because it appeared first, and each field gets one sentence.
    QTest::newRow("two fields, in the server's order, each once")
        << QByteArray(
               R"({"message":["email must be an email address","password must contain a digit",)"
               R"("email must be at most 254 characters","password must contain a lower-case letter"]})")
        << u"Email must be an email address and must be at most 254 characters. "
           u"Password must contain a digit and must contain a lower-case letter."_s;
    // Both entries begin with "The", yet they are not merged as if that were a field. A full stop
    // is added only where one is missing.
    QTest::newRow("a sentence that names no field stands alone")
        << QByteArray(R"({"message":["The request body must be a JSON object.","The body is too large"]})")
        << u"The request body must be a JSON object. The body is too large."_s;
    QTest::newRow("one problem") << QByteArray(R"({"message":["code must be 6 digits"]})")
                                 << u"Code must be 6 digits."_s;
    // The blank entry leaves no stray space or stop, and the full stop already sent is not
    // doubled.
    QTest::newRow("blank entries are dropped")
        << QByteArray(R"({"message":[" ","code must be 6 digits."]})") << u"Code must be 6 digits."_s;
    QTest::newRow("an empty list says nothing") << QByteArray(R"({"message":[]})") << QString();
    // Only lists are rewritten. A single string is not split at its comma and gets no capital
    // letter or full stop.
    QTest::newRow("one string is shown as sent")
        << QByteArray(
               R"({"message":"newPassword must be at least 8 characters, newPassword must contain a digit"})")
        << u"newPassword must be at least 8 characters, newPassword must contain a digit"_s;
}

void TestErrors::problemSentences() {
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    const APIError error = ::errorFromResponse(body, 400);
    // For the first row, errorDescription would give the raw entries joined by commas;
    // shownMessage is the form with sentences.
    QCOMPARE(error.shownMessage(), shown);
}

void TestErrors::descriptions() {
    const APIError api(u"Session expired. Please sign in again."_s, u"REFRESH_FAILED"_s, 401);
    // Read through the base type, as code that handles any user-facing error would, so the text
    // must be reachable without knowing the concrete class.
    const UserFacingError& asUserFacing = api;
    QCOMPARE(asUserFacing.errorDescription(), u"Session expired. Please sign in again."_s);
    QCOMPARE(QString::fromUtf8(asUserFacing.what()), u"Session expired. Please sign in again."_s);

    const APIError noStatus(u"No response from server."_s);
    // Code and status are optional, and leaving them out gives empty values rather than an empty
    // string or 0.
    QVERIFY(!noStatus.code);
    QVERIFY(!noStatus.httpStatus);

    const DecodeError decode(u"[3].checkInAt"_s, u"Bad date: 14/03/2025"_s);
    // The path stays out of the user's text; only the description is shown.
    QCOMPARE(static_cast<const UserFacingError&>(decode).errorDescription(), u"Bad date: 14/03/2025"_s);

    const TransportError transport(3, u"Host 127.0.0.1 not found"_s);
    QCOMPARE(static_cast<const UserFacingError&>(transport).errorDescription(), u"Host 127.0.0.1 not found"_s);
    // The network error number is kept for callers and is not mixed into the description.
    QCOMPARE(transport.networkError, 3);

    // what() is UTF-8
    const APIError accented(u"Adresse e-mail déjà utilisée"_s);
    // Accented letters take two bytes each in UTF-8, so a Latin-1 what() would not survive this
    // conversion.
    QCOMPARE(QString::fromUtf8(accented.what()), u"Adresse e-mail déjà utilisée"_s);
}

void TestErrors::encodeJsonRefusesNonFiniteNumbers() {
    const QJsonObject fine{{"lat", 51.5}, {"lng", -0.12}, {"deviceId", "A"}, {"isMockLocation", false}};
    // QJsonObject keeps its keys sorted, so the output starts with deviceId although lat was
    // listed first.
    QCOMPARE(encodeJson(fine), QByteArray(R"({"deviceId":"A","isMockLocation":false,"lat":51.5,"lng":-0.12})"));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no notation for NaN or infinity, and Qt's own writer would quietly put null in
    // their place. Each case pairs a body with the path to report: members are joined by dots and
    // list positions count from zero, so with a valid 1.0 in front the bad entry is fixes[1].
    const QList<std::pair<QJsonObject, QString>> cases = {
        {QJsonObject{{"lat", nan}}, u"lat"_s},
        {QJsonObject{{"point", QJsonObject{{"accuracy", inf}}}}, u"point.accuracy"_s},
        {QJsonObject{{"fixes", QJsonArray{1.0, -inf}}}, u"fixes[1]"_s},
    };
    for (const auto& [body, path] : cases) {
        try {
            encodeJson(body);
            // Reached only when nothing was thrown. QFAIL returns from the test, so the remaining
            // cases are not run after a failure.
            QFAIL(qPrintable(u"encoded a body with a non-finite number at "_s + path));
        } catch (const EncodeError& e) {
            // The path must lead to the offending number itself, not just to the object or list
            // that holds it.
            QCOMPARE(e.path, path);
            QVERIFY(!e.errorDescription().isEmpty());
        }
    }
}

QTEST_GUILESS_MAIN(TestErrors)
#include "tst_errors.moc"
