/*
 * Checks the four built-in reports end to end against one hand-worked set of books. The fixture
 * makes an untitled document and takes its object context and library; the test then adds
 * currencies, accounts and five dated journal entries before it runs a report. Each report is
 * looked up by identifier, run until no record is left, and only then read through its record
 * groups. Totals are compared in home currency, so the euro legs test conversion as well as
 * summing.
 */
#include "support/ReportFixture.h"

#include "document/AccountingDocument.h"
#include "document/Document.h"
#include "foundation/MoneyValue.h"
#include "model/AccountType.h"
#include "platform/core/UndoManager.h"
#include "reports/QueryRecord.h"
#include "reports/Report.h"

namespace wf::test {
namespace {

// The built-in reports, read into a new document and run over a small book in two currencies whose totals are
// worked out by hand: home USD; a euro account at 1.5 USD per EUR.
class BuiltInReportsTest : public ::testing::Test {
protected:
    BuiltInReportsTest() {
        // The document reads the built-in templates through the report reader; one that fails is left out.
        document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
        context = document->managedObjectContext();
        library = document->accountingLibrary();
    }

    // Null when no template has this identifier. The test dereferences the result at once, so the
    // text passed in must match a template's identifier exactly.
    std::shared_ptr<Report> report(const QString& identifier) {
        for (const auto& r : reports(library))
            if (r->reportTemplate()->identifier() == identifier)
                return r;
        return nullptr;
    }
    // Fetches to the end and drops the return values; the results are read afterwards from the
    // report's record groups.
    static void run(Report& r) {
        r.prepareToFetchRecords();
        while (r.fetchNextRecord()) {
        }
    }
    static Decimal home(const QVariant& money) {
        const MoneyValue m = money.value<MoneyValue>();
        // A missing home amount becomes not-a-number rather than zero, so it can't pass for a real
        // zero total.
        return m.homeCurrencyAmount().value_or(Decimal::notANumber());
    }
    // The values of a projection over the subgroups of a group.
    static QMap<QString, Decimal> byName(const QueryRecordGroup& group, const QString& name, const QString& value) {
        // Inserting under a name already present replaces the earlier value, so the size counts
        // distinct names, not subgroups.
        QMap<QString, Decimal> out;
        for (const auto& sub : group.subgroups())
            out.insert(sub->projectedValueForIdentifier(name).toString(),
                       home(sub->projectedValueForIdentifier(value)));
        return out;
    }

