/*
 * Runs the password window in its two roles: as a sheet that sets, changes or removes a document's
 * password, and as the window that asks for the password of a locked file. Text goes into the real
 * fields and the real buttons are clicked, so the window's own connections do the work. The
 * results are then read from the document, its keychain entry and the DocumentController, which
 * shows the main window only once the document is unlocked.
 */
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentPasswordWindowController.h"
#include "document/ui/DocumentWindowController.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/DocumentFakes.h"
#include "support/ScriptedPresenter.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {
// Finds a button by its object name, so the tests do not depend on its title; null if the window
// has none.
QPushButton* button(QWidget* window, const char* name) { return window->findChild<QPushButton*>(name); }
} // namespace

TEST(DocumentPasswordWindow, TheSheetSetsClearsOrRefuses) {
    // Puts a fake secret store in place for this test, so that keychain copies can be made and
    // inspected.
    Installed<SecretStore, FakeSecretStore> keychain;
    // Inputs first, then outcomes: tick is the state of the keychain box when OK is clicked, and
    // ends tells whether the sheet is accepted.
    const struct {
        const char* name;
        QString password, verification;
        bool tick;
        bool ends;
        QString stored;  // the document's password afterwards
        bool inKeychain; // a keychain copy afterwards
    } cases[] = {
        {"both empty removes", "", "", true, true, "", false},
        {"a mismatch stays open", "secret", "secrte", true, false, "old", true},
        {"one empty is a mismatch", "secret", "", true, false, "old", true},
        {"matching with the box ticked", "sécret", "sécret", true, true, "sécret", true},
        {"matching without the box", "secret", "secret", false, true, "secret", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        // Password and keychain copy both start as "old", so a refused entry shows as "old" kept
        // in both places and a removal shows as "old" gone.
        document->setDocumentPassword("old");
        document->keychain().set("old");
        DocumentPasswordWindowController controller(*document, DocumentPasswordWindowController::SetPassword);
        // Fills the fields from the document. The box comes up ticked because a keychain copy
        // exists.
        controller.reloadOutlets();
        EXPECT_EQ(controller.passwordOutlet()->text(), "old");
        EXPECT_EQ(controller.verificationOutlet()->text(), "old");
        EXPECT_TRUE(controller.keyChainButton()->isChecked());
        EXPECT_TRUE(controller.keyChainButton()->isEnabled());

        bool ended = false;
        // The cast relies on the sheet's window being a QDialog; accepted is what tells a finished
        // sheet from one that stays open.
        QObject::connect(static_cast<QDialog*>(controller.window()), &QDialog::accepted, [&] { ended = true; });
        controller.passwordOutlet()->setText(c.password);
        controller.verificationOutlet()->setText(c.verification);
        controller.keyChainButton()->setChecked(c.tick);
        button(controller.window(), "ok")->click();
        EXPECT_EQ(ended, c.ends);
        // The caption must show a failure exactly when the sheet stays open.
        EXPECT_EQ(controller.captionShowsFailure(), !c.ends);
        EXPECT_EQ(controller.verificationCaption()->text().contains("do not match"), !c.ends);
        // For the row that removes the password, the document must not accept the empty string as
        // one; for the others, the stored text must be accepted.
        EXPECT_EQ(document->isDocumentPassword(c.stored), !c.stored.isEmpty());
        EXPECT_EQ(document->documentPassword().isEmpty(), c.stored.isEmpty());
        // A missing keychain entry reads as a null string. In the last row the password changes
        // with the box off, so the old copy must go instead of staying behind out of date.
        EXPECT_EQ(document->keychain().password().isNull(), !c.inKeychain);
    }
}

TEST(DocumentPasswordWindow, WithoutAKeychainTheBoxIsDisabled) {
    // No secret store is installed in this test, so the box must be both off and disabled.
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    DocumentPasswordWindowController controller(*document, DocumentPasswordWindowController::SetPassword);
    controller.reloadOutlets();
    EXPECT_TRUE(controller.passwordOutlet()->text().isEmpty()) << "no password";
    EXPECT_FALSE(controller.keyChainButton()->isChecked());
    EXPECT_FALSE(controller.keyChainButton()->isEnabled());
}

TEST(DocumentPasswordWindow, ALockedDocumentAsksAndAnswersOnlyClose) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Locked.ledger");
    {
        // The locked file is written once and used by both passes below; cancelling or unlocking
        // must leave it fit to open again.
        auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        document->setDocumentPassword("secret");
        Error error;
        ASSERT_TRUE(document->saveToURL(file, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error));
    }
    ScriptedSheetPresenter presenter(failTest());
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "given");
        DocumentController documents;
        ActionRouter router;
        // The controller joins the router as the application's responder, so its own answers to
        // the actions below are tested as well.
        router.setApplicationResponder(&documents);
        Error error;
        AccountingDocument* document = documents.openDocument(file, &error);
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(document->isLocked());
        // The controller has no main window to offer yet, so the password window is found as the
        // one in front.
        QWidget* window = MainWindowTracker::shared().mainWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->objectName(), DocumentPasswordWindowController::VerificationLayoutName);
        EXPECT_EQ(documents.documentForWindow(window), document);
        EXPECT_EQ(documents.mainWindowController(document), nullptr) << "nothing shows before the password";

        // Only Close answers while the document is locked.
        for (const char* action : {"saveDocumentAs:", "showDocumentPassword:", "backupToDotMac:"}) {
            // An action counts as refused when nothing takes it or when its target says it is not
            // valid now.
            Responder* target = router.targetForAction(action, window);
            EXPECT_TRUE(!target || !target->validateAction(action, {})) << action;
        }
        Responder* close = router.targetForAction("performClose:", window);
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->validateAction("performClose:", {}));

        // The cast rests on the layout name checked above, which marks this as the password
        // window.
        auto* controller = static_cast<DocumentPasswordWindowController*>(WindowController::forWindow(window));
        // The wrong password comes first in both passes, so Cancel and the right password are each
        // tried on a window that has already refused once.
        controller->passwordOutlet()->setText("wrong");
        button(window, "ok")->click();
        EXPECT_TRUE(controller->captionShowsFailure());
        EXPECT_TRUE(controller->verificationCaption()->text().contains("password is not correct"))
            << "said in words, not by colour alone";
        EXPECT_TRUE(document->isLocked());
        // A refused password must not leave the progress display showing.
        EXPECT_TRUE(controller->progressContainer()->isHidden());

        if (cancel) {
            // Cancel closes the whole document, not just the window, so the document and window
            // pointers are not used again in this pass.
            button(window, "cancel")->click();
            EXPECT_TRUE(documents.documents().isEmpty());
            continue;
        }
        controller->passwordOutlet()->setText("secret");
        button(window, "ok")->click();
        // Unlocking and showing the main window happen within the click, with no wait.
        EXPECT_FALSE(document->isLocked());
        ASSERT_NE(documents.mainWindowController(document), nullptr);
        EXPECT_TRUE(documents.mainWindowController(document)->window()->isVisible());
        // The window goes in a later turn of the event loop. The controller is asked about it,
        // since the window itself may no longer exist.
        EXPECT_TRUE(runEventLoopUntil([&] { return documents.documentForWindow(window) == nullptr; }))
            << "the password window goes";
        EXPECT_EQ(documents.documents().size(), 1);
    }
}
