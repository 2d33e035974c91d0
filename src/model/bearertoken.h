#pragma once

#include <QStringView>

class JsonPath;

// A value that may go into an "Authorization: Bearer" header: a non-empty run of the characters
// of RFC 6750's b64token (letters, digits, "-._~+/", then only "=" to the end). Anything else,
// a CR, LF, NUL or space above all, would let outside text shape the request. At most
// maxBearerTokenLength characters: a token goes out with every request.
inline constexpr qsizetype maxBearerTokenLength = 4096;
bool isBearerToken(QStringView token);

// An answer's token pair, decoded at `path`: throws UnusableTokenError naming the first member
// that may not go into a header.
void requireBearerTokens(QStringView accessToken, QStringView refreshToken, const JsonPath& path);
