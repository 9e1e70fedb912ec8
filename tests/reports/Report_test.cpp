/*
 * Posts small ledger entries, runs reports over them and checks the groups, totals and running
 * values that come out. A test usually posts legs, turns select XML into a Report, drives it with
 * prepareToFetchRecords() and repeated fetchNextRecord(), and then reads the tree under
 * recordGroups(), which holds a root for each section that ran. Preparing again starts the run
 * over, so one report can be run again after its data or predicates change. Currency, ledger and
 * library come from the shared fixture and are set up afresh for each test.
 */
#include "support/ReportFixture.h"

#include "foundation/FourCharCodeFormatting.h"
#include "foundation/MoneyValue.h"
#include "foundation/TimerQueue.h"
#include "model/Query.h"
#include "model/ReportSection.h"
#include "platform/core/Log.h"
#include "reports/QueryRecord.h"
#include "reports/Report.h"

#include <QObject>

namespace wf::test {
namespace {

class ReportRunTest : public ::testing::Test, public ReportFixture {
protected:
    // Home amounts are worked out from the rates: with USD as home at 1.0, a USD leg counts as
    // itself, while 5 in a currency at 2.0 counts as 10.
    ReportRunTest() {
        usd = currency(QStringLiteral("USD"), 1.0);
        library->setHomeCurrency(usd);
        books = ledger(QStringLiteral("Books"), usd);
    }

    // A report of one section over the legs with the given selects (and optional predicate).
    std::shared_ptr<Report> report(const QString& selects, const QString& predicate = {}) {
        // The entity is fixed, so key paths such as account.name start from a leg. Selects come
        // before the predicate inside the one query element.
        ReportTemplate* t = read(withQuery(QStringLiteral("<entity>LedgerTransaction</entity>") + selects + predicate));
        EXPECT_TRUE(t);
        return std::make_shared<Report>(t);
    }
    // Starts from scratch on each call, so a second call on the same report sees legs and
    // predicates changed since the first.
    static void runToEnd(Report& r) {
        r.prepareToFetchRecords();
        while (r.fetchNextRecord()) {
        }
    }
    // Posts an entry given one account and amount, and returns its first transaction. A null
    // refNum leaves the number unset, which the count tests treat as a missing value. The day must
    // exist in January 2024.
    LedgerTransaction* leg(LedgerAccount* account, double amount, int day = 1, const QString& refNum = {}) {
        JournalEntry* e = entry({{account, amount}});
        // Noon keeps the leg clear of midnight, so a date bound falls plainly before or after it.
        e->setDate(QDateTime(QDate(2024, 1, day), QTime(12, 0)));
        LedgerTransaction* l = e->transactions().first();
        if (!refNum.isNull())
            l->setRefNum(refNum);
        return l;
    }
    // Reads from the root group, whose totals cover the whole section whatever subgroups lie
    // beneath. The section index must exist.
    static QVariant total(const Report& r, const QString& id, int section = 0) {
        return r.recordGroups().at(section)->projectedValueForIdentifier(id);
    }

