/*
 * Runs the cheque printing sheet from opening to answer and checks the PDFs it writes, the print
 * stamps on the cheques and the undo step. The fixture builds four cheques, printers that write
 * PDFs, and a presenter that plays scripted answers. A test queues its script first and then calls
 * beginPrintingCheques. The script works the controls while the sheet is up, and the answer
 * arrives through a callback that the test waits for by running the event loop. Some tests build
 * the controller directly, and one shows it for real over a window.
 */
#include "../support/ChequeBooks.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "support/TestClock.h"

#include "platform/core/ModalDepth.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/HelpService.h"
#include "platform/store/ObjectContext.h"
#include "reports/ChequeSheetPainter.h"
#include "reports/ChequeTemplatePrinting.h"
#include "reports/ui/ChequePrintPreview.h"
#include "reports/ui/ChequePrintingWindowController.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLayout>
#include <QPdfDocument>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace wf::test {
namespace {

// Printers that write PDFs: "Desk" into a folder, "Broken" somewhere that cannot be written.
class PdfPrinters : public Printers {
public:
    explicit PdfPrinters(QString folder) : m_folder(std::move(folder)) {}
    QStringList printerNames() const override { return {QStringLiteral("Desk"), QStringLiteral("Broken")}; }
    std::optional<QRectF> imageableArea(const QString&, const QSizeF& paper) const override {
        // The whole paper, with no unprintable margin, so the layout is not narrowed by the
        // printer.
        return QRectF(QPointF(0, 0), paper);
    }
    // A fresh printer for each request. "Desk" writes to one fixed path, so a later print replaces
    // the earlier file; "Broken" points into a folder that does not exist, so opening its file
    // fails.
    std::shared_ptr<QPrinter> printer(const QString& name) const override {
        auto p = std::make_shared<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(name == QStringLiteral("Desk") ? pdfPath()
                                                            : QStringLiteral("/nonexistent-folder/x/cheques.pdf"));
        return p;
    }
    QString pdfPath() const { return m_folder + QStringLiteral("/cheques.pdf"); }

private:
    QString m_folder;
};

// The order of the members matters: the printers take their folder from the temporary directory
// and so come after it, and the scoped presenter refers to the scripted one and so comes after
// that and is gone first.
class ChequePrintingSheetTest : public ::testing::Test, public ChequeBooks {
protected:
    ChequePrintingSheetTest() : printers(dir.path()) {
        // Dated out of order, entered in yet another order.
        cheques = {cheque(QDate(2026, 3, 3), 30.5, QStringLiteral("103")),
                   cheque(QDate(2026, 3, 1), 12.05, QStringLiteral("101")),
                   cheque(QDate(2026, 3, 4), 7.25, QStringLiteral("104")),
                   cheque(QDate(2026, 3, 2), 99, QStringLiteral("102"))};
        // Settles the new cheques and then empties the undo stack, so that a later single undo can
        // take back nothing but the printing.
        context->processPendingChanges();
        context->undoManager()->removeAllActions();
    }
    // Opens the sheet, lets the script fill it, and answers `result`; returns whether cheques were stamped.
    // `alert`: the title of the alert the print is to end with.
    std::optional<bool> runSheet(int result, const QString& printer = QStringLiteral("Desk"),
                                 const QString& alert = QString()) {
        // Stays empty until the callback runs, which tells an answer of false from no answer at
        // all.
        std::optional<bool> stamped;
        // The script is queued before the sheet is opened. It runs while the sheet is up, and what
        // it returns is the sheet's answer.
        presenter.expectSheet(QStringLiteral("ChequePrintingWindowController"), [&](QDialog* dialog) {
            auto* sheet = static_cast<ChequePrintingWindowController*>(dialog);
            sheet->setAllTicked(true);
            sheet->partialPageButton()->setChecked(true);
            // Two cheques on the first sheet leave two of the four for another, hence the two
            // sheets expected below.
            sheet->firstPageChequesOutlet()->setValue(2);
            sheet->printerSelectionOutlet()->setCurrentText(printer);
            const ChequePrintJob* job = sheet->job();
            EXPECT_EQ(job->plan().sheetCount(), 2);
            EXPECT_EQ(sheet->shownSheet(), 1);
            EXPECT_FALSE(sheet->previewImage().isNull());
            if (!alert.isEmpty())
                presenter.expectAlert(alert, Alert::FirstButton);
            return result;
        });
        ChequePrintingWindowController::beginPrintingCheques(cheques, printers, nullptr, [&](bool s) { stamped = s; });
        // The answer may come after the call returns. Waiting here also keeps the local variable
        // alive for the callback, which holds it by reference.
        EXPECT_TRUE(runEventLoopUntil([&] { return stamped.has_value(); }));
        return stamped;
    }
    // Sheets let go of themselves later; they go before the books do.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // True as soon as one cheque is stamped, so a false result means that none is.
    bool anyStamped() const {
        return std::any_of(cheques.begin(), cheques.end(), [](LedgerTransaction* c) { return c->chequePrinted(); });
    }

