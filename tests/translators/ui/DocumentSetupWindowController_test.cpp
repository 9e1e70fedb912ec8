/*
 * Leads the setup window of a new document through its pages by pressing its own buttons, with
 * sheets, alerts and open panels answered from a script. An answer has to be queued before the
 * click that calls for it, and a pending count of zero shows that all of them were used. Imports
 * run in slices on the event loop, so those tests run the loop until the page, the ledger or the
 * script shows the state they wait for. A read that fails or is aborted must return to the
 * accounts page with the ledger empty.
 */
#include "translators/ui/DocumentSetupWindowController.h"

#include "document/AccountingDocument.h"
#include "document/ui/ErrorRecoveryWindowController.h"
#include "legacy/KXTimerTask.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "support/BookInvariants.h"
#include "support/ScriptedPresenter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

struct SetupWindow {
    SetupWindow() {
        // Done before the window shows, so a choice stored by an earlier test cannot decide which
        // currency is selected.
        UserDefaults::standard().removeObject(AccountingDocument::InternationalCurrencyKey);
        setup.showWindow();
    }
    // The destructor's body runs before the members are destroyed, so the document is still whole
    // when its books are checked.
    ~SetupWindow() { test::expectBookInvariantsAtEnd({document.get()}); }
    // The sheet filled in and answered Add.
    ScriptedSheetPresenter::SheetScript typed(const QString& name, const QString& code, const QString& rate) {
        // Copies the texts, because the script runs later, when the arguments may be gone. It
        // returns 1 for Add; scripts that return 0 close the sheet without adding.
        return [=](QDialog* sheet) {
            DocumentSetupWindowController::sheetField(sheet, DocumentSetupWindowController::NameTag)->setText(name);
            DocumentSetupWindowController::sheetField(sheet, DocumentSetupWindowController::SymbolTag)->setText("¤");
            DocumentSetupWindowController::sheetField(sheet, DocumentSetupWindowController::CodeTag)->setText(code);
            DocumentSetupWindowController::sheetField(sheet, DocumentSetupWindowController::RateTag)->setText(rate);
            return 1;
        };
    }
    // With nothing selected this gives an empty string, so a comparison fails plainly and no null
    // pointer is followed.
    QString selectedName() { return setup.selectedCurrency() ? setup.selectedCurrency()->name() : QString(); }

    // The order of these members matters. The presenter exists before the window that will need
    // it, and the window, which holds a plain pointer to the document, is destroyed before the
    // document is.
    ScriptedSheetPresenter presenter{failTest()};
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    DocumentSetupWindowController setup{document.get()};
};

} // namespace

TEST(DocumentSetupWindowController, OpensOnTheDollarWithTheListsCurrencies) {
    SetupWindow w;
    EXPECT_EQ(w.selectedName(), "US dollar");
    EXPECT_EQ(w.document->accountingLibrary()->homeCurrency()->name(), "Canadian dollar")
        << "the choice counts only once the accounts page loads";
    // Counted while only the enabled currencies are listed, to compare with the longer list after
    // the toggle.
    const int enabled = w.setup.currenciesTableView()->topLevelItemCount();
    w.setup.allCurrenciesButton()->setChecked(true);
    EXPECT_GT(w.setup.currenciesTableView()->topLevelItemCount(), enabled);
    EXPECT_EQ(w.selectedName(), "US dollar") << "the selection survives the toggle";
}

TEST(DocumentSetupWindowController, TheAddCurrencySheetRefusesBadInputAndKeepsWhatWasTyped) {
    SetupWindow w;
    // Every refused or cancelled sheet below must leave this count as it is.
    const qsizetype before = w.document->accountingLibrary()->currencies().size();
    // A zero rate with a taken code: both alerts, in order, then the sheet with the typed values.
    w.presenter.expectSheet("addCurrencySheet", w.typed("Dup", "EUR", "0"));
    w.presenter.expectAlert("Duplicate Currency Code", Alert::FirstButton);
    w.presenter.expectAlert("Invalid Exchange Rate", Alert::FirstButton);
    QString codeShownAgain;
    // The second sheet only reports what it finds in the code field and is then cancelled, which
    // ends the round of retries.
    w.presenter.expectSheet("addCurrencySheet", [&](QDialog* sheet) {
        codeShownAgain =
            DocumentSetupWindowController::sheetField(sheet, DocumentSetupWindowController::CodeTag)->text();
        return 0;
    });
    w.setup.tryToPerform(QStringLiteral("addCurrency:"), {});
    EXPECT_EQ(w.presenter.alertsShown(), (QStringList{"Duplicate Currency Code", "Invalid Exchange Rate"}));
    EXPECT_EQ(codeShownAgain, "EUR");
    EXPECT_EQ(w.selectedName(), "Euro") << "the currency holding the code is selected";

    // A hidden currency's code is refused too, and the hidden currency is shown and selected.
    w.presenter.expectSheet("addCurrencySheet", w.typed("Crown", "ISK", "2"));
    w.presenter.expectAlert("Duplicate Currency Code", Alert::FirstButton);
    w.presenter.expectSheet("addCurrencySheet", [](QDialog*) { return 0; });
    w.setup.tryToPerform(QStringLiteral("addCurrency:"), {});
    // The krona is not among the enabled currencies, so it can be selected only once the full list
    // is switched on.
    EXPECT_TRUE(w.setup.allCurrenciesButton()->isChecked());
    EXPECT_EQ(w.selectedName(), "Icelandic króna");
    EXPECT_EQ(w.document->accountingLibrary()->currencies().size(), before);

    // A good one joins the list, selected, at the dollar's rate over the typed one, also with only the enabled
    // currencies shown.
    w.setup.allCurrenciesButton()->setChecked(false);
    w.presenter.expectSheet("addCurrencySheet", w.typed("Aruban florin", "AWG", "2"));
    w.setup.tryToPerform(QStringLiteral("addCurrency:"), {});
    EXPECT_EQ(w.selectedName(), "Aruban florin");
    // The dollar's rate here is 1.25, and 1.25 / 2 = 0.625.
    EXPECT_DOUBLE_EQ(w.setup.selectedCurrency()->exchangeRate(), 0.625);
    EXPECT_EQ(w.presenter.pendingCount(), 0);
}

