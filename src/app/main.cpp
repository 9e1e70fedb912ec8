#include "app/Application.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Wrenfold"));
    QCoreApplication::setApplicationName(QStringLiteral("Wrenfold"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1"));
    wf::Application application;
    return application.run();
}