    // A fixed time, so the print date can be compared for equality.
    TestClock clock{QDateTime(QDate(2026, 4, 1), QTime(9, 0), Qt::UTC)};
    QTemporaryDir dir;
    PdfPrinters printers;
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    QList<LedgerTransaction*> cheques;
};

TEST_F(ChequePrintingSheetTest, PrintsPlannedSheetsAndStampsInOneStep) {
    // Compared with an optional holding true, so a callback that did not come fails just as an
    // answer of false does.
    ASSERT_EQ(runSheet(ChequePrintingWindowController::PrintChosen), std::optional<bool>(true));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(printers.pdfPath()), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 2);
    // The cheques went in as 103, 101, 104, 102. Finding 101 and 102 on the first page and the
    // other two on the second shows that they are printed by date.
    const QString first = pdf.getAllText(0).text();
    const QString second = pdf.getAllText(1).text();
    EXPECT_TRUE(first.contains(QStringLiteral("101")) && first.contains(QStringLiteral("102"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("103")));
    EXPECT_TRUE(second.contains(QStringLiteral("103")) && second.contains(QStringLiteral("104")));
    EXPECT_TRUE(first.contains(QStringLiteral("*12.05")));
    EXPECT_TRUE(first.contains(QStringLiteral("twelve and 5/100")));
    // The second cheque of a sheet is one cheque height below the first.
    const QPdfSelection n101 = pdf.getSelectionAtIndex(0, int(first.indexOf(QStringLiteral("101"))), 3);
    const QPdfSelection n102 = pdf.getSelectionAtIndex(0, int(first.indexOf(QStringLiteral("102"))), 3);
    EXPECT_NEAR(n102.boundingRectangle().top() - n101.boundingRectangle().top(), 264, 2);

    for (LedgerTransaction* c : cheques) {
        // The stamp comes from the test's clock, and printing also takes the tick off.
        EXPECT_EQ(c->chequePrintDate(), clock.currentDateTime());
        EXPECT_FALSE(c->selectedForPrint());
    }
    // Lets the context take in the stamps before the undo manager is asked about them.
    context->processPendingChanges();
    UndoManager* undo = context->undoManager();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Print Cheques"));
    // One undo has to clear the stamps of all four cheques, not just of the last one.
    undo->undo();
    EXPECT_FALSE(anyStamped());
    // A scripted answer left over would mean that a sheet or alert failed to appear.
    EXPECT_EQ(presenter.pendingCount(), 0);
}

TEST_F(ChequePrintingSheetTest, CancelAndAFailingPrinterStampNothing) {
    // Cancelling still answers, with false, although the script had ticked the cheques and laid
    // out the sheets.
    EXPECT_EQ(runSheet(ChequePrintingWindowController::Cancelled), std::optional<bool>(false));
    // A printer that fails says so.
    EXPECT_EQ(runSheet(ChequePrintingWindowController::PrintChosen, QStringLiteral("Broken"),
                       QStringLiteral("The cheques could not be printed.")),
              std::optional<bool>(false));
    // The answer can arrive before the alert has been dealt with, so the test waits for the script
    // to run out.
    EXPECT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
    EXPECT_FALSE(anyStamped());
    for (LedgerTransaction* c : cheques)
        EXPECT_FALSE(c->selectedForPrint());
    EXPECT_EQ(presenter.pendingCount(), 0);
    // Opening never chose a printer for the template.
    EXPECT_TRUE(chequeTemplate->printerName().isEmpty());
}

TEST_F(ChequePrintingSheetTest, OneTickLaysOutOnceAndTheTemplatesCountBoundsTheFirstSheet) {
    // Built directly, with no presenter, so the test can watch it between turns of the event loop.
    ChequePrintingWindowController sheet(printers);
    ASSERT_TRUE(sheet.loadTransactions(cheques));
    // Lets the layout that loading asks for take place first, so it is not counted with the ticks.
    runTurns(2);
    const int before = sheet.layoutCount();
    // Three changes in the same turn of the event loop; together they must cost one layout, not
    // three.
    sheet.setAllTicked(true);
    sheet.setTicked(cheques[0], false);
    sheet.setTicked(cheques[0], true);
    runTurns(2);
    EXPECT_EQ(sheet.layoutCount(), before + 1);
    EXPECT_EQ(sheet.job()->cheques().size(), 4);
    // The first sheet cannot be asked to hold more cheques than the template puts on a page, which
    // is two here.
    EXPECT_EQ(sheet.firstPageChequesOutlet()->maximum(), 2);
    EXPECT_TRUE(sheet.partialPageButton()->isEnabled());

    // A cheque deleted while the sheet is open drops out of it.
    context->deleteObject(cheques[1]);
    context->processPendingChanges();
    sheet.setTicked(cheques[0], true);
    sheet.useTodaysDateButton()->setChecked(true);
    // No turn of the event loop comes between the changes and this, so asking for the job has to
    // bring it up to date by itself.
    EXPECT_EQ(sheet.job()->cheques().size(), 3);
    EXPECT_EQ(sheet.cheques().size(), 3);
}

// Without a printer the sheet still prints: its Print button goes through the print panel to a PDF, which only
// a file written whole stamps.
TEST_F(ChequePrintingSheetTest, WithoutAPrinterPrintGoesThroughThePrintPanelToAPdf) {
    // Names no printer, knows no printable area and hands out a null printer, so the sheet has
    // just the file to offer.
    class NoPrinters : public Printers {
    public:
        QStringList printerNames() const override { return {}; }
        std::optional<QRectF> imageableArea(const QString&, const QSizeF&) const override { return {}; }
        std::shared_ptr<QPrinter> printer(const QString&) const override { return nullptr; }
    } none;
    const QString pdfPath = dir.filePath(QStringLiteral("written.pdf"));
    struct Case {
        const char* what;
        QString panelAnswer; // empty: the panel is cancelled
        bool written;
    };
    // The two failing cases come first, while the cheques are still unstamped. The one that
    // succeeds comes last, because it stamps them and leaves the file that is examined after the
    // loop.
    for (const Case& c : {Case{"panel cancelled", QString(), false},
                          Case{"folder missing", QStringLiteral("/nonexistent-folder/x/cheques.pdf"), false},
                          Case{"written", pdfPath, true}}) {
        SCOPED_TRACE(c.what);
        std::optional<bool> stamped;
        presenter.expectSheet(QStringLiteral("ChequePrintingWindowController"), [&](QDialog* dialog) {
            auto* sheet = static_cast<ChequePrintingWindowController*>(dialog);
            // The file is the one entry, already chosen, and Print is enabled without the user
            // picking anything.
            EXPECT_EQ(sheet->printerSelectionOutlet()->count(), 1);
            EXPECT_EQ(sheet->printerSelectionOutlet()->currentText(), QStringLiteral("Print to File (PDF)"));
            EXPECT_TRUE(sheet->printButton()->isEnabled());
            sheet->setAllTicked(true);
            // Queued before the click, because the panel opens while the click is being handled.
            // The alert is expected just where a path was given that cannot be written; cancelling
            // the panel brings none.
            presenter.expectPrintPanel(c.panelAnswer);
            if (!c.panelAnswer.isEmpty() && !c.written)
                presenter.expectAlert(QStringLiteral("The cheques could not be printed."), Alert::FirstButton);
            sheet->printButton()->click();
            // The click has already settled the sheet, so its own result is passed on instead of
            // one made up by the script.
            return sheet->result();
        });
        ChequePrintingWindowController::beginPrintingCheques(cheques, none, nullptr, [&](bool s) { stamped = s; });
        ASSERT_TRUE(runEventLoopUntil([&] { return stamped.has_value(); }));
        // The answer and the stamps must agree: both true for the written file, both false for the
        // cancelled panel and the missing folder.
        EXPECT_EQ(*stamped, c.written);
        EXPECT_EQ(anyStamped(), c.written);
        EXPECT_EQ(presenter.pendingCount(), 0);
    }
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    // No partial first page is set here, so the four cheques fill two sheets of two.
    ASSERT_EQ(pdf.pageCount(), 2);
    // The sheet is the template's paper, the cheques where the template puts them.
    EXPECT_NEAR(pdf.pagePointSize(0).width(), chequeTemplate->size().width(), 1);
    EXPECT_NEAR(pdf.pagePointSize(0).height(), chequeTemplate->size().height(), 1);
    EXPECT_TRUE(pdf.getAllText(0).text().contains(QStringLiteral("*12.05")));
    EXPECT_TRUE(pdf.getAllText(1).text().contains(QStringLiteral("104")));
}

// A template turned to landscape prints on landscape pages, each holding its whole sheet as the preview shows it,
// a field beyond the width of the upright paper included, whether to a printer or to a file.
TEST_F(ChequePrintingSheetTest, ALandscapeTemplatePrintsWholeLandscapeSheets) {
    // Turned before the paper size is read below, so that size is already the landscape one.
    chequeTemplate->setOrientation(ChequeTemplate::Landscape);
    chequeTemplate->setChequesPerPage(2);
    chequeTemplate->setChequeHeight(300);
    // The number field now spans 700 to 760 from the left. The cheque numbers can show up in the
    // PDF just when the full landscape width is printed.
    numberField->setFrame(QRectF(700, 10, 60, 20));
    const QSizeF paper = chequeTemplate->size();
    // Guards the test itself: on narrower paper the field would lie off the sheet and the text
    // checks would prove nothing.
    ASSERT_GT(paper.width(), 700);
    const QString toFile = dir.filePath(QStringLiteral("landscape.pdf"));
    struct Case {
        const char* what;
        QString printer;
        QString written;
    };
    for (const Case& c : {Case{"a printer", QStringLiteral("Desk"), printers.pdfPath()},
                          Case{"a file", QStringLiteral("Print to File (PDF)"), toFile}}) {
        SCOPED_TRACE(c.what);
        // The first case leaves the cheques stamped, so the marks are taken off before each run.
        for (LedgerTransaction* cheque : cheques)
            cheque->setChequePrinted(false);
        std::optional<bool> stamped;
        presenter.expectSheet(QStringLiteral("ChequePrintingWindowController"), [&](QDialog* dialog) {
            auto* sheet = static_cast<ChequePrintingWindowController*>(dialog);
            sheet->setAllTicked(true);
            sheet->printerSelectionOutlet()->setCurrentText(c.printer);
            EXPECT_EQ(sheet->job()->plan().sheetCount(), 2);
            // The preview has to be turned as well, not just the printed pages.
            EXPECT_GT(sheet->previewImage().width(), sheet->previewImage().height());
            if (c.written == toFile)
                presenter.expectPrintPanel(toFile);
            // Goes through the sheet's real button and not a scripted answer, so the page set-up
            // of the actual print is what gets tested.
            sheet->printButton()->click();
            return sheet->result();
        });
        ChequePrintingWindowController::beginPrintingCheques(cheques, printers, nullptr, [&](bool s) { stamped = s; });
        ASSERT_TRUE(runEventLoopUntil([&] { return stamped.has_value(); }));
        EXPECT_TRUE(*stamped);
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(c.written), QPdfDocument::Error::None);
        ASSERT_EQ(pdf.pageCount(), 2);
        for (int page = 0; page < 2; ++page) {
            EXPECT_NEAR(pdf.pagePointSize(page).width(), paper.width(), 1) << page;
            EXPECT_NEAR(pdf.pagePointSize(page).height(), paper.height(), 1) << page;
        }
        const QString first = pdf.getAllText(0).text();
        const QString second = pdf.getAllText(1).text();
        // The first two cheques by date, each with its number and amount, and one amount in words.
        // A missing number points to the right edge being cut off.
        for (const char* text : {"101", "102", "*12.05", "*99.00", "twelve and 5/100"})
            EXPECT_TRUE(first.contains(QString::fromUtf8(text))) << text << " in " << first.toStdString();
        for (const char* text : {"103", "104", "*30.50", "*7.25"})
            EXPECT_TRUE(second.contains(QString::fromUtf8(text))) << text << " in " << second.toStdString();
        EXPECT_EQ(presenter.pendingCount(), 0);
    }
}

