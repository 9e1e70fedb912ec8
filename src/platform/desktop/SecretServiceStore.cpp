/*
 * Keeps passwords in the desktop keyring through libsecret's blocking calls. Each operation first
 * checks for a session bus, then drops a service whose connection has closed, and only then asks
 * the keyring, with the service and account as the key. Errors from libsecret are logged and
 * become NotAvailable, which keeps them apart from a missing item.
 */
#include "platform/desktop/SecretServiceStore.h"

#include "platform/core/Log.h"

#include <QByteArray>
#include <QFileInfo>

// libsecret's headers use "signals" as an identifier.
#undef signals
#include <libsecret/secret.h>

namespace wf {

namespace {

// The schema name takes part in matching along with both attributes, so changing any of them would
// leave passwords already stored unfound. The null entry ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {"org.wrenfold.DocumentPassword",
                                   SECRET_SCHEMA_NONE,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SecretSchemaAttributeType(0)}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// Logs the keyring's complaint (never a secret) and frees it.
int failure(GError* error) {
    // Takes ownership of the error. A null one still gives NotAvailable, only without a log line.
    if (error) {
        log::warning(QStringLiteral("The keyring did not answer: %1").arg(QString::fromUtf8(error->message)));
        g_error_free(error);
    }
    return SecretStore::NotAvailable;
}

// Readies the shared service for a call. The session bus it talks on must never end the program: GIO's shared
// connection quits the process when its bus goes away. A service that outlived its bus (the keyring or the session
// went away) is forgotten, so that the call asks the bus there is now instead of failing on the closed one for good.
void forgetClosedService() {
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        // The setting belongs to the shared connection, not to this reference, so it outlasts the
        // unref.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    }
    // Errors are ignored here because the caller's own request follows and reports them.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    if (!service)
        return;
    // Read before the unref, which may release the proxy. Disconnecting drops libsecret's shared
    // service, so the next request builds a new one.
    const bool closed = g_dbus_connection_is_closed(g_dbus_proxy_get_connection(G_DBUS_PROXY(service)));
    g_object_unref(service);
    if (closed)
        secret_service_disconnect();
}

} // namespace

bool SecretServiceStore::hasSessionBus() {
    // An address in the environment is enough. Otherwise the socket's usual place is checked: with
    // XDG_RUNTIME_DIR at /run/user/1000 that is /run/user/1000/bus. Nothing is connected to yet.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool SecretServiceStore::isAvailable() const {
    if (!hasSessionBus())
        return false;
    forgetClosedService();
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        failure(error);
        return false;
    }
    g_object_unref(service);
    return true;
}

int SecretServiceStore::findPassword(const QString& service, const QString& account, QByteArray* data) {
    if (!hasSessionBus())
        return NotAvailable;
    forgetClosedService();
    // Named buffers keep the constData() pointers valid through the call. The attribute arguments
    // are variadic and must end with nullptr.
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.constData(), "account",
                                                a.constData(), nullptr);
    // Tested before the null secret, since a null result means a missing item only when no error
    // was set.
    if (error)
        return failure(error);
    if (!secret)
        return ItemNotFound;
    // A caller may pass null to learn only whether the item exists. The bytes are copied because
    // libsecret's own buffer is freed next.
    if (data)
        *data = QByteArray(secret);
    secret_password_free(secret);
    return Success;
}

int SecretServiceStore::store(const QString& service, const QString& account, const QByteArray& data) {
    if (!hasSessionBus())
        return NotAvailable;
    forgetClosedService();
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    // The label is for people browsing the keyring and plays no part in lookups.
    const QByteArray label = QStringLiteral("%1 document password").arg(service).toUtf8();
    GError* error = nullptr;
    // An item with the same schema and attributes is replaced, so there is no duplicate to report.
    const gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), data.constData(), nullptr,
                                   &error, "service", s.constData(), "account", a.constData(), nullptr);
    if (error)
        return failure(error);
    return stored ? Success : Failed;
}

// Adding over an existing item overwrites it and answers Success.
int SecretServiceStore::addPassword(const QString& service, const QString& account, const QByteArray& data) {
    return store(service, account, data);
}

int SecretServiceStore::modifyPassword(const QString& service, const QString& account, const QByteArray& data) {
    QByteArray existing;
    // The lookup keeps a change from creating an item: a missing one answers ItemNotFound, and
    // NotAvailable is passed on the same way.
    const int found = findPassword(service, account, &existing);
    return found == Success ? store(service, account, data) : found;
}

int SecretServiceStore::deletePassword(const QString& service, const QString& account) {
    if (!hasSessionBus())
        return NotAvailable;
    forgetClosedService();
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError* error = nullptr;
    // False without an error means nothing was removed, hence ItemNotFound below.
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account",
                                                        a.constData(), nullptr);
    if (error)
        return failure(error);
    return removed ? Success : ItemNotFound;
}

} // namespace wf