    Currency* usd = nullptr;
    Ledger* books = nullptr;
};

TEST_F(ReportRunTest, AggregatesOverOneGroup) {
    LedgerAccount* cash = account(books, QStringLiteral("Cash"), fourCC("Cash"));
    leg(cash, 1, 1, QStringLiteral("1"));
    leg(cash, 2, 2, QStringLiteral("1"));
    leg(cash, 6, 3);
    leg(cash, 6, 4, QStringLiteral("2"));
    // The text date is month first: 1/4/2024 is 4 January, so the leg of day 4 drops out. Read day
    // first it would be 1 April, all four legs would pass and the average would be 15 / 4 = 3.75
    // instead of 9 / 3 = 3.
    auto r = report(
        QStringLiteral("<select id=\"avg\"><key>amountValue</key><aggregate>average</aggregate></select>"
                       "<select id=\"count\"><key>refNum</key><aggregate>count</aggregate></select>"
                       "<select id=\"unique\"><key>refNum</key><aggregate>count-unique</aggregate></select>"
                       "<select id=\"min\"><key>amountValue</key><aggregate>min</aggregate></select>"
                       "<select id=\"max\"><key>refNum</key><aggregate>max</aggregate></select>"),
        QStringLiteral("<predicate><operator>less-than</operator><expression><key>journalEntry.date</key>"
                       "</expression><expression side=\"right\"><date>1/4/2024</date></expression></predicate>"));
    runToEnd(*r);
    // The predicate keeps 1, 2 and 6 for the average; counts see refNums 1, 1 and a missing one.
    EXPECT_EQ(total(*r, "avg").value<Decimal>(), Decimal(3));
    EXPECT_EQ(total(*r, "count").value<Decimal>(), Decimal(3));
    // The missing refNum counts as a value of its own beside "1", which makes two.
    EXPECT_EQ(total(*r, "unique").value<Decimal>(), Decimal(2));
    EXPECT_EQ(total(*r, "min").value<Decimal>(), Decimal(1));
    // The maximum is taken over texts here, and the missing refNum does not displace "1".
    EXPECT_EQ(total(*r, "max").toString(), QStringLiteral("1"));

    auto all =
        report(QStringLiteral("<select id=\"unique\"><key>refNum</key><aggregate>count-unique</aggregate></select>"));
    runToEnd(*all);
    // 1, 1, missing, 2.
    EXPECT_EQ(total(*all, "unique").value<Decimal>(), Decimal(3));
}

TEST_F(ReportRunTest, TotalsAddExactly) {
    // The flag is an output: it is raised when the two values cannot be added. The running sum
    // starts as an invalid QVariant and is fed back in as the second argument.
    bool incompatible = false;
    QVariant sum;
    for (int i = 0; i < 10000; ++i)
        sum = QueryRecordGroup::valueByAddingValue(0.10, sum, nullptr, &incompatible);
    // Adding 0.10 ten thousand times in binary floating point drifts away from 1000, so exact
    // equality holds only if the running sum is kept in decimal.
    EXPECT_EQ(sum.value<Decimal>(), Decimal(1000));
    // A plain integer beyond single precision keeps its last digit.
    sum =
        QueryRecordGroup::valueByAddingValue(QVariant::fromValue<qint64>(16777217), QVariant(), nullptr, &incompatible);
    // The number is 2^24 + 1, which a float would round to 16777216.
    EXPECT_EQ(sum.value<Decimal>(), Decimal(16777217));
    // Money meeting a plain number cannot be added.
    QueryRecordGroup::valueByAddingValue(QVariant::fromValue(MoneyValue()), sum, nullptr, &incompatible);
    EXPECT_TRUE(incompatible);

    LedgerAccount* cash = account(books, QStringLiteral("Cash"), fourCC("Cash"));
    for (int i = 0; i < 1000; ++i)
        leg(cash, 0.10);
    auto r = report(QStringLiteral("<select id=\"sum\"><key>currencyAmount</key><aggregate>sum</aggregate></select>"));
    runToEnd(*r);
    // The same exactness through a whole run: 1000 legs of 0.10 make 100. All legs are in USD, so
    // the total still has an amount in its own currency.
    EXPECT_EQ(total(*r, "sum").value<MoneyValue>().amount(), Decimal(100));
}

TEST_F(ReportRunTest, CrossCurrencyTotalsKeepTheSharedPairOrStayEmpty) {
    Currency* eur = currency(QStringLiteral("EUR"), 2.0);
    LedgerAccount* cash = account(books, QStringLiteral("Cash"), fourCC("Cash"));
    LedgerAccount* euros = account(books, QStringLiteral("Euros"), fourCC("Bank"), eur);
    // 10 USD at 1.0 and 5 EUR at 2.0 are each worth 10 at home, so the home total is 20 although
    // the plain amounts would add to 15.
    leg(cash, 10);
    leg(euros, 5);
    auto r = report(QStringLiteral("<select id=\"sum\"><key>currencyAmount</key><aggregate>sum</aggregate></select>"));
    runToEnd(*r);
    const MoneyValue sum = total(*r, "sum").value<MoneyValue>();
    // An assertion that stops the test, because the next line dereferences the optional.
    ASSERT_TRUE(sum.homeCurrencyAmount());
    EXPECT_EQ(*sum.homeCurrencyAmount(), Decimal(20));
    // The legs' own currencies differ, so no single amount outside the home currency can stand for
    // the sum.
    EXPECT_FALSE(sum.amount());

    // Two books without a currency in common: the total is empty, with one warning for the run.
    Currency* gbp = currency(QStringLiteral("GBP"), 1.5);
    Ledger* other = ledger(QStringLiteral("Other"), gbp);
    LedgerAccount* pounds = account(other, QStringLiteral("Pounds"), fourCC("Cash"), gbp);
    leg(pounds, 3);
    leg(pounds, 4);
    // Both the flag on each currency and the library's setting are cleared, so that no home
    // currency is left to bring the four legs together.
    for (Currency* c : {usd, eur, gbp})
        c->setIsHomeCurrency(false);
    library->setHomeCurrency(nullptr);
    // The first run used amounts that included a home value. They are invalidated so that the
    // second run works without the old home currency.
    for (ManagedObject* o : context->executeFetch(FetchRequest(LedgerTransaction::EntityName)))
        static_cast<LedgerTransaction*>(o)->invalidateCurrencyAmount();
    // Capturing begins just before the second run, so only its warnings are counted.
    log::Capture capture;
    runToEnd(*r);
    EXPECT_FALSE(total(*r, "sum").isValid());
    // Several legs meet a total they cannot be added to, yet the warning must not be repeated for
    // each.
    EXPECT_EQ(capture.lines().filter(QStringLiteral("Warning: ")).size(), 1);
}

// No leg is posted, so the query matches nothing, but the section still has a root group whose
// totals can be read. The average must come out as zero and not fail on a division by no records.
TEST_F(ReportRunTest, NothingToTotalGivesZeros) {
    auto r = report(QStringLiteral("<select id=\"sum\"><key>amountValue</key><aggregate>sum</aggregate></select>"
                                   "<select id=\"n\"><key>amountValue</key><aggregate>count</aggregate></select>"
                                   "<select id=\"avg\"><key>amountValue</key><aggregate>average</aggregate></select>"));
    runToEnd(*r);
    for (const char* id : {"sum", "n", "avg"})
        EXPECT_EQ(total(*r, id).value<Decimal>(), Decimal::zero()) << id;

    struct Case {
        const char* name;
        QString xml;
    };
    // These templates all read without error; it is the run that finds nothing to fetch.
    const Case cases[] = {
        {"no sections", QStringLiteral("<report><sections/></report>")},
        {"no query", QStringLiteral("<report><sections><section/></sections></report>")},
        {"unknown entity", withQuery(QStringLiteral("<entity>Nothing</entity><select id=\"s\"><key>a</key>"
                                                    "<aggregate>sum</aggregate></select>"))},
    };
    for (const Case& c : cases) {
        ReportTemplate* t = read(c.xml);
        ASSERT_TRUE(t) << c.name;
        Report run(t);
        runToEnd(run);
        // A finished run stays finished: another step returns false and does not start it again.
        EXPECT_FALSE(run.fetchNextRecord()) << c.name;
        // There may be no root at all, as with no sections, and then these checks are passed over.
        for (const auto& root : run.recordGroups()) {
            EXPECT_TRUE(root->records().isEmpty()) << c.name;
            for (const QVariant& v : root->aggregateValues())
                EXPECT_EQ(v.value<Decimal>(), Decimal::zero()) << c.name;
        }
    }
}

TEST_F(ReportRunTest, ZeroGroupsArePrunedInOnePass) {
    Currency* fine = currency(QStringLiteral("XTS"), 1.0, 20);
    LedgerAccount* tiny = account(books, QStringLiteral("A tiny"), fourCC("Cash"), fine);
    LedgerAccount* small = account(books, QStringLiteral("B small"), fourCC("Cash"), fine);
    LedgerAccount* plain = account(books, QStringLiteral("C plain"), fourCC("Cash"));
    // The limit for zero lies between these two sums: 1e-17 counts as zero and 1e-15 does not.
    // Both have a refNum of "5", so only the sum can decide. The plain account is the reverse: its
    // sum is 7 and only its refNum "0" drops it, so one zero among the suppressed selects is
    // enough.
    leg(tiny, 1e-17, 1, QStringLiteral("5"));
    leg(small, 1e-15, 1, QStringLiteral("5"));
    leg(plain, 7, 1, QStringLiteral("0"));
    auto r = report(QStringLiteral(
        "<select id=\"account\" group-level=\"1\" sort-level=\"1\" "
        "sort-order=\"ascending\"><key>account.name</key></select>"
        "<select id=\"sum\" zero-suppressed=\"true\"><key>amountValue</key><aggregate>sum</aggregate></select>"
        "<select id=\"ref\" zero-suppressed=\"true\"><key>refNum</key><aggregate>max</aggregate></select>"));
    runToEnd(*r);
    auto names = [&] {
        QStringList out;
        for (const auto& g : r->recordGroups().at(0)->subgroups())
            out.append(g->projectedValueForIdentifier(QStringLiteral("account")).toString());
        return out;
    };
    // The tiny sum and the "0" of the plain account both go in the one pass; the root keeps every record.
    EXPECT_EQ(names(), QStringList{QStringLiteral("B small")});
    // Pruning takes subgroups out of the tree but leaves the root's record list whole.
    EXPECT_EQ(r->recordGroups().at(0)->records().size(), 3);
    // A further step after the end must not prune again or bring groups back.
    EXPECT_FALSE(r->fetchNextRecord());
    EXPECT_EQ(names(), QStringList{QStringLiteral("B small")});
}

// Accounts that net to nothing together keep their own lines and the group that holds them; a group whose accounts
// are all zero goes with them.
TEST_F(ReportRunTest, AZeroTotalStaysWhileAGroupBeneathItIsKept) {
    LedgerAccount* checking = account(books, QStringLiteral("Checking"), fourCC("Bank"));
    LedgerAccount* savings = account(books, QStringLiteral("Savings"), fourCC("Bank"));
    LedgerAccount* wallet = account(books, QStringLiteral("Wallet"), fourCC("Cash"));
    // Bank nets to 100 - 100 = 0 but stays, because the accounts beneath it are not zero. Wallet
    // nets to 5 - 5 = 0 and goes, which leaves Cash with nothing to keep it.
    leg(checking, 100);
    leg(savings, -100);
    leg(wallet, 5);
    leg(wallet, -5, 2);
    auto r = report(QStringLiteral(
        "<select id=\"type\" group-level=\"1\" sort-level=\"1\" sort-order=\"ascending\"><key>account.type</key>"
        "</select><select id=\"account\" group-level=\"2\" sort-level=\"2\" sort-order=\"ascending\">"
        "<key>account.name</key></select>"
        "<select id=\"sum\" zero-suppressed=\"true\"><key>currencyAmount</key><aggregate>sum</aggregate></select>"));
    runToEnd(*r);
    QStringList shown;
    for (const auto& type : r->recordGroups().at(0)->subgroups()) {
        // The type is projected as a number and turned back into its four characters to be
        // compared as text.
        shown << stringWithFourCharCode(
            FourCharCode(type->projectedValueForIdentifier(QStringLiteral("type")).toUInt()));
        for (const auto& a : type->subgroups())
            shown << a->projectedValueForIdentifier(QStringLiteral("account")).toString();
    }
    EXPECT_EQ(shown, (QStringList{"Bank", "Checking", "Savings"}));
}

// Zero suppression of what is neither a key path nor a text is passed over with a note, one prefix to its line.
TEST_F(ReportRunTest, ZeroSuppressionOfAnUnsupportedExpressionIsNotedOnce) {
    LedgerAccount* cash = account(books, QStringLiteral("Cash"), fourCC("Cash"));
    leg(cash, 7);
    leg(cash, 0, 2);
    // Capturing starts before the template is read, so notes from both the reading and the run are
    // gathered.
    const log::Capture logged;
    auto r = report(QStringLiteral("<select id=\"amount\"><key>amountValue</key></select>"
                                   "<select id=\"five\" zero-suppressed=\"true\"><integer>5</integer></select>"));
    runToEnd(*r);
    const QStringList notes = logged.lines().filter(QStringLiteral("defines zero-suppression"));
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(notes.isEmpty());
    for (const QString& line : notes) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("Note: report template"))) << line.toStdString();
        EXPECT_EQ(line.count(QStringLiteral("Note")), 1) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Debug"))) << line.toStdString();
    }
    EXPECT_EQ(r->recordGroups().at(0)->records().size(), 2) << "no record is suppressed by it";
}

