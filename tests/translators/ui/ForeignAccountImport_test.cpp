// Imports into accounts kept in another currency than the books': a dollar book with a yen account (no decimal
// places) and a dinar account (three places), each read through the import assistant as the user reads it.
#include "translators/ui/DocumentSetupWindowController.h"
#include "translators/ui/ImportWindowController.h"

#include "document/AccountingDocument.h"
#include "document/ErrorFinder.h"
#include "library/LedgerSummary.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/BookInvariants.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"
#include "translators/ImportController.h"
#include "translators/ImportSummary.h"
#include "translators/Translator.h"
#include "uikit/ui/GroupedMenu.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Turns a literal into an exact decimal. The result is dereferenced at once, so the text has to be
// a well-formed number; figures with grouping commas are stripped of them before they are parsed
// in these tests.
Decimal dec(const char* text) { return *Decimal::fromString(std::string_view(text)); }

// The file is opened without text translation, so the "\r\n" of the OFX headers is written as
// given. Leaving the function destroys the QFile, which closes it and flushes the bytes before a
// reader opens the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The user's preferred currency while a new document is made: the program's own dollar.
struct DollarPreferred {
    // The preference lasts as long as the object. The key is a member with its own initializer, so
    // it is ready before this body runs although it is declared last.
    DollarPreferred() { UserDefaults::standard().setObject(QStringLiteral("USD"), key); }
    ~DollarPreferred() { UserDefaults::standard().removeObject(key); }
    const QString key = AccountingDocument::InternationalCurrencyKey;
};

// The rate is the worth of one unit in the home currency: at 0.008, 100,000 yen are 800 dollars.
// Name and symbol are read as UTF-8 because a sign such as "¥" takes more than one byte; adding
// the currency to the library comes last, once its settings are complete.
Currency* addCurrency(AccountingDocument& document, const char* name, const char* code, const char* symbol, int places,
                      double rate) {
    auto* currency = document.managedObjectContext()->insert<Currency>(Currency::EntityName);
    currency->setName(QString::fromUtf8(name));
    currency->setCurrencyCode(QString::fromLatin1(code));
    currency->setCurrencySymbol(QString::fromUtf8(symbol));
    currency->setDecimalPlaces(places);
    currency->setExchangeRate(rate);
    currency->setEnabled(true);
    document.accountingLibrary()->addCurrenciesObject(currency);
    return currency;
}

