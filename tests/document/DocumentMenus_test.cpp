/*
 * Checks the menu entries built from a document's date ranges, cheque templates and accounts, and
 * when the document asks for those menus to be rebuilt. The first tests turn entry lists into
 * titles and compare order, separators and actions. The rebuild test counts menusNeedUpdate
 * signals while accounts and templates are inserted, renamed and deleted, with the context's
 * pending changes processed after each step. The last test covers the record of observed objects
 * and keys, where a repeated registration must not notify twice.
 */
#include "document/AccountingDocument.h"
#include "document/DocumentMenus.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CalendarDateRange.h"
#include "model/ChequeTemplate.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::addAccount;

// Lets a failed comparison print the titles on one line. It stands in Qt's namespace because
// GoogleTest finds PrintTo through the namespace of the argument's type.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(" | ").toStdString(); }
QT_END_NAMESPACE

namespace {
// Separators become "-", so one string list shows both the grouping and the order of a menu.
QStringList titles(const QList<DocumentMenuEntry>& entries) {
    QStringList out;
    for (const DocumentMenuEntry& e : entries)
        out.append(e.kind == DocumentMenuEntry::Separator ? QStringLiteral("-") : e.title);
    return out;
}

} // namespace

TEST(DocumentMenus, DateRangesGroupByConsecutiveSortedIndexes) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    QList<CalendarDateRange*> ranges = document->accountingLibrary()->dateRanges();
    const QStringList defaults{
        "Today",        "Yesterday",       "-",         "This Week", "This Month", "This Year", "-", "Past Two Weeks",
        "Past 30 Days", "Past Two Months", "Last Year", "-",         "Custom...",  "Show All"};
    EXPECT_EQ(titles(DocumentMenus::dateRangeEntries(ranges)), defaults);

    // 13 follows "This Year" (12) in the second group; 30 opens a group of its own.
    for (int index : {30, 13}) {
        // The ranges are appended with 30 before 13, so the expected order below also shows that
        // the entries are sorted by index and not by their place in the list.
        auto* range = document->managedObjectContext()->insert<CalendarDateRange>(CalendarDateRange::EntityName);
        range->setTitle(QStringLiteral("Range %1").arg(index));
        range->setSortedIndex(index);
        ranges.append(range);
    }
    QStringList expected = defaults;
    // Positions count the insertions already made. "Range 13" goes in at 6, straight after "This
    // Year", and moves the last separator from 11 to 12. The new separator and "Range 30" then
    // take 12 and 13, ahead of that old separator, which ends up at 14 before "Custom...".
    expected.insert(6, "Range 13");
    expected.insert(12, "-");
    expected.insert(13, "Range 30");
    const QList<DocumentMenuEntry> entries = DocumentMenus::dateRangeEntries(ranges);
    EXPECT_EQ(titles(entries), expected);
    EXPECT_EQ(entries.last().action, "focusOnDateRange:");
    EXPECT_EQ(entries.last().object, nullptr) << "Show All carries no range";
    EXPECT_EQ(entries[entries.size() - 2].action, "focusOnCustomDateRange:");
}

TEST(DocumentMenus, ChequeTemplatesThenNewTemplate) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    EXPECT_EQ(titles(DocumentMenus::chequeTemplateEntries(*document)), QStringList{"New Template..."})
        << "no separator without templates";
    for (const char* name : {"Payroll", ""}) {
        auto* t = document->managedObjectContext()->insert<ChequeTemplate>(ChequeTemplate::EntityName);
        // The second template gets no name at all, and is expected in the menu as "untitled".
        if (*name)
            t->setName(name);
        document->accountingLibrary()->addObjectForKey(QStringLiteral("chequeTemplates"), t);
    }
    const QList<DocumentMenuEntry> entries = DocumentMenus::chequeTemplateEntries(*document);
    EXPECT_EQ(titles(entries), (QStringList{"Payroll", "untitled", "-", "New Template..."}));
    EXPECT_EQ(entries[0].action, "editChequeTemplate:");
    EXPECT_EQ(entries.last().action, "newChequeTemplate:");
}