    // The one owning pointer here; the context and library below are plain pointers obtained from
    // it.
    std::unique_ptr<AccountingDocument> document;
    ObjectContext* context = nullptr;
    AccountingLibrary* library = nullptr;
};

TEST_F(BuiltInReportsTest, ANewDocumentHasEveryReportAndEachRunsOverTheBooks) {
    const QList<std::shared_ptr<Report>> all = reports(library);
    ASSERT_EQ(all.size(), 4);
    QStringList titles;
    for (const auto& r : all)
        titles.append(r->title());
    EXPECT_EQ(titles, (QStringList{"Balance Sheet", "Income and Expense", "Net Worth", "Transactions by Account"}));

    // The books.
    Currency* usd = library->homeCurrency();
    // Works whether or not the new document already has a home currency; a rate of 1.0 makes it
    // the unit the euro's 1.5 is measured against.
    if (!usd) {
        usd = context->insert<Currency>(Currency::EntityName);
        usd->setCurrencyCode(QStringLiteral("USD"));
        usd->setDecimalPlaces(2);
        usd->setExchangeRate(1.0);
        library->addCurrenciesObject(usd);
        library->setHomeCurrency(usd);
    }
    auto* eur = context->insert<Currency>(Currency::EntityName);
    eur->setCurrencyCode(QStringLiteral("EUR"));
    eur->setName(QStringLiteral("EUR"));
    eur->setDecimalPlaces(2);
    eur->setExchangeRate(1.5);
    library->addCurrenciesObject(eur);
    Ledger* ledger = library->generalLedger();
    ledger->setBaseCurrency(usd);
    auto account = [&](const char* name, FourCharCode type, Currency* currency) {
        auto* a = context->insert<LedgerAccount>(LedgerAccount::EntityName);
        a->setName(QLatin1String(name));
        a->setType(type);
        a->setCurrency(currency);
        ledger->addAccountsObject(a);
        return a;
    };
    LedgerAccount* cash = account("Cash", AccountType::Cash, usd);
    LedgerAccount* euros = account("Euro Bank", AccountType::Bank, eur);
    LedgerAccount* card = account("Card", AccountType::CreditCard, usd);
    LedgerAccount* salary = account("Salary", AccountType::Income, usd);
    LedgerAccount* food = account("Food", AccountType::Expense, usd);
    LedgerAccount* rent = account("Rent", AccountType::Expense, usd);
    int day = 0;
    // Each call dates its entry one day later, from 1 February at noon, which fixes the order the
    // running balances depend on. Amounts are in the leg's own account currency.
    auto entry = [&](const QList<std::pair<LedgerAccount*, double>>& legs) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(QDate(2024, 2, ++day), QTime(12, 0)));
        for (const auto& [a, amount] : legs) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            e->addTransactionsObject(leg);
            leg->setAccount(a);
            leg->setAmount(amount);
        }
    };
    entry({{cash, 1000}, {salary, -1000}});
    entry({{food, 50}, {cash, -50}});
    // Balances only after conversion: 100 euros at 1.5 are the 150 dollars of rent.
    entry({{rent, 150}, {euros, -100}});
    entry({{food, 20}, {card, -20}});
    entry({{euros, 200}, {cash, -300}});

    // The classes are turned into text because byName keys its map by the projected value's string
    // form.
    const QString asset = QString::number(AccountType::AssetClass);
    const QString liability = QString::number(AccountType::LiabilityClass);

    auto balanceSheet = report(QStringLiteral("BalanceSheet"));
    run(*balanceSheet);
    const QueryRecordGroup& sheet = *balanceSheet->recordGroups().at(0);
    // Cash 1000 - 50 - 300 = 650, euros (200 - 100) × 1.5 = 150, card -20: together 780.
    EXPECT_EQ(home(sheet.projectedValueForIdentifier(QStringLiteral("balance"))), Decimal(780));
    const QMap<QString, Decimal> classes = byName(sheet, QStringLiteral("class"), QStringLiteral("balance"));
    EXPECT_EQ(classes.value(asset), Decimal(800));
    EXPECT_EQ(classes.value(liability), Decimal(-20));
    // Two classes only, so income and expense accounts stay off the sheet.
    EXPECT_EQ(classes.size(), 2);

    auto netWorth = report(QStringLiteral("NetWorth"));
    run(*netWorth);
    EXPECT_EQ(home(netWorth->recordGroups().at(0)->projectedValueForIdentifier(QStringLiteral("balance"))),
              Decimal(780));

    auto incomeAndExpense = report(QStringLiteral("IncomeAndExpense"));
    run(*incomeAndExpense);
    ASSERT_EQ(incomeAndExpense->recordGroups().size(), 2);
    // Salary -1000 plus food 70 and rent 150. It mirrors the balance sheet's 780 because every
    // entry sums to zero in dollars.
    EXPECT_EQ(home(incomeAndExpense->recordGroups().at(0)->projectedValueForIdentifier(QStringLiteral("total"))),
              Decimal(-780));
    // The expense accounts sit one level further down, as subgroups of the second group's first
    // subgroup.
    const QueryRecordGroup& expenses = *incomeAndExpense->recordGroups().at(1)->subgroups().value(0);
    const QMap<QString, Decimal> chart = byName(expenses, QStringLiteral("account"), QStringLiteral("total"));
    EXPECT_EQ(chart, (QMap<QString, Decimal>{{"Food", Decimal(70)}, {"Rent", Decimal(150)}}));

    auto transactions = report(QStringLiteral("TransactionsByAccount"));
    run(*transactions);
    // Balances are appended in record order, so the comparisons below check the sequence as well
    // as the amounts.
    QMap<QString, QStringList> balances;
    for (const auto& group : transactions->recordGroups().at(0)->subgroups())
        for (const auto& record : group->records())
            balances[group->projectedValueForIdentifier(QStringLiteral("account")).toString()].append(
                record->projectedValueForIdentifier(QStringLiteral("balance")).value<Decimal>().toString());
    EXPECT_EQ(balances.value(QStringLiteral("Cash")), (QStringList{"1000", "950", "650"}));
    // At their worth in dollars: 100 euros paid 150 of rent.
    EXPECT_EQ(balances.value(QStringLiteral("Euro Bank")), (QStringList{"-150", "150"}));
    // The accounts come in name order, whatever order they were made in and whenever their last transaction fell.
    QStringList accounts;
    // Gathered in a list of its own because a QMap sorts its keys and would hide the order the
    // report gave.
    for (const auto& group : transactions->recordGroups().at(0)->subgroups())
        accounts << group->projectedValueForIdentifier(QStringLiteral("account")).toString();
    EXPECT_EQ(accounts, (QStringList{"Card", "Cash", "Euro Bank", "Food", "Rent", "Salary"}));
}

} // namespace
} // namespace wf::test
