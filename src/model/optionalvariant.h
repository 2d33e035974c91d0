#pragma once

#include "lenientdouble.h"

#include <QVariant>

#include <optional>

// How an optional field reaches QML: an invalid QVariant when absent.
template<class T>
QVariant optionalVariant(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

// A lenient number reaches QML as the plain number, or invalid when there is none.
inline QVariant optionalVariant(const std::optional<LenientDouble>& value) {
    return value ? value->qmlValue() : QVariant();
}
