// The upgrade's first save, for the interruption tests of the document (tests/document): every file operation
// of it is a point where the child may be killed.
#include "document/AccountingDocument.h"
#include "document/DocumentFiles.h"
#include "document/TessaroMigrator.h"
#include "helpers/StoreChild.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/PersistentStore.h"
#include "support/DocumentFakes.h"

#include <QTemporaryDir>

bool wf::test::upgradeSave(StoreKind kind, const QString& path, QString* reason) {
    // The save notes the last document: in settings of its own, never the user's.
    const QTemporaryDir settings;
    UserDefaults::useTestConfiguration(settings.filePath(QStringLiteral("Wrenfold.conf")));
    ScriptedInteraction ui;
    ui.upgrade = [](const QString& file, StoreKind, ObjectContext& context) {
        TessaroMigrator migrator;
        Error error;
        return migrator.open(file, &error) && migrator.copyAll(context, &error);
    };
    const QString type = kind == StoreKind::SQLite   ? Document::SQLTypeName
                         : kind == StoreKind::Binary ? Document::BinaryTypeName
                                                     : Document::XMLTypeName;
    Error error;
    std::unique_ptr<AccountingDocument> document = AccountingDocument::open(path, &error, &ui);
    if (!document) {
        *reason = QStringLiteral("open: ") + error.localizedDescription();
        return false;
    }
    if (document->fileType() != type) {
        *reason = QStringLiteral("opened as %1").arg(document->fileType());
        return false;
    }
    // Kill points around the backup and just before the store renames its new file into place.
    DocumentFiles::setBackupFunction([](const QString& from, const QString& to, QString* why) {
        storeChildTick();
        const bool made = DocumentFiles::linkOrCopy(from, to, why);
        storeChildTick();
        return made;
    });
    PersistentStore::setFaultInjector([](const QString&) {
        storeChildTick();
        return false;
    });
    if (!document->saveDocument(&error)) {
        *reason = error.localizedDescription();
        return false;
    }
    storeChildTick();
    return true;
}
