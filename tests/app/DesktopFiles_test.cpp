/*
 * Checks how files given to the program become windows: statements open import assistants on a
 * document, books open in windows of their own, and a later start passes its paths to the one
 * already running. The tests call DesktopFiles directly, or have it listen under a name and then
 * send to that name, which must happen in that order. What comes of it is mostly read from the
 * application's visible top-level windows, so a window left over from one step would be counted in
 * the next. Handed-over files arrive through the event loop, so a test runs the loop until a
 * window, log line or alert turns up, and only then checks it.
 */
#include "app/Assistants.h"
#include "app/DesktopFiles.h"
#include "app/handoff/LocalHandOff.h"
#include "app/support/ProgramWindows.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentPasswordWindowController.h"
#include "document/ui/VarnelDocument.h"
#include "library/LibraryWindowSettings.h"
#include "model/AccountingLibrary.h"
#include "model/ManagedObjectUserDefaults.h"
#include "model/UserDefaultsValue.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TypedStreamWriter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/EventLoop.h"
#include "support/Fixtures.h"
#include "support/LegacyArchives.h"
#include "support/ScriptedPresenter.h"
#include "translators/OpenedFiles.h"
#include "translators/Translator.h"
#include "translators/ui/ImportWindowController.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Returns the path even when the save fails. The failure is recorded without stopping, since a
// fatal gtest assertion cannot be used in a function that returns a value.
QString savedBook(const QTemporaryDir& dir, const QString& name) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    const QString path = dir.filePath(name);
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// A saved book with an account of its own, locked by a password.
QString lockedBook(const QTemporaryDir& dir, const QString& name, const QString& password) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    // The password has to be set before the save, so that the file on disk is the locked one.
    document->setDocumentPassword(password);
    const QString path = dir.filePath(name);
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Goes from each top-level widget to its controller and keeps the first visible one of this type.
// Hidden windows are passed over, so a null result also serves as the sign that the window was
// dismissed, even if its object still exists.
VarnelDocument* shownPreviousGenerationWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* shown = dynamic_cast<VarnelDocument*>(WindowController::forWindow(window));
            shown && window->isVisible())
            return shown;
    return nullptr;
}

// Returns the controller itself, so a caller can compare pointers to tell whether the same window
// is still asking.
DocumentPasswordWindowController* shownPasswordWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* asking = dynamic_cast<DocumentPasswordWindowController*>(WindowController::forWindow(widget)))
            if (widget->isVisible())
                return asking;
    return nullptr;
}

// The content is the same OFX statement whatever name is given, so only the name varies between
// copies. Each name must be new in the directory, because QFile::copy does not overwrite.
QString copiedStatement(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile::copy(test::fixturePath(QStringLiteral("translators/checking.ofx")), path);
    return path;
}

// The order is that of Qt's widget list, which promises none, so a test with several assistants
// must sort what it gathers from them.
QList<ImportWindowController*> shownImportAssistants() {
    QList<ImportWindowController*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* assistant = dynamic_cast<ImportWindowController*>(WindowController::forWindow(widget)))
            if (widget->isVisible())
                shown << assistant;
    return shown;
}

} // namespace

// Members are destroyed in reverse order, so their declaration order matters: the presenter
// outlives the scope that refers to it, and the documents outlive the DesktopFiles built on them.
class DesktopFilesRoad : public ::testing::Test {
protected:
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    // Declared before the program, so the directory and its books are removed only after the
    // program's documents are gone.
    QTemporaryDir dir;
    test::ProgramWindows program;
    DesktopFiles files{program.documents};
    void SetUp() override {
        // The starting answer for every test. The test about the last document replaces it with
        // the path of a saved book.
        files.setLastDocument([] { return QString(); });
    }
};

