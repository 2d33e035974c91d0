#pragma once

#include <QByteArray>
#include <QJsonObject>

// A POST body as the calls read it: a JSON object, else 400 INVALID_JSON (an empty body too).
// A number too small for a double (1e-400) reads as 0, as it would in any other JSON reader;
// one too large stays malformed.
QJsonObject readRequestBody(const QByteArray& body);
