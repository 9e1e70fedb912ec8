#pragma once
// A real Secret Service for a test: a private session bus with its own keyring daemon and a scratch login keyring
// in a temporary home. While it runs the process's session bus is that one; the user's own is never reached.

#include "platform/core/RunLoop.h"
#include "platform/desktop/SecretServiceStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>
#include <string>

namespace wf::test {

class PrivateKeyring {
public:
    static constexpr int StartMilliseconds = 20000;

    PrivateKeyring() = default;
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;
    ~PrivateKeyring() { stop(); }

    // Starts both daemons; nothing when the keyring answers, else why it could not start (a reason to skip).
    std::optional<std::string> start() {
        const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (busDaemon.isEmpty() || keyringDaemon.isEmpty())
            return "dbus-daemon or gnome-keyring-daemon is not installed (scripts/install-deps adds them)";
        if (!m_home.isValid())
            return "no temporary home";

        // A bus of its own that starts no services: the system's activation files would start a second keyring
        // daemon, without the scratch keyring, and it would win the service's name.
        QFile config(m_home.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return "the bus configuration cannot be written";
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                           "</policy></busconfig>\n")
                .arg(m_home.path())
                .toUtf8());
        config.close();
        m_bus.start(busDaemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        QByteArray address;
        while (!address.contains('\n') && m_bus.waitForReadyRead(StartMilliseconds))
            address += m_bus.readAllStandardOutput();
        address = address.trimmed();
        if (address.isEmpty())
            return "no private session bus could be started: " + m_bus.readAllStandardError().toStdString();

        // The keyring daemon keeps its files in the scratch home and answers on the private bus only.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString run = m_home.filePath(QStringLiteral("run"));
        QDir().mkpath(run);
        QDir().mkpath(m_home.filePath(QStringLiteral("data/keyrings"))); // the daemon makes no parent folders
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
        // In the foreground it stays this test's child, and goes with it.
        m_keyring.setProcessEnvironment(environment);
        m_keyring.start(keyringDaemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                        QStringLiteral("--components=secrets")});
        // The scratch keyring's password: an empty one would leave the daemon without a login keyring.
        if (!m_keyring.waitForStarted(StartMilliseconds))
            return "the keyring daemon did not start: " + m_keyring.errorString().toStdString();
        m_keyring.write("scratch");
        m_keyring.closeWriteChannel();

        m_hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        m_previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        m_addressSet = true;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // Ready once the login keyring is written and look-ups are answered. Nothing is stored before: a store
        // with no default keyring yet would wait on a password prompt that no one answers.
        const QString loginKeyring = m_home.filePath(QStringLiteral("data/keyrings/login.keyring"));
        const bool ready = runEventLoopUntil(
            [&] {
                return m_keyring.state() != QProcess::Running ||
                       (QFile::exists(loginKeyring) &&
                        SecretServiceStore().findPassword(QStringLiteral("Wrenfold"), QStringLiteral("probe"),
                                                          nullptr) == SecretStore::ItemNotFound);
            },
            std::chrono::milliseconds(StartMilliseconds));
        if (!ready || m_keyring.state() != QProcess::Running)
            return "the keyring daemon did not start on the private bus: " +
                   m_keyring.readAllStandardError().toStdString();
        return std::nullopt;
    }

    // The keyring daemon alone goes, as when it dies or is stopped: the bus stays, and no one answers on it for
    // the keyring. Back once a look-up gets no answer.
    bool stopKeyringDaemon() {
        m_keyring.kill();
        m_keyring.waitForFinished(StartMilliseconds);
        return runEventLoopUntil(
            [] {
                return SecretServiceStore().findPassword(QStringLiteral("Wrenfold"), QStringLiteral("probe"),
                                                         nullptr) == SecretStore::NotAvailable;
            },
            std::chrono::milliseconds(StartMilliseconds));
    }

    void stop() {
        if (m_addressSet) {
            if (m_hadAddress)
                qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
            else
                qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            m_addressSet = false;
        }
        for (QProcess* daemon : {&m_keyring, &m_bus}) {
            if (daemon->state() != QProcess::NotRunning) {
                daemon->kill();
                daemon->waitForFinished(StartMilliseconds);
            }
        }
    }

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QByteArray m_previousAddress;
    bool m_hadAddress = false;
    bool m_addressSet = false;
};

} // namespace wf::test
