/*
 * Checks the library window's source list against a real untitled document: which groups and rows
 * it shows, in what order, and which pane a row opens. The fixture builds the document, the
 * settings and the list, then registers itself as the list's listener, so inserted rows and
 * removed objects land in its own fields. A typical test adds accounts and budgets to the model,
 * calls reload(), changes the model again and reads the tree as one line of text through
 * outline(). Changes made after reload() have to reach the tree through the list's own tracking of
 * the model.
 */
#include "document/AccountingDocument.h"
#include "library/LibrarySourceList.h"
#include "library/LibraryWindowSettings.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/CapitalGainsManager.h"
#include "model/InvestmentTransaction.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "model/TransactionType.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "uikit/OutlineController.h"

#include <gtest/gtest.h>

using namespace wf;
using wf::test::addAccount;

namespace {

// The members are declared in order of dependence, so destruction runs backwards: the list goes
// before the settings and the document it was built on.
class SourceListTest : public ::testing::Test, public LibrarySourceList::Listener {
protected:
    // Also called by hand in a loop over cases to start on a new document. The listener is set
    // again because the list is a new object; lastInserted and removed are not reset here.
    void SetUp() override {
        document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        library = document->accountingLibrary();
        settings = std::make_unique<LibraryWindowSettings>(library);
        list = std::make_unique<LibrarySourceList>(library, *settings);
        list->setListener(this);
    }
    LedgerAccount* account(const QString& name, FourCharCode type) { return addAccount(*document, name, type); }
    // insert() only puts the budget into the context; addBudgetsObject() is the separate step that
    // ties it to the library whose budgets are listed.
    Budget* budget(const QString& name) {
        auto* b = document->managedObjectContext()->insert<Budget>(Budget::EntityName);
        b->setName(name);
        library->addBudgetsObject(b);
        return b;
    }
    // The titles under a group, children in brackets.
    QString outline(const QString& groupID) const {
        // A std::function rather than an auto lambda, because the lambda has to call itself by
        // name for the children.
        std::function<QString(const OutlineItem&)> show = [&](const OutlineItem& item) {
            QString text = LibrarySourceList::title(item);
            // A group without rows prints as its bare title, so an emptied Cash group reads "Cash"
            // and not "Cash[]".
            if (item.expandable() && item.numberOfItems() > 0) {
                QStringList children;
                for (const OutlineItemPtr& child : item.items())
                    children << show(*child);
                text += "[" + children.join(",") + "]";
            }
            return text;
        };
        OutlineItem* group = list->topLevelItem(groupID);
        // A group that is not in the tree gives an empty string, which fails the comparison
        // instead of dereferencing null.
        return group ? show(*group) : QString();
    }

    // Each call replaces the batch before it, so the field shows the latest insertion, while
    // removals add up in the order they are reported.
    void sourceListDidInsert(const OutlineItemList& items) override { lastInserted = items; }
    void sourceListDidRemove(Object* object) override { removed << object; }