TEST_F(ReportRunTest, RunningBalancesStartAgainInEveryLeaf) {
    LedgerAccount* a = account(books, QStringLiteral("A"), fourCC("Cash"));
    LedgerAccount* b = account(books, QStringLiteral("B"), fourCC("Cash"));
    // Posted out of date order on purpose: the balances come out right only if the records are
    // sorted before they are added up.
    leg(a, 5, 3);
    leg(b, 1, 9);
    leg(a, 10, 1);
    leg(a, -4, 2);
    leg(b, 2, 8);
    // Sorting goes by date first and account second, while grouping goes by account alone; the two
    // levels are independent.
    auto r = report(QStringLiteral(
        "<select id=\"account\" group-level=\"1\" sort-level=\"2\" "
        "sort-order=\"ascending\"><key>account.name</key></select>"
        "<select id=\"date\" sort-level=\"1\" sort-order=\"ascending\"><key>journalEntry.date</key></select>"
        "<select id=\"balance\"><function><name>RunningBalance</name><arguments><x><key>amountValue</key></x>"
        "</arguments></function></select>"));
    runToEnd(*r);
    QList<QStringList> balances;
    for (const auto& group : r->recordGroups().at(0)->subgroups()) {
        QStringList values;
        for (const auto& record : group->records())
            values.append(record->projectedValueForIdentifier(QStringLiteral("balance")).value<Decimal>().toString());
        balances.append(values);
    }
    // A runs 10, 10 - 4 = 6, 6 + 5 = 11 by date. B starts again with 2, then 2 + 1 = 3; carried
    // over from A it would read 13 and 14.
    const QList<QStringList> expected{{"10", "6", "11"}, {"2", "3"}};
    EXPECT_EQ(balances, expected);
}

