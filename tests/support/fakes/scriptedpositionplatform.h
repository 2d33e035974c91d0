#pragma once

#include "positionplatform.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A PositionPlatform that does what the test says: the permission state, what the prompt
// answers, and what a position request gets back. It counts prompts and position requests.
// Scripted answers are emitted from inside the call that asked, as real platforms may do.
//
//   auto platform = std::make_unique<ScriptedPositionPlatform>(AuthorizationStatus::authorizedWhenInUse);
//   ScriptedPositionPlatform* fake = platform.get();
//   LocationManager location(std::move(platform));
//   fake->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946, 8.5));
class ScriptedPositionPlatform : public PositionPlatform {
public:
    explicit ScriptedPositionPlatform(AuthorizationStatus status = AuthorizationStatus::notDetermined,
                                      QObject* parent = nullptr)
        : PositionPlatform(parent), m_status(status) {}

    static Position position(double latitude, double longitude, double horizontalAccuracy = 5.0,
                             QDateTime timestamp = QDateTime::currentDateTimeUtc()) {
        Position p;
        p.latitude = latitude;
        p.longitude = longitude;
        p.horizontalAccuracy = horizontalAccuracy;
        p.timestamp = std::move(timestamp);
        return p;
    }

    AuthorizationStatus authorizationStatus() const override { return m_status; }

    void requestWhenInUseAuthorization() override {
        ++m_promptCount;
        if (m_promptAnswer)
            changeAuthorization(*m_promptAnswer);
    }

    void requestLocation() override {
        ++m_requestCount;
        if (m_reply)
            emit locationsUpdated(*m_reply);
        else if (m_failure)
            emit failed(m_failure->first, m_failure->second);
    }

    // --- scripting

    // The state without a report (as if it had been so before the manager existed).
    void setAuthorizationStatus(AuthorizationStatus status) { m_status = status; }
    // The state changes and the platform reports it (the user answered, or changed Settings).
    void changeAuthorization(AuthorizationStatus status) {
        m_status = status;
        emit authorizationChanged();
    }
    // A report without a change (platforms also report at start-up, or repeat themselves).
    void reportAuthorization() { emit authorizationChanged(); }
    // What the user answers the prompt with; without an answer the prompt stays open.
    void setPromptAnswer(std::optional<AuthorizationStatus> answer) { m_promptAnswer = answer; }

    // Every later position request is answered at once with these positions (or this failure).
    void answerRequestsWith(QList<Position> positions) {
        m_reply = std::move(positions);
        m_failure.reset();
    }
    void answerRequestsWith(const Position& position) { answerRequestsWith(QList<Position>{position}); }
    void failRequestsWith(bool denied, QString description = QStringLiteral("scripted failure")) {
        m_failure = std::pair{denied, std::move(description)};
        m_reply.reset();
    }
    // Position requests go unanswered until the test delivers or fails.
    void answerNothing() {
        m_reply.reset();
        m_failure.reset();
    }

    // Reports now, whether or not anything was requested.
    void deliver(const QList<Position>& positions) { emit locationsUpdated(positions); }
    void deliver(const Position& position) { deliver(QList<Position>{position}); }
    void fail(bool denied, const QString& description = QStringLiteral("scripted failure")) {
        emit failed(denied, description);
    }

    int promptCount() const { return m_promptCount; }
    int requestCount() const { return m_requestCount; }

private:
    AuthorizationStatus m_status;
    std::optional<AuthorizationStatus> m_promptAnswer;
    std::optional<QList<Position>> m_reply;
    std::optional<std::pair<bool, QString>> m_failure;
    int m_promptCount = 0;
    int m_requestCount = 0;
};
