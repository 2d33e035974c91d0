/*
 * Offers QML a stateless singleton, named StatusVocabulary there, that turns a server status code
 * into a colour and a label.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>

// statusColor and statusLabel for QML.
class QmlStatusVocabulary : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StatusVocabulary)
    QML_SINGLETON

public:
    explicit QmlStatusVocabulary(QObject* parent = nullptr);

    Q_INVOKABLE QColor statusColor(const QString& code) const;
    Q_INVOKABLE QString statusLabel(const QString& code) const;
};