// A two-leg entry as the register makes it: the first leg's amount in its account's currency, the second the
// same sum in dollars.
void transfer(AccountingDocument& document, LedgerAccount* into, double amount, LedgerAccount* from, double dollars) {
    ObjectContext* context = document.managedObjectContext();
    auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
    document.accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
    // importedLegs() tells the opening legs from the imported ones by this very date, so the two
    // have to change together.
    entry->setDate(QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
    // The dollar side is negated here, so callers pass both sums as positive numbers.
    for (auto [account, value] : {std::pair{into, amount}, std::pair{from, -dollars}}) {
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(leg);
        leg->setAccount(account);
        leg->setAmount(value);
    }
}

// A dollar book with a yen account holding 100,000 and a dinar account holding 10,000, both bought from Checking
// at the currencies' own rates.
struct ForeignBooks {
    // The rates come as text so that the opening sums are worked out exactly before they become
    // doubles: 100,000 at 0.008 is 800 and 10,000 at 3.2 is 32,000, which leaves Checking at
    // -32,800 and the net worth at zero.
    explicit ForeignBooks(const char* yenRate = "0.008", const char* dinarRate = "3.2") {
        // The preference has to stand while the document is made, and ends with the constructor.
        DollarPreferred dollar;
        document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        yen = addCurrency(*document, "Japanese yen", "JPY", "¥", 0, dec(yenRate).toDouble());
        dinar = addCurrency(*document, "Kuwaiti dinar", "KWD", "KD", 3, dec(dinarRate).toDouble());
        checking = test::addAccount(*document, QStringLiteral("Checking"), AccountType::Bank);
        yenAccount = test::addAccount(*document, QStringLiteral("Yen"), AccountType::Bank);
        // The account gets its currency before the opening transfer, so that the 100,000 are yen
        // and not dollars.
        yenAccount->setCurrency(yen);
        dinarAccount = test::addAccount(*document, QStringLiteral("Dinar"), AccountType::Bank);
        dinarAccount->setCurrency(dinar);
        transfer(*document, yenAccount, 100000, checking, (Decimal(100000) * dec(yenRate)).toDouble());
        transfer(*document, dinarAccount, 10000, checking, (Decimal(10000) * dec(dinarRate)).toDouble());
        settle();
    }
    // Checks the book when it goes out of scope, so a test need not ask for it. Destructor bodies
    // run before members are destroyed, so the document is still there. A test whose book cannot
    // keep some invariant names it in plantedFaults beforehand.
    ~ForeignBooks() { test::expectBookInvariantsAtEnd({document.get()}, plantedFaults); }
    std::set<test::BookInvariant> plantedFaults;
    // Brings derived values up to date before a test reads the book. The gains work may itself
    // change objects, so pending changes are processed a second time after it.
    void settle() {
        document->managedObjectContext()->processPendingChanges();
        CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
        document->managedObjectContext()->processPendingChanges();
    }
    // Goes through every leg in the context, whatever its account. The cast holds because the
    // fetch asks for this entity by name.
    QList<LedgerTransaction*> allLegs() const {
        QList<LedgerTransaction*> legs;
        for (ManagedObject* object :
             document->managedObjectContext()->executeFetch(FetchRequest(LedgerTransaction::EntityName)))
            legs << static_cast<LedgerTransaction*>(object);
        return legs;
    }
    // The account's legs other than its opening one, by date.
    QList<LedgerTransaction*> importedLegs(LedgerAccount* account) const {
        // Legs of 1 January 2024 are dropped as opening legs, so a file to be imported must not
        // use that day. The sort looks at the date alone; legs of the same date come in no fixed
        // order.
        QList<LedgerTransaction*> legs;
        for (LedgerTransaction* leg : account->transactions())
            if (leg->entryDate().date() != QDate(2024, 1, 1))
                legs << leg;
        std::sort(legs.begin(), legs.end(), [](auto* a, auto* b) { return a->entryDate() < b->entryDate(); });
        return legs;
    }

    // The plain pointers below lead to objects of this document's context, so they are valid only
    // as long as the document is.
    std::unique_ptr<AccountingDocument> document;
    Currency* yen = nullptr;
    Currency* dinar = nullptr;
    LedgerAccount* checking = nullptr;
    LedgerAccount* yenAccount = nullptr;
    LedgerAccount* dinarAccount = nullptr;
};

// Plays the user at the import assistant. The helpers follow the order of the pages: chooseFile()
// picks format and file, finishRead() waits for the reader, chooseImportAccount() answers the
// account page where there is one, importToSummary() clicks on to the end, and importFile()
// strings them together. The two checks at the bottom look at the finished book.
class ForeignAccountImportTest : public ::testing::Test {
protected:
    // The order of these members counts: the scoped objects refer to the clock and the presenter
    // declared before them, and members are destroyed in reverse.
    ManualClock clock{QDateTime(QDate(2024, 3, 1), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    QTemporaryDir dir;

    // Column sets live in the shared defaults, so they are removed for a test to start without any
    // remembered from another.
    void SetUp() override { UserDefaults::standard().removeObject(ImportWindowController::ColumnSetsIdentifier); }

    // The page that follows depends on the format, so the caller names it: a delimited file stops
    // at its columns first, the others go straight to reading. The open panel's answer is scripted
    // before the click that asks for it.
    void chooseFile(ImportWindowController& assistant, int formatIndex, const QString& path, int expectedPage) {
        assistant.fileFormatPopUpButton()->setCurrentIndex(formatIndex);
        emit assistant.fileFormatPopUpButton()->activated(formatIndex);
        presenter.expectOpenPanel(path);
        assistant.nextPageButton()->click();
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() == expectedPage; }));
    }
    // Works in three steps: the indicator reaches 1000, the manual clock is moved on by a second,
    // and the page changes. Which page comes next depends on what was read, so the wait is for any
    // page other than the reading one.
    void finishRead(ImportWindowController& assistant) {
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant.translatorProgressIndicator()->value() == 1000; }));
        clock.advance(1.0);
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() != int(ImportPage::Reading); }));
    }
    // The import account page's menu item of the account, chosen.
    void chooseImportAccount(ImportWindowController& assistant, LedgerAccount* account) {
        ASSERT_EQ(assistant.currentPage(), int(ImportPage::ImportAccount));
        // The menu's actions carry their account as an object pointer, and the match is by
        // identity and not by name. An item without an object gives null and is passed over.
        for (QAction* item : assistant.importAccountsMenu()->actions())
            if (item->data().value<Object*>() == account) {
                item->trigger();
                return;
            }
        FAIL() << "no menu item for " << account->name().toStdString();
    }
    // Next on every page up to the summary, through the import.
    void importToSummary(ImportWindowController& assistant) {
        // Which pages appear depends on the file, so the loop does not count clicks: it remembers
        // the page, waits for Next to be enabled, clicks, and waits until the page is a different
        // one.
        while (assistant.currentPage() != int(ImportPage::Importing)) {
            const int page = assistant.currentPage();
            ASSERT_TRUE(runEventLoopUntil([&] { return assistant.nextPageButton()->isEnabled(); }));
            assistant.nextPageButton()->click();
            ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() != page; }));
        }
        // The condition does work of its own: whenever the summary has not come up yet it moves
        // the clock by a quarter of a second, as the import would otherwise see no time pass.
        ASSERT_TRUE(runEventLoopUntil([&] {
            if (assistant.currentPage() == int(ImportPage::Summary))
                return true;
            clock.advance(0.25);
            return false;
        }));
    }
    // Reads the file in the format (the pop-up's index) into the account, the way the user does.
    void importFile(AccountingDocument& document, int format, const QString& path, LedgerAccount* account,
                    const std::function<void(ImportWindowController&)>& inspectSummary = {}) {
        ImportWindowController assistant(&document);
        assistant.showWindow();
        // Index 2 is the comma-delimited format, the one that needs its columns named before
        // reading.
        const bool delimited = format == 2;
        chooseFile(assistant, format, path, delimited ? int(ImportPage::Columns) : int(ImportPage::Reading));
        if (delimited) {
            // The first line holds titles and not a transaction. The attributes are then given by
            // position, so textColumns has to follow the order of the columns in the file.
            assistant.useTitleRowButton()->click();
            for (int column = 0; column < textColumns.size(); ++column)
                assistant.selectColumnAttribute(column, textColumns[column]);
            assistant.nextPageButton()->click();
        }
        finishRead(assistant);
        // The account argument counts only if this page comes up; otherwise the assistant has
        // passed it by and the argument has no effect.
        if (assistant.currentPage() == int(ImportPage::ImportAccount))
            chooseImportAccount(assistant, account);
        importToSummary(assistant);
        // The callback runs while the summary is on screen, the last moment at which the
        // translator and the import document can be reached through the assistant.
        if (inspectSummary)
            inspectSummary(assistant);
        // The window may be deleted when it closes. The QPointer turns null in that case, so the
        // wait accepts either a window that is gone or one that is hidden.
        QPointer<QWidget> window = assistant.window();
        assistant.nextPageButton()->click();
        ASSERT_TRUE(runEventLoopUntil([&] { return !window || !window->isVisible(); }));
    }
    // The accounts summary's net worth is what Equity (with income and expenses) holds against it.
    static void expectNetWorthIsEquity(const ForeignBooks& books) {
        // Compares two totals reached from different sides of the book. An infinite date puts no
        // end to the period, so later entries count too.
        LedgerSummary summary(books.document->managedObjectContext());
        ASSERT_TRUE(summary.reload(std::numeric_limits<double>::infinity()));
        // The running balance is normally worked out piece by piece on a timer. Calling the
        // timer's handler directly finishes it without the event loop, and the limit of 1000
        // rounds keeps the loop from going on for ever.
        for (int i = 0; i < 1000 && summary.tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); ++i)
            summary.tree().handleRunningBalanceTimer(LedgerSummary::BalanceKey);
        const std::optional<MoneyValue> netWorth = summary.netWorth();
        const std::optional<MoneyValue> rest = summary.balance({summary.classRow(AccountType::EquityClass), true});
        ASSERT_TRUE(netWorth && netWorth->homeCurrencyAmount());
        // A missing Equity balance counts as zero. The two sides carry opposite signs, so a net
        // worth of 50 asks for -50 here; in the opening book of ForeignBooks both are zero.
        const Decimal others = rest && rest->homeCurrencyAmount() ? *rest->homeCurrencyAmount() : Decimal();
        EXPECT_EQ(*netWorth->homeCurrencyAmount(), others.negated())
            << netWorth->homeCurrencyAmount()->toString().toStdString() << " against "
            << others.toString().toStdString();
    }
    // The search goes on in the event loop after find() returns, so it is awaited before the rows
    // are read. Rows are reported without stopping, so a failing book lists all its problems at
    // once.
    static void expectNoErrorsFound(const ForeignBooks& books) {
        ErrorFinder finder(*books.document);
        finder.find();
        ASSERT_TRUE(runEventLoopUntil([&] { return !finder.isSearching(); }));
        for (const ErrorFinder::Row& row : finder.rows())
            ADD_FAILURE() << finder.problemDescription(row.error).toStdString();
    }

    // The attribute each column of a delimited file fills, in order.
    QStringList textColumns{"account", "entryDate", "name", "amount", "transferAccount"};
};

