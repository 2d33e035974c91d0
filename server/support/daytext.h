#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

// The texts of a day (yyyy-MM-dd) and of a time of day (HH:mm:ss) that the database keeps and the
// answers carry. Written and read by hand: Qt's format strings go through its locale and calendar
// machinery, which the busiest call paid for several times on every request. Each gives what
// QDate::toString(u"yyyy-MM-dd"), QTime::toString(u"HH:mm:ss") and QTime::fromString(text,
// u"HH:mm:ss") give; a value outside the plain form is handed to Qt itself.
QString dayText(const QDate& day);
QString timeOfDayText(const QTime& time);
QTime timeOfDayFromText(QStringView text);
