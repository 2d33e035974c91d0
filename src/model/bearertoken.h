#pragma once

#include <QStringView>

// A value that may go into an "Authorization: Bearer" header: a non-empty run of the characters
// of RFC 6750's b64token (letters, digits, "-._~+/", then only "=" to the end). Anything else,
// a CR, LF, NUL or space above all, would let outside text shape the request.
bool isBearerToken(QStringView token);
