#include "document/AccountingDocument.h"
#include "document/DocumentMenus.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CalendarDateRange.h"
#include "model/ChequeTemplate.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/store/ObjectContext.h"

#include <gtest/gtest.h>

using namespace wf;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(" | ").toStdString(); }
QT_END_NAMESPACE

namespace {
QStringList titles(const QList<DocumentMenuEntry>& entries) {
    QStringList out;
    for (const DocumentMenuEntry& e : entries)
        out.append(e.kind == DocumentMenuEntry::Separator ? QStringLiteral("-") : e.title);
    return out;
}

LedgerAccount* addAccount(AccountingDocument& document, const QString& name, FourCharCode type) {
    auto* account = document.managedObjectContext()->insert<LedgerAccount>(LedgerAccount::EntityName);
    if (!name.isNull())
        account->setName(name);
    account->setType(type);
    document.accountingLibrary()->generalLedger()->addAccountsObject(account);
    return account;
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
        auto* range = document->managedObjectContext()->insert<CalendarDateRange>(CalendarDateRange::EntityName);
        range->setTitle(QStringLiteral("Range %1").arg(index));
        range->setSortedIndex(index);
        ranges.append(range);
    }
    QStringList expected = defaults;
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
    EXPECT_EQ(QSet<LedgerAccount*>(all.begin(), all.end()),
              (QSet<LedgerAccount*>{bank, salary, bonus, food, unnamed, equity}));

    const QList<DocumentMenuEntry> income =
        DocumentMenus::accountEntries(*document, AccountType::Income, "transferToAccount:");
    EXPECT_EQ(titles(income), (QStringList{"Bonus", "Salary"}));
    EXPECT_EQ(income[0].object, bonus);
    const QList<DocumentMenuEntry> expense =
        DocumentMenus::accountEntries(*document, AccountType::Expense, "transferToAccount:");
    EXPECT_EQ(titles(expense), (QStringList{"Food", ""})) << "an account without a name shows an empty title";
    EXPECT_EQ(DocumentMenus::accountTypeOrder().size(), 13);
}