// The preview's Print is the sheet's own Print: the printer chosen in the sheet, the print panel for a file, the
// alert for a file that could not be written, and stamping only what went out whole.
TEST_F(ChequePrintingSheetTest, ThePreviewsPrintIsTheSheetsPrint) {
    const QString filePath = dir.filePath(QStringLiteral("from-preview.pdf"));
    const QString toFile = QStringLiteral("Print to File (PDF)");
    struct Case {
        const char* what;
        QString printer;
        // Three states: no value means that no panel may open, an empty string means that it opens
        // and is cancelled, and a path is the file chosen in it.
        std::optional<QString> panel; // the print panel's answer, when one opens; empty cancels it
        bool alert;                   // "The cheques could not be printed."
        QString written;              // the PDF holding the sheets; none: nothing is stamped
    };
    for (const Case& c : {Case{"a printer", QStringLiteral("Desk"), std::nullopt, false, printers.pdfPath()},
                          Case{"a file", toFile, filePath, false, filePath},
                          Case{"the print panel cancelled", toFile, QString(), false, QString()},
                          Case{"a file that cannot be written", toFile,
                               QStringLiteral("/nonexistent-folder/x/cheques.pdf"), true, QString()}}) {
        SCOPED_TRACE(c.what);
        std::optional<bool> stamped;
        presenter.expectSheet(QStringLiteral("ChequePrintingWindowController"), [&](QDialog* dialog) {
            auto* sheet = static_cast<ChequePrintingWindowController*>(dialog);
            sheet->setAllTicked(true);
            sheet->partialPageButton()->setChecked(true);
            sheet->firstPageChequesOutlet()->setValue(2);
            sheet->printerSelectionOutlet()->setCurrentText(c.printer);
            // Queued from inside the sheet's own script, since the preview opens on top of the
            // sheet and ends before it. This script runs during the click on the preview button
            // further down.
            presenter.expectSheet(QStringLiteral("ChequePrintPreview"), [&](QDialog* shown) {
                auto* preview = static_cast<ChequePrintPreview*>(shown);
                // While the preview is up the sheet knows it; once it has ended, the pointer has
                // to be null again, as checked after the click.
                EXPECT_EQ(sheet->printPreview(), preview);
                EXPECT_EQ(preview->sheetCount(), 2);
                preview->printButton()->click();
                return preview->result();
            });
            // Panel and alert are queued ahead of the preview button, because the whole print runs
            // within that one click.
            if (c.panel)
                presenter.expectPrintPanel(*c.panel);
            if (c.alert)
                presenter.expectAlert(QStringLiteral("The cheques could not be printed."), Alert::FirstButton);
            sheet->previewButton()->click();
            EXPECT_EQ(sheet->printPreview(), nullptr);
            // The script does not press the sheet's own Print; the result was set by the print
            // started from the preview.
            return sheet->result();
        });
        ChequePrintingWindowController::beginPrintingCheques(cheques, printers, nullptr, [&](bool s) { stamped = s; });
        ASSERT_TRUE(runEventLoopUntil([&] { return stamped.has_value(); }));
        EXPECT_EQ(presenter.pendingCount(), 0);
        // An empty path stands for nothing written, so the answer and the stamps are both held
        // against it.
        EXPECT_EQ(*stamped, !c.written.isEmpty());
        EXPECT_EQ(anyStamped(), !c.written.isEmpty());
        for (LedgerTransaction* ch : cheques)
            EXPECT_FALSE(ch->selectedForPrint());
        // The cases that write nothing stamp nothing either, so there is no file to read and no
        // step to undo.
        if (c.written.isEmpty())
            continue;
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(c.written), QPdfDocument::Error::None);
        EXPECT_EQ(pdf.pageCount(), 2);
        EXPECT_TRUE(pdf.getAllText(0).text().contains(QStringLiteral("*12.05")));
        // Unstamped again for the next case.
        context->processPendingChanges();
        // One undo takes back the stamps of this print; the next case would otherwise start with
        // stamped cheques and prove nothing about its own.
        context->undoManager()->undo();
        ASSERT_FALSE(anyStamped());
    }
}

