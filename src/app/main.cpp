#include "app/Application.h"
#include "platform/core/LocalInstants.h"
#include "platform/desktop/GuardedApplication.h"

int main(int argc, char** argv) {
    wf::LocalInstants::readSystemZoneOnce();
    wf::GuardedApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Wrenfold"));
    QCoreApplication::setApplicationName(QStringLiteral("Wrenfold"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1"));
    wf::Application application;
    return application.run();
}
