// glib before Qt: gio declares members named `signals`, which Qt defines as a macro.
#include <libsecret/secret.h>

#include "libsecretstore.h"

#include <QCoreApplication>
#include <QTimer>

#include <coroutine>
#include <functional>
#include <memory>

namespace {

// The schema secret-tool and other generic-password clients use, so the items can be inspected
// with ordinary tools.
const SecretSchema* tokenSchema() {
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// One asynchronous libsecret call. Its outcome is decided once: by libsecret's callback, or by
// the time limit, which also cancels the call. The callback and the awaiting coroutine each hold
// the call, so whichever comes last frees it; a callback after the limit only frees libsecret's
// result.
struct Call {
    // Reads libsecret's result; `decided` tells it whether the outcome may still be set.
    using Finish = std::function<void(GAsyncResult*, Call&)>;

    explicit Call(Finish finish) : finish(std::move(finish)), cancellable(g_cancellable_new()) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            decide();
            g_cancellable_cancel(cancellable);
        });
    }
    ~Call() { g_object_unref(cancellable); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    void decide() {
        if (decided)
            return;
        decided = true;
        timer.stop();
        // Resumed from the event loop, never from inside libsecret's callback or the timer's signal.
        if (waiter)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h = waiter] { h.resume(); }, Qt::QueuedConnection);
    }

    static void ready(GObject*, GAsyncResult* result, gpointer data) {
        auto* held = static_cast<std::shared_ptr<Call>*>(data);
        Call& call = **held;
        call.finish(result, call);
        call.decide();
        delete held;
    }

    // The user data for libsecret: the callback's own hold on the call.
    static gpointer hold(const std::shared_ptr<Call>& call) { return new std::shared_ptr<Call>(call); }

    // Holds the call by plain pointer: the coroutine's own hold keeps it alive, and GCC 12 may
    // run the destructor of a co_await temporary twice, which a shared_ptr would not survive.
    struct Awaiter {
        Call* call;
        bool await_ready() const noexcept { return call->decided; }
        void await_suspend(std::coroutine_handle<> handle) { call->waiter = handle; }
        void await_resume() const noexcept {}
    };

    Finish finish;
    GCancellable* cancellable;
    QTimer timer;
    std::coroutine_handle<> waiter;
    bool decided = false;
    bool ok = false;
    std::optional<QByteArray> data;
};

// A read runs libsecret's blocking lookup on a GLib worker thread: the D-Bus connection, the
// session's key exchange and the round trips to the service then overlap whatever the main thread
// does (at start-up, loading the screens). The outcome comes back through the task's callback on
// the main context, like any other call's.
struct Lookup {
    QByteArray service;
    QByteArray account;

    static void free(gpointer data) { delete static_cast<Lookup*>(data); }

    static void run(GTask* task, gpointer, gpointer data, GCancellable* cancellable) {
        const auto* lookup = static_cast<const Lookup*>(data);
        // One at a time: the first opens the session that every later call shares, instead of
        // two opening one each.
        static GMutex oneAtATime;
        g_mutex_lock(&oneAtATime);
        GError* error = nullptr;
        SecretValue* value = secret_password_lookup_binary_sync(tokenSchema(), cancellable, &error, "service",
                                                                lookup->service.constData(), "account",
                                                                lookup->account.constData(), nullptr);
        g_mutex_unlock(&oneAtATime);
        if (error)
            g_task_return_error(task, error);
        else
            g_task_return_pointer(task, value, value ? GDestroyNotify(secret_value_unref) : nullptr);
    }
};

// Outcomes are not reported beyond success or failure: a failed read looks like a missing item.
bool consume(GError* error) {
    if (!error)
        return true;
    g_error_free(error);
    return false;
}

} // namespace

LibsecretStore::LibsecretStore(std::chrono::milliseconds limit) : m_limit(limit) {}

QCoro::Task<std::optional<QByteArray>> LibsecretStore::read(QString service, QString account) {
    auto call = std::make_shared<Call>([](GAsyncResult* result, Call& call) {
        GError* error = nullptr;
        auto* value = static_cast<SecretValue*>(g_task_propagate_pointer(G_TASK(result), &error));
        const bool ok = consume(error);
        if (!call.decided && ok && value) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            call.data = QByteArray(bytes, qsizetype(length));
        }
        if (value)
            secret_value_unref(value);
    });
    GTask* task = g_task_new(nullptr, call->cancellable, &Call::ready, Call::hold(call));
    g_task_set_task_data(task, new Lookup{service.toUtf8(), account.toUtf8()}, &Lookup::free);
    g_task_run_in_thread(task, &Lookup::run);
    g_object_unref(task);
    call->timer.start(m_limit);
    co_await Call::Awaiter{call.get()};
    co_return call->data;
}

QCoro::Task<bool> LibsecretStore::remove(QString service, QString account) {
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    auto call = std::make_shared<Call>([](GAsyncResult* result, Call& call) {
        GError* error = nullptr;
        // FALSE without an error means there was nothing to remove, which is fine.
        secret_password_clear_finish(result, &error);
        const bool ok = consume(error);
        if (!call.decided)
            call.ok = ok;
    });
    secret_password_clear(tokenSchema(), call->cancellable, &Call::ready, Call::hold(call), "service",
                          s.constData(), "account", a.constData(), nullptr);
    call->timer.start(m_limit);
    co_await Call::Awaiter{call.get()};
    if (!call->ok)
        co_return false;
    // Clearing skips the items of a locked collection, and says nothing of them: it is done only
    // when none is left, locked or not.
    auto search = std::make_shared<Call>([](GAsyncResult* result, Call& call) {
        GError* error = nullptr;
        GList* left = secret_password_search_finish(result, &error);
        const bool ok = consume(error) && !left;
        g_list_free_full(left, g_object_unref);
        if (!call.decided)
            call.ok = ok;
    });
    secret_password_search(tokenSchema(), SECRET_SEARCH_ALL, search->cancellable, &Call::ready, Call::hold(search),
                           "service", s.constData(), "account", a.constData(), nullptr);
    search->timer.start(m_limit);
    co_await Call::Awaiter{search.get()};
    co_return search->ok;
}

QCoro::Task<bool> LibsecretStore::add(QString service, QString account, QByteArray data) {
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const QByteArray label = (service + u' ' + account).toUtf8();
    auto call = std::make_shared<Call>([](GAsyncResult* result, Call& call) {
        GError* error = nullptr;
        const gboolean stored = secret_password_store_finish(result, &error);
        const bool ok = consume(error) && stored;
        if (!call.decided)
            call.ok = ok;
    });
    SecretValue* value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
    secret_password_store_binary(tokenSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value,
                                 call->cancellable, &Call::ready, Call::hold(call), "service", s.constData(),
                                 "account", a.constData(), nullptr);
    secret_value_unref(value);
    call->timer.start(m_limit);
    co_await Call::Awaiter{call.get()};
    co_return call->ok;
}