TEST_F(ReportRunTest, SectionsOverOneEntityGroupByTheirOwnKeys) {
    LedgerAccount* a = account(books, QStringLiteral("A"), fourCC("Cash"));
    LedgerAccount* b = account(books, QStringLiteral("B"), fourCC("Cash"));
    // Each account gets three legs; "y" goes to legs 0 and 3 and "x" to the other four.
    for (int i = 0; i < 6; ++i)
        leg(i % 2 ? a : b, 1, 1 + i % 3, i % 3 ? QStringLiteral("x") : QStringLiteral("y"));
    // Both sections use the id "k" for different key paths over the same entity, so anything kept
    // by entity or id alone would mix them up.
    ReportTemplate* t =
        read(QStringLiteral("<report><sections>"
                            "<section position=\"1\"><query><entity>LedgerTransaction</entity>"
                            "<select id=\"k\" group-level=\"1\"><key>account.name</key></select></query></section>"
                            "<section position=\"2\"><query><entity>LedgerTransaction</entity>"
                            "<select id=\"k\" group-level=\"1\"><key>refNum</key></select></query></section>"
                            "</sections></report>"));
    ASSERT_TRUE(t);
    Report r(t);
    runToEnd(r);
    ASSERT_EQ(r.recordGroups().size(), 2);
    EXPECT_EQ(r.recordGroups().at(0)->subgroups().size(), 2);
    EXPECT_EQ(r.recordGroups().at(1)->subgroups().size(), 2);
}

