// The program's own remote backups and keychain, as its wiring installs them: a save copies the book into the
// folder the user chose, and the password sheet remembers the password where a Secret Service answers.
#include "app/ApplicationWindows.h"
#include "app/PreferencesWindowController.h"
#include "app/support/ProgramWithBook.h"
#include "document/RemoteBackup.h"
#include "document/ui/DocumentPasswordWindowController.h"
#include "model/AccountingLibrary.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/CommandNames.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/FolderBackupService.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/PrivateKeyring.h"
#include "support/ScriptedPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace wf;
using wf::test::failTest;

namespace {

// An edit of the book, then File > Save from its window.
bool editAndSave(test::ProgramWithBook& program, const QString& accountName) {
    LedgerAccount* account = program.document->accountingLibrary()->generalLedger()->accounts().value(0);
    if (!account)
        return false;
    {
        UndoManager::Step step(program.document->undoManager(), QStringLiteral("Rename"));
        account->setName(accountName);
    }
    return program.router().sendAction(cmd::SaveDocument, {}, program.main->window()) &&
           !program.document->isDocumentEdited();
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void forgetBackupSettings() {
    for (const QString& key : {FolderBackupService::FolderKey, RemoteBackup::FolderPathKey,
                               RemoteBackup::ClobbersPreviousKey, RemoteBackup::DateStampFormatKey})
        UserDefaults::standard().removeObject(key);
}

} // namespace

// Backups on: the save that asks for the folder copies the book there, in the backup folder the settings name, as
// saved; a folder gone or unwritable since is told by what happened to it and what to do, and the save after it
// is free to try again.
TEST(RemoteBackupRoad, ASaveCopiesTheBookIntoTheChosenFolderAndAFailureIsTold) {
    QTemporaryDir share;
    forgetBackupSettings();
    UserDefaults::standard().setBool(true, RemoteBackup::OnSaveKey);
    test::ProgramWithBook program;
    ASSERT_TRUE(program.open());
    ScriptedSheetPresenter presenter(failTest());

    presenter.expectSheet("DotMacSignupWindowController", [](QDialog* sheet) {
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Choose Folder..."))
                button->click();
        return sheet->result();
    });
    presenter.expectOpenPanel(share.path());
    const QString backup = share.filePath("Documents/Wrenfold Backups/Books.ledger");
    ASSERT_TRUE(editAndSave(program, "Current"));
    ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
    EXPECT_EQ(UserDefaults::standard().stringForKey(FolderBackupService::FolderKey), share.path());
    ASSERT_TRUE(runEventLoopUntil([&] {
        return QFile::exists(backup) && !program.document->remoteBackup().isUploading();
    })) << "the save that chose the folder is backed up";
    EXPECT_EQ(contents(backup), contents(program.path)) << "the book as saved";

    ASSERT_TRUE(editAndSave(program, "Everyday"));
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return contents(backup) == contents(program.path) && !program.document->remoteBackup().isUploading(); }));
    EXPECT_FALSE(contents(backup).isEmpty());

    // What became of the folder, and what to do: never a server of another platform.
    const QString shown = QDir::toNativeSeparators(share.path());
    struct Case {
        const char* what;
        std::function<bool()> spoil;
        std::function<bool()> mend;
        QString told;
    } cases[] = {
        {"gone", [&] { return QDir(share.path()).removeRecursively(); }, [&] { return QDir().mkpath(share.path()); },
         QStringLiteral("The backup folder \"%1\" cannot be found.").arg(shown)},
        {"read-only", [&] { return QFile::setPermissions(share.path(), QFile::ReadOwner | QFile::ExeOwner); },
         [&] { return QFile::setPermissions(share.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); },
         QStringLiteral("Wrenfold cannot write into the backup folder \"%1\".").arg(shown)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (QString(c.what) == QLatin1String("read-only") && ::geteuid() == 0)
            continue; // the superuser writes anywhere
        ASSERT_TRUE(c.spoil());
        presenter.expectAlert(c.told, Alert::FirstButton);
        ASSERT_TRUE(editAndSave(program, QStringLiteral("Daily ") + c.what));
        ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
        ASSERT_FALSE(presenter.alertMessagesShown().isEmpty());
        EXPECT_TRUE(presenter.alertMessagesShown().last().contains("choose another backup folder in Wrenfold's "
                                                                   "Preferences"))
            << presenter.alertMessagesShown().last().toStdString();
        EXPECT_FALSE(presenter.alertsShown().last().contains(".Mac"));

        // Mended: the next save copies once more.
        ASSERT_TRUE(c.mend());
        ASSERT_TRUE(editAndSave(program, QStringLiteral("Household ") + c.what));
        ASSERT_TRUE(runEventLoopUntil([&] {
            return contents(backup) == contents(program.path) && !program.document->remoteBackup().isUploading();
        }));
    }
    UserDefaults::standard().removeObject(RemoteBackup::OnSaveKey);
    forgetBackupSettings();
}

