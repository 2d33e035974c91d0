// glib before Qt: gio declares members named `signals`, which Qt defines as a macro.
#include <libsecret/secret.h>

#include "libsecretstore.h"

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

// Outcomes are deliberately not reported: a failed read looks like a missing item.
void dropError(GError* error) {
    if (error)
        g_error_free(error);
}

} // namespace

std::optional<QByteArray> LibsecretStore::read(const QString& service, const QString& account) {
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(tokenSchema(), nullptr, &error, "service",
                                                            s.constData(), "account", a.constData(), nullptr);
    dropError(error);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray data(bytes, qsizetype(length));
    secret_value_unref(value);
    return data;
}

void LibsecretStore::remove(const QString& service, const QString& account) {
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError* error = nullptr;
    secret_password_clear_sync(tokenSchema(), nullptr, &error, "service", s.constData(), "account", a.constData(),
                               nullptr);
    dropError(error);
}

void LibsecretStore::add(const QString& service, const QString& account, const QByteArray& data) {
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const QByteArray label = (service + u' ' + account).toUtf8();
    SecretValue* value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
    GError* error = nullptr;
    secret_password_store_binary_sync(tokenSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr,
                                      &error, "service", s.constData(), "account", a.constData(), nullptr);
    dropError(error);
    secret_value_unref(value);
}