    std::unique_ptr<AccountingDocument> document;
    AccountingLibrary* library = nullptr;
    std::unique_ptr<LibraryWindowSettings> settings;
    std::unique_ptr<LibrarySourceList> list;
    OutlineItemList lastInserted;
    QList<Object*> removed;
};

TEST_F(SourceListTest, GroupsFollowTheDefaultListAndTheDocument) {
    account("Wallet", AccountType::Cash);
    account("Salary", AccountType::Income);
    account("Checking", AccountType::Bank);
    account("Savings", AccountType::Bank);
    budget("2026");
    // The accounts above exist before the reload and check the full build; those made further down
    // check insertion into a tree already built.
    list->reload();
    QStringList groups;
    for (const OutlineItemPtr& item : list->tree()->items())
        groups << LibrarySourceList::title(*item);
    EXPECT_EQ(groups, (QStringList{"Accounts", "Income & Expenses", "Reports & Graphs", "Budgets", "Setup"}));
    EXPECT_EQ(outline("Accounts"), "Accounts[My Accounts,Cash[Wallet],Bank[Checking,Savings]]");
    EXPECT_EQ(outline("TempAccounts"), "Income & Expenses[Income[Salary]]");
    EXPECT_EQ(outline("Budgets"), "Budgets[My Budget,2026]"); // a new document has one budget
    EXPECT_EQ(outline("Setup"), "Setup[Securities,Currencies]");

    // Bank first creates its group right after "My Accounts"; Cash later goes before it.
    account("Loan A", AccountType::Loan);
    account("Expenses", AccountType::Expense);
    EXPECT_EQ(outline("Accounts"), "Accounts[My Accounts,Cash[Wallet],Bank[Checking,Savings],Loan[Loan A]]");
    // Under Income & Expenses the group made last stands first.
    EXPECT_EQ(outline("TempAccounts"), "Income & Expenses[Expense[Expenses],Income[Salary]]");
    // The batch holds the account's row alone, although its type group "Expense" had to be made as
    // well.
    ASSERT_EQ(lastInserted.size(), 1);
    EXPECT_EQ(LibrarySourceList::title(*lastInserted.first()), "Expenses");
}

TEST_F(SourceListTest, TypeGroupsAreOrderedByTheAccountGroupsSetting) {
    struct Case {
        const char* title;
        // An invalid QVariant stands for no setting at all, which leaves the default order in
        // force.
        QVariant accountGroups;
        QList<std::pair<QString, FourCharCode>> accounts;
        QString expected;
    };
    // The order comes from the setting and not from the order of creation: in the second case Cash
    // is made first, yet Bank leads because the setting names it first.
    const Case cases[] = {
        {"Bank then Cash, default order",
         QVariant(),
         {{"B", AccountType::Bank}, {"C", AccountType::Cash}},
         "Accounts[My Accounts,Cash[C],Bank[B]]"},
        {"the document's order, kept as text",
         QVariantList{QString::number(AccountType::Bank), QString::number(AccountType::Cash)},
         {{"C", AccountType::Cash}, {"B", AccountType::Bank}},
         "Accounts[My Accounts,Bank[B],Cash[C]]"},
        {"a type missing from the list goes last",
         QVariantList{qint64(AccountType::Bank)},
         {{"C", AccountType::Cash}, {"B", AccountType::Bank}},
         "Accounts[My Accounts,Bank[B],Cash[C]]"},
    };
    // Each case needs a document of its own, or the accounts of the case before would show up in
    // its outline.
    for (const Case& c : cases) {
        SetUp();
        settings->setValue(c.accountGroups, LibraryWindowSettings::Key::accountGroups);
        // Reloaded while the document has no accounts yet, so the type groups under test are
        // placed one at a time as accounts arrive.
        list->reload();
        for (const auto& [name, type] : c.accounts)
            account(name, type);
        EXPECT_EQ(outline("Accounts"), c.expected) << c.title;
    }
}

TEST_F(SourceListTest, ChangesOfNameAndTypeMoveTheRow) {
    LedgerAccount* a = account("A", AccountType::Bank);
    account("B", AccountType::Bank);
    list->reload();
    // There is no reload from here on: the rename alone has to move the row from before B to after
    // it.
    a->setName("Z");
    EXPECT_EQ(outline("Accounts"), "Accounts[My Accounts,Bank[B,Z]]");
    // A type without a group yet: the group comes after "My Accounts", never before it.
    a->setType(AccountType::Cash);
    EXPECT_EQ(outline("Accounts"), "Accounts[My Accounts,Cash[Z],Bank[B]]");
    // The emptied group stays.
    a->setType(AccountType::Loan);
    EXPECT_EQ(outline("Accounts"), "Accounts[My Accounts,Cash,Bank[B],Loan[Z]]");
}

TEST_F(SourceListTest, DeletingAnAccountRemovesItsRowAndTellsTheWindow) {
    LedgerAccount* a = account("A", AccountType::Bank);
    Budget* b = budget("Plan");
    list->reload();
    // Two different ways out: the account is deleted from the context, while the budget is only
    // taken out of the library. The listener has to hear of both, in this order.
    document->managedObjectContext()->deleteObject(a);
    library->removeBudgetsObject(b);
    EXPECT_EQ(outline("Accounts"), "Accounts[My Accounts]") << "an emptied type group goes with its last account";
    EXPECT_EQ(outline("Budgets"), "Budgets[My Budget]");
    // The objects are compared by address alone; nothing is read from the deleted account.
    EXPECT_EQ(removed, (QList<Object*>{a, b}));
}

TEST_F(SourceListTest, SelectedRowsChooseTheirPane) {
    LedgerAccount* cash = account("Cash", AccountType::Cash);
    LedgerAccount* bank = account("Bank", AccountType::Bank);
    LedgerAccount* salary = account("Salary", AccountType::Income);
    Budget* plan = budget("Plan");
    // "Journals" and "Other" are not among the five groups the first test finds in a new document,
    // so the groups are named in full before the reload.
    settings->setValue(QVariantList{"Accounts", "TempAccounts", "Reports", "Budgets", "Journals", "Setup", "Other"},
                       LibraryWindowSettings::Key::browserItems);
    list->reload();
    // Finds a fixed row such as "My Accounts", which stands for no model object and so cannot be
    // looked up with itemForObject(). Without a match it gives null, which the loop over the cases
    // catches.
    auto child = [&](const QString& group, int tag) -> OutlineItem* {
        for (const OutlineItemPtr& item : list->topLevelItem(group)->items())
            if (LibrarySourceList::tag(item.get()) == tag)
                return item.get();
        return nullptr;
    };
    struct Case {
        const char* title;
        OutlineItem* row;
        bool supported;
        // Not compared when supported is false, so the value given for "Budgets" and "Setup" is
        // only a filler.
        PaneKind kind;
        QSet<LedgerAccount*> accounts;
    };
    // The rows are plain pointers into the tree, so the table is built after the reload and
    // nothing below changes the tree. The Accounts group covers cash and bank but not salary,
    // which sits under Income & Expenses.
    const Case cases[] = {
        {"an account", list->itemForObject(bank), true, PaneKind::Accounts, {bank}},
        {"the Accounts group: every balance-sheet account",
         list->topLevelItem("Accounts"),
         true,
         PaneKind::Accounts,
         {cash, bank}},
        {"a type group", list->itemForObject(salary)->container(), true, PaneKind::Accounts, {salary}},
        {"Journals: a register of no accounts", list->topLevelItem("Journals"), true, PaneKind::Accounts, {}},
        {"My Accounts", child("Accounts", SourceListTag::MyAccounts), true, PaneKind::Ledgers, {}},
        {"Reports & Graphs", list->topLevelItem("Reports"), true, PaneKind::ReportLibrary, {}},
        {"a budget", list->itemForObject(plan), true, PaneKind::Budgets, {}},
        {"Securities", child("Setup", SourceListTag::Securities), true, PaneKind::Securities, {}},
        {"Currencies", child("Setup", SourceListTag::Currencies), true, PaneKind::Currencies, {}},
        {"Budgets", list->topLevelItem("Budgets"), false, PaneKind::Ledgers, {}},
        {"Setup", list->topLevelItem("Setup"), false, PaneKind::Ledgers, {}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.row, nullptr) << c.title;
        const SourceListChoice choice = list->choiceForItem(c.row);
        EXPECT_EQ(choice.supported, c.supported) << c.title;
        if (!c.supported)
            continue;
        EXPECT_EQ(choice.kind, c.kind) << c.title;
        EXPECT_EQ(choice.accounts, c.accounts) << c.title;
    }
    EXPECT_EQ(list->choiceForItem(list->itemForObject(plan)).budget, plan);
    // A group ID without a title of its own is shown as it is.
    EXPECT_EQ(LibrarySourceList::title(*list->topLevelItem("Other")), "Other");

    // The rows of a shown pane.
    EXPECT_EQ(list->itemsForPane(PaneKind::Accounts, {bank}, bank, nullptr),
              OutlineItemList{list->itemForObject(bank)->pointer()});
    // The same two accounts give no rows when the "Accounts" group is passed as the last argument,
    // but two rows when that argument is null.
    EXPECT_TRUE(
        list->itemsForPane(PaneKind::Accounts, {cash, bank}, nullptr, list->topLevelItem("Accounts")).isEmpty());
    EXPECT_EQ(list->itemsForPane(PaneKind::Accounts, {cash, bank}, nullptr, nullptr).size(), 2);
    EXPECT_EQ(list->itemsForPane(PaneKind::Currencies, {}, nullptr, nullptr).first().get(),
              child("Setup", SourceListTag::Currencies));
    // No row comes back for Ledgers, even though choosing "My Accounts" leads to that kind of
    // pane.
    EXPECT_TRUE(list->itemsForPane(PaneKind::Ledgers, {}, nullptr, nullptr).isEmpty());
}

// The first sale with a gain makes the gains account: it arrives in the list under Income, whole, and leaves no
// group behind for the moment it had no type.
TEST_F(SourceListTest, TheGainsAccountASaleMakesArrivesUnderItsType) {
    LedgerAccount* bank = account("Bank", AccountType::Bank);
    LedgerAccount* brokerage = account("Brokerage", AccountType::Investment);
    ObjectContext* context = document->managedObjectContext();
    auto* acme = Security::insertNew(context, Security::Kind::Plain);
    acme->setSymbol("ACME");
    acme->setLibrary(library);
    list->reload();
    // Books one share trade in the general journal, paid from or into the bank account. The sign
    // of units gives the direction: positive buys, negative sells.
    const auto trade = [&](int day, double units, double price) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(QDate(2026, 3, day), QTime(12, 0)));
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(leg);
        leg->setAccount(brokerage);
        leg->setTransactionType(TransactionType::TradeShares);
        leg->investmentTransaction()->setSecurity(acme);
        leg->investmentTransaction()->setUnitPrice(price);
        leg->investmentTransaction()->setUnits(units);
        leg->setTransferAccount(bank);
    };
    // Ten units bought at 50, then four sold at 60: a gain of 4 × (60 − 50) = 40, which is what
    // calls for a gains account.
    trade(1, 10, 50);
    trade(2, -4, 60);
    // Works off the pending gains now, so that the new account exists before the outline is read.
    // The list is not reloaded, so the row has to arrive by insertion.
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
    EXPECT_EQ(outline("Accounts"), "Accounts[My Accounts,Bank[Bank],Investment[Brokerage]]");
    EXPECT_EQ(outline("TempAccounts"), "Income & Expenses[Income[Realized Gains and Losses]]");
}

// A type group is an item whose value is the type code as an integer. With no name known for 12345
// the title falls back to the decimal number, and isTypeGroup() still accepts the item and hands
// the code back through its pointer.
TEST_F(SourceListTest, UnknownTypeCodesShowAsTheirNumber) {
    OutlineItem item(QVariant(qint64(12345)));
    item.setExpandable(true);
    EXPECT_EQ(LibrarySourceList::title(item), "12345");
    FourCharCode type = 0;
    EXPECT_TRUE(LibrarySourceList::isTypeGroup(item, &type));
    EXPECT_EQ(type, 12345u);
}

} // namespace
