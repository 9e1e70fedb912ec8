/*
 * Checks that a report comes out the same whichever way its records are put in order. Two tests
 * read templates from XML, build random accounts and legs through the fixture, and run each
 * template through runDump with setOrdersByRelationship on and off; the two texts must match.
 * runDump hands orderingText to the dump of the record groups, so a difference in grouping, order
 * or totals shows as a difference in text. The third test needs no report and holds SteppedSort
 * against std::stable_sort. The generators have fixed seeds, so a failing run can be repeated.
 */
#include "support/ReportFixture.h"

#include "foundation/MoneyValue.h"
#include "model/AccountType.h"
#include "model/Query.h"
#include "model/QueryProjection.h"
#include "model/ReportSection.h"
#include "platform/core/Decimal.h"
#include "reports/QueryRecord.h"
#include "reports/Report.h"
#include "reports/SteppedSort.h"

#include <QRandomGenerator>
#include <algorithm>
#include <numeric>

namespace wf::test {
namespace {

// Writes a value with a letter for its type, so that money and a decimal that both print as 5 give
// m5 and d5 and do not pass for each other. The text serves only to compare dumps made in the same
// process, because an object is written as its address.
QString orderingText(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<MoneyValue>()) {
        // Money may hold no amount. It is written as m- and so stays apart from an amount of zero.
        const auto amount = v.value<MoneyValue>().amount();
        return QStringLiteral("m") + (amount ? amount->toString() : QStringLiteral("-"));
    }
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return QStringLiteral("d") + v.value<Decimal>().toString();
    // The address tells two objects apart where a name would not, as when two accounts are both
    // called Cash.
    if (Object* o = toObject(v))
        return QStringLiteral("o%1").arg(quintptr(o));
    return v.toString();
}

class ReportOrderingTest : public ::testing::Test, public ReportFixture {
protected:
    // Runs the template through a Report of its own, so nothing a Report holds carries over
    // between the two runs being compared. The ordering flag and the range are set before the
    // fetch is prepared, and the groups are read once it has ended. groupByGroup may be null;
    // otherwise it receives the way of filing that the report took.
    QString runDump(ReportTemplate* t, bool byRelationship, const std::optional<Predicate>& range,
                    bool* groupByGroup = nullptr) {
        Report r(t);
        r.setOrdersByRelationship(byRelationship);
        // Each section's query gets the same range, so a template with several sections is
        // restricted throughout.
        if (range)
            for (ReportSection* s : r.orderedSections())
                r.setRuntimePredicate(range, s->query());
        r.prepareToFetchRecords();
        // The body is empty because fetching is what files the records; the result is read from
        // the groups afterwards.
        while (r.fetchNextRecord()) {
        }
        if (groupByGroup)
            *groupByGroup = r.filedGroupByGroup();
        QString out;
        for (const auto& root : r.recordGroups())
            dumpGroups(*root, out, orderingText, true);
        return out;
    }
};

// The buckets by related account give the same records in the same order as sorting every leg, whatever the
// names (ties, case, composed and decomposed accents), types, missing accounts, edits and deletions.
TEST_F(ReportOrderingTest, BucketsByAccountEqualSortingEveryLeg) {
    // %2 follows the closing quote of the id directly, so the attributes passed to key must be
    // empty or begin with a space. The four texts go in with one arg call, so a percent sign in
    // one of them is not taken for a place to fill.
    const QString select = QStringLiteral("<select id=\"%1\"%2><key>%3</key>%4</select>");
    auto key = [&](const char* id, const char* attrs, const char* path, const char* more = "") {
        return select.arg(QString::fromLatin1(id), QString::fromLatin1(attrs), QString::fromLatin1(path),
                          QString::fromLatin1(more));
    };
    const QString sum = key("sum", " zero-suppressed=\"true\"", "currencyAmount", "<aggregate>sum</aggregate>");
    // A running balance depends on the records before it, so two records that change places can
    // alter the balances as well as the order of the lines.
    const QString balance = QStringLiteral("<select id=\"balance\"><function><name>RunningBalance</name><arguments>"
                                           "<x><key>amountValue</key></x></arguments></function></select>");
    const QString notCash = QStringLiteral(
        "<predicate><operator>not-equal</operator><expression side=\"left\"><key>account.type</key></expression>"
        "<expression side=\"right\"><integer>1130459240</integer></expression></predicate>");
    const QString early =
        QStringLiteral("<predicate><operator>less-than</operator><expression><key>journalEntry.date</key></expression>"
                       "<expression side=\"right\"><date>1/20/2024</date></expression></predicate>");
    const QStringList queries = {
        // Class, type and name, as the balance sheet groups, with a condition on the account.
        key("class", " group-level=\"1\" sort-level=\"1\"", "account.accountClass") +
            key("type", " group-level=\"2\" sort-level=\"2\"", "account.type") +
            key("account", " group-level=\"3\" sort-level=\"3\"", "account.name") + sum + notCash,
        // Descending type, then name; and a condition on the entry.
        key("type", " group-level=\"1\" sort-level=\"1\" sort-order=\"descending\"", "account.type") +
            key("account", " group-level=\"2\" sort-level=\"2\"", "account.name") + sum + early,
        // Grouped by name, sorted by date first, running balances.
        key("account", " group-level=\"1\" sort-level=\"2\"", "account.name") +
            key("date", " sort-level=\"1\"", "journalEntry.date") + key("amount", "", "amountValue") + balance,
        // Sorted by the total, descending; a name projection not grouped.
        key("account", " group-level=\"1\"", "account.name") + key("code", "", "account.type") +
            key("total", " sort-level=\"1\" sort-order=\"descending\"", "amountValue", "<aggregate>sum</aggregate>"),
        // Keys through two relationships: every leg sorted.
        key("account", " group-level=\"1\" sort-level=\"1\"", "account.name") +
            key("day", " group-level=\"2\" sort-level=\"2\"", "journalEntry.date") + sum,
    };
    // The templates are read once, before there is any data, and run again in every round. A
    // result kept from an earlier round would show up as a difference after the edits.
    std::vector<ReportTemplate*> templates;
    for (const QString& q : queries) {
        templates.push_back(read(withQuery(QStringLiteral("<entity>LedgerTransaction</entity>") + q)));
        ASSERT_TRUE(templates.back());
    }

    QRandomGenerator random(20240531);
    Currency* usd = currency(QStringLiteral("USD"), 1.0);
    library->setHomeCurrency(usd);
    Ledger* books = ledger(QStringLiteral("Books"), usd);
    // The two spellings of Café differ in code points but look the same. 10 Rent comes before 9
    // Rent when compared by character and after it when compared by number. The null string gives
    // an account with no name.
    const QStringList names = {QStringLiteral("Cash"),
                               QStringLiteral("cash"),
                               QStringLiteral("Bank"),
                               QStringLiteral("Caf\u00e9"),
                               QStringLiteral("Cafe\u0301"),
                               QStringLiteral("Zebra"),
                               QString(),
                               QStringLiteral("10 Rent"),
                               QStringLiteral("9 Rent")};
    const QList<FourCharCode> types = {AccountType::Cash,   AccountType::Bank, AccountType::Expense,
                                       AccountType::Income, AccountType::Loan, AccountType::Equity};
    QList<LedgerAccount*> accounts;
    QList<LedgerTransaction*> legs;
    // Entries are dated at nine in the morning, so one on 8 January is later than this midnight
    // and is kept; the 7th is the last day left out.
    const Predicate range = Predicate::comparison(QStringLiteral("journalEntry.date"), PredicateOperator::GreaterThan,
                                                  QDateTime(QDate(2024, 1, 8), QTime(0, 0)));
    // Data builds up over the rounds: three accounts and sixty legs are added and one leg is
    // deleted each time, which leaves 18 accounts and 354 legs after the sixth. From the fourth
    // round there are at least 12 accounts for nine names, so some names must be shared.
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 3; ++i)
            accounts.append(account(books, names.at(random.bounded(int(names.size()))),
                                    types.at(random.bounded(int(types.size())))));
        for (int i = 0; i < 60; ++i) {
            // One leg in ten has no account.
            LedgerAccount* a = random.bounded(10) == 0 ? nullptr : accounts.at(random.bounded(int(accounts.size())));
            // Amounts are whole quarters from -125 to 124.75. A double holds these exactly, so the
            // amounts bring in no rounding of their own.
            JournalEntry* e = entry({{a, double(random.bounded(-500, 500)) / 4}});
            e->setDate(QDateTime(QDate(2024, 1, 1 + random.bounded(28)), QTime(9, 0)));
            legs.append(e->transactions().first());
        }
        // Edits between rounds: a renamed account, a changed type, a deleted leg.
        accounts.at(random.bounded(int(accounts.size())))->setName(names.at(random.bounded(int(names.size()))));
        accounts.at(random.bounded(int(accounts.size())))->setType(types.at(random.bounded(int(types.size()))));
        // takeAt removes the pointer from the list as the leg is deleted, so a later round cannot
        // pick a leg that is gone.
        context->deleteObject(legs.takeAt(random.bounded(int(legs.size()))));

