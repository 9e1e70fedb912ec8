// Rebuilding the document menus, as happens whenever a document window becomes main and an account is inserted
// or renamed: 2,000 accounts, 100 cheque templates and the nine date ranges, models built and menus filled,
// beside building the models alone. Goal: under 20 ms.
#include "document/AccountingDocument.h"
#include "document/DocumentMenus.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentMenuController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/ChequeTemplate.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/store/ObjectContext.h"
#include "support/BenchRun.h"
#include "uikit/ui/GroupedMenu.h"

#include <QApplication>
#include <QMenu>
#include <benchmark/benchmark.h>

using namespace wf;

namespace {
// Builds the books once per benchmark, outside the timed loop. The caller must keep the returned
// document alive while it uses the accounts and templates made here.
std::unique_ptr<AccountingDocument> makeBooks() {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext& context = *document->managedObjectContext();
    const QList<FourCharCode> types = DocumentMenus::accountTypeOrder();
    Ledger* ledger = document->accountingLibrary()->generalLedger();
    for (int i = 0; i < 2000; ++i) {
        auto* account = context.insert<LedgerAccount>(LedgerAccount::EntityName);
        // 7919 shares no factor with 2000, so the 2,000 names are all different but come out of
        // order: i = 0, 1, 2 give Account 0, 1919, 1838.
        account->setName(QStringLiteral("Account %1").arg((i * 7919) % 2000));
        // Types are dealt out in turn, which spreads the accounts evenly over the list; the
        // remainder needs that list to be non-empty.
        account->setType(types[i % types.size()]);
        ledger->addAccountsObject(account);
    }
    for (int i = 0; i < 100; ++i) {
        auto* t = context.insert<ChequeTemplate>(ChequeTemplate::EntityName);
        t->setName(QStringLiteral("Template %1").arg(i));
        document->accountingLibrary()->addObjectForKey(QStringLiteral("chequeTemplates"), t);
    }
    // The inserts are processed here, so that their pending changes don't fall into the first
    // timed pass.
    context.processPendingChanges();
    return document;
}

void BM_BuildMenuModels(benchmark::State& state) {
    auto document = makeBooks();
    for (auto _ : state) {
        auto grouped = DocumentMenus::groupedMenuAccounts(*document, true);
        auto income = DocumentMenus::accountEntries(*document, AccountType::Income, "transferToAccount:");
        auto expense = DocumentMenus::accountEntries(*document, AccountType::Expense, "transferToAccount:");
        auto cheques = DocumentMenus::chequeTemplateEntries(*document);
        auto ranges = DocumentMenus::dateRangeEntries(document->accountingLibrary()->dateRanges());
        // Summing the sizes uses all five results, so the optimiser can't drop the work that made
        // them.
        benchmark::DoNotOptimize(grouped.size() + income.size() + expense.size() + cheques.size() + ranges.size());
    }
}
BENCHMARK(BM_BuildMenuModels)->Unit(benchmark::kMillisecond);

void BM_UpdateMenus(benchmark::State& state) {
    auto document = makeBooks();
    DocumentController documents;
    ActionRouter router;
    GroupedMenu goTo, transfer;
    QMenu income, expense, ranges, cheques;
    // Declared after the menus, router and document controller it is given, so it is destroyed
    // before them.
    DocumentMenuController controller(documents, router, {&goTo, &transfer, &income, &expense, &ranges, &cheques});
    for (auto _ : state) {
        controller.updateMenus(document.get());
        state.PauseTiming();
        // No event loop runs between passes, so deferred deletions have to be delivered by hand or
        // they would pile up; the clock is stopped to keep their cost out of the result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the items removed last time
        state.ResumeTiming();
    }
    state.counters["goToItems"] = goTo.actions().size();
}
BENCHMARK(BM_UpdateMenus)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A non-empty
    // value from the environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