TEST_F(DesktopFilesRoad, StatementsGoToTheFrontDocumentOneAssistantPerFileWithItsFormatFixed) {
    ASSERT_TRUE(program.open(savedBook(dir, "Front.ledger")));
    const QString qif = test::fixturePath(QStringLiteral("../translators/fixtures/books.qif"));
    // The upper-case QFX name checks that the extension is matched without regard to case.
    files.openFiles({copiedStatement(dir, "one.ofx"), copiedStatement(dir, "two.QFX"), qif});
    const QList<ImportWindowController*> shown = shownImportAssistants();
    ASSERT_EQ(shown.size(), 3);
    QStringList given;
    for (ImportWindowController* assistant : shown) {
        EXPECT_EQ(assistant->accountingDocument(), program.document);
        // The format was settled from the file, so the user must not be able to choose another in
        // the assistant.
        EXPECT_FALSE(assistant->fileFormatPopUpButton()->isEnabled());
        ASSERT_EQ(assistant->translator()->importFiles().size(), 1);
        const QString file = assistant->translator()->importFiles().first();
        given << QFileInfo(file).fileName();
        EXPECT_TRUE(assistant->displayFileTextField()->text().contains(file));
        // books.qif must give QIF; one.ofx and two.QFX both fall to the other branch and must give
        // OFX.
        EXPECT_EQ(assistant->translator()->fileFormat(),
                  file.endsWith(QLatin1String(".qif")) ? Translator::QIF : Translator::OFX);
    }
    // The assistants come in no fixed order, so the names are sorted before they are compared with
    // the sorted list.
    given.sort();
    EXPECT_EQ(given, (QStringList{"books.qif", "one.ofx", "two.QFX"}));

    // They are the document's: closing it closes them.
    QList<QPointer<QWidget>> windows;
    // QPointer turns null when its widget is deleted, so the wait below can look at these windows
    // after the close whether they were hidden or destroyed.
    for (ImportWindowController* assistant : shown)
        windows << assistant->window();
    program.documents.closeDocument(program.document, {});
    EXPECT_TRUE(runEventLoopUntil([&] {
        return std::all_of(windows.begin(), windows.end(),
                           [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
    }));
}

TEST_F(DesktopFilesRoad, WithoutADocumentTheLastOneOpensFirstElseTheUserIsTold) {
    const QString statement = copiedStatement(dir, "statement.ofx");
    // The alert is scripted before the call that raises it, together with the button that answers
    // it. The pending count of zero further down proves that it was really shown.
    presenter.expectAlert(QStringLiteral("The file cannot be imported."), Alert::FirstButton);
    EXPECT_FALSE(files.importFile(statement, Translator::OFX));
    EXPECT_TRUE(program.documents.documents().isEmpty());
    EXPECT_TRUE(shownImportAssistants().isEmpty());
    EXPECT_EQ(presenter.pendingCount(), 0);

    const QString last = savedBook(dir, "Last.ledger");
    // The path is captured by value because the fixture's DesktopFiles keeps this function beyond
    // the end of the test body, where the local string is gone.
    files.setLastDocument([last] { return last; });
    ImportWindowController* assistant = files.importFile(statement, Translator::OFX);
    ASSERT_TRUE(assistant);
    AccountingDocument* opened = program.documents.documentForPath(last);
    ASSERT_TRUE(opened);
    EXPECT_EQ(assistant->accountingDocument(), opened);
}

TEST_F(DesktopFilesRoad, ALaterStartHandsItsFilesToTheRunningProgram) {
    ASSERT_TRUE(program.open(savedBook(dir, "Running.ledger")));
    // The process id and the fixture's address make the name unique, so test processes running
    // side by side do not reach each other's listener.
    const QString name =
        QStringLiteral("wrenfold-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(this));
    ASSERT_TRUE(files.listen(name));
    // A second program under the same name is told the first one is there.
    DesktopFiles second(program.documents);
    EXPECT_FALSE(second.listen(name));

    const QString statement = copiedStatement(dir, "handed.ofx");
    // Success here means the message was delivered, not that each path opened. Of the three, only
    // the statement gets an assistant: gone.qif does not exist and relative.qif is not an absolute
    // path.
    ASSERT_TRUE(DesktopFiles::handOff(name, {statement, dir.filePath("gone.qif"), QStringLiteral("relative.qif")}));
    ASSERT_TRUE(runEventLoopUntil([&] { return shownImportAssistants().size() == 1; }));
    EXPECT_EQ(shownImportAssistants().first()->translator()->importFiles(), QStringList{statement});

    // A message that is no list of paths opens nothing.
    ASSERT_TRUE(LocalHandOff::send(name, "{\"not\": \"a list\"}"));
    // Nothing signals that a message was ignored, so the loop gets twenty turns in which a wrong
    // second assistant could appear before the count is taken.
    test::runTurns(20);
    EXPECT_EQ(shownImportAssistants().size(), 1);
    program.documents.closeDocument(program.document, {});
}

// What is not opened is logged, each line with one "Warning: " before it.
TEST_F(DesktopFilesRoad, FilesNotOpenedAreLoggedWithOnePrefix) {
    log::Capture capture;
    const QString picture = dir.filePath("picture.png");
    // Opening for writing creates an empty file, so the picture is refused for its kind and not
    // because it is missing.
    QFile(picture).open(QIODevice::WriteOnly);
    files.openFiles({picture});
    const QString name =
        QStringLiteral("wrenfold-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(this));
    ASSERT_TRUE(files.listen(name));
    ASSERT_TRUE(LocalHandOff::send(name, "{\"not\": \"a list\"}"));
    ASSERT_TRUE(DesktopFiles::handOff(name, {QStringLiteral("relative.qif")}));
    // Three lines are due, one from each refusal: the picture, the message that is no list, and
    // the relative path. The last two come through the loop.
    ASSERT_TRUE(runEventLoopUntil([&] { return capture.lines().size() >= 3; }));
    for (const QString& line : capture.lines()) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("Warning: "))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Warning: Warning"))) << line.toStdString();
    }
    EXPECT_TRUE(capture.contains(QStringLiteral("\"%1\" is neither a document nor a statement").arg(picture)));
    EXPECT_TRUE(capture.contains(QStringLiteral("\"relative.qif\" handed over by another start is not opened.")));
}

// A statement handed to a locked book shows nothing of the book before its password: the password window comes
// to the front, and the import assistant opens only once the password is given.
TEST_F(DesktopFilesRoad, AStatementForALockedBookWaitsForItsPassword) {
    Error error;
    AccountingDocument* locked = program.documents.openDocument(lockedBook(dir, "Locked.ledger", "secret"), &error);
    ASSERT_TRUE(locked) << error.localizedDescription().toStdString();
    ASSERT_TRUE(locked->isLocked());
    DocumentPasswordWindowController* asking = shownPasswordWindow();
    // Kept to show later that the statement brings up no second password window but leaves this
    // one in place.
    ASSERT_TRUE(asking);

    files.openFiles({test::fixturePath(QStringLiteral("../translators/fixtures/books.qif"))});
    // A few turns give an assistant the chance to open too early; without them the empty list
    // would prove nothing.
    test::runTurns(5);
    EXPECT_TRUE(shownImportAssistants().isEmpty());
    EXPECT_EQ(shownPasswordWindow(), asking);

    // A wrong password keeps it waiting; the right one opens the book and then the assistant.
    asking->passwordOutlet()->setText(QStringLiteral("wrong"));
    asking->window()->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    test::runTurns(5);
    EXPECT_TRUE(locked->isLocked());
    EXPECT_TRUE(shownImportAssistants().isEmpty());
    asking->passwordOutlet()->setText(QStringLiteral("secret"));
    asking->window()->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return shownImportAssistants().size() == 1; }));
    EXPECT_FALSE(locked->isLocked());
    EXPECT_EQ(shownImportAssistants().first()->accountingDocument(), locked);
    program.documents.closeDocument(locked, {});
}

