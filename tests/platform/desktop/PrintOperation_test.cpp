/*
 * Prints small text pages to PDF files in a temporary folder and checks the result, the pages
 * drawn and what is left on disk. textPages builds an operation and runToEnd returns what its
 * completion was given. The print panel is answered by a scripted presenter, switched off, or, in
 * the last test, really shown. Where progress matters, a test clock is moved on by hand as pages
 * go out, and Cancel is clicked from inside the pagePrinted signal.
 */
#include "platform/core/RunLoop.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/EventLoop.h"
#include "support/PrintPanelAnswer.h"
#include "support/ScriptedPresenter.h"
#include "support/TestClock.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace wf;

namespace {

// Page numbers passed to the drawing function start at 1. The list is held by bare pointer, so it
// must outlive the operation; null means the pages are not recorded.
std::shared_ptr<PrintOperation> textPages(int count, QList<int>* drawn = nullptr) {
    return std::make_shared<PrintOperation>(
        count,
        [drawn](QPainter& painter, int page) {
            painter.drawText(QPointF(72, 72), QStringLiteral("Page %1").arg(page));
            if (drawn)
                drawn->append(page);
        },
        PrintInfo());
}

// Works only for runs that finish inside run(): the completion writes to locals of this function
// by reference, so a call after the return would write to dead variables.
PrintResult runToEnd(PrintOperation& operation) {
    PrintResult result;
    bool done = false;
    operation.run(nullptr, [&](const PrintResult& r) {
        result = r;
        done = true;
    });
    EXPECT_TRUE(done);
    return result;
}

} // namespace

TEST(PrintOperation, PrintsEveryPageThroughThePanelAndTellsCancelsAndFailuresTruly) {
    QTemporaryDir dir;
    // Each expectation answers one run of the panel, so it has to be queued before the run that
    // uses it.
    ScriptedSheetPresenter presenter(test::failTest());

    const QString path = dir.filePath("three.pdf");
    presenter.expectPrintPanel(path);
    QList<int> drawn;
    auto operation = textPages(3, &drawn);
    PrintResult result = runToEnd(*operation);
    EXPECT_EQ(result.status, PrintResult::Printed);
    EXPECT_EQ(result.pagesPrinted, 3);
    EXPECT_EQ(drawn, (QList<int>{1, 2, 3}));
    EXPECT_TRUE(QFile::exists(path));

    presenter.expectPrintPanel(QString()); // the user cancels the panel
    result = runToEnd(*textPages(3));
    EXPECT_EQ(result.status, PrintResult::Cancelled);

    const QString unwritable = dir.filePath("no/such/folder/out.pdf");
    presenter.expectPrintPanel(unwritable);
    result = runToEnd(*textPages(2));
    EXPECT_EQ(result.status, PrintResult::Failed);
    EXPECT_EQ(result.reason, "The file could not be written.");
    EXPECT_EQ(result.path, unwritable);

    // With no pages the run fails instead of leaving an empty PDF at the chosen path.
    auto none = textPages(0);
    none->setShowsPrintPanel(false);
    none->setOutputFileName(dir.filePath("none.pdf"));
    result = runToEnd(*none);
    EXPECT_EQ(result.status, PrintResult::Failed);
    EXPECT_FALSE(QFile::exists(dir.filePath("none.pdf")));
}