// Preferences shows the chosen folder and chooses another; the next save copies the book there.
TEST(RemoteBackupRoad, PreferencesShowTheFolderAndChooseAnother) {
    QTemporaryDir first;
    QTemporaryDir second;
    forgetBackupSettings();
    UserDefaults::standard().setObject(first.path(), FolderBackupService::FolderKey);
    UserDefaults::standard().setBool(true, RemoteBackup::OnSaveKey);
    test::ProgramWithBook program;
    ASSERT_TRUE(program.open());
    ScriptedSheetPresenter presenter(failTest());
    ASSERT_TRUE(program.router().sendAction(cmd::ShowPreferences));
    PreferencesWindowController* preferences = program.application->delegate().windows().preferences();
    ASSERT_TRUE(preferences);
    QLabel* folder = preferences->window()->findChild<QLabel*>(QStringLiteral("backupFolderCaption"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->text(), QDir::toNativeSeparators(first.path()));

    presenter.expectOpenPanel(second.path());
    preferences->window()->findChild<QPushButton*>(QStringLiteral("chooseBackupFolderButton"))->click();
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_EQ(folder->text(), QDir::toNativeSeparators(second.path()));

    ASSERT_TRUE(editAndSave(program, "Current"));
    const QString backup = second.filePath("Documents/Wrenfold Backups/Books.ledger");
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return contents(backup) == contents(program.path) && !program.document->remoteBackup().isUploading(); }));
    EXPECT_FALSE(QFile::exists(first.filePath("Documents/Wrenfold Backups/Books.ledger")));
    UserDefaults::standard().removeObject(RemoteBackup::OnSaveKey);
    forgetBackupSettings();
}

namespace {

// The password sheet of the book in front, through File > Password..., answered by the script.
void runPasswordSheet(test::ProgramWithBook& program, ScriptedSheetPresenter& presenter,
                      const std::function<void(DocumentPasswordWindowController&)>& script) {
    presenter.expectSheet(DocumentPasswordWindowController::SetPasswordLayoutName, [&](QDialog* sheet) {
        auto* controller = dynamic_cast<DocumentPasswordWindowController*>(WindowController::forWindow(sheet));
        EXPECT_TRUE(controller);
        if (controller)
            script(*controller);
        return sheet->result();
    });
    ASSERT_TRUE(program.router().sendAction(cmd::ShowDocumentPassword, {}, program.main->window()));
    ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
}

void setPassword(DocumentPasswordWindowController& sheet, const QString& password, bool remember) {
    sheet.passwordOutlet()->setText(password);
    sheet.verificationOutlet()->setText(password);
    if (sheet.keyChainButton()->isEnabled())
        sheet.keyChainButton()->setChecked(remember);
    sheet.window()->findChild<QPushButton*>(QStringLiteral("ok"))->click();
}

} // namespace

