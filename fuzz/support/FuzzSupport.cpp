/*
 * Prepares the process for fuzzing and hands inputs to code that reads from files.
 * startApplication has to come first, since it creates the scratch folder that both the user
 * defaults and writeScratchFile use. Failing to set up or write there aborts.
 */
#include "FuzzSupport.h"

#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>

namespace wf::fuzz {

namespace {
QTemporaryDir* scratchDir = nullptr;

// Discards message text but still aborts on a fatal message, so that it counts as a crash.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtFatalMsg)
        std::abort();
}
} // namespace

void startApplication(int* argc, char*** argv, bool gui) {
    std::setlocale(LC_ALL, "C.UTF-8");
    // Must precede the application object, which picks its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    // Leaked on purpose: destroying Qt's application at exit races other static destructors.
    if (gui)
        new QGuiApplication(*argc, *argv);
    else
        new QCoreApplication(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Wrenfold"));
    QCoreApplication::setApplicationName(QStringLiteral("WrenfoldFuzz"));
    scratchDir = new QTemporaryDir();
    if (!scratchDir->isValid())
        std::abort();
    // Deleting the QTemporaryDir removes the folder with its contents.
    std::atexit([] { delete scratchDir; });
    UserDefaults::useTestConfiguration(scratchDir->filePath(QStringLiteral("Wrenfold.conf")));
    if (qEnvironmentVariableIsEmpty("WF_FUZZ_VERBOSE")) {
        log::setSink([](const QString&) {});
        qInstallMessageHandler(quietMessages);
    }
}

QString writeScratchFile(const QByteArray& bytes) {
    const QString path = scratchDir->filePath(QStringLiteral("input"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    return path;
}

} // namespace wf::fuzz
