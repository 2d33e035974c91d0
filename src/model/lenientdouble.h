#pragma once

#include "jsonview.h"

#include <QAnyStringView>
#include <QJsonValue>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// A number the server may send as a JSON number, a numeric string or null. Decoding never fails:
// anything that is not a number leaves `value` absent.
struct LenientDouble {
    Q_GADGET
    Q_PROPERTY(QVariant value READ qmlValue)

public:
    std::optional<double> value;

    static LenientDouble fromJson(const QJsonValue& v, const QString& path = {});
    static LenientDouble decode(const JsonValueView& v);
    // The number, or null when absent.
    QJsonValue toJson() const;

    // A complete C-locale floating-point literal (strtod's special forms included); absent for an
    // empty text, leading whitespace or NUL, or anything left over after the number.
    static std::optional<double> parseNumber(QAnyStringView text);

    QVariant qmlValue() const { return value ? QVariant(*value) : QVariant(); }

    friend bool operator==(const LenientDouble&, const LenientDouble&) = default;
};

Q_DECLARE_METATYPE(LenientDouble)
