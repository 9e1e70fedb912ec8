/*
 * Checks that a store with no reachable session bus reports itself unavailable and answers
 * NotAvailable to every kind of request. ScopedEnvironment points the process at a missing bus
 * before each store is built and puts the variables back afterwards.
 */
#include "platform/desktop/SecretServiceStore.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

// Sets a variable for one scope; a null value removes it instead. Whether it was set before is
// remembered separately, so an unset variable is not restored as an empty one.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)) {
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(SecretServiceStoreTest, WithoutAServiceThereIsNoKeychain) {
    struct Case {
        const char* name;
        QByteArray bus;
    } cases[] = {{"no session bus", QByteArray()},
                 {"a bus nobody answers on", QByteArray("unix:path=/nonexistent/wrenfold-test-bus")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", c.bus);
        // D-Bus clients can fall back to a socket in the runtime directory when no address is set,
        // so that way is closed too.
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", QByteArray("/nonexistent"));
        SecretServiceStore store;
        EXPECT_FALSE(store.isAvailable());
        QByteArray data("untouched");
        EXPECT_EQ(store.findPassword("Wrenfold", "doc", &data), SecretStore::NotAvailable);
        EXPECT_EQ(data, "untouched");
        EXPECT_EQ(store.addPassword("Wrenfold", "doc", "pw"), SecretStore::NotAvailable);
        EXPECT_EQ(store.modifyPassword("Wrenfold", "doc", "pw"), SecretStore::NotAvailable);
        EXPECT_EQ(store.deletePassword("Wrenfold", "doc"), SecretStore::NotAvailable);
    }
}

} // namespace
