#include <QApplication>
#include <QStandardPaths>
#include <clocale>
#include <gtest/gtest.h>

// Every test program gets an application object (offscreen), a UTF-8 locale and test paths,
// so user defaults and files never touch the real user's settings.
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                       : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Wrenfold"));
    QCoreApplication::setApplicationName(QStringLiteral("WrenfoldTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