// With a Secret Service the box is on and the password it remembers opens the book on the next start without
// asking.
TEST(KeychainRoad, WhereASecretServiceAnswersTheRememberedPasswordOpensTheBook) {
    test::PrivateKeyring keyring;
    if (const std::optional<std::string> why = keyring.start())
        GTEST_SKIP() << *why;
    test::ProgramWithBook program;
    ASSERT_TRUE(program.open());
    ScriptedSheetPresenter presenter(failTest());
    runPasswordSheet(program, presenter, [](DocumentPasswordWindowController& sheet) {
        EXPECT_TRUE(sheet.keyChainButton()->isEnabled());
        EXPECT_TRUE(sheet.window()->findChild<QLabel*>(QStringLiteral("keyChainCaption"))->isHidden());
        setPassword(sheet, QString::fromUtf8("caf\xc3\xa9 key"), true);
    });
    EXPECT_EQ(program.document->keychain().password(), QString::fromUtf8("caf\xc3\xa9 key"));
    ASSERT_TRUE(program.router().sendAction(cmd::SaveDocument, {}, program.main->window()));

    program.application.reset();
    ASSERT_TRUE(program.reopen()) << "the main window opens without asking";
    EXPECT_FALSE(program.document->isLocked());
    runPasswordSheet(program, presenter, [](DocumentPasswordWindowController& sheet) {
        EXPECT_TRUE(sheet.keyChainButton()->isChecked());
        setPassword(sheet, {}, false);
    });
    EXPECT_TRUE(program.document->keychain().password().isNull()) << "no password, no keychain item";
}

// Where no Secret Service answers the box is off and the sheet says why; the password is still set.
TEST(KeychainRoad, WhereNoneAnswersTheSheetSaysWhyTheBoxIsOff) {
    test::ProgramWithBook program;
    ASSERT_TRUE(program.open());
    ScriptedSheetPresenter presenter(failTest());
    runPasswordSheet(program, presenter, [](DocumentPasswordWindowController& sheet) {
        EXPECT_FALSE(sheet.keyChainButton()->isEnabled());
        auto* why = sheet.window()->findChild<QLabel*>(QStringLiteral("keyChainCaption"));
        ASSERT_TRUE(why);
        EXPECT_FALSE(why->isHidden());
        EXPECT_TRUE(why->text().contains("No keychain answers")) << why->text().toStdString();
        setPassword(sheet, "secret", true);
    });
    EXPECT_TRUE(program.document->isDocumentPassword("secret"));
    EXPECT_TRUE(program.document->keychain().password().isNull());
}

// The keyring stops while the program runs: the sheet open then still offered it, so OK sets the password and
// says that no copy was kept; the next sheet asks again and shows the box off with the reason. A suite of its own:
// a process reaches only the first private bus it was given.
TEST(KeychainGoneRoad, AKeyringThatWentAwayIsToldAndThePasswordIsStillSet) {
    test::PrivateKeyring keyring;
    if (const std::optional<std::string> why = keyring.start())
        GTEST_SKIP() << *why;
    test::ProgramWithBook program;
    ASSERT_TRUE(program.open());
    ScriptedSheetPresenter presenter(failTest());
    runPasswordSheet(program, presenter, [&](DocumentPasswordWindowController& sheet) {
        ASSERT_TRUE(sheet.keyChainButton()->isEnabled());
        ASSERT_TRUE(keyring.stopKeyringDaemon());
        presenter.expectAlert("could not be remembered in your keychain", Alert::FirstButton);
        setPassword(sheet, "pw7", true);
    });
    EXPECT_TRUE(program.document->isDocumentPassword("pw7"));
    EXPECT_TRUE(program.document->keychain().password().isNull());

    runPasswordSheet(program, presenter, [](DocumentPasswordWindowController& sheet) {
        EXPECT_FALSE(sheet.keyChainButton()->isEnabled());
        EXPECT_FALSE(sheet.keyChainButton()->isChecked());
        EXPECT_FALSE(sheet.keyChainCaption()->isHidden());
        sheet.window()->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    });
}