using ForeignAccountImport = ForeignAccountImportTest;

} // namespace

// Each reader into the yen and the dinar account: the legs keep the account's currency and places, their base
// amounts are their amounts at the currency's rate, a statement's balance is the account's, nothing is gained,
// and where the entries have both sides they balance: the summary's net worth is what the other accounts hold,
// and the error finder finds nothing.
TEST_F(ForeignAccountImport, EachReaderIntoAYenAndADinarAccountKeepsTheBooksBalanced) {
    // One text serves both accounts, with %1 standing for the account's name. The figures do not
    // fit both alike: -1,234.50 is -1234.5 in dinars, while in yen, which have no places, the half
    // is dropped and -1234 is expected.
    const QByteArray qif = "!Account\nN%1\nTBank\n^\n!Type:Bank\nD01/05/2024\nT-1,234.50\nPSushi\nLDining\n^\n"
                           "D01/06/2024\nT5,000\nPAunt\nLGifts Received\n^\n";
    const QByteArray csv = "Account,Date,Name,Amount,Transfer\n%1,01/05/2024,Sushi,-1234.50,Checking\n"
                           "%1,01/06/2024,Aunt,5000,Checking\n";
    // Amounts finer than the dollar's cents, and a statement balance worked out as the account rounds them.
    const auto ofx = [](const char* balance) {
        // The statement calls its currency USD, but the amounts are expected as yen or dinars, by
        // the account chosen. The closing balance is a parameter because rounding differs: in yen
        // 100,000 - 1,235 - 12 + 250 = 99,003, and in dinars 10,000 - 1,234.505 - 12.346 + 250.125
        // = 9,003.274.
        return QByteArray("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n"
                          "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>1<ACCTID>42"
                          "<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST>"
                          "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240105<TRNAMT>-1234.505<FITID>A<NAME>Sushi</STMTTRN>"
                          "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240106<TRNAMT>-12.346<FITID>B<NAME>Tea</STMTTRN>"
                          "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240107<TRNAMT>250.125<FITID>C<NAME>Refund</STMTTRN>"
                          "</BANKTRANLIST><LEDGERBAL><BALAMT>") +
               balance + "<DTASOF>20240131</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    };
    // The expected amounts stand in date order, since importedLegs() sorts them that way. In the
    // yen rows -1234.505 lies past the half and becomes -1235, while the -1234.5 of the other
    // files becomes -1234.
    const struct {
        const char* name;
        int format; // the pop-up's index: 0 OFX, 1 QIF, 2 comma-delimited
        QByteArray file;
        bool yen;
        QList<Decimal> amounts;
    } cases[] = {
        {"QIF into yen", 1, qif, true, {Decimal(-1234), Decimal(5000)}},
        {"QIF into dinar", 1, qif, false, {dec("-1234.5"), Decimal(5000)}},
        {"text into yen", 2, csv, true, {Decimal(-1234), Decimal(5000)}},
        {"text into dinar", 2, csv, false, {dec("-1234.5"), Decimal(5000)}},
        {"OFX into yen", 0, ofx("99003"), true, {Decimal(-1235), Decimal(-12), Decimal(250)}},
        {"OFX into dinar", 0, ofx("9003.274"), false, {dec("-1234.505"), dec("-12.346"), dec("250.125")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new book for each case keeps the balances from adding up, and its destructor checks
        // the invariants at the end of the turn, also when the turn ends in continue.
        ForeignBooks books;
        // A statement line with no category comes in one-sided, its other side left for the user to assign.
        if (c.format == 0)
            books.plantedFaults = {test::BookInvariant::EntriesBalance, test::BookInvariant::NetWorthIsEquity,
                                   test::BookInvariant::NoErrorsFound};
        LedgerAccount* account = c.yen ? books.yenAccount : books.dinarAccount;
        const Currency* currency = account->currency();
        // The placeholder is replaced in a copy, as the case itself is constant. The OFX text has
        // none, so there the account is settled on the import account page.
        const QString path = writeFile(dir,
                                       QStringLiteral("%1.%2").arg(c.name, c.format == 0   ? "ofx"
                                                                           : c.format == 1 ? "qif"
                                                                                           : "csv"),
                                       QByteArray(c.file).replace("%1", account->name().toUtf8()));
        // Filled by the callback below, because the reconciliation rows are worked out from the
        // assistant's translator and import document, which are gone once importFile() returns.
        std::optional<ImportSummaryRow> statement;
        importFile(*books.document, c.format, path, account, [&](ImportWindowController& assistant) {
            const QList<ImportSummaryRow> rows = ImportSummary::reconciliationRows(
                *assistant.translator(), *assistant.importController(), *assistant.importDocument(),
                books.document->accountingLibrary()->homeCurrency());
            if (!rows.isEmpty())
                statement = rows.first();
        });
        // Base amounts and gains are derived values, so pending work is finished before the legs
        // are read.
        books.settle();

        const QList<LedgerTransaction*> legs = books.importedLegs(account);
        QList<Decimal> amounts;
        for (LedgerTransaction* leg : legs)
            amounts << leg->amountValue();
        EXPECT_EQ(amounts, c.amounts);
        for (LedgerTransaction* leg : legs) {
            // The base amount must come from the amount as the account rounded it, not from the
            // file's figure: -1,235 yen at 0.008 is -9.88 dollars.
            const Decimal atRate = leg->amountValue().multiplying(Decimal::fromDouble(currency->exchangeRate()),
                                                                  books.document->accountingLibrary()->homeCurrency());
            // The leg gives its base amount as a double; turned back into a decimal, it can be
            // compared exactly and needs no tolerance.
            EXPECT_EQ(Decimal::fromDouble(leg->baseCurrencyAmount()), atRate) << leg->name().toStdString();
        }
        if (c.format == 0) {
            ASSERT_TRUE(statement);
            // Zero difference means that the balance in the statement and the one in the account
            // agree after rounding, 99,003 in the yen case.
            EXPECT_TRUE(statement->difference.isZero()) << statement->difference.toString().toStdString();
        }

        // The sum runs over the whole book, opening legs included. Money that came in at the
        // currency's own rate and is booked at that same rate leaves no gain.
        Decimal gains;
        for (LedgerTransaction* leg : books.allLegs())
            gains = gains + Decimal::fromDouble(leg->realizedGain());
        EXPECT_TRUE(gains.isZero()) << gains.toString().toStdString();

        // A statement's legs have no other side until the user gives them one.
        if (c.format == 0)
            continue;
        expectNetWorthIsEquity(books);
        expectNoErrorsFound(books);
    }
}

// A book set up from a QIF file, then an import with a statement in dinars: the user's currencies keep the
// settings the user gave them, whatever the import document held for the same currencies.
TEST_F(ForeignAccountImport, TheUsersCurrencySettingsOutliveASetupReadAndAnImport) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    {
        // Here the preference is taken away and not set as in DollarPreferred; the assertion after
        // the setup then pins the home currency to USD.
        UserDefaults::standard().removeObject(AccountingDocument::InternationalCurrencyKey);
        DocumentSetupWindowController setup(document.get());
        setup.showWindow();
        const QString path = writeFile(dir, QStringLiteral("Setup.qif"),
                                       "!Account\nNChecking\nTBank\n^\n!Type:Bank\nD01/02/2024\nT-12.50\nPBakery\n"
                                       "LFood\n^\n");
        // The first two pages need no input and change at once, so the accounts page is reached
        // without waiting.
        setup.nextPageButton()->click();
        setup.nextPageButton()->click();
        setup.setupAccountsMatrix()->button(DocumentSetupWindowController::QIFFiles)->click();
        presenter.expectOpenPanel(path);
        setup.nextPageButton()->click();
        // A full progress bar does not yet mean the last page: the clock has to move on before the
        // assistant goes to its end.
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return setup.importProgressBar()->value() == setup.importProgressBar()->maximum(); }));
        clock.advance(2.0);
        ASSERT_TRUE(runEventLoopUntil([&] { return setup.currentPage() == DocumentSetupWindowController::End; }));
    }
    AccountingLibrary* library = document->accountingLibrary();
    // The pointer is kept, so the last lines can tell whether the home currency is still the same
    // object and not merely another dollar.
    Currency* dollar = library->homeCurrency();
    ASSERT_EQ(dollar->currencyCode(), QStringLiteral("USD"));
    EXPECT_TRUE(dollar->enabled()) << "after the setup read";
    // Added after the setup read, with a rate of 3.2 that the statement below contradicts.
    Currency* dinar = addCurrency(*document, "Kuwaiti dinar", "KWD", "KD", 3, 3.2);
    // value(0) gives null for an empty list, which the assertion catches before the name is read.
    LedgerAccount* checking = library->accounts().value(0);
    ASSERT_TRUE(checking && checking->name() == QStringLiteral("Checking"));

    // One dollar transaction, one made in dinars at the statement's own rate.
    const QByteArray statement = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n"
                                 "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>1<ACCTID>42"
                                 "<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST>"
                                 "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240105<TRNAMT>-20.00<FITID>A<NAME>Fuel</STMTTRN>"
                                 "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240106<TRNAMT>-10<FITID>B<NAME>Souk"
                                 "<CURRENCY><CURRATE>0.3<CURSYM>KWD</CURRENCY></STMTTRN>"
                                 "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    importFile(*document, 0, writeFile(dir, QStringLiteral("card.ofx"), statement), checking);
    // The setup already left a leg on Checking, so more than one shows that the statement added
    // something and the checks below are not made on an untouched book.
    ASSERT_GT(checking->transactions().size(), 1);

    // What the currencies must still look like. The statement prices its dinar transaction at 0.3,
    // which belongs to that transaction: the dinar's own rate has to stay 3.2.
    const struct {
        Currency* currency;
        bool enabled;
        double rate;
        int places;
        const char* symbol;
        bool home;
    } kept[] = {{dollar, true, 1.0, 2, "$", true}, {dinar, true, 3.2, 3, "KD", false}};
    for (const auto& k : kept) {
        SCOPED_TRACE(k.currency->name().toStdString());
        EXPECT_EQ(k.currency->enabled(), k.enabled);
        // An exact comparison of doubles is right here, since a setting nobody touches keeps its
        // value to the last bit.
        EXPECT_EQ(k.currency->exchangeRate(), k.rate);
        EXPECT_EQ(k.currency->decimalPlaces(), k.places);
        EXPECT_EQ(k.currency->currencySymbol(), QString::fromUtf8(k.symbol));
        EXPECT_EQ(k.currency->isHomeCurrency(), k.home);
    }
    EXPECT_EQ(library->homeCurrency(), dollar);
    // Exactly one entry means the import neither dropped the user's dinar nor listed it twice.
    EXPECT_EQ(library->currencies().count(dinar), 1);
}