TEST(DocumentSetupWindowController, AFailedReadIsTakenBackAndTheChoiceShowsAgain) {
    SetupWindow w;
    QTemporaryDir dir;
    // Two pages forward lies the accounts page, where the way of filling the ledger is chosen.
    w.setup.nextPageButton()->click();
    w.setup.nextPageButton()->click();
    w.setup.setupAccountsMatrix()->button(DocumentSetupWindowController::QIFFiles)->click();
    // Counted after the pages are turned, so that only the read could make a difference to it.
    const qsizetype currencies = w.document->accountingLibrary()->currencies().size();
    // Nothing was created at this path, so the read fails as soon as it tries the file.
    w.presenter.expectOpenPanel(dir.filePath("missing.qif"));
    w.presenter.expectAlert("An error occurred while reading the import file.", Alert::FirstButton);
    w.setup.nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return w.presenter.pendingCount() == 0; }));
    EXPECT_EQ(w.setup.currentPage(), DocumentSetupWindowController::Accounts);
    // The button has to work again, or the user could not try another file after the failure.
    EXPECT_TRUE(w.setup.nextPageButton()->isEnabled());
    EXPECT_TRUE(w.document->accountingLibrary()->generalLedger()->accounts().isEmpty());
    EXPECT_EQ(w.document->accountingLibrary()->currencies().size(), currencies);
}

// The QIF panel takes several files, and the accounts of all of them are read into the new document.
TEST(DocumentSetupWindowController, SeveralQifFilesChosenAreAllRead) {
    ManualClock clock;
    ScopedClock scopedClock(clock);
    SetupWindow w;
    QTemporaryDir dir;
    QStringList paths;
    for (const char* name : {"Everyday", "Holiday"}) {
        paths << dir.filePath(QString::fromLatin1(name) + ".qif");
        QFile file(paths.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file is a complete QIF account list with one record: N gives the name, T the type,
        // and ^ ends the record.
        file.write(QByteArray("!Account\nN") + name + "\nTBank\n^\n");
    }
    w.setup.nextPageButton()->click();
    w.setup.nextPageButton()->click();
    w.setup.setupAccountsMatrix()->button(DocumentSetupWindowController::QIFFiles)->click();
    w.presenter.expectOpenPanelFiles(paths);
    w.setup.nextPageButton()->click();
    ASSERT_EQ(w.presenter.pendingCount(), 0);
    ASSERT_EQ(w.setup.currentPage(), DocumentSetupWindowController::Reading);
    // Read to the end; two seconds later the last page shows.
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return w.setup.importProgressBar()->value() == w.setup.importProgressBar()->maximum(); }));
    // The clock stands still unless it is moved, so without this step the wait for the last page
    // would not end.
    clock.advance(2.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return w.setup.currentPage() == DocumentSetupWindowController::End; }));
    QStringList names;
    for (LedgerAccount* account : w.document->accountingLibrary()->generalLedger()->accounts())
        names << account->name();
    // Sorted because the ledger's own order is not what is being tested.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Everyday", "Holiday"}));
}

