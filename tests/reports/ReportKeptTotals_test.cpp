// Reports read from the totals the context keeps per account against the same reports walking every leg,
// after random edits, deletions, undo and redo, with legs that the kept totals cannot answer for coming and going.
#include "support/ReportFixture.h"

#include "foundation/MoneyValue.h"
#include "model/AccountType.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/QueryProjection.h"
#include "platform/core/UndoManager.h"
#include "reports/QueryRecordGroup.h"
#include "reports/Report.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace wf::test {
namespace {

QString valueText(const QVariant& v) {
    if (v.metaType() != QMetaType::fromType<MoneyValue>())
        return v.toString();
    const MoneyValue m = v.value<MoneyValue>();
    const auto pair = [](const CurrencyInterface* c, const std::optional<Decimal>& amount) {
        return c ? c->currencyCode() + QLatin1Char(':') + amount->toString() : QStringLiteral("-");
    };
    return pair(m.originalCurrency(), m.originalCurrencyAmount()) + QLatin1Char('/') + pair(m.currency(), m.amount()) +
           QLatin1Char('/') + pair(m.baseCurrency(), m.baseCurrencyAmount()) + QLatin1Char('/') +
           pair(m.homeCurrency(), m.homeCurrencyAmount());
}

class ReportKeptTotalsTest : public ::testing::Test, public ReportFixture {
protected:
    QString run(ReportTemplate* t, bool kept, bool* used = nullptr) {
        Report report(t);
        report.setUsesKeptTotals(kept);
        report.prepareToFetchRecords();
        while (report.fetchNextRecord()) {
        }
        if (used)
            *used = report.usedKeptTotals();
        QString out;
        for (const auto& root : report.recordGroups())
            // Not the records, which the kept totals make one per account.
            dumpGroups(*root, out, valueText, false);
        return out;
    }
};

TEST_F(ReportKeptTotalsTest, ReportsFromKeptTotalsEqualWalkingEveryLeg) {
    // The Balance Sheet, and Income and Expense with its pie of the expense accounts.
    QList<ReportTemplate*> reports;
    for (const ReportTemplateReader::BuiltInTemplate& t : ReportTemplateReader::builtInTemplates())
        if (t.identifier == QStringLiteral("BalanceSheet") || t.identifier == QStringLiteral("IncomeAndExpense")) {
            reports.append(newTemplate());
            Error error;
            ASSERT_TRUE(ReportTemplateReader::loadContentsOfFile(reports.last(), t.path, &error))
                << error.localizedDescription().toStdString();
        }
    ASSERT_EQ(reports.size(), 2);

    Currency* usd = currency(QStringLiteral("USD"), 1.0);
    Currency* eur = currency(QStringLiteral("EUR"), 1.25);
    Currency* yen = currency(QStringLiteral("JPY"), 0.01, 0);
    library->setHomeCurrency(usd);
    Ledger* books = ledger(QStringLiteral("Books"), usd);
    QList<LedgerAccount*> accounts = {
        account(books, QStringLiteral("Cash"), AccountType::Cash),
        account(books, QStringLiteral("Bank"), AccountType::Bank),
        account(books, QStringLiteral("Bank"), AccountType::Bank), // a second of the same name and type
        account(books, QStringLiteral("Card"), AccountType::CreditCard),
        account(books, QStringLiteral("Owner"), AccountType::Equity),
        account(books, QStringLiteral("Salary"), AccountType::Income),
        account(books, QStringLiteral("Food"), AccountType::Expense),
        account(books, QStringLiteral("Rent"), AccountType::Expense),
        account(books, QStringLiteral("Euro bank"), AccountType::Bank, eur),
        account(books, QStringLiteral("Yen cash"), AccountType::Cash, yen),
        account(books, QStringLiteral("Empty"), AccountType::OtherAsset),
    };
    const int accountsWithLegs = int(accounts.size()) - 1;

    std::mt19937_64 random(20261215);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto anyAccount = [&] { return accounts[pick(accountsWithLegs)]; };
    // An amount at the places of the account's currency.
    const auto amountFor = [&](const LedgerAccount* a) {
        return a && a->currency() == yen ? double(pick(10001) - 5000) : double(pick(100001) - 50000) / 100.0;
    };
    const auto newEntry = [&] {
        LedgerAccount* a = anyAccount();
        LedgerAccount* b = anyAccount();
        entry({{a, amountFor(a)}, {b, amountFor(b)}});
    };
    const auto legs = [&] {
        QList<LedgerTransaction*> all;
        for (ManagedObject* o : context->executeFetch(FetchRequest(LedgerTransaction::EntityName)))
            all.append(static_cast<LedgerTransaction*>(o));
        return all;
    };
    for (int i = 0; i < 120; ++i)
        newEntry();

    UndoManager* undo = context->undoManager();
    undo->setGroupsByEvent(false);
    undo->removeAllActions();
    int keptRuns = 0, walkedRuns = 0;
    for (int step = 0; step < 200; ++step) {
        const int what = pick(10);
        QString done;
        if (step % 5 == 4) {
            // What the kept totals cannot answer for is put right now and then, as one step that undo can take
            // back.
            undo->beginUndoGrouping();
            for (LedgerTransaction* leg : legs()) {
                // A gain leg that a redo left in its deleted entry reads in no currency of the books: the
                // kept totals must not answer for its account, and this puts it away.
                if (leg->journalEntry() && leg->journalEntry()->isDeleted()) {
                    context->deleteObject(leg);
                    continue;
                }
                if (leg->originalCurrency())
                    leg->setOriginalCurrency(nullptr);
                if (!leg->account())
                    leg->setAccount(accounts[0]);
                leg->setAmount(std::round(leg->amount()));
            }
            undo->endUndoGrouping();
            done = QStringLiteral("repair");
        } else if (what == 8 && undo->canUndo()) {
            undo->undo();
            done = QStringLiteral("undo");
        } else if (what == 9 && undo->canRedo()) {
            undo->redo();
            done = QStringLiteral("redo");
        } else {
            const QList<LedgerTransaction*> all = legs();
            LedgerTransaction* leg = all[pick(int(all.size()))];
            undo->beginUndoGrouping();
            switch (what % 8) {
            case 0:
                leg->setAmount(amountFor(leg->account()));
                done = QStringLiteral("amount");
                break;
            case 1:
                leg->setAccount(accounts[pick(2)]);
                done = QStringLiteral("account");
                break;
            case 2:
                context->deleteObject(leg);
                done = QStringLiteral("delete leg");
                break;
            case 3:
                context->deleteObject(leg->journalEntry());
                done = QStringLiteral("delete entry");
                break;
            case 4:
                // Finer than the currency, as a file may hold it (the setter would round it): only the walk
                // knows how each sum rounds.
                leg->setPrimitiveValueForKey(double(pick(2000) - 1000) / 1000.0, LedgerTransaction::Key::amount);
                done = QStringLiteral("fine amount");
                break;
            case 5:
                leg->setOriginalCurrency(eur);
                done = QStringLiteral("original currency");
                break;
            case 6:
                // A leg of no account.
                leg->setAccount(nullptr);
                done = QStringLiteral("no account");
                break;
            default:
                newEntry();
                done = QStringLiteral("new entry");
                break;
            }
            undo->endUndoGrouping();
        }
        context->processPendingChanges();
        for (ReportTemplate* report : reports) {
            bool used = false;
            const QString walked = run(report, false);
            const QString kept = run(report, true, &used);
            ASSERT_EQ(kept.toStdString(), walked.toStdString())
                << report->identifier().toStdString() << ", step " << step << " (" << done.toStdString() << ")";
            ++(used ? keptRuns : walkedRuns);
        }
    }
    // Both roads were compared many times.
    EXPECT_GT(keptRuns, 20);
    EXPECT_GT(walkedRuns, 20);
}

} // namespace
} // namespace wf::test
