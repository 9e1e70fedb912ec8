// Builds a book of 100,000 journal entries (2 or 3 legs each, 100 accounts in 3 currencies) through the entities'
// own setters and autobalancing, with change notifications observed and undo registered per entry as the program
// does it; reports entries per second and heap bytes per leg, then saves the book to SQLite and opens it again.
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/DocumentModel.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/UserDefaultsValue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <random>

using namespace wf;

namespace {

// WF_BENCH_ENTRIES makes a smaller book for profiling.
const int Entries = qEnvironmentVariableIntValue("WF_BENCH_ENTRIES") > 0
                        ? qEnvironmentVariableIntValue("WF_BENCH_ENTRIES")
                        : 100000;
constexpr int Accounts = 100;

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct Book {
    std::unique_ptr<ObjectContext> context;
    AccountingLibrary* library = nullptr;
    QList<LedgerAccount*> accounts;
    qint64 legs = 0;
};

Book makeBookFrame() {
    Book book;
    book.context = std::make_unique<ObjectContext>(documentModel());
    book.context->undoManager()->setGroupsByEvent(false);
    book.context->undoManager()->beginUndoGrouping();
    book.library = book.context->insert<AccountingLibrary>(AccountingLibrary::EntityName);
    const std::pair<const char*, double> rates[] = {{"USD", 1.0}, {"EUR", 1.4567}, {"GBP", 1.7311}};
    QList<Currency*> currencies;
    for (const auto& [code, rate] : rates) {
        auto* c = book.context->insert<Currency>(Currency::EntityName);
        c->setCurrencyCode(QString::fromLatin1(code));
        c->setName(QString::fromLatin1(code));
        c->setDecimalPlaces(2);
        c->setExchangeRate(rate);
        book.library->addCurrenciesObject(c);
        currencies.append(c);
    }
    book.library->setHomeCurrency(currencies.first());
    auto* ledger = book.context->insert<Ledger>(Ledger::EntityName);
    ledger->setName(QStringLiteral("General Ledger"));
    ledger->setBaseCurrency(currencies.first());
    book.library->addLedgersObject(ledger);
    const FourCharCode types[] = {fourCC("Bank"), fourCC("Cash"), fourCC("CrCr"), fourCC("Expn"), fourCC("Incm")};
    for (int i = 0; i < Accounts; ++i) {
        auto* a = book.context->insert<LedgerAccount>(LedgerAccount::EntityName);
        a->setName(QStringLiteral("Account %1").arg(i));
        const FourCharCode type = types[i % 5];
        a->setType(type);
        // Income and expense accounts stay in the base currency; the others spread over the three.
        if (type != fourCC("Expn") && type != fourCC("Incm"))
            a->setCurrency(currencies[i % 3]);
        ledger->addAccountsObject(a);
        book.accounts.append(a);
    }
    book.library->generalJournal();
    book.context->undoManager()->endUndoGrouping();
    book.context->undoManager()->removeAllActions();
    book.context->processPendingChanges();
    return book;
}

LedgerTransaction* newLeg(ObjectContext& context, JournalEntry* entry, LedgerAccount* account, double amount,
                          int subordinateIndex) {
    auto* leg = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
    entry->addTransactionsObject(leg);
    leg->setName(QStringLiteral("Payee"));
    leg->setAccount(account);
    leg->setSubordinateIndex(subordinateIndex);
    leg->setAmount(amount);
    return leg;
}

// One entry as the register makes it: the first leg, then the others, each balanced as it is committed.
void enterEntry(Book& book, std::mt19937_64& random, const QDateTime& day, int index) {
    ObjectContext& context = *book.context;
    UndoManager* undo = context.undoManager();
    undo->beginUndoGrouping();
    auto* entry = context.insert<JournalEntry>(JournalEntry::EntityName);
    book.library->generalJournal()->addJournalEntriesObject(entry);
    entry->setDate(day.addDays(index / 40));
    entry->setExplanation(QStringLiteral("Entry"));
    auto pick = [&] { return book.accounts[int(random() % Accounts)]; };
    const double amount = double(int(random() % 100000) + 1) / 100.0;
    LedgerTransaction* first = newLeg(context, entry, pick(), amount, -1);
    if (index % 2 == 0) {
        first->autobalance();
        for (LedgerTransaction* leg : entry->transactions()) {
            if (leg != first) {
                leg->setAccount(pick());
                leg->autobalance();
            }
        }
    } else {
        const double part = double(int(amount * 60.0)) / 100.0;
        newLeg(context, entry, pick(), -part, 1)->autobalance();
        newLeg(context, entry, pick(), -(amount - part), 2)->autobalance();
    }
    undo->endUndoGrouping();
    context.processPendingChanges();
    book.legs += entry->transactions().size();
}

void BM_BuildSaveReopenBooks(benchmark::State& state) {
    for (auto _ : state) {
        qint64 notifications = 0;
        std::vector<NotificationObservation> observers;
        for (const QString& name :
             {Notifying::DidUpdateNotification, Notifying::DidInsertNotification, Notifying::DidRemoveNotification})
            observers.emplace_back(name, nullptr, [&](const Notification&) { ++notifications; });

        const size_t heapBefore = heapInUse();
        Book book = makeBookFrame();
        std::mt19937_64 random(20240305);
        const QDateTime day(QDate(2020, 1, 1), QTime(9, 0), Qt::LocalTime);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Entries; ++i)
            enterEntry(book, random, day, i);
        const double buildSeconds = timer.nsecsElapsed() / 1e9;
        const size_t heapWithUndo = heapInUse();
        book.context->undoManager()->removeAllActions();
        const size_t heapGraph = heapInUse();

        qint64 unbalanced = 0;
        for (int i = 0; i < 1000; ++i) {
            auto* e = book.library->generalJournal()->journalEntries().value(i * 97 % Entries);
            if (e && !e->transactions().first()->balanced())
                ++unbalanced;
        }

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("books.sqlite"));
        Error error;
        timer.restart();
        if (!book.context->saveAs(path, StoreKind::SQLite, &error))
            state.SkipWithError(qPrintable(error.localizedDescription()));
        const double saveSeconds = timer.nsecsElapsed() / 1e9;

        ObjectContext reopened(documentModel());
        timer.restart();
        if (!reopened.open(path, &error))
            state.SkipWithError(qPrintable(error.localizedDescription()));
        const double openSeconds = timer.nsecsElapsed() / 1e9;

        state.counters["entries_per_s"] = Entries / buildSeconds;
        state.counters["legs"] = double(book.legs);
        state.counters["bytes_per_leg_graph"] = double(heapGraph - heapBefore) / double(book.legs);
        state.counters["bytes_per_leg_with_undo"] = double(heapWithUndo - heapBefore) / double(book.legs);
        state.counters["notifications"] = double(notifications);
        state.counters["unbalanced_of_1000"] = double(unbalanced);
        state.counters["save_s"] = saveSeconds;
        state.counters["reopen_s"] = openSeconds;
        std::printf("build %.2f s (%.0f entries/s), %lld legs, %.0f bytes per leg (%.0f with undo), save %.2f s, "
                    "reopen %.2f s, %lld unbalanced of 1000 checked\n",
                    buildSeconds, Entries / buildSeconds, static_cast<long long>(book.legs),
                    double(heapGraph - heapBefore) / double(book.legs),
                    double(heapWithUndo - heapBefore) / double(book.legs), saveSeconds, openSeconds,
                    static_cast<long long>(unbalanced));
    }
}

} // namespace

BENCHMARK(BM_BuildSaveReopenBooks)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
