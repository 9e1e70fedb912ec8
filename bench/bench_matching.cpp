// Import matching against large books: user legs over 20 accounts, entered through the setters, and 10,000
// imported legs on one account of which 2,000 have a counterpart (same name and amount, a few days apart).
// Times the index build (setDocument), then strict and non-strict candidate searches for every imported leg,
// in legs per second; at 100,000 and at 200,000 user legs.
// Then a statement into one account that holds 100,000 legs, on the assistant's road (documents set, the
// account chosen, new transactions only, matching run to its end): 5 lines and 10,000 lines, the goals being
// 50 ms and 0.5 s, beside the time to walk the account's legs once.
#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "support/BenchRun.h"
#include "translators/ImportController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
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

// The one big account, built once for both statements.
struct BigAccount {
    Book user;
    LedgerAccount* account = nullptr;
    QList<LedgerTransaction*> legs;
    BigAccount() {
        std::mt19937_64 random(30);
        const QDateTime start(QDate(2015, 1, 1), QTime(0, 0));
        account = user.account(QStringLiteral("Checking"));
        user.account(QStringLiteral("Savings"));
        for (int i = 0; i < 100000; ++i)
            legs << user.leg(account, start.addDays(qint64(random() % 3650)),
                             double(qint64(random() % 100000) - 50000) / 100.0,
                             QStringLiteral("Payee %1").arg(random() % 500));
    }
};

std::map<int, double> statementSeconds;
double walkSeconds = 0;

void BM_StatementIntoAccount(benchmark::State& state) {
    static BigAccount big;
    const int lines = int(state.range(0));
    std::mt19937_64 random(7 + lines);
    Book statement;
    LedgerAccount* statementAccount = statement.account(QStringLiteral("Statement"));
    for (int i = 0; i < lines; ++i) {
        // A fifth are in the books already, a few days apart; the rest are new.
        if (i % 5 == 0) {
            LedgerTransaction* mine = big.legs[qsizetype(random() % big.legs.size())];
            statement.leg(statementAccount, mine->journalEntry()->date().addDays(qint64(random() % 4)), mine->amount(),
                          mine->name());
        } else {
            statement.leg(statementAccount, QDateTime(QDate(2024, 6, 1).addDays(qint64(random() % 30)), QTime(0, 0)),
                          double(qint64(random() % 100000) - 50000) / 100.0, QStringLiteral("New %1").arg(i));
        }
    }
    // The books' own notifications of the objects just made go out before the clock starts.
    big.user.context()->processPendingChanges();
    statement.context()->processPendingChanges();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto controller = ImportController::create();
        controller->setDocument(big.user.document.get());
        controller->setImportedDocument(statement.document.get());
        controller->setImportsNewTransactionsOnly(true);
        controller->setImportAccount(big.account);
        runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }, std::chrono::minutes(10));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        statementSeconds[lines] = seconds;
        int matched = 0;
        for (LedgerTransaction* l : statementAccount->transactions())
            matched += controller->selectedMatchForObject(l) != nullptr;
        state.counters["matched"] = matched;
        // The reference: one walk over the account's legs reading each one's date.
        timer.restart();
        qint64 sum = 0;
        for (LedgerTransaction* l : big.account->transactions())
            sum += l->journalEntry()->date().date().toJulianDay();
        benchmark::DoNotOptimize(sum);
        walkSeconds = double(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["lines"] = lines;
}

} // namespace

BENCHMARK(BM_StatementIntoAccount)
    ->ArgName("lines")
    ->Arg(5)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Matching)->ArgName("user_legs")->Arg(100000)->Arg(200000)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int status = bench::runBenchmarks(argc, argv);
    if (statementSeconds.count(5) && statementSeconds.count(10000))
        std::printf("Statement into a 100,000-leg account: 5 lines %.1f ms (goal: <= 50 ms), 10,000 lines %.3f s "
                    "(goal: <= 0.5 s); one walk of the account's legs %.1f ms\n",
                    statementSeconds[5] * 1e3, statementSeconds[10000], walkSeconds * 1e3);
    return status;
}
