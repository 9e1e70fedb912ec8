#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

#include "platform/core/UserDefaults.h"

// Every test program gets an application object (offscreen), a UTF-8 locale and test paths,
// so user defaults and files never touch the real user's settings.
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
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