// A book holding a window setting of a kind this release does not read opens, the setting skipped with a warning;
// a book that cannot open says why in an alert, also when a later start hands it over, and leaves nothing open.
TEST_F(DesktopFilesRoad, AnUnknownSettingIsSkippedAndABookThatCannotOpenSaysWhy) {
    const QString path = dir.filePath("Settings.ledger");
    {
        auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        AccountingLibrary* library = document->accountingLibrary();
        // Written first as an ordinary setting so that a record exists, which the loop below then
        // gives another type. NO would hide the browser if it were read, so a visible browser
        // later shows that the setting was skipped.
        ManagedObjectUserDefaults::setUserDefaultsValue(
            library, QStringLiteral("NO"), LibraryWindowSettings::Key::browserShown, LibraryWindowSettings::Domain);
        for (UserDefaultsValue* record : library->defaultValues())
            if (record->key() == LibraryWindowSettings::Key::browserShown)
                record->setType(QStringLiteral("NSData"));
        Error error;
        ASSERT_TRUE(document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error));
    }
    const QString name =
        QStringLiteral("wrenfold-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(this));
    ASSERT_TRUE(files.listen(name));
    {
        log::Capture capture;
        ASSERT_TRUE(DesktopFiles::handOff(name, {path}));
        // The document, its window controller and the loaded window may come in different turns,
        // so each is tested before the next is used.
        ASSERT_TRUE(runEventLoopUntil([&] {
            AccountingDocument* opened = program.documents.documentForPath(path);
            DocumentWindowController* window = opened ? program.documents.mainWindowController(opened) : nullptr;
            return window && window->isWindowLoaded() && window->window()->isVisible();
        }));
        EXPECT_TRUE(capture.contains(QStringLiteral("Warning: Unsupported user defaults type: NSData")));
        auto* main = dynamic_cast<AccountingLibraryWindowController*>(
            program.documents.mainWindowController(program.documents.documentForPath(path)));
        ASSERT_TRUE(main);
        EXPECT_TRUE(main->isBrowserVisible()) << "the setting reads as absent";
        // Closed so that the failing attempts below start with no document open and the checks for
        // an empty list mean something.
        program.documents.closeDocument(program.documents.documentForPath(path), {});
    }

    // Whatever stops it on the way is the reason given.
    program.documents.setMainWindowFactory(
        [](AccountingDocument*,
           const DocumentWindowController::WindowDecorator&) -> std::unique_ptr<DocumentWindowController> {
            // The exception must not escape openDocument: its text is expected back in the error,
            // and the half-opened book must be gone from the list.
            Exception::raise(ExceptionName::InternalInconsistency, QStringLiteral("no window for this book"));
        });
    Error error;
    EXPECT_FALSE(program.documents.openDocument(path, &error));
    EXPECT_TRUE(error.localizedDescription().contains("no window for this book"))
        << error.localizedDescription().toStdString();
    EXPECT_TRUE(program.documents.documents().isEmpty());
    presenter.expectAlert(QStringLiteral("The document \"Settings.ledger\" could not be opened."), Alert::FirstButton);
    ASSERT_TRUE(DesktopFiles::handOff(name, {path}));
    // No window will appear to wait for, so the scripted alert being used up is the sign that the
    // handed-over path was dealt with.
    ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
    EXPECT_TRUE(program.documents.documents().isEmpty());
}

