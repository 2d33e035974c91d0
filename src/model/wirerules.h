#pragma once

#include "jsonpath.h"
#include "lenientdouble.h"

#include <QtGlobal>

#include <optional>

// Bounds on the numbers an answer may carry. A value outside them is no measurement the server
// can have made, and shown as is it turns into nonsense on screen, so the member that carries it
// fails to decode (a lenient number reads as absent instead).
namespace wirerules {

// Half the Earth's circumference, rounded up: no two places are farther apart.
inline constexpr double maxDistanceMeters = 20'040'000.0;
// Counts of days and minutes: never negative, and exact where the screens hold them (QML numbers are
// doubles, exact up to 2^53 - 1).
inline constexpr qint64 maxCount = (qint64(1) << 53) - 1;

bool isDistance(double meters);
bool isCount(qint64 n);

// Each throws DecodeError at `path` for a value out of bounds and passes the rest through.
double requireDistance(double meters, const JsonPath& path);
qint64 requireCount(qint64 n, const JsonPath& path);
std::optional<double> requireDistance(std::optional<double> meters, const JsonPath& path);
std::optional<qint64> requireCount(std::optional<qint64> n, const JsonPath& path);
// A lenient distance out of bounds holds no number.
std::optional<LenientDouble> plausibleDistance(std::optional<LenientDouble> meters);

} // namespace wirerules