// The preview draws each sheet as the printing draws it, and its Close goes back to the sheet, still open, which
// its own Cancel then ends without stamping.
TEST_F(ChequePrintingSheetTest, ThePreviewDrawsThePrintedSheetsAndItsCloseReturnsToTheSheet) {
    std::optional<bool> stamped;
    presenter.expectSheet(QStringLiteral("ChequePrintingWindowController"), [&](QDialog* dialog) {
        auto* sheet = static_cast<ChequePrintingWindowController*>(dialog);
        sheet->setAllTicked(true);
        presenter.expectSheet(QStringLiteral("ChequePrintPreview"), [&](QDialog* shown) {
            auto* preview = static_cast<ChequePrintPreview*>(shown);
            EXPECT_EQ(preview->sheetCount(), 2);
            // The first sheet as the view shows it, beside the same sheet drawn alone; the border is the view's.
            preview->resize(preview->sizeHint());
            preview->layout()->activate();
            QWidget* viewport = preview->sheetsView()->viewport();
            // In RGB32 a pixel reads as fully opaque, so whole pixel values can be compared with
            // those of the sheet drawn alone.
            const QImage seen = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Drawn at a scale of 1.0, so one pixel of this image matches one of the view without
            // any resampling.
            const QImage printed =
                ChequeSheetPainter::renderSheet(sheet->job()->sheetFields(0), chequeTemplate->size(), 1.0);
            // The sheet is centred across the viewport but keeps at least 16 from the left edge,
            // and starts 16 from the top. A viewport 800 wide with a sheet 600 wide puts it at
            // 100; one 620 wide would give 10, so 16 is used.
            const QPoint corner(std::max(16, (viewport->width() - printed.width()) / 2), 16);
            // Covers the part of the sheet that the viewport shows, less the last row. The loops
            // also skip the outermost pixels, where the view draws its border.
            const int rows = std::min(printed.height(), seen.height() - corner.y()) - 1;
            EXPECT_GT(rows, 100);
            int differing = 0, ink = 0;
            for (int y = 1; y < rows; ++y)
                for (int x = 1; x < printed.width() - 1; ++x) {
                    const QRgb p = printed.pixel(x, y);
                    // Counts pixels that differ and, separately, those that are not white. The
                    // second count is needed because two blank sheets would agree as well.
                    differing += seen.pixel(corner + QPoint(x, y)) != p;
                    ink += p != qRgb(255, 255, 255);
                }
            EXPECT_EQ(differing, 0);
            EXPECT_GT(ink, 100);
            preview->closeButton()->click();
            return preview->result();
        });
        sheet->previewButton()->click();
        EXPECT_EQ(sheet->printPreview(), nullptr);
        // Closing the preview must not end the sheet with any other result than the one it had
        // before.
        EXPECT_EQ(sheet->result(), ChequePrintingWindowController::Cancelled);
        // Still open: its ticks stand until it ends.
        EXPECT_TRUE(cheques[0]->selectedForPrint());
        // Found by its object name, so renaming the button breaks this line at run time and not
        // when compiling.
        sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        return sheet->result();
    });
    ChequePrintingWindowController::beginPrintingCheques(cheques, printers, nullptr, [&](bool s) { stamped = s; });
    ASSERT_TRUE(runEventLoopUntil([&] { return stamped.has_value(); }));
    EXPECT_FALSE(*stamped);
    EXPECT_FALSE(anyStamped());
    // Neither drawing the preview nor closing it may create the printer's file.
    EXPECT_FALSE(QFile::exists(printers.pdfPath()));
    for (LedgerTransaction* c : cheques)
        EXPECT_FALSE(c->selectedForPrint());
    EXPECT_EQ(presenter.pendingCount(), 0);
}

