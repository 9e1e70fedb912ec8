/*
 * Builds the synthetic book that benchmarks run on. A frame of currencies, accounts and a journal
 * is made first, then filled with balanced entries from a random generator with a fixed seed, so
 * the same entry count gives the same sequence of draws. Capital gains are held back while the
 * entries go in and worked out once at the end, and the undo history is emptied before the book is
 * handed over. Helpers beside it measure the heap and add a built-in report.
 */
#include "support/BookBuilder.h"

#include "model/CapitalGainsManager.h"
#include "model/Currency.h"
#include "model/DocumentModel.h"
#include "model/InvestmentTransaction.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerTransaction.h"
#include "model/ReportTemplate.h"
#include "platform/core/UndoManager.h"
#include "platform/store/FetchRequest.h"
#include "reports/ReportTemplateReader.h"

#include <malloc.h>

namespace wf::bench {

int bookEntries() {
    // Unset, unreadable, zero and negative values all end in the default.
    const int fromEnvironment = qEnvironmentVariableIntValue("WF_BENCH_ENTRIES");
    return fromEnvironment > 0 ? fromEnvironment : 100000;
}

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped outside the malloc arenas and counted apart, so both figures are
    // needed.
    return info.uordblks + info.hblkhd;
}

Book makeBookFrame() {
    Book book;
    book.context = std::make_unique<ObjectContext>(documentModel());
    // With grouping by event off, groups are opened and closed by hand, here and in enterEntry.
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
    // Types repeat every five accounts and currencies every three, so account 7 is a "CrCr" one in
    // EUR, and 15 accounts in a row bring each of the first three types together with each
    // currency.
    for (int i = 0; i < BookAccounts; ++i) {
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

namespace {

LedgerTransaction* newLeg(ObjectContext& context, JournalEntry* entry, LedgerAccount* account, double amount,
                          int subordinateIndex) {
    auto* leg = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
    // The leg has its entry and account before its amount is set, so setAmount meets a leg that is
    // already placed.
    entry->addTransactionsObject(leg);
    leg->setName(QStringLiteral("Payee"));
    leg->setAccount(account);
    leg->setSubordinateIndex(subordinateIndex);
    leg->setAmount(amount);
    return leg;
}

} // namespace

void enterEntry(Book& book, std::mt19937_64& random, const QDateTime& day, int index) {
    ObjectContext& context = *book.context;
    UndoManager* undo = context.undoManager();
    undo->beginUndoGrouping();
    auto* entry = context.insert<JournalEntry>(JournalEntry::EntityName);
    book.library->generalJournal()->addJournalEntriesObject(entry);
    // Whole division: entries 0 to 39 fall on the first day, 40 to 79 on the next.
    entry->setDate(day.addDays(index / 40));
    entry->setExplanation(QStringLiteral("Entry"));
    // Each call takes one number from the generator, so adding, dropping or reordering calls
    // changes the rest of the book.
    auto pick = [&] { return book.accounts[int(random() % BookAccounts)]; };
    // From 0.01 to 1000.00 in whole cents, never zero.
    const double amount = double(int(random() % 100000) + 1) / 100.0;
    LedgerTransaction* first = newLeg(context, entry, pick(), amount, -1);
    if (index % 2 == 0) {
        // Even entries give one leg and leave the other side to autobalance. Whatever legs it adds
        // are moved to random accounts and balanced again, as the new account may be in another
        // currency.
        first->autobalance();
        for (LedgerTransaction* leg : entry->transactions()) {
            if (leg != first) {
                leg->setAccount(pick());
                leg->autobalance();
            }
        }
    } else {
        // Sixty percent, cut down to the cent: 50.25 gives 30.15, and the second leg takes the
        // remaining 20.10, so the two add up to the first leg.
        const double part = double(int(amount * 60.0)) / 100.0;
        newLeg(context, entry, pick(), -part, 1)->autobalance();
        newLeg(context, entry, pick(), -(amount - part), 2)->autobalance();
    }
    undo->endUndoGrouping();
    context.processPendingChanges();
    // Counted last, so that legs made by balancing are included.
    book.legs += entry->transactions().size();
}

DeferredGains::DeferredGains(ObjectContext& context) : m_context(context) {
    CapitalGainsManager::sharedCapitalGainsManager().disableCapitalGainCalculations();
}

DeferredGains::~DeferredGains() {
    CapitalGainsManager& gains = CapitalGainsManager::sharedCapitalGainsManager();
    // Calculation is on again before anything is marked. The context is read here too, so it must
    // outlive this object.
    gains.enableCapitalGainCalculations();
    const UndoManager::Paused paused(m_context.undoManager());
    for (ManagedObject* o : m_context.executeFetch(FetchRequest(InvestmentTransaction::EntityName)))
        gains.invalidateCapitalGainsObject(o);
    for (ManagedObject* o : m_context.executeFetch(FetchRequest(LedgerAccount::EntityName))) {
        // One leg, the first, is marked for an account in a foreign currency; accounts without
        // legs are passed over.
        const QList<LedgerTransaction*> legs = static_cast<LedgerAccount*>(o)->transactions();
        if (!legs.isEmpty() && legs.first()->isForeignCurrency())
            gains.invalidateCapitalGainsObject(legs.first());
    }
}

Book buildBook(int entries) {
    Book book = makeBookFrame();
    std::mt19937_64 random(20240305);
    const QDateTime day(QDate(2020, 1, 1), QTime(9, 0), Qt::LocalTime);
    {
        // Its destructor runs at the end of this block, so the gains are marked as pending before
        // the call below works them out.
        const DeferredGains deferred(*book.context);
        for (int i = 0; i < entries; ++i)
            enterEntry(book, random, day, i);
    }
    // Matched as a saved book is, so that no benchmark meets the work later.
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
    // Each entry closed an undo group of its own; they are dropped here.
    book.context->undoManager()->removeAllActions();
    return book;
}

void addBuiltInReport(Book& book, const QString& identifier) {
    for (const ReportTemplateReader::BuiltInTemplate& t : ReportTemplateReader::builtInTemplates()) {
        // An identifier that matches no template adds nothing and gives no error, while a template
        // that fails to load ends the program.
        if (t.identifier != identifier)
            continue;
        auto* report = book.context->insert<ReportTemplate>(ReportTemplate::EntityName);
        report->setIdentifier(t.identifier);
        report->setLibrary(book.library);
        Error error;
        if (!ReportTemplateReader::loadContentsOfFile(report, t.path, &error))
            qFatal("%s", qPrintable(error.localizedDescription()));
    }
}

} // namespace wf::bench