// Each reader road into a dollar, a yen (no places) and a dinar (three places) account: a single category, a split
// of several lines and a transfer to each other account. The statement's leg keeps the file's figure to its
// account's places; every other leg holds that figure's worth in its own currency; every entry balances in dollars,
// nothing is gained, the net worth is what Equity holds and the error finder finds nothing.
TEST_F(ForeignAccountImport, EveryRoadIntoEachCurrencyKeepsTheFiguresAndTheBalance) {
    // Three accounts, two formats and four roads (category, split, two transfers) make 24 imports,
    // each into a book of its own.
    enum Kind { Category, Split, Transfer };
    // The figures each account's file gives: the statement's total and each of three split lines, as QIF writes
    // them; the lines' worth adds up to a cent more or less than the total's in yen and in dinars.
    const struct {
        // Three lines make up the total exactly in the file's currency: 3 x 1,001 = 3,003 yen. In
        // dollars at 0.00736 the total is 22.10, but a line is 7.37 and three are 22.11. For
        // dinars at 3.25 the total is 98.62 against 3 x 32.87 = 98.61.
        const char* account;
        const char* total;
        const char* line;
    } figures[] = {{"Checking", "-30.03", "-10.01"}, {"Yen", "-3,003", "-1,001"}, {"Dinar", "-30.345", "-10.115"}};
    const QStringList splitLines{"Household", "Groceries", "Dining"};
    // These have to be the same numbers that are handed to ForeignBooks as text further down, or
    // the expected worth would be worked out at other rates than the book's.
    const Decimal yenRate = dec("0.00736"), dinarRate = dec("3.25");

    for (const auto& f : figures) {
        const QString account = QString::fromLatin1(f.account);
        // A category and a split exist for any account; the loop then adds a transfer to each of
        // the other two, never to the account itself.
        QList<std::pair<Kind, QString>> roads{{Category, "Dining"}, {Split, QString()}};
        for (const auto& other : figures)
            if (account != QLatin1String(other.account))
                roads.append({Transfer, QString::fromLatin1(other.account)});
        for (const bool text : {false, true})
            for (const auto& [kind, other] : roads) {
                SCOPED_TRACE(QStringLiteral("%1 into %2, %3 %4")
                                 .arg(text ? "text" : "QIF", account,
                                      kind == Category ? "category"
                                      : kind == Split  ? "split"
                                                       : "transfer to",
                                      other)
                                 .toStdString());
                ForeignBooks books("0.00736", "3.25");
                // The categories are made beforehand as expense accounts, so the names in the file
                // meet accounts that already exist.
                for (const QString& category : splitLines)
                    test::addAccount(*books.document, category, AccountType::Expense);
                // Dollars for one unit of the currency. Whatever is neither yen nor dinar is the
                // home currency and counts as one.
                const auto rateOf = [&](const Currency* currency) {
                    return currency == books.yen ? yenRate : currency == books.dinar ? dinarRate : Decimal::one();
                };
                LedgerAccount* into = account == u"Yen"     ? books.yenAccount
                                      : account == u"Dinar" ? books.dinarAccount
                                                            : books.checking;
                const QString total = QString::fromLatin1(f.total), line = QString::fromLatin1(f.line);
                QString file;
                // In QIF a split is a run of S lines, each followed by its $ amount, while a
                // single category is an L line. The same L line with the name in square brackets
                // means a transfer to that account.
                if (!text) {
                    file = QStringLiteral("!Account\nN%1\nTBank\n^\n!Type:Bank\nD01/05/2024\nT%2\nPShop\n")
                               .arg(account, total);
                    if (kind == Split)
                        for (const QString& category : splitLines)
                            file += QStringLiteral("S%1\n$%2\n").arg(category, line);
                    else
                        file += QStringLiteral("L%1\n").arg(kind == Category ? other : "[" + other + "]");
                    file += QStringLiteral("^\n");
                } else {
                    const QString row = QStringLiteral("%1,01/05/2024,Shop,%2,%3\n");
                    // The comma separates fields in this format, so "-3,003" has to be written as
                    // "-3003".
                    const QString plain = QString(total).remove(QLatin1Char(','));
                    file = QStringLiteral("Account,Date,Name,Amount,Other\n");
                    // A text file has no split lines; the rows are tied together by the same
                    // value, "S", in the last column. The category rows are the other side of the
                    // entry, so mid(1) takes the minus off: -10.01 for the account, 10.01 for each
                    // category.
                    if (kind == Split) {
                        file += row.arg(account, plain, "S");
                        for (const QString& category : splitLines)
                            file += row.arg(category, QString(line).remove(QLatin1Char(',')).mid(1), "S");
                    } else {
                        file += row.arg(account, plain, other);
                    }
                    // The last column means something different for a split than for the other
                    // roads, so the list is set anew for each text file; the choice made for a
                    // split would otherwise stay for the next one.
                    textColumns = {"account", "entryDate", "name", "amount",
                                   kind == Split ? "journalEntry" : "transferAccount"};
                }
                importFile(*books.document, text ? 2 : 1,
                           writeFile(dir, text ? QStringLiteral("in.csv") : QStringLiteral("in.qif"), file.toUtf8()),
                           into);
                books.settle();

                // What each account's leg should hold: the file's figure, or its worth in the leg's currency.
                const Decimal figure = *Decimal::fromString(QString(total).remove(QLatin1Char(',')));
                const Decimal lineFigure = *Decimal::fromString(QString(line).remove(QLatin1Char(',')));
                // The figures are held in the currency of the account the file is for, with the
                // far sides negated. They are converted to the currency of the leg when they are
                // compared.
                QHash<QString, Decimal> expected{{account, figure}};
                if (kind == Split)
                    for (const QString& category : splitLines)
                        expected.insert(category, lineFigure.negated());
                else
                    expected.insert(other, figure.negated());
                // The imported entry is dated 5 January, so the day alone separates its legs from
                // the opening ones.
                QList<LedgerTransaction*> legs;
                for (LedgerTransaction* leg : books.allLegs())
                    if (leg->entryDate().date() == QDate(2024, 1, 5))
                        legs << leg;
                // With the number equal and each name looked up below, a leg too many, a missing
                // one or one without an account is noticed.
                ASSERT_EQ(legs.size(), expected.size());
                for (LedgerTransaction* leg : legs) {
                    const QString name = leg->account() ? leg->account()->name() : QString();
                    ASSERT_TRUE(expected.contains(name)) << name.toStdString();
                    const Currency* currency = leg->currency();
                    // Goes through dollars and rounds once, at the end, to the places of the leg's
                    // currency: 30.03 dollars into yen are 30.03 / 0.00736 = 4,080.16, so 4,080.
                    const Decimal worth =
                        expected.value(name).multiplying(rateOf(into->currency())).dividing(rateOf(currency), currency);
                    const Decimal off = (leg->amountValue() - worth).abs();
                    // One line may take the last unit the lines' conversions leave; the statement's leg none.
                    const Decimal unit(1, -currency->decimalPlaces(), false);
                    // The leg of the statement's account has to match to the last place. Any other
                    // may be off by one unit of its currency: 1 yen, 0.01 dollars or 0.001 dinars.
                    EXPECT_LE(off, name == account ? Decimal() : unit)
                        << name.toStdString() << " holds " << leg->amountValue().toString().toStdString() << " for "
                        << worth.toString().toStdString();
                }

                // All entries are looked at, the opening ones too. The sums are made in decimals,
                // so zero means exactly zero and not a small remainder of binary fractions.
                for (ManagedObject* object :
                     books.document->managedObjectContext()->executeFetch(FetchRequest(JournalEntry::EntityName))) {
                    Decimal sum;
                    for (LedgerTransaction* leg : static_cast<JournalEntry*>(object)->transactions()) {
                        sum = sum + Decimal::fromDouble(leg->baseCurrencyAmount());
                        EXPECT_FALSE(leg->isRealizedGainTransaction());
                        EXPECT_EQ(leg->realizedGain(), 0.0);
                    }
                    EXPECT_TRUE(sum.isZero()) << "unbalanced by " << sum.toString().toStdString();
                }
                expectNetWorthIsEquity(books);
                expectNoErrorsFound(books);
            }
    }
}

