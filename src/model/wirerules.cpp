/*
 * Checks distances and counts against inclusive bounds. The two predicates decide, and the other
 * functions differ in how they react: by throwing, or by clearing the number.
 */
#include "wirerules.h"

#include "errors.h"

using namespace Qt::StringLiterals;

namespace wirerules {

bool isDistance(double meters) {
    // NaN fails both comparisons and so is refused, as is infinity.
    return meters >= 0 && meters <= maxDistanceMeters;
}

bool isCount(qint64 n) {
    return n >= 0 && n <= maxCount;
}

double requireDistance(double meters, const JsonPath& path) {
    if (!isDistance(meters))
        throw DecodeError(path.toString(), u"Not a plausible distance: %1 m"_s.arg(meters));
    return meters;
}

qint64 requireCount(qint64 n, const JsonPath& path) {
    if (!isCount(n))
        throw DecodeError(path.toString(), u"Not a plausible count: %1"_s.arg(n));
    return n;
}

std::optional<double> requireDistance(std::optional<double> meters, const JsonPath& path) {
    // Dereferencing selects the plain overload, which throws; an unset value passes.
    if (meters)
        requireDistance(*meters, path);
    return meters;
}

std::optional<qint64> requireCount(std::optional<qint64> n, const JsonPath& path) {
    if (n)
        requireCount(*n, path);
    return n;
}

std::optional<LenientDouble> plausibleDistance(std::optional<LenientDouble> meters) {
    // Clears only the inner number. The outer optional stays set, and nothing is thrown.
    if (meters && meters->value && !isDistance(*meters->value))
        meters->value.reset();
    return meters;
}

} // namespace wirerules
