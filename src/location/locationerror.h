#pragma once

#include "errors.h"

#include <QString>

// Why no position could be had; each case carries the sentence the banner shows.
class LocationError : public UserFacingError {
public:
    enum Kind { denied = 0, timeout = 1, unavailable = 2 };

    explicit LocationError(Kind kind) : kind(kind) {}

    QString errorDescription() const override { return description(kind); }
    static QString description(Kind kind);

    Kind kind;

    friend bool operator==(const LocationError& a, const LocationError& b) { return a.kind == b.kind; }
};