TEST_F(ReportRunTest, ARunAbandonedInTimerQueueSlicesEqualsAStraightOne) {
    LedgerAccount* a = account(books, QStringLiteral("A"), fourCC("Cash"));
    LedgerAccount* b = account(books, QStringLiteral("B"), fourCC("Expn"));
    for (int i = 0; i < 700; ++i)
        leg(i % 3 ? a : b, 0.5 + i, 1 + i % 28);
    const QString selects = QStringLiteral(
        "<select id=\"account\" group-level=\"1\"><key>account.name</key></select>"
        "<select id=\"sum\"><key>currencyAmount</key><aggregate>sum</aggregate></select>"
        "<select id=\"balance\"><function><name>RunningBalance</name><arguments><x><key>amountValue</key></x>"
        "</arguments></function></select>");
    auto straight = report(selects);
    runToEnd(*straight);

    // The clone equals its source but keeps its own run, so the finished tree of the straight
    // report stays available for comparison.
    auto sliced = straight->clone();
    EXPECT_TRUE(*sliced == *straight);
    QObject target;
    auto queue = TimerQueue::create(&target);
    int items = 0;
    queue->setDidProcessObjectSelector([&](TimerQueue&, const QVariant&) {
        ++items;
        // Abandoned twice, part-way through its second and fourth items.
        if (items == 2 || items == 4)
            sliced->prepareToFetchRecords();
        // One item takes at most 256 steps. If records remain it queues a successor; when
        // fetchNextRecord() returns false it queues nothing and the queue runs dry.
        for (int i = 0; i < 256; ++i)
            if (!sliced->fetchNextRecord())
                return;
        queue->addObjectsToFront({QStringLiteral("fetch")});
    });
    // Needed before the first item, since items only step the run unless they restart it.
    sliced->prepareToFetchRecords();
    queue->addObjects({QStringLiteral("fetch")});
    queue->beginProcessingInBackground(false);
    // Checked straight after the call with no event loop between, so the queue must have worked
    // through its items by the time it returns.
    ASSERT_TRUE(sliced->isFinished());
    EXPECT_EQ(sliced->recordGroups().at(0)->debugDump(), straight->recordGroups().at(0)->debugDump());
    auto balances = [](const Report& r) {
        QStringList out;
        for (const auto& g : r.recordGroups().at(0)->subgroups())
            for (const auto& record : g->records())
                out.append(record->projectedValueForIdentifier(QStringLiteral("balance")).value<Decimal>().toString());
        return out;
    };
    EXPECT_EQ(balances(*sliced), balances(*straight));
    // Guards against two lists that agree only because both are short, or because a restart left
    // records doubled in both.
    EXPECT_EQ(balances(*sliced).size(), 700);
}