// The read is open for undo only while its own slices run: a change made between them is a step of its own, which
// Back and Abort, taking the read back, leave in place.
TEST(DocumentSetupWindowController, AbortingAReadKeepsWhatChangedBetweenItsSlices) {
    ManualClock clock;
    ScopedClock scopedClock(clock);
    // Holds the slice interval at zero, so that a slice reads one record, and puts the old setting
    // back on destruction, also when an ASSERT leaves the test early.
    struct OneRecordASlice {
        // Initialised before the constructor's body runs, so it holds the earlier setting and not
        // the zero. An invalid value means nothing was stored, and the key is then removed again.
        const QVariant interval = UserDefaults::standard().objectForKey(KXTimerTask::DefaultTimeIntervalKey);
        OneRecordASlice() { KXTimerTask::setDefaultProcessingInterval(0.0); }
        ~OneRecordASlice() {
            if (interval.isValid())
                UserDefaults::standard().setObject(interval, KXTimerTask::DefaultTimeIntervalKey);
            else
                UserDefaults::standard().removeObject(KXTimerTask::DefaultTimeIntervalKey);
        }
    } oneRecordASlice;
    SetupWindow w;
    QTemporaryDir dir;
    const QString path = dir.filePath("Many.qif");
    {
        // The enclosing block closes the file, so all its text is on disk before the import opens
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two hundred records at one a slice leave plenty unread when the abort comes.
        for (int i = 0; i < 200; ++i)
            file.write(QStringLiteral("!Account\nNRead %1\nTBank\n^\n").arg(i).toUtf8());
    }
    w.setup.nextPageButton()->click();
    w.setup.nextPageButton()->click();
    w.setup.setupAccountsMatrix()->button(DocumentSetupWindowController::QIFFiles)->click();
    w.presenter.expectOpenPanel(path);
    w.setup.nextPageButton()->click();
    ASSERT_EQ(w.setup.currentPage(), DocumentSetupWindowController::Reading);
    Ledger* ledger = w.document->accountingLibrary()->generalLedger();
    ASSERT_TRUE(runEventLoopUntil([&] { return !ledger->accounts().isEmpty(); }));
    // Between two slices, as a timer would.
    Currency* home = w.document->accountingLibrary()->homeCurrency();
    // The event loop is not running at this point, so no slice is active and the change does not
    // belong to the read.
    home->setCurrencySymbol(QStringLiteral("Z$"));
    // Waits for one more slice, so the change has read records on both sides of it and taking the
    // read back must reach past it.
    ASSERT_TRUE(runEventLoopUntil([&] { return ledger->accounts().size() > 1; }));
    ASSERT_LT(ledger->accounts().size(), 200) << "the read ended before it could be aborted";

    // The first button confirms the abort.
    w.presenter.expectAlert("Do you want to abort the import currently in progress?", Alert::FirstButton);
    w.setup.previousPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return w.presenter.pendingCount() == 0; }));
    w.document->managedObjectContext()->processPendingChanges();
    EXPECT_EQ(w.setup.currentPage(), DocumentSetupWindowController::Accounts);
    EXPECT_TRUE(ledger->accounts().isEmpty()) << "the read is taken back";
    EXPECT_EQ(home->currencySymbol(), QStringLiteral("Z$")) << "the change between slices stays";
}

// The setup assistant's and the error finder's "?" open the program's help at their topics.
TEST(DocumentSetupWindowController, HelpButtonsOpenTheirTopics) {
    // Made before both windows, as they may need it from the moment they open.
    ScriptedSheetPresenter presenter(failTest());
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    DocumentSetupWindowController setup(document.get());
    setup.showWindow();
    ErrorRecoveryWindowController finder(*document);
    finder.showWindow();
    const struct {
        QWidget* window;
        const char* button;
        const char* page;
    } cases[] = {{setup.window(), "showRelatedHelpTopics", "newdocument.html#newDocument"},
                 {finder.window(), "showHelp", "errors.html#validationErrors"}};
    for (const auto& c : cases) {
        // Found by object name, so renaming either button breaks this test.
        auto* help = c.window->findChild<QPushButton*>(c.button);
        ASSERT_TRUE(help) << c.button;
        help->click();
        QTextBrowser* browser = HelpService::shared().browser();
        ASSERT_TRUE(browser);
        // Only the end is compared, since the start of the address depends on where the help files
        // lie. The part after # is included, so the right page at the wrong topic fails.
        EXPECT_TRUE(browser->source().toString().endsWith(QLatin1String(c.page)))
            << browser->source().toString().toStdString();
        browser->window()->close();
    }
}

// A currency added through the sheet keeps its amounts to the places its code has in the world's list: whole
// units for the dong, thousandths for the dinar, cents for the rest and for a code nobody knows.
TEST(DocumentSetupWindowController, AnAddedCurrencyHasThePlacesOfItsCode) {
    // The lower-case "kwd" shows that the look-up ignores case, and the empty code that a currency
    // without one is accepted and gets two places.
    const struct {
        const char* name;
        const char* code;
        int places;
    } cases[] = {
        {"Vietnamese dong", "VND", 0}, {"Kuwaiti dinar", "kwd", 3}, {"Aruban florin", "AWG", 2}, {"Token", "", 2}};
    // One window takes all four currencies in turn, so their codes must differ from each other and
    // from those already in the library, or the duplicate alert would appear unexpected.
    SetupWindow w;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.presenter.expectSheet("addCurrencySheet", w.typed(c.name, c.code, "2"));
        w.setup.tryToPerform(QStringLiteral("addCurrency:"), {});
        ASSERT_EQ(w.selectedName(), c.name);
        EXPECT_EQ(w.setup.selectedCurrency()->decimalPlaces(), c.places);
    }
    EXPECT_EQ(w.presenter.pendingCount(), 0);
}
