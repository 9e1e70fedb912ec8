/*
 * Checks the contract of the base pane and of the registry that makes panes by kind. The small
 * subclasses turn hook calls into counters, lists or a stored delegate, so the tests can see when
 * a view is built, when defaults are re-read and when an end is reported. Each test makes its
 * untitled document before the panes that hold a raw pointer to it, so the panes are destroyed
 * first. The registry test works on a local registry, so the maker it sets is seen by no other
 * test.
 */
#include "document/AccountingDocument.h"
#include "document/ui/AccountingLibraryViewController.h"
#include "library/ui/LibraryPanes.h"
#include "model/AccountingLibrary.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/Exception.h"
#include "platform/store/ObjectContext.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// Makes the two protected hooks countable; everything else is the base class's behaviour.
class CountingPane : public AccountingLibraryViewController {
public:
    using AccountingLibraryViewController::AccountingLibraryViewController;
    int loads = 0;
    int reloads = 0;

protected:
    // The view must be handed over through setContentView. The counter proves laziness and reuse:
    // two calls of contentView() leave loads at 1.
    void loadView() override {
        ++loads;
        setContentView(new QLabel(QStringLiteral("pane")));
    }
    void reloadUserDefaults() override { ++reloads; }
};

// Adds one entry per end message, so a pane reported twice would give a size of 2.
struct EndRecorder : PaneLoadDelegate {
    QList<AccountingLibraryViewController*> ended;
    void viewControllerDidEnd(AccountingLibraryViewController* pane) override { ended << pane; }
};

// A pane that is still loading when its reload returns: false announces an end to come, and the
// test decides when that is by calling finish().
class LateEndingPane : public AccountingLibraryViewController {
public:
    using AccountingLibraryViewController::AccountingLibraryViewController;
    // Weak, so that the pane does not keep the recorder alive and the test can let it die first.
    std::weak_ptr<PaneLoadDelegate> delegate;
    bool reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> d) override {
        delegate = d;
        return false;
    }
    // Hands on the weak pointer as it is; sendDidEnd has to cope with a delegate that has expired.
    void finish() { sendDidEnd(delegate, this); }
};

TEST(AccountingLibraryViewController, ViewsAreBuiltOnceAndCopiesCarryOnlyClassAndDocument) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    CountingPane pane(document.get());
    EXPECT_FALSE(pane.initialized());
    QWidget* view = pane.contentView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(pane.initialized());
    EXPECT_EQ(pane.contentView(), view);
    EXPECT_EQ(pane.statusBarView(), nullptr);
    EXPECT_EQ(pane.loads, 1);
    // True means the load was over inside the call, so no end message is owed and an empty
    // delegate will do.
    EXPECT_TRUE(pane.reloadWithTimeout(AccountingLibraryViewController::LoadBudget, {}));
    // The unlimited budget comes back unchanged instead of being added to the time, while a real
    // one is added: 10 + 0.33 = 10.33.
    EXPECT_EQ(AccountingLibraryViewController::loadDeadline(10, AccountingLibraryViewController::UnlimitedBudget),
              AccountingLibraryViewController::UnlimitedBudget);
    EXPECT_DOUBLE_EQ(AccountingLibraryViewController::loadDeadline(10, 0.33), 10.33);
    EXPECT_EQ(pane.willDisplayTitle("Books", nullptr), "Books");
    EXPECT_EQ(pane.willDisplayLoadingCaption("Loading..."), "Loading...");
    EXPECT_FALSE(pane.refreshViewOptionsWindow());

    AccountingLibraryViewController base(document.get());
    // Set before cloning, so the null target on the copy shows that clone() leaves it out.
    base.setUserDefaultsTarget(document->accountingLibrary());
    auto copy = base.clone();
    EXPECT_EQ(copy->document(), document.get());
    EXPECT_EQ(copy->paneClassName(), base.paneClassName());
    EXPECT_EQ(copy->userDefaultsTarget(), nullptr);
    EXPECT_FALSE(copy->initialized());

    EXPECT_THROW(AccountingLibraryViewController(nullptr), Exception);

    // Shown again with global settings, the pane re-reads them.
    pane.viewControllerWillBecomeVisible();
    EXPECT_EQ(pane.reloads, 1);
}

