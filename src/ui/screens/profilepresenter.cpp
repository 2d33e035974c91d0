/*
 * Turns the store's current user into display texts and passes refresh and sign-out on to the
 * store. No text is cached: the getters read the user afresh through user(), so the one
 * userChanged signal relayed from the store renews every bound text. Without a store or a user
 * they fall back to a dash or an empty text.
 */
#include "profilepresenter.h"

#include "accountrules.h"
#include "displaytext.h"

namespace {
const QString missing = QStringLiteral("\u2014");
}

ProfilePresenter::ProfilePresenter(QObject* parent) : QObject(parent) {}

void ProfilePresenter::setAuth(AuthStore* auth) {
    if (auth == m_auth)
        return;
    // Without this the former store would go on triggering userChanged after it has been replaced.
    disconnect(m_userConnection);
    m_auth = auth;
    if (auth)
        m_userConnection = connect(auth, &AuthStore::userChanged, this, &ProfilePresenter::userChanged);
    emit authChanged();
    emit userChanged();
}

const AuthUser* ProfilePresenter::user() const {
    if (!m_auth || !m_auth->user())
        return nullptr;
    // Points into the store's own value, so use it within the call and don't keep it.
    return &*m_auth->user();
}

bool ProfilePresenter::hasUser() const {
    return user() != nullptr;
}

QString ProfilePresenter::initials() const {
    const AuthUser* u = user();
    return accountrules::initials(u ? u->fullName : QString());
}

QString ProfilePresenter::name() const {
    const AuthUser* u = user();
    return u ? displayText(u->fullName) : missing;
}

QString ProfilePresenter::email() const {
    const AuthUser* u = user();
    return u ? displayText(u->email) : QString();
}

QString ProfilePresenter::status() const {
    const AuthUser* u = user();
    return u ? displayText(u->status) : QString();
}

QString ProfilePresenter::roleText() const {
    const AuthUser* u = user();
    return u ? accountrules::roleText(displayText(u->role)) : missing;
}

QString ProfilePresenter::phoneText() const {
    const AuthUser* u = user();
    return u && u->phone ? displayText(*u->phone) : missing;
}

QString ProfilePresenter::statusText() const {
    const AuthUser* u = user();
    return u ? accountrules::capitalizedStatus(displayText(u->status)) : missing;
}

void ProfilePresenter::refresh() {
    // The dropped task runs on by itself; refreshUser swallows whatever the store throws.
    refreshUser();
}

QCoro::Task<void> ProfilePresenter::refreshUser() {
    QPointer<AuthStore> auth = m_auth;
    if (!auth)
        co_return;
    try {
        co_await auth->refreshUser();
    } catch (...) {
        // The store keeps the old record and shows nothing; neither does this screen.
    }
}

void ProfilePresenter::signOut() {
    if (m_auth)
        m_auth->logout();
}
