#pragma once
// Saved books for road tests of which file holds which open book: made by the program, read back byte for byte,
// and each one's main window once it shows.

#include "app/support/ProgramWindows.h"
#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "platform/core/RunLoop.h"
#include "support/DocumentBooks.h"
#include "support/PreviousModelBooks.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wf::test {

// A book saved by the program with one account of the name.
inline QString savedBook(const QTemporaryDir& dir, const QString& name, const QString& account) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    addAccount(*document, account, AccountType::Bank);
    const QString path = dir.filePath(name);
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// A book of the program's previous generation with one account of the name, which opens through the upgrade
// assistant; empty, with the reason as a test failure, when it could not be written.
inline QString olderBook(const QTemporaryDir& dir, const QString& name, const QString& account) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    addAccount(*document, account, AccountType::Bank);
    std::unique_ptr<ObjectContext> old = copyToPreviousModel(*document->managedObjectContext());
    const QString path = dir.filePath(name);
    Error error;
    if (savePreviousModelBook(*old, path, StoreKind::Binary, &error))
        return path;
    ADD_FAILURE() << error.localizedDescription().toStdString();
    return {};
}

inline QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The book's main window once it shows (a new book's comes on a later turn).
inline QWidget* mainWindowOf(ProgramWindows& program, AccountingDocument* document) {
    QWidget* shown = nullptr;
    runEventLoopUntil([&] {
        DocumentWindowController* controller = program.documents.mainWindowController(document);
        if (controller && controller->isWindowLoaded() && controller->window()->isVisible())
            shown = controller->window();
        return shown != nullptr;
    });
    return shown;
}

} // namespace wf::test
