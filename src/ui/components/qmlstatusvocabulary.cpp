/*
 * Forwards to the free functions of the same names, so QML and C++ get the same answers.
 */
#include "qmlstatusvocabulary.h"

#include "statusvocabulary.h"

QmlStatusVocabulary::QmlStatusVocabulary(QObject* parent) : QObject(parent) {}

QColor QmlStatusVocabulary::statusColor(const QString& code) const {
    // The leading :: is essential: without it the member would call itself forever.
    return ::statusColor(code);
}

QString QmlStatusVocabulary::statusLabel(const QString& code) const {
    return ::statusLabel(code);
}