// The transactions page shows each statement's amounts as the account they go into keeps them: whole yen, dinars
// to three places, and no dollar sign on either.
TEST_F(ForeignAccountImport, TheTransactionsPageShowsAmountsInTheAccountsOwnPlaces) {
    // Each row fills one of the two columns and leaves the other empty: money out shows under
    // Credit without its sign, so -50,000 gives "50,000" there, and money in under Debit. Dinars
    // are filled up to three places, 1,234.5 becoming "1,234.500".
    const struct {
        const char* name;
        bool yen;
        const char* records;
        QStringList debits, credits;
    } cases[] = {
        {"yen", true, "D01/05/2024\nT-50,000\nPRent\n^\nD01/06/2024\nT7\nPTip\n^\n", {"", "7"}, {"50,000", ""}},
        {"dinar",
         false,
         "D01/05/2024\nT-12.34\nPTea\n^\nD01/06/2024\nT1,234.5\nPSalary\n^\n",
         {"", "1,234.500"},
         {"12.340", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForeignBooks books;
        LedgerAccount* account = c.yen ? books.yenAccount : books.dinarAccount;
        // The file names no account, as there is no "!Account" record, so the import account page
        // has to come up and be answered below.
        const QString path =
            writeFile(dir, QStringLiteral("%1.qif").arg(c.name), QByteArray("!Type:Bank\n") + c.records);
        ImportWindowController assistant(books.document.get());
        assistant.showWindow();
        chooseFile(assistant, 1, path, int(ImportPage::Reading));
        finishRead(assistant);
        chooseImportAccount(assistant, account);
        while (assistant.currentPage() != int(ImportPage::Transactions)) {
            const int page = assistant.currentPage();
            // Guards the loop: had the assistant gone past the transactions page, the condition
            // would never be met by going further on.
            ASSERT_LT(page, int(ImportPage::Transactions));
            ASSERT_TRUE(runEventLoopUntil([&] { return assistant.nextPageButton()->isEnabled(); }));
            assistant.nextPageButton()->click();
            ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() != page; }));
        }
        // The page counts as ready once Next is enabled; the rows are read after that.
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant.nextPageButton()->isEnabled(); }));
        QAbstractItemModel* model = assistant.transactionsOutlineView()->model();
        // Looks the column up by its title, so the test does not depend on the order of the
        // columns. A missing title gives -1, which the assertions below catch before it is used as
        // an index.
        auto column = [model](const QString& title) {
            for (int i = 0; i < model->columnCount(); ++i)
                if (model->headerData(i, Qt::Horizontal).toString() == title)
                    return i;
            return -1;
        };
        const int debit = column(QStringLiteral("Debit")), credit = column(QStringLiteral("Credit"));
        ASSERT_GE(debit, 0);
        ASSERT_GE(credit, 0);
        QStringList debits, credits;
        for (int row = 0; row < model->rowCount(); ++row) {
            debits << model->index(row, debit).data().toString();
            credits << model->index(row, credit).data().toString();
        }
        EXPECT_EQ(debits, c.debits);
        EXPECT_EQ(credits, c.credits);
        // Closing the window at this point asks first, and the first button confirms. Nothing is
        // booked, and the assistant, declared after the books, is gone before their destructor
        // checks them.
        presenter.expectAlert("Do you wish to abort the import?", Alert::FirstButton);
        assistant.window()->close();
    }
}

