// Import matching against large books: user legs over 20 accounts, entered through the setters, and 10,000
// imported legs on one account of which 2,000 have a counterpart (same name and amount, a few days apart).
// Times the index build (setDocument), then strict and non-strict candidate searches for every imported leg,
// in legs per second; at 100,000 and at 200,000 user legs.
#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "support/BenchRun.h"
#include "translators/ImportController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <random>

using namespace wf;

namespace {

constexpr int Accounts = 20;
constexpr int Imported = 10000;
constexpr int Counterparts = 2000;

struct Book {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    QList<LedgerAccount*> accounts;
    ObjectContext* context() const { return document->managedObjectContext(); }
    Book() { context()->undoManager()->disableUndoRegistration(); }
    LedgerAccount* account(const QString& name) {
        auto* a = context()->insert<LedgerAccount>(LedgerAccount::EntityName);
        a->setName(name);
        a->setType(AccountType::Bank);
        document->accountingLibrary()->generalLedger()->addAccountsObject(a);
        accounts << a;
        return a;
    }
    LedgerTransaction* leg(LedgerAccount* account, const QDateTime& date, double amount, const QString& name) {
        auto* entry = context()->insert<JournalEntry>(JournalEntry::EntityName);
        entry->setDate(date);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
        auto* l = context()->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        l->setAccount(account);
        entry->addTransactionsObject(l);
        l->setAmount(amount);
        l->setName(name);
        return l;
    }
};

void BM_Matching(benchmark::State& state) {
    const int userLegs = int(state.range(0));
    std::mt19937_64 random(116);
    const QDateTime start(QDate(2015, 1, 1), QTime(0, 0));
    Book user;
    for (int a = 0; a < Accounts; ++a)
        user.account(QStringLiteral("Account %1").arg(a));
    // Spread over ten years; the imported statement covers the last of them on account 0.
    QList<LedgerTransaction*> onFirst;
    for (int i = 0; i < userLegs; ++i) {
        LedgerAccount* account = user.accounts[i % Accounts];
        const QDateTime date = start.addDays(qint64(random() % 3650));
        LedgerTransaction* l = user.leg(account, date, double(qint64(random() % 100000) - 50000) / 100.0,
                                        QStringLiteral("Payee %1").arg(random() % 500));
        if (account == user.accounts[0])
            onFirst << l;
    }
    Book imported;
    LedgerAccount* statementAccount = imported.account(QStringLiteral("Statement"));
    for (int i = 0; i < Imported; ++i) {
        if (i < Counterparts) {
            LedgerTransaction* mine = onFirst[qsizetype(random() % onFirst.size())];
            imported.leg(statementAccount, mine->journalEntry()->date().addDays(qint64(random() % 5)), mine->amount(),
                         mine->name());
        } else {
            imported.leg(statementAccount, start.addDays(qint64(random() % 3650)),
                         double(qint64(random() % 100000) - 50000) / 100.0, QStringLiteral("New %1").arg(i));
        }
    }
    const QList<LedgerTransaction*> legs = statementAccount->transactions();
    for (auto _ : state) {
        auto controller = ImportController::create();
        QElapsedTimer timer;
        timer.start();
        controller->setDocument(user.document.get());
        const double build = double(timer.nsecsElapsed()) / 1e9;
        controller->setImportedDocument(imported.document.get());
        controller->setSelectedMatch(user.accounts[0], statementAccount);
        int found = 0;
        timer.restart();
        for (LedgerTransaction* l : legs)
            found += !controller->matchesForTransaction(l, true).isEmpty();
        const double strict = double(timer.nsecsElapsed()) / 1e9;
        qint64 candidates = 0;
        timer.restart();
        for (LedgerTransaction* l : legs)
            candidates += controller->matchesForTransaction(l, false).size();
        const double loose = double(timer.nsecsElapsed()) / 1e9;
        state.counters["index_build_s"] = build;
        state.counters["strict_legs_per_s"] = legs.size() / strict;
        state.counters["nonstrict_legs_per_s"] = legs.size() / loose;
        state.counters["strict_found"] = found;
        state.counters["nonstrict_candidates_per_leg"] = double(candidates) / double(legs.size());
    }
}

} // namespace

BENCHMARK(BM_Matching)->ArgName("user_legs")->Arg(100000)->Arg(200000)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
