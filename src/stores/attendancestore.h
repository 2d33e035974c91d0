#pragma once

#include "attendancerecord.h"
#include "distanceresponse.h"
#include "locationmanager.h"
#include "monthlysummary.h"
#include "punchresponse.h"
#include "queryorder.h"
#include "todayresponse.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>

#include <exception>
#include <optional>

class APIClient;

// The one message the today screen shows; identified by its id. Reached as
// AttendanceStore::Banner (moc cannot read a gadget nested in a QObject class).
struct AttendanceBanner {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(Kind kind MEMBER kind)

public:
    enum Kind { success, error, info };
    Q_ENUM(Kind)

    QUuid id;
    QString text;
    Kind kind = info;

    // A banner with a fresh random id.
    static AttendanceBanner make(QString text, Kind kind);

    friend bool operator==(const AttendanceBanner&, const AttendanceBanner&) = default;
};

Q_DECLARE_METATYPE(AttendanceBanner)

// Everything the attendance screens show: today's state, the latest distance check, history,
// one month's summary, three busy flags and the one banner. Operations never fail towards their
// caller; failures of today, distance and punch become an error banner. Data is only ever
// replaced by a later success.
//
// Each of today, history and summary also keeps the reason its latest load failed, until a load
// succeeds: the screens offer a retry with it, and while today's is set nobody knows which punch
// is due.
//
// Every outcome (data or banner) is applied only while the session generation it started under
// is current, and a query's outcome only when no newer request of its kind has been answered.
class AttendanceStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant today READ todayValue NOTIFY todayChanged FINAL)
    Q_PROPERTY(QVariant live READ liveValue NOTIFY liveChanged FINAL)
    Q_PROPERTY(QVariantList history READ historyValue NOTIFY historyChanged FINAL)
    Q_PROPERTY(QVariant summary READ summaryValue NOTIFY summaryChanged FINAL)
    Q_PROPERTY(bool loadingToday READ loadingToday NOTIFY loadingTodayChanged FINAL)
    Q_PROPERTY(bool punching READ punching NOTIFY punchingChanged FINAL)
    Q_PROPERTY(bool checkingDistance READ checkingDistance NOTIFY checkingDistanceChanged FINAL)
    Q_PROPERTY(QVariant banner READ bannerValue NOTIFY bannerChanged FINAL)
    // Empty while the latest load of its kind succeeded (or none has ended yet).
    Q_PROPERTY(QString todayError READ todayError NOTIFY todayErrorChanged FINAL)
    Q_PROPERTY(QString historyError READ historyError NOTIFY historyErrorChanged FINAL)
    Q_PROPERTY(QString summaryError READ summaryError NOTIFY summaryErrorChanged FINAL)

public:
    using Banner = AttendanceBanner;

    explicit AttendanceStore(QObject* parent = nullptr);
    explicit AttendanceStore(APIClient& api, QObject* parent = nullptr);

    const std::optional<TodayResponse>& today() const { return m_today; }
    const std::optional<DistanceResponse>& live() const { return m_live; }
    const QList<AttendanceRecord>& history() const { return m_history; }
    const std::optional<MonthlySummary>& summary() const { return m_summary; }
    bool loadingToday() const { return m_loadingToday; }
    bool punching() const { return m_punching; }
    bool checkingDistance() const { return m_checkingDistance; }
    const std::optional<Banner>& banner() const { return m_banner; }
    QString todayError() const { return m_todayError; }
    QString historyError() const { return m_historyError; }
    QString summaryError() const { return m_summaryError; }
    void setBanner(std::optional<Banner> banner);

    QVariant todayValue() const;
    QVariant liveValue() const;
    QVariantList historyValue() const;
    QVariant summaryValue() const;
    QVariant bannerValue() const;

    QCoro::Task<void> loadToday();
    QCoro::Task<void> refreshDistance(LocationManager& location);
    QCoro::Task<void> loadHistory();
    QCoro::Task<void> loadSummary(QString month);
    QCoro::Task<void> punch(LocationManager& location);

    // The success text of a punch answer.
    static QString punchSuccessText(const PunchResponse& answer);
    // The text of an error banner: an APIError's message, a LocationError's sentence, otherwise
    // the error's own description.
    static QString errorText(const std::exception& error);
    // A coordinate as the shortest decimal text that reads back to the same double.
    static QString coordinateText(double degrees);

    // For QML: each starts its operation and answers the call's number, which ended() carries
    // once the operation has ended (always later than the answer, even for an operation that
    // ends at once). A null manager does nothing.
    Q_INVOKABLE int loadTodayAsync();
    Q_INVOKABLE int refreshDistanceWith(LocationManager* location);
    // What the today screen runs when it is shown: today's state, then a distance check.
    Q_INVOKABLE int loadTodayThenDistance(LocationManager* location);
    Q_INVOKABLE int loadHistoryAsync();
    Q_INVOKABLE int loadSummaryAsync(const QString& month);
    Q_INVOKABLE int punchWith(LocationManager* location);
    Q_INVOKABLE void clearBanner();

signals:
    void todayChanged();
    void liveChanged();
    void historyChanged();
    void summaryChanged();
    void loadingTodayChanged();
    void punchingChanged();
    void checkingDistanceChanged();
    void bannerChanged();
    void todayErrorChanged();
    void historyErrorChanged();
    void summaryErrorChanged();
    // A call from QML (one of the invokable operations above) has ended.
    void ended(int call);

private:
    void setToday(std::optional<TodayResponse> today);
    void setLive(std::optional<DistanceResponse> live);
    void setHistory(QList<AttendanceRecord> history);
    void setSummary(std::optional<MonthlySummary> summary);
    void setLoadingToday(bool on);
    void setPunching(bool on);
    void setCheckingDistance(bool on);
    void showError(const std::exception& error);
    // Sets one of the three load errors, notifying through `changed` only when it changes.
    void setLoadError(QString& field, QString value, void (AttendanceStore::*changed)());

    QCoro::Task<void> loadTodayThenDistanceTask(LocationManager& location);
    // Runs `task` as QML call number `call` and announces its end; the number of the call.
    int startForQml(QCoro::Task<void> task);
    QCoro::Task<void> endForQml(QCoro::Task<void> task, int call);
    // The distance check in two halves: the fix and the request, which touch no state, and
    // applying their outcome as request `number` of `generation`, which ends the check.
    QCoro::Task<std::optional<DistanceResponse>> fetchDistance(LocationManager& location);
    QCoro::Task<void> settleDistance(QCoro::Task<std::optional<DistanceResponse>> fetch, quint64 generation,
                                     quint64 number);
    // Whether an outcome of a request started under `generation` may still be shown.
    bool inSession(quint64 generation) const;

    std::optional<TodayResponse> m_today;
    std::optional<DistanceResponse> m_live;
    QList<AttendanceRecord> m_history;
    std::optional<MonthlySummary> m_summary;
    bool m_loadingToday = false;
    bool m_punching = false;
    bool m_checkingDistance = false;
    std::optional<Banner> m_banner;
    QString m_todayError;
    QString m_historyError;
    QString m_summaryError;
    APIClient* m_api;
    QueryOrder m_todayOrder;
    QueryOrder m_distanceOrder;
    QueryOrder m_historyOrder;
    QueryOrder m_summaryOrder;
    int m_qmlCalls = 0;
};
