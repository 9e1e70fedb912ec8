// The keyring against a real Secret Service: a private session bus with its own keyring daemon and a scratch
// login keyring in a temporary home. Skipped, saying why, where the daemons are not installed or do not start.
#include "platform/core/RunLoop.h"
#include "platform/desktop/SecretServiceStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

constexpr int StartMilliseconds = 20000;

class SecretServiceSession : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess bus;
    QProcess keyring;
    QByteArray previousAddress;
    bool hadAddress = false;

    void SetUp() override {
        const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (busDaemon.isEmpty() || keyringDaemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed (scripts/install-deps adds them)";
        ASSERT_TRUE(home.isValid());

        // A bus of its own that starts no services: the system's activation files would start a second keyring
        // daemon, without the scratch keyring, and it would win the service's name.
        QFile config(home.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                           "</policy></busconfig>\n")
                .arg(home.path())
                .toUtf8());
        config.close();
        bus.start(busDaemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
        QByteArray address;
        while (!address.contains('\n') && bus.waitForReadyRead(StartMilliseconds))
            address += bus.readAllStandardOutput();
        address = address.trimmed();
        if (address.isEmpty())
            GTEST_SKIP() << "no private session bus could be started: " << bus.readAllStandardError().toStdString();

        // The keyring daemon keeps its files in the scratch home and answers on the private bus only.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString run = home.filePath(QStringLiteral("run"));
        QDir().mkpath(run);
        QDir().mkpath(home.filePath(QStringLiteral("data/keyrings"))); // the daemon makes no parent folders
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
        // In the foreground it stays this test's child, and goes with it.
        keyring.setProcessEnvironment(environment);
        keyring.start(keyringDaemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                      QStringLiteral("--components=secrets")});
        // The scratch keyring's password: an empty one would leave the daemon without a login keyring.
        if (!keyring.waitForStarted(StartMilliseconds))
            GTEST_SKIP() << "the keyring daemon did not start: " << keyring.errorString().toStdString();
        keyring.write("scratch");
        keyring.closeWriteChannel();

        hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // Ready once the login keyring is written and look-ups are answered. Nothing is stored before: a store
        // with no default keyring yet would wait on a password prompt that no one answers.
        const QString loginKeyring = home.filePath(QStringLiteral("data/keyrings/login.keyring"));
        const bool ready = runEventLoopUntil(
            [&] {
                return keyring.state() != QProcess::Running ||
                       (QFile::exists(loginKeyring) &&
                        SecretServiceStore().findPassword(QStringLiteral("Wrenfold"), QStringLiteral("probe"),
                                                          nullptr) == SecretStore::ItemNotFound);
            },
            std::chrono::milliseconds(StartMilliseconds));
        if (!ready || keyring.state() != QProcess::Running)
            GTEST_SKIP() << "the keyring daemon did not start on the private bus: "
                         << keyring.readAllStandardError().toStdString();
    }

    void TearDown() override {
        if (hadAddress)
            qputenv("DBUS_SESSION_BUS_ADDRESS", previousAddress);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        for (QProcess* daemon : {&keyring, &bus}) {
            if (daemon->state() != QProcess::NotRunning) {
                daemon->kill();
                daemon->waitForFinished(StartMilliseconds);
            }
        }
    }
};

TEST_F(SecretServiceSession, AddFindModifyDeleteKeepEachDocumentsItemApart) {
    SecretServiceStore store;
    const QString service = QStringLiteral("Wrenfold");
    QByteArray data;
    EXPECT_EQ(store.findPassword(service, "first", &data), SecretStore::ItemNotFound);
    EXPECT_EQ(store.modifyPassword(service, "first", "x"), SecretStore::ItemNotFound) << "nothing to modify";
    EXPECT_EQ(store.deletePassword(service, "first"), SecretStore::ItemNotFound);

    ASSERT_EQ(store.addPassword(service, "first", "caf\xc3\xa9 one"), SecretStore::Success);
    ASSERT_EQ(store.addPassword(service, "second", "two"), SecretStore::Success);
    ASSERT_EQ(store.findPassword(service, "first", &data), SecretStore::Success);
    EXPECT_EQ(data, "caf\xc3\xa9 one");

    ASSERT_EQ(store.modifyPassword(service, "first", "changed"), SecretStore::Success);
    ASSERT_EQ(store.findPassword(service, "first", &data), SecretStore::Success);
    EXPECT_EQ(data, "changed");
    ASSERT_EQ(store.findPassword(service, "second", &data), SecretStore::Success);
    EXPECT_EQ(data, "two") << "one document's item never changes another's";
    EXPECT_EQ(store.findPassword(QStringLiteral("Other"), "first", &data), SecretStore::ItemNotFound);

    ASSERT_EQ(store.deletePassword(service, "first"), SecretStore::Success);
    EXPECT_EQ(store.findPassword(service, "first", &data), SecretStore::ItemNotFound);
    EXPECT_EQ(store.findPassword(service, "second", &data), SecretStore::Success);
}

} // namespace
