#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

#if WF_TEST_APPLICATION == 2
#include "platform/desktop/GuardedApplication.h"
// The program's own application: an exception an event handler lets out is logged and the test goes on.
using TestApplication = wf::GuardedApplication;
#elif WF_TEST_APPLICATION == 1
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include "platform/core/UserDefaults.h"

// Every test program gets the application object its folder needs (offscreen), a UTF-8 locale and test
// paths, so user defaults, files and keychain items never reach the real user's. Logic tests get a core
// application only, so logic that reaches for widgets or the screen fails there.
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    // No test reaches the user's own keyring: the program's keychain asks the session bus, and a test that wants
    // a Secret Service starts a bus of its own (support/PrivateKeyring.h).
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArrayLiteral("unix:path=/nonexistent/wrenfold-tests-bus"));
    TestApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Wrenfold"));
    QCoreApplication::setApplicationName(QStringLiteral("WrenfoldTests"));
    // Fixed en-US global defaults in a file of this run only.
    QTemporaryDir defaultsDir;
    if (!defaultsDir.isValid())
        return 1;
    wf::UserDefaults::useTestConfiguration(defaultsDir.filePath(QStringLiteral("Wrenfold.conf")));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Written now, while the folder still exists.
    wf::UserDefaults::standard().synchronize();
    return result;
}
