#pragma once

#include "uidriver.h"

#include <QDate>
#include <QDir>
#include <QString>

#include <functional>

class ServerLink;

// The account the tour creates and the day it works on.
struct TourAccount {
    QString fullName = QStringLiteral("Ada Lovelace");
    QString email = QStringLiteral("ada@orvane.test");
    QString phone = QStringLiteral("+31 20 555 0100");
    QString companyCode = QStringLiteral("DEMO");
    QString password = QStringLiteral("Analytical-1843");
    QString newPassword = QStringLiteral("Engine-Notes-1842");
};

// The user's journey through the app, one step at a time. Every step waits, within a time
// limit, for what it should see and then leaves a screenshot NN-step.png behind.
class Tour {
public:
    Tour(UiDriver& ui, QDir screenshots, int firstStep, TourAccount account = {});

    // From signed out to signed in again with the changed password.
    bool journey(const ServerLink& server);
    // After a restart: the session comes back from the secret store, no sign-in.
    bool restored();

    int nextStep() const { return m_step; }

private:
    bool step(const QString& slug, const QString& title, const std::function<void()>& body);
    void signIn(const QString& password);
    void waitForToday();
    void openTab(const QString& label);
    // The distance ring drawn in the colour the user is meant to read from it, not in the other.
    void expectRingColour(const QColor& colour, const QColor& other, const QString& colourName);

    UiDriver& m_ui;
    QDir m_shots;
    int m_step;
    TourAccount m_account;
};
