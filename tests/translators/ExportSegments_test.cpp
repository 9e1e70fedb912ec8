/*
 * Posts a few entries into an untitled document and checks how ExportSegments cuts them up for a
 * writer: by relation, by account and by date range. SegmentBooks supplies the accounts and
 * two-leg entries, and shape reduces the resulting segments to names and counts, so the first test
 * sees order and size but not which objects were taken. The two tests on legs call
 * transactionsForAccounts directly and compare pointers, which shows identity and order as well.
 */
#include "translators/ExportSegments.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "translators/QIFWriter.h"
#include "translators/Translator.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

// The document must stay the first member: the account members are initialised from it, and
// members are initialised in the order they are declared. The account pointers are of use only
// while this struct lives.
struct SegmentBooks {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    LedgerAccount* checking = test::addAccount(*document, QStringLiteral("Checking"), AccountType::Bank);
    LedgerAccount* savings = test::addAccount(*document, QStringLiteral("Savings"), AccountType::Bank);
    LedgerAccount* food = test::addAccount(*document, QStringLiteral("Food"), AccountType::Expense);
    LedgerAccount* salary = test::addAccount(*document, QStringLiteral("Salary"), AccountType::Income);

    // A two-leg entry at noon local time; answers the first leg.
    LedgerTransaction* entry(const QDate& day, LedgerAccount* from, LedgerAccount* to, int cents) {
        ObjectContext& context = *document->managedObjectContext();
        auto* e = context.insert<JournalEntry>(JournalEntry::EntityName);
        e->setDate(QDateTime(day, QTime(12, 0)));
        e->setJournal(document->accountingLibrary()->generalJournal());
        LedgerTransaction* first = nullptr;
        // The two amounts sum to zero. entry(day, salary, checking, 100000) puts -1000.00 on
        // Salary and 1000.00 on Checking, and it answers the Salary leg because the from side is
        // made first.
        for (auto [account, amount] : {std::pair{from, -cents}, std::pair{to, cents}}) {
            auto* t = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
            t->setAccount(account);
            e->addTransactionsObject(t);
            t->setAmount(amount / 100.0);
            if (!first)
                first = t;
        }
        return first;
    }
};

// "name:count" per segment.
QStringList shape(const QVariantList& segments) {
    // A segment that lacks the objects key would show as "name:0" here, not as an error.
    QStringList out;
    for (const QVariant& s : segments) {
        const QVariantMap map = s.toMap();
        out << QStringLiteral("%1:%2")
                   .arg(map.value(QIFWriter::SegmentNameKey).toString())
                   .arg(map.value(QIFWriter::SegmentObjectsKey).toList().size());
    }
    return out;
}

} // namespace

TEST(ExportSegmentsCut, QifAndDelimitedByRelationsAccountsAndRange) {
    SegmentBooks books;
    books.entry(QDate(2026, 1, 5), books.salary, books.checking, 100000);
    books.entry(QDate(2026, 2, 5), books.checking, books.food, 2500);
    books.entry(QDate(2026, 3, 5), books.checking, books.savings, 5000);
    // For the accounts and the range, nullopt means no restriction. That differs from an empty
    // list of accounts, which selects none and gives no segments at all, even with all relations
    // asked for.
    const QStringList all = ExportContents::relations();

    // Full QIF: accounts, categories, then legs of the non-category accounts; never currencies.
    EXPECT_EQ(
        shape(ExportSegments::selectedSegments(*books.document, {Translator::QIF, all, std::nullopt, std::nullopt})),
        QStringList({"QIFAccountsSegment:2", "QIFCategoriesSegment:2", "QIFTransactionsSegment:3",
                     "QIFTransactionsSegment:1"}));

    // Only Checking, February onwards: its two later legs.
    const ExportDateRange fromFebruary{QDate(2026, 2, 1), std::nullopt};
    EXPECT_EQ(
        shape(ExportSegments::selectedSegments(
            *books.document, {Translator::QIF, {"entries"}, QList<LedgerAccount*>{books.checking}, fromFebruary})),
        QStringList({"QIFTransactionsSegment:2"}));
    // An empty selection writes nothing.
    EXPECT_TRUE(
        ExportSegments::selectedSegments(*books.document, {Translator::QIF, all, QList<LedgerAccount*>{}, std::nullopt})
            .isEmpty());

    // Delimited legs: one segment per account with legs in the range, accounts by name.
    const ExportDateRange january{QDate(2026, 1, 1), QDate(2026, 1, 31)};
    // The one January entry has a leg on Checking and a leg on Salary. Delimited text gives the
    // category account a segment too, while the QIF cut leaves out the legs of categories.
    EXPECT_EQ(
        shape(ExportSegments::selectedSegments(*books.document, {Translator::CSV, {"entries"}, std::nullopt, january})),
        QStringList({"entries:1", "entries:1"}));
    // All four accounts share one segment, since delimited text does not split them into accounts
    // and categories.
    EXPECT_EQ(shape(ExportSegments::selectedSegments(*books.document,
                                                     {Translator::CSV, {"accounts"}, std::nullopt, std::nullopt})),
              QStringList({"accounts:4"}));
}

TEST(ExportSegmentsLegs, RangeComparesLocalDaysWithOpenSides) {
    SegmentBooks books;
    // The two entries lie on neighbouring days at noon, so an end date taken as midnight at the
    // start of the day would lose the first leg.
    LedgerTransaction* first = books.entry(QDate(2026, 1, 31), books.checking, books.food, 100);
    LedgerTransaction* second = books.entry(QDate(2026, 2, 1), books.checking, books.food, 200);
    const struct {
        std::optional<QDate> start, end;
        QList<LedgerTransaction*> legs;
    } cases[] = {
        {QDate(2026, 1, 31), QDate(2026, 1, 31), {first}},
        {QDate(2026, 2, 1), std::nullopt, {second}},
        {std::nullopt, QDate(2026, 1, 31), {first}},
        {QDate(2026, 2, 2), QDate(2026, 3, 1), {}},
    };
    for (const auto& c : cases) {
        const auto groups =
            ExportSegments::transactionsForAccounts(*books.document, {books.checking}, ExportDateRange{c.start, c.end});
        // An account without legs in the range still gets its group, with an empty list, as the
        // last case expects. selectedSegments, by contrast, writes no segment for such an account.
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups.first().second, c.legs);
    }
}

// An account's legs come in the order its set holds them; a deleted one is left out, and an account given twice
// gives its legs once.
TEST(ExportSegmentsLegs, AnAccountsLiveLegsInTheOrderItHoldsThem) {
    SegmentBooks books;
    LedgerTransaction* first = books.entry(QDate(2026, 1, 5), books.checking, books.food, 100);
    LedgerTransaction* gone = books.entry(QDate(2026, 1, 6), books.checking, books.food, 200);
    LedgerTransaction* third = books.entry(QDate(2026, 1, 7), books.checking, books.savings, 300);
    // Only the Checking leg is deleted. Its entry and the Food leg of that entry stay, which is
    // why Food still answers two legs below.
    books.document->managedObjectContext()->deleteObject(gone);
    const auto groups =
        ExportSegments::transactionsForAccounts(*books.document, {books.checking, books.food, books.checking}, {});
    // Three accounts were given but Checking came twice, so there are two groups, in the order of
    // first mention.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].first, books.checking);
    EXPECT_EQ(groups[0].second, (QList<LedgerTransaction*>{first, third}));
    EXPECT_EQ(groups[1].first, books.food);
    EXPECT_EQ(groups[1].second.size(), 2);
}