        for (size_t q = 0; q < templates.size(); ++q) {
            for (const bool restricted : {false, true}) {
                SCOPED_TRACE(QStringLiteral("round %1, query %2%3")
                                 .arg(round)
                                 .arg(q)
                                 .arg(restricted ? QStringLiteral(", restricted") : QString())
                                 .toStdString());
                const auto runtime = restricted ? std::optional<Predicate>(range) : std::nullopt;
                // Sorting every leg is the yardstick. Both runs come after this round's edits and
                // use the same template and range, so the flag is the only thing that differs
                // between them.
                const QString generic = runDump(templates[q], false, runtime);
                EXPECT_EQ(runDump(templates[q], true, runtime).toStdString(), generic.toStdString());
                // Two empty dumps would be equal too, so the text must hold at least one record
                // mark.
                EXPECT_GT(generic.count(QStringLiteral(" R")), 0);
            }
        }
    }
}

// A section grouped by account and sorted by date is filed group by group, its groups ordered by their last
// records read in one pass: that gives the groups, records, totals and balances of filing every leg, with ties
// in last dates between accounts and in dates within one, either direction, a date range and a condition on
// the leg. Keys that tie between accounts are filed leg by leg.
TEST_F(ReportOrderingTest, GroupByGroupFilingEqualsFilingEveryLeg) {
    const QString select = QStringLiteral("<select id=\"%1\"%2><key>%3</key>%4</select>");
    auto key = [&](const char* id, const char* attrs, const char* path, const char* more = "") {
        return select.arg(QString::fromLatin1(id), QString::fromLatin1(attrs), QString::fromLatin1(path),
                          QString::fromLatin1(more));
    };
    const QString balance = QStringLiteral("<select id=\"balance\"><function><name>RunningBalance</name><arguments>"
                                           "<x><key>amountValue</key></x></arguments></function></select>");
    const QString positive =
        QStringLiteral("<predicate><operator>greater-than</operator><expression><key>amount</key></expression>"
                       "<expression side=\"right\"><integer>0</integer></expression></predicate>");
    const QString rows = key("amount", "", "amountValue") + key("payee", "", "name") + balance;
    // Each case also states which way of filing is expected. Comparing the dumps alone would pass
    // if the report filed leg by leg every time.
    struct Case {
        const char* name;
        QString query;
        bool groupByGroup;
    };
    const std::vector<Case> cases = {
        {"by date, then account",
         key("account", " group-level=\"1\" sort-level=\"2\"", "account.name") +
             key("date", " sort-level=\"1\"", "journalEntry.date") + rows +
             key("total", "", "amountValue", "<aggregate>sum</aggregate>"),
         true},
        {"both descending, a total of another key",
         key("account", " group-level=\"1\" sort-level=\"2\" sort-order=\"descending\"", "account.name") +
             key("date", " sort-level=\"1\" sort-order=\"descending\"", "journalEntry.date") + rows +
             key("money", "", "currencyAmount", "<aggregate>sum</aggregate>"),
         true},
        {"by account, then date, positive legs",
         key("account", " group-level=\"1\" sort-level=\"1\"", "account.name") +
             key("date", " sort-level=\"2\"", "journalEntry.date") + rows + positive,
         true},
        {"grouped by type, which ties between accounts",
         key("type", " group-level=\"1\" sort-level=\"2\"", "account.type") +
             key("date", " sort-level=\"1\"", "journalEntry.date") + rows,
         false},
    };

    // A different seed from the test above, fixed for the same reason.
    QRandomGenerator random(20261216);
    Currency* usd = currency(QStringLiteral("USD"), 1.0);
    library->setHomeCurrency(usd);
    Ledger* books = ledger(QStringLiteral("Books"), usd);
    QList<LedgerAccount*> accounts;
    // The size is read before the append, so the types alternate: Wages, Visa and Rent are
    // expenses, Bank and Cash are bank accounts. The names are all different while the types tie,
    // which is what sets the last case apart from the first three.
    for (const char* name : {"Wages", "Bank", "Visa", "Cash", "Rent"})
        accounts.append(
            account(books, QString::fromLatin1(name), accounts.size() % 2 ? AccountType::Bank : AccountType::Expense));
    for (int i = 0; i < 150; ++i) {
        // One leg in ten has no account; Rent's legs are early, so its last date is the first.
        const int pick = random.bounded(11);
        LedgerAccount* a = pick == 10 ? nullptr : accounts.at(pick % 5);
        JournalEntry* e = entry({{a, double(random.bounded(-400, 400)) / 4}});
        // Rent gets days 1 to 3, and the others, with the legs that have no account, days 1 to 8.
        // So few days for 150 legs make equal dates certain.
        e->setDate(QDateTime(QDate(2024, 1, 1 + random.bounded(a == accounts.last() ? 3 : 8)), QTime(9, 0)));
    }
    // This drops 1 January only, since entries on the 2nd are dated nine hours after the limit.
    // Rent can still have legs on the 2nd and 3rd.
    const Predicate range = Predicate::comparison(QStringLiteral("journalEntry.date"), PredicateOperator::GreaterThan,
                                                  QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
    for (const Case& c : cases) {
        ReportTemplate* t = read(withQuery(QStringLiteral("<entity>LedgerTransaction</entity>") + c.query));
        ASSERT_TRUE(t) << c.name;
        for (const bool restricted : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1%2")
                             .arg(QString::fromLatin1(c.name), restricted ? QStringLiteral(", restricted") : QString())
                             .toStdString());
            const auto runtime = restricted ? std::optional<Predicate>(range) : std::nullopt;
            bool groupByGroup = false;
            const QString staged = runDump(t, true, runtime, &groupByGroup);
            // The way of filing must be the expected one with the date range as well as without
            // it.
            EXPECT_EQ(groupByGroup, c.groupByGroup);
            EXPECT_EQ(staged.toStdString(), runDump(t, false, runtime).toStdString());
            // Asking for more than 20 record marks keeps the comparison from passing on a nearly
            // empty report.
            EXPECT_GT(staged.count(QStringLiteral(" R")), 20);
        }
    }
}