TEST(AccountingLibraryViewController, ObservationsAreKeptOncePerObjectAndKeyPath) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    auto* account = document->managedObjectContext()->insert<LedgerAccount>(LedgerAccount::EntityName);
    AccountingLibraryViewController pane(document.get());
    int told = 0;
    pane.observeObject(account, "name", [&](const KeyValueChange&) { ++told; });
    // The same object and key path a second time adds no observation: three calls leave a count of
    // 2, and one rename raises told by 1, not by 2.
    pane.observeObject(account, "name", [&](const KeyValueChange&) { ++told; });
    pane.observeObject(account, "type", [&](const KeyValueChange&) { ++told; });
    EXPECT_EQ(pane.observedObjectCount(), 2);
    account->setName("Cash");
    EXPECT_EQ(told, 1);
    pane.removeObservedObject(account, "comment"); // never registered: nothing
    EXPECT_EQ(pane.observedObjectCount(), 2);
    // Closing the window drops the observations, so the later rename to "Bank" leaves told at 1.
    pane.windowWillClose(nullptr);
    EXPECT_EQ(pane.observedObjectCount(), 0);
    account->setName("Bank");
    EXPECT_EQ(told, 1);
}

TEST(AccountingLibraryViewController, AnEndAfterTheWindowWentIsIgnored) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    LateEndingPane pane(document.get());
    auto recorder = std::make_shared<EndRecorder>();
    EXPECT_FALSE(pane.reloadWithTimeout(0.33, recorder));
    pane.finish();
    EXPECT_EQ(recorder->ended.size(), 1);
    // This was the only owner, so the pane's weak delegate expires here.
    recorder.reset();
    pane.finish(); // the delegate is gone: nothing happens
}

TEST(PaneRegistry, KindsWithoutMakerGetPlaceholdersOfTheirClass) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    AccountingLibrary* library = document->accountingLibrary();
    auto* account = document->managedObjectContext()->insert<LedgerAccount>(LedgerAccount::EntityName);
    account->setName("Checking");
    library->generalLedger()->addAccountsObject(account);

    PaneRegistry registry;
    auto pane = registry.makePane(PaneKind::Accounts, document.get());
    EXPECT_EQ(pane->paneClassName(), "LedgerTransactionsViewController");
    // The accounts interface is a second base beside the controller, hence the dynamic cast from
    // the pane pointer.
    auto* accounts = dynamic_cast<AccountsPane*>(pane.get());
    ASSERT_NE(accounts, nullptr);
    accounts->setAccounts({account});
    EXPECT_EQ(accounts->currentAccount(), account);
    EXPECT_EQ(static_cast<PlaceholderPane*>(pane.get())->text(), "LedgerTransactionsViewController: Checking");
    // Unlike a copy of the base pane, which carries class and document only, a copy of an accounts
    // pane takes its accounts along.
    auto copy = pane->clone();
    EXPECT_EQ(dynamic_cast<AccountsPane*>(copy.get())->accounts(), QSet<LedgerAccount*>{account});

    for (auto [kind, name] : std::initializer_list<std::pair<PaneKind, const char*>>{
             {PaneKind::Ledgers, "LedgerViewController"},
             {PaneKind::Reports, "ReportViewController"},
             {PaneKind::ReportLibrary, "ReportLibraryViewController"},
             {PaneKind::Budgets, "BudgetsViewController"},
             {PaneKind::Securities, "SecuritiesViewController"},
             {PaneKind::Currencies, "CurrenciesViewController"}})
        EXPECT_EQ(registry.makePane(kind, document.get())->paneClassName(), name);

    // A maker set for a kind takes the place of the placeholder that the loop above got for it.
    registry.setMaker(PaneKind::Currencies, [](AccountingDocument* d) { return std::make_unique<CountingPane>(d); });
    EXPECT_NE(dynamic_cast<CountingPane*>(registry.makePane(PaneKind::Currencies, document.get()).get()), nullptr);
}

} // namespace