// Shown for real over a window: the sheet closing, or its window going, with the preview open closes the preview
// first and leaves no window, modal session or answer behind.
TEST_F(ChequePrintingSheetTest, ClosingTheSheetWithThePreviewOpenLeavesTheProgramWhole) {
    // Takes the place of the fixture's scripted presenter for this test, so real windows open and
    // nothing is answered by a script.
    QtSheetPresenter shownForReal;
    ScopedSheetPresenter real(shownForReal);
    for (const bool windowGoes : {false, true}) {
        SCOPED_TRACE(windowGoes ? "its window goes" : "the sheet closes");
        // Held by a pointer so that one case can destroy the window in the middle of the session.
        auto window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        std::optional<bool> stamped;
        ChequePrintingWindowController::beginPrintingCheques(cheques, printers, window.get(),
                                                             [&](bool s) { stamped = s; });
        // The sheet belongs to the window, which is how it is found. The guarded pointer turns
        // null when the sheet is deleted, which is what the end of the loop checks; the preview is
        // held the same way.
        QPointer<ChequePrintingWindowController> sheet = window->findChild<ChequePrintingWindowController*>();
        ASSERT_TRUE(sheet);
        // Opening may take some turns of the event loop, so the controls are used once the sheet
        // is on screen.
        ASSERT_TRUE(runEventLoopUntil([&] { return sheet->isVisible(); }));
        sheet->setAllTicked(true);
        sheet->previewButton()->click();
        QPointer<ChequePrintPreview> preview = sheet->printPreview();
        ASSERT_TRUE(preview);
        ASSERT_TRUE(runEventLoopUntil([&] { return preview->isVisible(); }));
        EXPECT_EQ(preview->sheetCount(), 2);

        if (windowGoes)
            window.reset();
        else
            sheet->close();
        // Checked at once, before the event loop runs: the preview must already be hidden or gone
        // when the close or the deletion returns.
        EXPECT_TRUE(!preview || !preview->isVisible());
        if (!windowGoes) {
            // Its answer still comes, once: nothing stamped, every tick taken off.
            ASSERT_TRUE(runEventLoopUntil([&] { return stamped.has_value(); }));
            EXPECT_FALSE(*stamped);
            for (LedgerTransaction* c : cheques)
                EXPECT_FALSE(c->selectedForPrint());
        }
        // Lets queued work run and then delivers the deferred deletions by hand, since merely
        // processing events can leave those waiting. The guarded pointers below must be null after
        // this.
        runTurns(3);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(preview);
        EXPECT_FALSE(sheet);
        // A depth left above zero would mean that a modal session is still counted although both
        // dialogs are gone.
        EXPECT_EQ(ModalDepth::depth(), 0);
        EXPECT_FALSE(anyStamped());
        // With the window goes whoever asked, so the callback must not run at all, not even with
        // false.
        if (windowGoes)
            EXPECT_FALSE(stamped.has_value());
    }
}