// Sorting in steps of any size gives the stable order of a sort at once.
TEST_F(ReportOrderingTest, SteppedSortIsStable) {
    QRandomGenerator random(7);
    // None and one are the sizes with nothing to compare, and 1024 and 1025 lie on either side of
    // a power of two.
    for (const size_t n : {size_t(0), size_t(1), size_t(5), size_t(1024), size_t(1025), size_t(5000)}) {
        std::vector<int> values(n);
        // Only 50 different values are drawn, so the three larger sizes must contain ties, and
        // ties are where an unstable sort would show.
        for (int& v : values)
            v = random.bounded(50);
        std::vector<uint32_t> expected(n);
        std::iota(expected.begin(), expected.end(), uint32_t(0));
        // The indices are sorted, not the values, and equal values keep their indices ascending:
        // values 3, 1, 3 give the order 1, 0, 2.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](uint32_t a, uint32_t b) { return values[a] < values[b]; });
        // The budgets run from the smallest step to one larger than any of the sizes.
        for (const size_t budget : {size_t(1), size_t(97), size_t(100000)}) {
            // The comparison refers to values, which must therefore stay alive and unchanged until
            // the last step.
            SteppedSort sort(n, [&](uint32_t a, uint32_t b) { return values[a] < values[b]; });
            int steps = 0;
            // step returns true while there is work left, and the order is read only after it has
            // returned false. The limit turns a sort that does not end into a failure instead of a
            // hang.
            while (sort.step(budget))
                ASSERT_LT(++steps, 1000000);
            EXPECT_EQ(sort.order(), expected) << n << " in steps of " << budget;
        }
    }
}

} // namespace
} // namespace wf::test
