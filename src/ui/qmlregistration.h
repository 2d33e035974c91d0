#pragma once

// QML names for the C++ types the screens use. The types themselves know nothing of QML; these
// foreign declarations give them their QML names in the Orvane module.

#include "appfonts.h"
#include "attendancerecord.h"
#include "attendancestore.h"
#include "authstore.h"
#include "dayclock.h"
#include "fieldrules.h"
#include "locationmanager.h"
#include "loginform.h"
#include "monthlysummary.h"
#include "theme.h"

#include <QPointer>
#include <QQmlEngine>

struct ThemeForeign {
    Q_GADGET
    QML_FOREIGN(Theme)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
};

struct FieldRulesForeign {
    Q_GADGET
    QML_FOREIGN(FieldRules)
    QML_NAMED_ELEMENT(FieldRules)
    QML_SINGLETON
};

struct AppFontsForeign {
    Q_GADGET
    QML_FOREIGN(AppFonts)
    QML_NAMED_ELEMENT(AppFonts)
    QML_SINGLETON
};

// The app's one AuthStore, reaching every screen. The app entry (or a test) installs it before
// loading QML; without one the engine gets a store of its own on the shared client.
struct AuthStoreForeign {
    Q_GADGET
    QML_FOREIGN(AuthStore)
    QML_NAMED_ELEMENT(AuthStore)
    QML_SINGLETON

public:
    static void setInstance(AuthStore* store) { instance() = store; }
    static AuthStore* create(QQmlEngine* engine, QJSEngine*) {
        if (AuthStore* store = instance()) {
            QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
            return store;
        }
        return new AuthStore(engine);
    }

private:
    static QPointer<AuthStore>& instance() {
        static QPointer<AuthStore> store;
        return store;
    }
};

// The session phases by name for QML (AuthPhase.signedIn): QML reaches only upper-case enum
// values through a type name, and the phases are lower case.
class AuthPhase : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int loading READ loading CONSTANT)
    Q_PROPERTY(int signedOut READ signedOut CONSTANT)
    Q_PROPERTY(int signedIn READ signedIn CONSTANT)

public:
    using QObject::QObject;
    static int loading() { return AuthStore::loading; }
    static int signedOut() { return AuthStore::signedOut; }
    static int signedIn() { return AuthStore::signedIn; }
};

struct AttendanceStoreForeign {
    Q_GADGET
    QML_FOREIGN(AttendanceStore)
    QML_NAMED_ELEMENT(AttendanceStore)
};

// A history row or today's record, typed in QML (a delegate's `required property
// attendanceRecord modelData`).
struct AttendanceRecordForeign {
    Q_GADGET
    QML_FOREIGN(AttendanceRecord)
    QML_VALUE_TYPE(attendanceRecord)
};

struct MonthlySummaryForeign {
    Q_GADGET
    QML_FOREIGN(MonthlySummary)
    QML_VALUE_TYPE(monthlySummary)
};

struct LocationManagerForeign {
    Q_GADGET
    QML_FOREIGN(LocationManager)
    QML_NAMED_ELEMENT(LocationManager)
};

struct DayClockForeign {
    Q_GADGET
    QML_FOREIGN(DayClock)
    QML_NAMED_ELEMENT(DayClock)
};

struct LoginFormForeign {
    Q_GADGET
    QML_FOREIGN(LoginForm)
    QML_NAMED_ELEMENT(LoginForm)
};