// Cancel in the progress panel stops the run before its next page and leaves no partial file behind.
TEST(PrintOperation, CancelInTheProgressPanelStopsBetweenPagesAndRemovesThePdf) {
    test::TestClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath("cancelled.pdf");
    QList<int> drawn;
    auto operation = textPages(10, &drawn);
    operation->setShowsPrintPanel(false);
    operation->setOutputFileName(path);
    QList<int> progressSeen;
    QObject::connect(operation.get(), &PrintOperation::pagePrinted, [&](int page, int) {
        QProgressDialog* panel = operation->progressPanel();
        // ASSERT leaves only this lambda, not the test, but that is enough to keep the lines below
        // from using a null panel.
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        progressSeen.append(panel->value());
        // The panel shows 0 at pages 1 and 2, when at most 0.1 seconds have passed. Page 2 brings
        // the total to 0.44, past the interval, so the panel moves to 2 before page 3 is reported.
        // The 0.1 added at page 3 is too little for another update, so page 4 still sees 2.
        clock.advance(page == 2 ? 0.34 : 0.1); // the panel is brought up to date every 0.33 seconds
        // The click lands while page 4 is being reported, so page 4 counts as drawn and page 5 is
        // never started.
        if (page == 4)
            panel->findChild<QPushButton*>()->click();
    });
    const PrintResult result = runToEnd(*operation);
    EXPECT_EQ(result.status, PrintResult::Cancelled);
    EXPECT_EQ(drawn, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(progressSeen, (QList<int>{0, 0, 2, 2}));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(operation->progressPanel(), nullptr);
}

// A file already at the chosen path (last month's report) stays as it was until a print of it is whole; a whole
// print replaces it with the old file's permissions and leaves nothing else in the folder.
TEST(PrintOperation, AFileAlreadyThereIsKeptByACancelledPrintAndReplacedByAWholeOne) {
    test::TestClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    const QByteArray earlier("last month's pages");
    auto writeEarlier = [&] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    };
    // A file that is missing or cannot be opened reads as empty, which differs from the earlier
    // text, so a lost report fails the comparison.
    auto contents = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    writeEarlier();
    // The group may read and others may not, a mix that can be recognised again after the file has
    // been replaced.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                    QFileDevice::WriteUser | QFileDevice::ReadGroup);

    auto cancelled = textPages(5);
    cancelled->setShowsPrintPanel(false);
    cancelled->setOutputFileName(path);
    QObject::connect(cancelled.get(), &PrintOperation::pagePrinted, [&](int page, int) {
        // Half a second is more than the 0.33 second interval, so an update of the panel is due at
        // each page.
        clock.advance(0.5);
        if (page == 2)
            cancelled->progressPanel()->findChild<QPushButton*>()->click();
    });
    EXPECT_EQ(runToEnd(*cancelled).status, PrintResult::Cancelled);
    EXPECT_EQ(contents(), earlier);

    auto whole = textPages(2);
    whole->setShowsPrintPanel(false);
    whole->setOutputFileName(path);
    const PrintResult printed = runToEnd(*whole);
    EXPECT_EQ(printed.status, PrintResult::Printed);
    EXPECT_EQ(printed.path, path);
    EXPECT_TRUE(contents().startsWith("%PDF"));
    // Masks out all but two bits: group reading must still be there, and reading by others must
    // not have been added.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::ReadGroup);
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
}

// Many pages chosen in the toolkit's own print panel, on a slow printer that brings the progress panel up to date
// at every page: the pages go out once the panel has returned, and the panel, which deletes itself when closed, is
// not read after it has gone. The window is whole afterwards and prints again.
TEST(PrintOperation, ALongPrintFromTheRealPanelLeavesTheProgramWhole) {
    test::TestClock clock;
    QTemporaryDir dir;
    QtSheetPresenter dialogs;
    // Puts the real dialogs in place as the current presenter for the length of this test.
    ScopedSheetPresenter scoped(dialogs);
    QWidget window;
    window.resize(500, 400);
    window.show();
    constexpr int Pages = 12;
    for (const char* name : {"first.pdf", "again.pdf"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        test::PrintPanelAnswer answer(path);
        auto operation = std::make_shared<PrintOperation>(
            Pages,
            [&](QPainter& painter, int page) {
                painter.drawText(QPointF(72, 72), QStringLiteral("Page %1").arg(page));
                // Going past the interval on every page makes each page due for a progress update,
                // as on a slow printer.
                clock.advance(PrintOperation::ProgressInterval + 0.1);
            },
            PrintInfo());
        std::optional<PrintResult> result;
        // The run may still be going when this returns, so the result is an optional that the
        // event loop waits on; the operation and the answer object stay in scope until then.
        operation->run(&window, [&](const PrintResult& r) { result = r; });
        ASSERT_TRUE(runEventLoopUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
        EXPECT_EQ(answer.answered(), 1);
        EXPECT_EQ(result->status, PrintResult::Printed) << result->reason.toStdString();
        EXPECT_EQ(result->pagesPrinted, Pages);
        EXPECT_GT(QFile(path).size(), 0);
        // A few turns of the event loop let deferred deletions happen before the window's children
        // are searched.
        test::runTurns(3);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.findChild<QPrintDialog*>(), nullptr) << "the panel is let go once closed";
    }
}