// The transactions page shows each leg as its account will book it: every place the file gave that the account
// keeps, and a transfer's far side in that account's own currency at the rates. What it shows is then what the
// import books.
TEST_F(ForeignAccountImport, TheTransactionsPageShowsWhatTheImportBooks) {
    const QByteArray csv = "Account,Date,Name,Amount,Transfer\nDinar,01/05/2024,Tea,2.345,Checking\n"
                           "Dinar,01/06/2024,Rent,20.125,Checking\nDinar,01/07/2024,Fee,250.125,Checking\n";
    // The same list is compared twice, with the page and with the book. At 3.25 dollars to the
    // dinar 2.345 is 7.62, 20.125 is 65.41 and 250.125 is 812.91; 30,000 yen at 0.0067 are 201
    // dollars or 61.846 dinars; 100 dollars are 14,925 yen. The Food side of the first case is in
    // neither list.
    const struct {
        const char* name;
        int format; // the pop-up's index: 1 QIF, 2 comma-delimited
        QByteArray file;
        QStringList shown; // "account: figure", a credit negative, by account and date
    } cases[] = {
        {"places the document drops",
         1,
         "!Account\nNDinar\nTBank\n^\n!Type:Bank\nD01/05/2024\nT-12.345\nPTea\nLFood\n^\n",
         {"Dinar: -12.345"}},
        {"text amounts",
         2,
         csv,
         {"Checking: -65.41", "Checking: -7.62", "Checking: -812.91", "Dinar: 2.345", "Dinar: 20.125",
          "Dinar: 250.125"}},
        {"yen into dinar",
         1,
         "!Account\nNYen\nTBank\n^\n!Type:Bank\nD01/05/2024\nT30,000\nPSwap\nL[Dinar]\n^\n",
         {"Dinar: -61.846", "Yen: 30,000"}},
        {"dollars into yen",
         1,
         "!Account\nNChecking\nTBank\n^\n!Type:Bank\nD01/05/2024\nT-100.00\nPSwap\nL[Yen]\n^\n",
         {"Checking: -100.00", "Yen: 14,925"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForeignBooks books("0.0067", "3.25");
        const QString path = writeFile(dir, QStringLiteral("%1.%2").arg(c.name, c.format == 1 ? "qif" : "csv"), c.file);
        ImportWindowController assistant(books.document.get());
        assistant.showWindow();
        // The way is that of importFile(), taken by hand because the test has to stop at the
        // transactions page and look before it goes on.
        chooseFile(assistant, c.format, path, c.format == 2 ? int(ImportPage::Columns) : int(ImportPage::Reading));
        if (c.format == 2) {
            assistant.useTitleRowButton()->click();
            for (int column = 0; column < textColumns.size(); ++column)
                assistant.selectColumnAttribute(column, textColumns[column]);
            assistant.nextPageButton()->click();
        }
        finishRead(assistant);
        while (assistant.currentPage() != int(ImportPage::Transactions)) {
            const int page = assistant.currentPage();
            ASSERT_LT(page, int(ImportPage::Transactions));
            ASSERT_TRUE(runEventLoopUntil([&] { return assistant.nextPageButton()->isEnabled(); }));
            assistant.nextPageButton()->click();
            ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() != page; }));
        }
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant.nextPageButton()->isEnabled(); }));

        QStringList shown;
        // The page shows one account at a time, so every account in the menu is chosen in turn and
        // its rows are added to one list. Items that carry no account are skipped.
        for (QAction* item : assistant.transactionAccountsMenu()->actions()) {
            auto* account = dynamic_cast<LedgerAccount*>(item->data().value<Object*>());
            if (!account)
                continue;
            item->trigger();
            // Asked for again after each choice, and the columns looked up again with it, since
            // another account may bring another model.
            QAbstractItemModel* model = assistant.transactionsOutlineView()->model();
            int debit = -1, credit = -1;
            for (int i = 0; i < model->columnCount(); ++i) {
                const QString title = model->headerData(i, Qt::Horizontal).toString();
                if (title == QStringLiteral("Debit"))
                    debit = i;
                else if (title == QStringLiteral("Credit"))
                    credit = i;
            }
            ASSERT_GE(debit, 0);
            ASSERT_GE(credit, 0);
            for (int row = 0; row < model->rowCount(); ++row) {
                // A figure under Credit is money out and gets a minus in front; when that cell is
                // empty the figure is taken from Debit.
                const QString out = model->index(row, credit).data().toString();
                shown << QStringLiteral("%1: %2").arg(account->name(), out.isEmpty()
                                                                           ? model->index(row, debit).data().toString()
                                                                           : QLatin1Char('-') + out);
            }
        }
        // Sorted as text and not by value, which is why -65.41 stands before -7.62 in the expected
        // list. Both lists are sorted alike, so the order of menu, rows and accounts does not
        // matter.
        shown.sort();
        EXPECT_EQ(shown, c.shown);

        // Goes on in the same assistant from the page just read, so the legs booked are the ones
        // that were shown.
        importToSummary(assistant);
        QPointer<QWidget> window = assistant.window();
        assistant.nextPageButton()->click();
        ASSERT_TRUE(runEventLoopUntil([&] { return !window || !window->isVisible(); }));
        books.settle();
        QStringList booked;
        // Reads the three accounts of the book; importedLegs() leaves the opening legs out.
        for (LedgerAccount* account : {books.checking, books.yenAccount, books.dinarAccount})
            for (LedgerTransaction* leg : books.importedLegs(account)) {
                // Writes the booked amount the way the page does, with the places of the leg's
                // account: 30000 yen as "30,000", 100 dollars as "100.00". The formatter gets the
                // absolute value, so the minus is put in front by hand.
                MoneyFormatter formatter;
                formatter.setUsesNilForZero(false);
                formatter.setDecimalPlaces(unsigned(account->currency()->decimalPlaces()));
                const Decimal amount = leg->amountValue();
                booked << QStringLiteral("%1: %2%3")
                              .arg(account->name(), amount.isNegative() ? QStringLiteral("-") : QString(),
                                   formatter.editingStringForObjectValue(QVariant::fromValue(amount.abs())));
            }
        booked.sort();
        // Comparing with the list the page had to match ties the two together: a figure shown one
        // way and booked another fails in one of the two places.
        EXPECT_EQ(booked, c.shown);
        expectNetWorthIsEquity(books);
    }
}
