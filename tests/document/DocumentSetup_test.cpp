/*
 * Checks how a new document gets its currencies: parsing the list text, loading its rows, choosing
 * a home currency, adding one by hand, and keeping or reverting a read. The tests that need a
 * document build their own untitled one, run a DocumentSetup on it and look for the effect in the
 * library, its ledger and its accounts. Rates are home units for one unit of a currency, so the
 * home currency stands at 1 and a change of home rescales the others. The user defaults outlive a
 * single document, so the test that writes a currency code there also removes it.
 */
#include "document/DocumentSetup.h"

#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// The caller owns the document and must keep it for as long as it uses objects taken from it.
// Several tests rely on an untitled document already having a home currency.
std::unique_ptr<AccountingDocument> newSetupDocument() {
    return AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
}

// Returns the first match, or null when no currency has the code. Callers here dereference the
// result at once, so ask only for codes that the loaded list holds.
Currency* currencyWithCode(AccountingDocument& document, const QString& code) {
    for (Currency* c : document.accountingLibrary()->currencies())
        if (c->currencyCode() == code)
            return c;
    return nullptr;
}

// The file name is fixed, so a second call with the same directory replaces the first list. The
// file is closed, and its bytes written out, when the local QFile goes out of scope, which lets
// the caller open the path straight away.
QString writeList(QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("list.csv"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

} // namespace

TEST(DocumentSetupCurrencyList, BadLinesAreSkippedWithAWarningAndRatesKeepTheirDigits) {
    // Three lines must drop out: Short has three fields for five columns, Zero has a rate of 0 and
    // Words has a rate that is no number. Beta stays although it is disabled, has no decimal
    // places and ends the text without a line feed.
    const DocumentSetup::CurrencyList list =
        DocumentSetup::readCurrencyList(QStringLiteral("name,currencyCode,decimalPlaces,enabled,exchangeRate\n"
                                                       "Alpha,AAA,2,1,0.0038123\n"
                                                       "Short,SSS,2\n"
                                                       "Zero,ZZZ,2,1,0\n"
                                                       "Words,WWW,2,1,abc\n"
                                                       "Beta,BBB,0,0,1.25"));
    // Asserted rather than expected, because the checks below index both rows.
    ASSERT_EQ(list.rows.size(), 2);
    EXPECT_EQ(list.warnings.size(), 3) << list.warnings.join('\n').toStdString();
    EXPECT_EQ(list.rows[0].value("exchangeRate").value<Decimal>(), *Decimal::fromString(QStringLiteral("0.0038123")))
        << "single precision would have lost the last digits";
    EXPECT_EQ(list.rows[0].value("enabled"), true);
    EXPECT_EQ(list.rows[1].value("enabled"), false);
    EXPECT_EQ(list.rows[1].value("decimalPlaces"), 0);
    EXPECT_EQ(list.rows[1].value("name"), "Beta");
}

TEST(DocumentSetupCurrencyList, TheProgramsListPrefersTheCanadianDollarAndHasNoFinalLineFeed) {
    QFile file(AccountingDocument::CurrencyListPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.endsWith('\n'));
    const DocumentSetup::CurrencyList list = DocumentSetup::readCurrencyList(QString::fromUtf8(bytes));
    // Any malformed line in the shipped list would show up here as a warning, since the reader
    // skips such lines instead of failing.
    EXPECT_TRUE(list.warnings.isEmpty()) << list.warnings.join('\n').toStdString();
    QStringList names;
    for (const QVariantMap& row : list.rows)
        names << row.value("name").toString();
    EXPECT_TRUE(names.contains(DocumentSetup::PreferredHomeCurrencyName));
    EXPECT_TRUE(names.contains("US dollar"));
}

TEST(DocumentSetup, LoadingReplacesTheCurrenciesAndMovesWhatNamedTheOldOnes) {
    auto document = newSetupDocument();
    ObjectContext& context = *document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    // Kept so that the test can ask after the load whether this very object was deleted; the
    // account below is pointed at it to show that references are moved.
    Currency* old = library->homeCurrency();
    auto* account = context.insert<LedgerAccount>(LedgerAccount::EntityName);
    account->setName("Cash");
    account->setCurrency(old);
    library->generalLedger()->addAccountsObject(account);

    DocumentSetup setup(*document);
    QStringList warnings;
    const QList<Currency*> made = setup.loadCurrencies(AccountingDocument::CurrencyListPath, &warnings);
    EXPECT_TRUE(warnings.isEmpty());
    ASSERT_FALSE(made.isEmpty());
    EXPECT_TRUE(old->isDeleted());
    // Equal counts show that the old currencies have left the library and that only the newly made
    // ones remain.
    EXPECT_EQ(library->currencies().size(), made.size());
    Currency* cad = library->homeCurrency();
    ASSERT_TRUE(cad);
    EXPECT_EQ(cad->name(), "Canadian dollar");
    EXPECT_EQ(library->generalLedger()->baseCurrency(), cad);
    EXPECT_EQ(account->currency(), cad);
    EXPECT_DOUBLE_EQ(currencyWithCode(*document, "USD")->exchangeRate(), 1.25);
    // Hidden currencies are loaded, but listed only when all are shown.
    const QList<Currency*> enabled = setup.listedCurrencies(false);
    const QList<Currency*> all = setup.listedCurrencies(true);
    // Strictly fewer, so the list must hold at least one disabled currency.
    EXPECT_LT(enabled.size(), all.size());
    for (qsizetype i = 1; i < all.size(); ++i)
        EXPECT_LE(QString::compare(all[i - 1]->name(), all[i]->name(), Qt::CaseInsensitive), 0);

    // Choosing another home currency rebases the rates on it.
    setup.chooseHomeCurrency(currencyWithCode(*document, "USD"));
    // The rates are divided by the new home's old rate: the US dollar goes from 1.25 to 1.25 /
    // 1.25 = 1, and the Canadian dollar from 1 to 1 / 1.25 = 0.8.
    EXPECT_EQ(library->homeCurrency()->currencyCode(), "USD");
    EXPECT_EQ(library->generalLedger()->baseCurrency()->currencyCode(), "USD");
    EXPECT_DOUBLE_EQ(library->homeCurrency()->exchangeRate(), 1.0);
    EXPECT_NEAR(cad->exchangeRate(), 0.8, 1e-12);
}

TEST(DocumentSetup, AListWithoutTheCanadianDollarTakesItsFirstCurrencyAndAnEmptyOneDeletesNothing) {
    QTemporaryDir dir;
    auto document = newSetupDocument();
    Currency* old = document->accountingLibrary()->homeCurrency();
    DocumentSetup setup(*document);
    QStringList warnings;
    // The only data line has two fields for three columns, so it gives one warning and no rows,
    // and the load has nothing to put in place of the old currency.
    EXPECT_TRUE(setup.loadCurrencies(writeList(dir, "name,currencyCode,exchangeRate\nBad,BBB"), &warnings).isEmpty());
    EXPECT_FALSE(old->isDeleted()) << "with nothing to take its place the home currency stays";
    EXPECT_EQ(warnings.size(), 1);
    // A file that cannot be opened ends like a list without usable rows: nothing made, nothing
    // deleted.
    EXPECT_TRUE(setup.loadCurrencies(dir.filePath("missing.csv"), &warnings).isEmpty());
    EXPECT_FALSE(old->isDeleted());

    // The columns differ in order and number from the first test's, as rows are keyed by the
    // header's names. Euro comes first and becomes home, so its 1.5 turns into 1 and the yen's
    // 0.015 into 0.015 / 1.5 = 0.01.
    setup.loadCurrencies(writeList(dir, "name,currencyCode,exchangeRate,enabled\nEuro,EUR,1.5,1\nYen,JPY,0.015,1"));
    EXPECT_EQ(document->accountingLibrary()->homeCurrency()->name(), "Euro");
    EXPECT_DOUBLE_EQ(document->accountingLibrary()->homeCurrency()->exchangeRate(), 1.0);
    EXPECT_NEAR(currencyWithCode(*document, "JPY")->exchangeRate(), 0.01, 1e-12) << "rates moved onto the home";
    EXPECT_EQ(document->accountingLibrary()->generalLedger()->baseCurrency()->name(), "Euro");
}

TEST(DocumentSetup, TheSuggestedCurrencyFollowsTheUsersCodeElseUSD) {
    auto document = newSetupDocument();
    DocumentSetup setup(*document);
    setup.loadCurrencies(AccountingDocument::CurrencyListPath);
    const QList<Currency*> listed = setup.listedCurrencies(false);
    // Cleared first, so that a code left in the defaults cannot stand in for the USD fallback.
    UserDefaults::standard().removeObject(AccountingDocument::InternationalCurrencyKey);
    EXPECT_EQ(DocumentSetup::preferredCurrencyCode(), "USD");
    EXPECT_EQ(DocumentSetup::suggestedCurrency(listed, "USD")->name(), "US dollar");
    EXPECT_EQ(DocumentSetup::suggestedCurrency(listed, "ISK"), nullptr) << "a hidden currency is no suggestion";
    UserDefaults::standard().setObject(QStringLiteral("EUR"), AccountingDocument::InternationalCurrencyKey);
    EXPECT_EQ(DocumentSetup::preferredCurrencyCode(), "EUR");
    // The expectations above do not stop the test when they fail, so this removal still runs and
    // later tests start without the code.
    UserDefaults::standard().removeObject(AccountingDocument::InternationalCurrencyKey);
}

TEST(DocumentSetup, AddingACurrencyChecksItsCodeAndRate) {
    auto document = newSetupDocument();
    DocumentSetup setup(*document);
    setup.loadCurrencies(AccountingDocument::CurrencyListPath);
    const qsizetype before = document->accountingLibrary()->currencies().size();
    struct Case {
        const char* code;
        const char* rate;
        // A set of flags, since one entry can have both a duplicate code and an invalid rate.
        int problems;
        const char* duplicateName;
    };
    const Case cases[] = {
        {"XAA", "0", DocumentSetup::InvalidRate, nullptr},
        {"XAA", "", DocumentSetup::InvalidRate, nullptr},
        {"XAA", "-2", DocumentSetup::InvalidRate, nullptr},
        {"XAA", "0.0000001", DocumentSetup::InvalidRate, nullptr}, // below the single-precision epsilon
        {"EUR", "2", DocumentSetup::DuplicateCode, "Euro"},
        {"EUR", "0", DocumentSetup::DuplicateCode | DocumentSetup::InvalidRate, "Euro"},
        {"ISK", "2", DocumentSetup::DuplicateCode, "Icelandic króna"}, // hidden from the list, seen all the same
    };
    for (const Case& c : cases) {
        const DocumentSetup::AddResult result = setup.addCurrency({"New", "N", c.code, c.rate});
        EXPECT_EQ(result.problems, c.problems) << c.code << " " << c.rate;
        EXPECT_EQ(result.added, nullptr);
        // A null duplicateName becomes an empty string, which matches the empty string used when
        // the result names no duplicate.
        EXPECT_EQ(result.duplicate ? result.duplicate->name() : QString(), QString::fromUtf8(c.duplicateName));
    }
    EXPECT_EQ(document->accountingLibrary()->currencies().size(), before) << "nothing is made";

    // USD is worth 1.25 home units: two units of the new currency to the dollar make 0.625.
    const DocumentSetup::AddResult added = setup.addCurrency({"Florin", "ƒ", "AWG", "2"});
    ASSERT_TRUE(added.added);
    EXPECT_DOUBLE_EQ(added.added->exchangeRate(), 0.625);
    EXPECT_EQ(added.added->currencySymbol(), "ƒ");
    EXPECT_TRUE(document->accountingLibrary()->currencies().contains(added.added));
    // With an empty list there is no dollar rate to scale by, so 2 gives 1 / 2. Comparing decimals
    // keeps the check exact.
    EXPECT_EQ(DocumentSetup::exchangeRateForTypedRate(Decimal(2), {}), *Decimal::fromString(QStringLiteral("0.5")))
        << "without a listed dollar the rate is the typed one's inverse";
}

TEST(DocumentSetup, RevertingAReadTakesBackEverythingItDidAndAKeptReadLeavesNothingToUndo) {
    auto document = newSetupDocument();
    ObjectContext& context = *document->managedObjectContext();
    DocumentSetup setup(*document);
    setup.loadCurrencies(AccountingDocument::CurrencyListPath);
    Currency* home = document->accountingLibrary()->homeCurrency();
    // Taken before the read changes it, to compare with after the revert.
    const QString symbol = home->currencySymbol();
    const qsizetype currencies = document->accountingLibrary()->currencies().size();
    setup.beginRead();
    EXPECT_TRUE(setup.isReading());
    LedgerAccount* account = nullptr;
    Currency* currency = nullptr;
    {
        // The read's work is done in slices, its step open for each.
        const UndoManager::Step::Slice slice(setup.readStep());
        account = context.insert<LedgerAccount>(LedgerAccount::EntityName);
        account->setName("Read");
        document->accountingLibrary()->generalLedger()->addAccountsObject(account);
        currency = context.insert<Currency>(Currency::EntityName);
        document->accountingLibrary()->addCurrenciesObject(currency);
        // A read also changes what was there before it.
        home->setCurrencySymbol(QStringLiteral("R$"));
    }
    // The slice has closed with its block by now, so the step is reverted as a whole and not while
    // work is being recorded in it.
    setup.revertRead();
    EXPECT_FALSE(setup.isReading());
    // The pointer is still usable after the revert: taking back an insertion marks the object as
    // deleted.
    EXPECT_TRUE(account->isDeleted());
    EXPECT_TRUE(currency->isDeleted());
    EXPECT_TRUE(document->accountingLibrary()->generalLedger()->accounts().isEmpty());
    // Back to the count from the loaded list: the revert reaches only as far as beginRead, so the
    // load before it stands.
    EXPECT_EQ(document->accountingLibrary()->currencies().size(), currencies);
    EXPECT_FALSE(home->isDeleted());
    EXPECT_EQ(document->accountingLibrary()->homeCurrency(), home);
    EXPECT_EQ(home->currencySymbol(), symbol);

    // The same setup can start another read after a revert.
    setup.beginRead();
    LedgerAccount* kept = nullptr;
    {
        const UndoManager::Step::Slice slice(setup.readStep());
        kept = context.insert<LedgerAccount>(LedgerAccount::EntityName);
        document->accountingLibrary()->generalLedger()->addAccountsObject(kept);
    }
    setup.endRead();
    EXPECT_FALSE(kept->isDeleted());
    // This covers the currency load as well as the read, because no undoable action may be left at
    // all.
    EXPECT_FALSE(context.undoManager()->canUndo()) << "the new document opens with its setup to undo";
}
