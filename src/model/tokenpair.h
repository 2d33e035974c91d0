#pragma once

#include "jsonpath.h"
#include "jsonview.h"
#include "optionalvariant.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// The answer to a token refresh.
struct TokenPair {
    Q_GADGET
    Q_PROPERTY(QString accessToken MEMBER accessToken)
    Q_PROPERTY(QString refreshToken MEMBER refreshToken)

public:
    QString accessToken;
    QString refreshToken;

    static TokenPair fromJson(const QJsonValue& v, const QString& path = {});
    // The decoder's entry: the JSON value as Qt holds it after parsing.
    static TokenPair decode(const JsonValueView& v, const JsonPath& path);
    QJsonObject toJson() const;

    friend bool operator==(const TokenPair&, const TokenPair&) = default;
};

Q_DECLARE_METATYPE(TokenPair)