// Beside the printers, the file is offered last; choosing it is no printer of the template's.
TEST_F(ChequePrintingSheetTest, TheFileFollowsThePrintersAndIsNotKeptAsTheTemplatesPrinter) {
    ChequePrintingWindowController sheet(printers);
    ASSERT_TRUE(sheet.loadTransactions(cheques));
    QComboBox* popUp = sheet.printerSelectionOutlet();
    QStringList items;
    for (int i = 0; i < popUp->count(); ++i)
        items << popUp->itemText(i);
    // The printers keep the order in which printerNames gives them, and the first is the one shown
    // on opening.
    EXPECT_EQ(items, (QStringList{"Desk", "Broken", "Print to File (PDF)"}));
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Desk"));
    // The arrow key chooses as the user does: "Broken", then the file.
    for (const char* shown : {"Broken", "Print to File (PDF)"}) {
        // A real key press, sent directly and handled before sendEvent returns. Setting the text
        // from code would not go the way of a user's choice, and that choice is what gets stored
        // in the template.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(popUp, &down);
        EXPECT_EQ(popUp->currentText(), QString::fromLatin1(shown));
    }
    // The first key press stored "Broken"; the second moved on to the file and has to leave the
    // stored name as it was.
    EXPECT_EQ(chequeTemplate->printerName(), QStringLiteral("Broken"));
}

} // namespace

TEST_F(ChequePrintingSheetTest, TheHelpButtonOpensThePrintingChequesTopic) {
    ChequePrintingWindowController sheet(printers);
    // The button is looked up by its object name, so the test depends on that name staying as it
    // is.
    auto* help = sheet.findChild<QPushButton*>("showHelp");
    ASSERT_TRUE(help);
    help->click();
    QTextBrowser* browser = HelpService::shared().browser();
    ASSERT_TRUE(browser);
    // Compares the end of the address, so the topic and its anchor are fixed but not the place the
    // help is loaded from.
    EXPECT_TRUE(browser->source().toString().endsWith(QLatin1String("cheques.html#printingCheques")))
        << browser->source().toString().toStdString();
    // The browser belongs to the shared help service and not to the sheet, so it is closed here
    // and not left open for the next test.
    browser->window()->close();
}

} // namespace wf::test