TEST_F(ReportRunTest, RuntimePredicatesComeFirstAndReportsStandForTheirTemplates) {
    LedgerAccount* a = account(books, QStringLiteral("A"), fourCC("Cash"));
    leg(a, 1, 1);
    leg(a, 2, 15);
    auto r = report(QStringLiteral("<select id=\"sum\"><key>amountValue</key><aggregate>sum</aggregate></select>"));
    // A runtime predicate is set for one query, so the section's own query object is handed over
    // with it.
    const Query* query = r->orderedSections().value(0)->query();
    r->setRuntimePredicate(Predicate::comparison(QStringLiteral("journalEntry.date"), PredicateOperator::GreaterThan,
                                                 QDateTime(QDate(2024, 1, 10), QTime(0, 0))),
                           query);
    runToEnd(*r);
    EXPECT_EQ(total(*r, "sum").value<Decimal>(), Decimal(2));
    // An empty predicate removes the earlier one. The total goes from 2, the leg of day 15 alone,
    // back to 1 + 2 = 3.
    r->setRuntimePredicate(std::nullopt, query);
    runToEnd(*r);
    EXPECT_EQ(total(*r, "sum").value<Decimal>(), Decimal(3));

    r->reportTemplate()->setTitle(QStringLiteral("Mine"));
    EXPECT_EQ(r->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Mine"));
    const QList<std::shared_ptr<Report>> all = reports(library);
    ASSERT_EQ(all.size(), 1);
    // Equality follows the template, not the address: the library hands out new Report objects for
    // each call. The list held in all keeps the first object alive, so the addresses compared next
    // cannot coincide by reuse.
    EXPECT_TRUE(*all.first() == *r);
    EXPECT_NE(all.first().get(), reports(library).first().get());
}

} // namespace
} // namespace wf::test