namespace {

void renameFirstAccount(test::ProgramWithBook& program, const QString& name) {
    UndoManager::Step step(program.document->undoManager(), QStringLiteral("Rename"));
    program.document->accountingLibrary()->generalLedger()->accounts().value(0)->setName(name);
}

// Starts the program again on its saved, locked book and gives each password in turn in the window that asks.
// Answers whether the last one opened the main window and every one before it was refused.
bool reopenGiving(test::ProgramWithBook& program, const QStringList& passwords) {
    program.application.reset();
    program.application = std::make_unique<Application>();
    program.application->delegate().applicationDidFinishLaunching();
    program.document = program.application->documents().documents().value(0);
    auto* asking = dynamic_cast<DocumentPasswordWindowController*>(
        WindowController::forWindow(MainWindowTracker::shared().mainWindow()));
    if (!program.document || !asking || !program.document->isLocked())
        return false;
    for (qsizetype i = 0; i < passwords.size(); ++i) {
        asking->passwordOutlet()->setText(passwords[i]);
        asking->window()->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        if (program.document->isLocked() == (i == passwords.size() - 1))
            return false;
    }
    program.main = dynamic_cast<AccountingLibraryWindowController*>(
        program.application->documents().mainWindowController(program.document));
    return program.main && runEventLoopUntil([&] { return program.main->window()->isVisible(); });
}

} // namespace