TEST(DocumentMenus, EquityIncomeAndExpenseAccountsOnlyWithAltInTheGroupedMenus) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    // Empties the ledgers first, so that the accounts added below are the only ones the exact
    // comparisons can meet.
    for (Ledger* ledger : document->accountingLibrary()->ledgers())
        ledger->setAccounts({});
    LedgerAccount* bank = addAccount(*document, "Chequing", AccountType::Bank);
    LedgerAccount* salary = addAccount(*document, "Salary", AccountType::Income);
    LedgerAccount* bonus = addAccount(*document, "Bonus", AccountType::Income);
    LedgerAccount* food = addAccount(*document, "Food", AccountType::Expense);
    LedgerAccount* unnamed = addAccount(*document, QString(), AccountType::Expense);
    LedgerAccount* equity = addAccount(*document, "Opening", AccountType::Equity);

    EXPECT_EQ(DocumentMenus::groupedMenuAccounts(*document, false), QList<LedgerAccount*>{bank});
    const QList<LedgerAccount*> all = DocumentMenus::groupedMenuAccounts(*document, true);
    // Compared as sets: which accounts are offered matters here, not their order.
    EXPECT_EQ(QSet<LedgerAccount*>(all.begin(), all.end()),
              (QSet<LedgerAccount*>{bank, salary, bonus, food, unnamed, equity}));

    const QList<DocumentMenuEntry> income =
        DocumentMenus::accountEntries(*document, AccountType::Income, "transferToAccount:");
    // Salary was added before Bonus, so this order comes from the titles and not from insertion.
    EXPECT_EQ(titles(income), (QStringList{"Bonus", "Salary"}));
    EXPECT_EQ(income[0].object, bonus);
    const QList<DocumentMenuEntry> expense =
        DocumentMenus::accountEntries(*document, AccountType::Expense, "transferToAccount:");
    EXPECT_EQ(titles(expense), (QStringList{"Food", ""})) << "an account without a name shows an empty title";
    EXPECT_EQ(DocumentMenus::accountTypeOrder().size(), 13);
}

TEST(DocumentMenus, RebuiltWhenListedObjectsComeGoOrAreRenamed) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Menus.ledger");
    {
        // Saved and closed first, so that the reopened document has an account that was read from
        // a file and not inserted in the session.
        auto saved = AccountingDocument::makeUntitled(Document::BinaryTypeName);
        addAccount(*saved, "Loaded", AccountType::Bank);
        Error error;
        ASSERT_TRUE(saved->saveToURL(file, Document::BinaryTypeName, SaveOperation::SaveAs, &error));
    }
    Error error;
    auto document = AccountingDocument::open(file, &error);
    ASSERT_TRUE(document);
    ObjectContext& context = *document->managedObjectContext();
    int menus = 0;
    QObject::connect(document.get(), &AccountingDocument::menusNeedUpdate, [&] { ++menus; });
    // Counts the signals of one change. The counter is reset first, and the pending changes are
    // processed before it is read, because a change noticed only at that point would otherwise be
    // counted in the next step or missed.
    auto rebuilds = [&](const std::function<void()>& change) {
        menus = 0;
        change();
        context.processPendingChanges();
        return menus;
    };
    LedgerAccount* loaded = document->accountingLibrary()->accounts().constFirst();
    LedgerAccount* inserted = nullptr;
    ChequeTemplate* cheque = nullptr;
    // The cases run in order and build on each other: later ones rename or delete what earlier
    // ones inserted, and batch mode stays on from one case to the next. A rename counts for an
    // object inserted in this session but not for the loaded account, and no longer once the
    // object is deleted. Turning batch mode on signals once; an insert during it, and turning it
    // off, signal nothing.
    const struct {
        const char* change;
        std::function<void()> run;
        int expected;
    } cases[] = {
        {"insert an account", [&] { inserted = addAccount(*document, "New", AccountType::Cash); }, 1},
        {"rename the inserted account", [&] { inserted->setName("Renamed"); }, 1},
        {"rename the loaded account", [&] { loaded->setName("Renamed too"); }, 0},
        {"insert a cheque template",
         [&] {
             cheque = context.insert<ChequeTemplate>(ChequeTemplate::EntityName);
             document->accountingLibrary()->addObjectForKey("chequeTemplates", cheque);
         },
         1},
        {"rename it", [&] { cheque->setName("Payroll"); }, 1},
        {"change a date range", [&] { document->accountingLibrary()->dateRanges().constFirst()->setTitle("Now"); }, 0},
        {"delete the inserted account", [&] { context.deleteObject(inserted); }, 1},
        {"rename the deleted account", [&] { inserted->setName("Gone"); }, 0},
        {"turn batch mode on", [&] { document->setBatchMode(true); }, 1},
        {"insert in batch mode", [&] { addAccount(*document, "Batch", AccountType::Cash); }, 0},
        {"turn batch mode off", [&] { document->setBatchMode(false); }, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rebuilds(c.run), c.expected) << c.change;
}

TEST(DocumentMenus, ObservationRecordKeepsEachPairOnce) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    LedgerAccount* account = addAccount(*document, "Cash", AccountType::Cash);
    int told = 0;
    document->observeObject(account, "name", [&] { ++told; });
    // The same object and key again: this second callback must not be added, or one rename would
    // raise the count to 2.
    document->observeObject(account, "name", [&] { ++told; });
    account->setName("Wallet");
    EXPECT_EQ(told, 1);
    // Nothing is observed under "type", and removing that pair must leave the one for "name" in
    // place.
    document->removeObservedObject(account, "type");
    EXPECT_TRUE(document->isObserving(account, "name"));
    // One removal is enough after two registrations, so the record keeps no count of them.
    document->removeObservedObject(account, "name");
    EXPECT_FALSE(document->isObserving(account, "name"));
    account->setName("Purse");
    EXPECT_EQ(told, 1);
}
