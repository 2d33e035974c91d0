#pragma once

#include "todayresponse.h"

#include <QByteArray>

// The body of the answer to attendance/today, the call every open app asks most, written straight
// to bytes instead of through a JSON tree and its writer, which cost as much as the call's
// database statement. It is, byte for byte, what QJsonDocument writes (compact, members in key
// order) for the record's own encoding with the server's decimal distances; a test holds it to
// that.
QByteArray todayReplyBody(const TodayResponse& today);