// A book handed over by a later start is told by its content, whatever its name, as File > Open tells it: one of
// the previous generation opens its import window, one of ours opens as a book.
TEST_F(DesktopFilesRoad, AHandedOverBookIsToldByItsContentWhateverItsName) {
    const QString name =
        QStringLiteral("wrenfold-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(this));
    ASSERT_TRUE(files.listen(name));
    test::Archive archive;
    // Builds a small archive of the previous generation in memory; the same bytes serve two of the
    // cases under different names.
    const QByteArray previous =
        TypedStreamWriter::archive(test::Archive::ref(archive.make("KXContent", 2)), ByteOrder::Little);
    QFile current(savedBook(dir, "Current.ledger"));
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    const QByteArray ours = current.readAll();
    struct Case {
        QString file;
        QByteArray content;
        // The same old content is tried with an extension and with none, and a current book under
        // a foreign extension, so neither a right, missing nor misleading name can decide the
        // outcome.
        bool previousGeneration;
    } cases[] = {{"Household.kx", previous, true}, {"Household", previous, true}, {"Books.backup", ours, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString path = dir.filePath(c.file);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        // Closed before the hand-over, so the content is flushed to disk when the program reads
        // it.
        file.close();
        ASSERT_TRUE(DesktopFiles::handOff(name, {path}));
        if (c.previousGeneration) {
            ASSERT_TRUE(runEventLoopUntil([&] { return shownPreviousGenerationWindow() != nullptr; }));
            VarnelDocument* shown = shownPreviousGenerationWindow();
            EXPECT_TRUE(shown->instructionsText()->text().contains(c.file));
            shown->cancelButton()->click();
            // The window must be gone before the next case, whose wait would otherwise be met at
            // once by this one.
            EXPECT_TRUE(runEventLoopUntil([&] { return shownPreviousGenerationWindow() == nullptr; }));
            EXPECT_TRUE(program.documents.documents().isEmpty()) << "Cancel makes no book";
        } else {
            ASSERT_TRUE(runEventLoopUntil([&] {
                AccountingDocument* opened = program.documents.documentForPath(path);
                DocumentWindowController* window = opened ? program.documents.mainWindowController(opened) : nullptr;
                return window && window->isWindowLoaded() && window->window()->isVisible();
            }));
            program.documents.closeDocument(program.documents.documentForPath(path), {});
        }
    }
}