// A password set with the sheet is no step of Undo: Undo takes back the edit before it and leaves the protection
// as set, the sheet shows it, and once saved only that password opens the book.
TEST(KeychainRoad, UndoNeverTakesBackAPassword) {
    const struct {
        const char* name;
        const char* before; // saved with the book first; empty: none
        const char* after;
        QStringList refused;
    } cases[] = {
        {"a first password", "", "pw7", {}},
        {"a changed password", "pw7", "other8", {"pw7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProgramWithBook program;
        ASSERT_TRUE(program.open());
        ScriptedSheetPresenter presenter(failTest());
        if (*c.before) {
            runPasswordSheet(program, presenter,
                             [&](DocumentPasswordWindowController& sheet) { setPassword(sheet, c.before, false); });
            ASSERT_TRUE(program.router().sendAction(cmd::SaveDocument, {}, program.main->window()));
        }
        UndoManager* undo = program.document->undoManager();
        renameFirstAccount(program, "Everyday");
        runPasswordSheet(program, presenter,
                         [&](DocumentPasswordWindowController& sheet) { setPassword(sheet, c.after, false); });
        EXPECT_EQ(undo->undoMenuItemTitle(), "Undo Rename");
        ASSERT_TRUE(program.router().sendAction(cmd::Undo, {}, program.main->window()));
        EXPECT_FALSE(program.document->fetchObjectWithValue(QString("Everyday"), "name", "LedgerAccount"));
        EXPECT_TRUE(program.document->isDocumentPassword(c.after));
        EXPECT_TRUE(program.document->isDocumentEdited()) << "the password is not saved yet";
        EXPECT_EQ(undo->undoMenuItemTitle(), "Undo");
        EXPECT_FALSE(undo->canUndo());
        runPasswordSheet(program, presenter, [&](DocumentPasswordWindowController& sheet) {
            EXPECT_EQ(sheet.passwordOutlet()->text(), c.after);
            sheet.window()->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
        });
        ASSERT_TRUE(program.router().sendAction(cmd::SaveDocument, {}, program.main->window()));

        QStringList given = c.refused;
        given << c.after;
        ASSERT_TRUE(reopenGiving(program, given));
    }
}

namespace {

bool actionEnabled(test::ProgramWithBook& program, const QString& action) {
    Responder* target = program.router().targetForAction(action, program.main->window());
    return target && target->validateAction(action, {});
}

} // namespace

// Revert to Saved after the password was changed with the sheet (or removed) reads the file's password, the one
// saved last: the book opens as usable as before, and once saved again that password still opens it.
TEST(KeychainRoad, RevertAfterAPasswordChangeLeavesTheBookUsable) {
    const struct {
        const char* name;
        const char* after; // set with the sheet after the save; empty: removed
        bool undoPastSave;
    } cases[] = {
        {"the password changed", "new2", false},
        {"the password removed", "", false},
        {"no change", "old1", false},
        {"an undo past the save, then a change", "new2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProgramWithBook program;
        ASSERT_TRUE(program.open());
        ScriptedSheetPresenter presenter(failTest());
        runPasswordSheet(program, presenter,
                         [](DocumentPasswordWindowController& sheet) { setPassword(sheet, "old1", false); });
        if (c.undoPastSave)
            renameFirstAccount(program, "Everyday");
        ASSERT_TRUE(program.router().sendAction(cmd::SaveDocument, {}, program.main->window()));
        if (c.undoPastSave)
            ASSERT_TRUE(program.router().sendAction(cmd::Undo, {}, program.main->window()));
        runPasswordSheet(program, presenter,
                         [&](DocumentPasswordWindowController& sheet) { setPassword(sheet, c.after, false); });

        presenter.expectAlert("Do you want to revert", Alert::FirstButton);
        ASSERT_TRUE(program.router().sendAction(cmd::RevertDocumentToSaved, {}, program.main->window()));
        EXPECT_EQ(presenter.pendingCount(), 0);
        EXPECT_FALSE(program.document->isLocked());
        EXPECT_TRUE(program.document->isDocumentPassword("old1"));
        for (const QString& action : {cmd::SaveDocumentAs, cmd::ShowDocumentPassword, cmd::VerifyDocumentIntegrity})
            EXPECT_TRUE(actionEnabled(program, action)) << action.toStdString();
        EXPECT_EQ(program.document->fetchObjectWithValue(QString("Everyday"), "name", "LedgerAccount") != nullptr,
                  c.undoPastSave);
        renameFirstAccount(program, "After revert");
        EXPECT_TRUE(program.document->fetchObjectWithValue(QString("After revert"), "name", "LedgerAccount"));
        ASSERT_TRUE(program.router().sendAction(cmd::SaveDocument, {}, program.main->window()));
        EXPECT_FALSE(program.document->isDocumentEdited());

        QStringList given;
        if (QString(c.after) != "old1" && *c.after)
            given << c.after;
        given << "old1";
        ASSERT_TRUE(reopenGiving(program, given));
    }
}

// A file written since with a password never given here asks for it on Revert, the book's windows out of sight
// until it is given; Cancel closes the book.
TEST(KeychainRoad, RevertToAFileWithAnotherPasswordAsksForIt) {
    for (bool given : {true, false}) {
        SCOPED_TRACE(given ? "given" : "cancelled");
        test::ProgramWithBook program;
        ASSERT_TRUE(program.open());
        ScriptedSheetPresenter presenter(failTest());
        runPasswordSheet(program, presenter,
                         [](DocumentPasswordWindowController& sheet) { setPassword(sheet, "old1", false); });
        ASSERT_TRUE(program.router().sendAction(cmd::SaveDocument, {}, program.main->window()));
        {
            // Another copy of the program protects the file with its own password.
            Error error;
            std::unique_ptr<AccountingDocument> elsewhere = AccountingDocument::open(program.path, &error);
            ASSERT_TRUE(elsewhere) << error.localizedDescription().toStdString();
            ASSERT_TRUE(elsewhere->unlock("old1"));
            elsewhere->setDocumentPassword("other3");
            ASSERT_TRUE(elsewhere->saveDocument(&error)) << error.localizedDescription().toStdString();
        }

        presenter.expectAlert("Do you want to revert", Alert::FirstButton);
        ASSERT_TRUE(program.router().sendAction(cmd::RevertDocumentToSaved, {}, program.main->window()));
        EXPECT_TRUE(program.document->isLocked());
        EXPECT_FALSE(program.main->window()->isVisible()) << "nothing of the locked book shows";
        DocumentPasswordWindowController* asking = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* controller = dynamic_cast<DocumentPasswordWindowController*>(WindowController::forWindow(window));
                controller && window->isVisible())
                asking = controller;
        ASSERT_TRUE(asking);
        if (given) {
            asking->passwordOutlet()->setText("other3");
            asking->window()->findChild<QPushButton*>(QStringLiteral("ok"))->click();
            EXPECT_FALSE(program.document->isLocked());
            EXPECT_TRUE(runEventLoopUntil([&] { return program.main->window()->isVisible(); }));
        } else {
            asking->window()->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
            EXPECT_TRUE(runEventLoopUntil([&] { return program.application->documents().documents().isEmpty(); }));
        }
    }
}
