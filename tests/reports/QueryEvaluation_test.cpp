/*
 * Checks how report queries compute values: literals and key paths, comparisons, trees of
 * predicates, aggregates over entries, and the order of a query's projections. Most tests build
 * small expression and predicate objects in the fixture's context and evaluate them against a
 * currency or a list of entries. The last reads a template from markup instead, because its
 * subject is the order in which the query hands out what was read. Bad input is expected to give
 * an empty value or a plain true or false.
 */
#include "support/ReportFixture.h"

#include "model/Query.h"
#include "model/QueryExpression.h"
#include "model/QueryPredicate.h"
#include "model/QueryProjection.h"
#include "model/ReportCodes.h"
#include "model/ReportSection.h"
#include "platform/core/Log.h"

#include <QDateTime>

namespace wf::test {
namespace {

class QueryEvaluationTest : public ::testing::Test, public ReportFixture {
protected:
    // A null text leaves the string value unset, which differs from setting it to an empty string.
    QueryExpression* expression(FourCharCode type, const QString& text = {}) {
        auto* e = context->insert<QueryExpression>(QueryExpression::EntityName);
        e->setExpressionType(type);
        if (!text.isNull())
            e->setStringValue(text);
        return e;
    }
    // Writes the sorted index into both operands, so an expression should serve one comparison
    // only. Left gets 0 and right 1, and that is what makes "less" mean left < right.
    QueryPredicate* compare(FourCharCode op, QueryExpression* left, QueryExpression* right) {
        auto* p = context->insert<QueryPredicate>(QueryPredicate::EntityName);
        p->setOperatorType(op);
        left->setSortedIndex(0);
        right->setSortedIndex(1);
        // Added right first: the order comes from sortedIndex, not from the set.
        p->addOperandsObject(right);
        p->addOperandsObject(left);
        return p;
    }
    // Sets no sorted index on the subpredicates. The order in the list is just the order of
    // adding.
    QueryPredicate* logical(FourCharCode op, const QList<QueryPredicate*>& subs) {
        auto* p = context->insert<QueryPredicate>(QueryPredicate::EntityName);
        p->setOperatorType(op);
        for (QueryPredicate* s : subs)
            p->addSubpredicatesObject(s);
        return p;
    }
};

TEST_F(QueryEvaluationTest, LiteralsAndKeyPaths) {
    Currency* usd = currency(QStringLiteral("USD"), 1.0);
    const QVariant object = objectValue(usd);
    struct Case {
        FourCharCode type;
        const char* text;
        QVariant expected;
    };
    // Numbers are read from the start of the text as far as they go, so "12abc" gives 12 and "abc"
    // gives 0. A float that reads as "nan" becomes 0, which keeps it out of later sums. For
    // booleans "YES" counts as true, but "y" and "on" do not. Functions, arithmetic, unknown types
    // and key paths that cannot be followed give an empty value.
    const Case cases[] = {
        {ReportCode::Integer, "12abc", QVariant::fromValue<qint64>(12)},
        {ReportCode::Integer, "abc", QVariant::fromValue<qint64>(0)},
        {ReportCode::Integer, "  -7", QVariant::fromValue<qint64>(-7)},
        {ReportCode::Float, "2.5", 2.5},
        {ReportCode::Float, "nan", 0.0},
        {ReportCode::Boolean, "YES", true},
        {ReportCode::Boolean, "y", false},
        {ReportCode::Boolean, "on", false},
        {ReportCode::String, "text", QStringLiteral("text")},
        {ReportCode::Null, "x", QVariant()},
        {ReportCode::Function, "RunningBalance", QVariant()},
        {ReportCode::Arithmetic, "1+1", QVariant()},
        {fourCC("Zzzz"), "x", QVariant()},
        {ReportCode::KeyPath, "currencyCode", QStringLiteral("USD")},
        {ReportCode::KeyPath, "library.currencies", QVariant()},
        {ReportCode::KeyPath, "noSuchKey", QVariant()},
        {ReportCode::KeyPath, "library.noSuchKey.deeper", QVariant()},
        {ReportCode::KeyPath, "accounts.@count", QVariant()},
        {ReportCode::KeyPath, "ledger.name", QVariant()},
        {ReportCode::Date, "not a date", QVariant()},
    };
    for (const Case& c : cases) {
        const QVariant value = expression(c.type, QLatin1String(c.text))->expressionValueWithObject(object);
        // The set has no simple literal to compare with, so for this path the row's expected value
        // is passed over and the test asks just for some value.
        if (c.type == ReportCode::KeyPath && QLatin1String(c.text) == QLatin1String("library.currencies")) {
            // A path through a relationship reaches the library's set.
            EXPECT_TRUE(value.isValid());
            continue;
        }
        EXPECT_EQ(value, c.expected) << c.text;
    }
    // Month first: 3/4/2021 is 4 March. The time of day is left out of the check.
    const QVariant date = expression(ReportCode::Date, QStringLiteral("3/4/2021"))->expressionValueWithObject(object);
    EXPECT_EQ(date.toDateTime().date(), QDate(2021, 3, 4));
}

TEST_F(QueryEvaluationTest, ComparisonsKeepKindsApartAndCompareExactly) {
    auto decimal = [](const char* text) { return QVariant::fromValue(*Decimal::fromString(QLatin1String(text))); };
    struct Case {
        const char* name;
        QVariant left;
        QVariant right;
        bool less, greater, equal;
    };
    // Texts are ordered by the number they hold, so "9" is less than "10", though by characters it
    // would come after. Texts without numbers have no order, yet are still unequal. A decimal and
    // an integer can be equal but are never ordered here: 5 is not less than 6. The pairs
    // 1000000.01 and 1000000.02, and 16777217 (2^24 + 1) and 16777216, would each collapse into
    // one value in single precision.
    const Case cases[] = {
        {"texts by number", QStringLiteral("9"), QStringLiteral("10"), true, false, false},
        {"texts without numbers", QStringLiteral("abc"), QStringLiteral("abd"), false, false, false},
        {"decimal against number", decimal("5"), QVariant::fromValue<qint64>(6), false, false, false},
        {"equal across kinds", decimal("5"), QVariant::fromValue<qint64>(5), false, false, true},
        {"millions apart by a cent", decimal("1000000.01"), decimal("1000000.02"), true, false, false},
        {"doubles exactly", 16777217.0, 16777216.0, false, true, false},
        {"nil against a value", QVariant(), 1, false, false, false},
        {"two nils", QVariant(), QVariant(), false, false, true},
        {"dates", QDateTime(QDate(2020, 1, 1), QTime(12, 0)), QDateTime(QDate(2020, 1, 2), QTime(12, 0)), true, false,
         false},
    };
    // The three answers are checked separately, since two values may be neither less, greater nor
    // equal, as with nil against 1. Code must not take "not less" to mean "greater or equal".
    for (const Case& c : cases) {
        EXPECT_EQ(QueryPredicate::isValueLessThanValue(c.left, c.right), c.less) << c.name;
        EXPECT_EQ(QueryPredicate::isValueGreaterThanValue(c.left, c.right), c.greater) << c.name;
        EXPECT_EQ(QueryPredicate::isValueEqualToValue(c.left, c.right), c.equal) << c.name;
    }
}

TEST_F(QueryEvaluationTest, PredicateTrees) {
    Currency* usd = currency(QStringLiteral("USD"), 1.0, 2);
    const QVariant object = objectValue(usd);
    // Both helpers make a new expression at each call, because compare() changes its operands and
    // ties them to one predicate.
    auto places = [&] { return expression(ReportCode::KeyPath, QStringLiteral("decimalPlaces")); };
    auto integer = [&](const char* n) { return expression(ReportCode::Integer, QLatin1String(n)); };
    QueryPredicate* yes = compare(ReportCode::Equal, places(), integer("2"));
    QueryPredicate* no = compare(ReportCode::Less, places(), integer("1"));
    EXPECT_TRUE(yes->evaluateWithObject(object));
    EXPECT_FALSE(no->evaluateWithObject(object));
    EXPECT_TRUE(compare(ReportCode::GreaterOrEqual, places(), integer("2"))->evaluateWithObject(object));
    EXPECT_TRUE(compare(ReportCode::LessOrEqual, places(), integer("3"))->evaluateWithObject(object));
    EXPECT_TRUE(compare(ReportCode::NotEqual, places(), integer("3"))->evaluateWithObject(object));
    // A missing key against the null literal: two nils are equal.
    EXPECT_TRUE(compare(ReportCode::Equal, expression(ReportCode::KeyPath, QStringLiteral("nothing")),
                        expression(ReportCode::Null))
                    ->evaluateWithObject(object));
    // Both sides are 2, so the false comes from the unknown operator and not from the values.
    EXPECT_FALSE(compare(fourCC("QOp?"), places(), integer("2"))->evaluateWithObject(object));

    // With nothing below them, "and" is true and "or" is false, the usual neutral values. An empty
    // "not" is true, as if it negated a false condition.
    EXPECT_TRUE(logical(ReportCode::And, {})->evaluateWithObject(object));
    EXPECT_FALSE(logical(ReportCode::Or, {})->evaluateWithObject(object));
    EXPECT_TRUE(logical(ReportCode::Not, {})->evaluateWithObject(object));
    EXPECT_FALSE(logical(ReportCode::And, {yes, no})->evaluateWithObject(object));
    EXPECT_TRUE(logical(ReportCode::Or, {no, yes})->evaluateWithObject(object));
    {
        // The inner block ends this capture before the next begins. A "not" with a single
        // subpredicate must log nothing.
        log::Capture capture;
        EXPECT_FALSE(
            logical(ReportCode::Not, {compare(ReportCode::Equal, places(), integer("2"))})->evaluateWithObject(object));
        EXPECT_TRUE(capture.lines().isEmpty());
    }
    log::Capture capture;
    // Several under a not: the first in document order is taken, and the template's fault is logged.
    QueryPredicate* first = compare(ReportCode::Equal, places(), integer("9"));
    QueryPredicate* second = compare(ReportCode::Equal, places(), integer("2"));
    // The result shows which one was used. The places are 2, so negating first (equal to 9) gives
    // true, while negating second (equal to 2) would give false. It was created earlier but added
    // later, so the order of adding does not decide.
    EXPECT_TRUE(logical(ReportCode::Not, {second, first})->evaluateWithObject(object));
    EXPECT_TRUE(capture.contains(QStringLiteral("Multiple subpredicates defined for NOT operator")));
}

TEST_F(QueryEvaluationTest, AggregatesOverEntries) {
    // Wraps each value the way the aggregates expect an entry: a map whose "_object" holds the
    // row, here with the single key "v".
    auto entries = [&](const QList<QVariant>& values) {
        QVariantList list;
        for (const QVariant& v : values)
            list.append(QVariantMap{{QStringLiteral("_object"), QVariantMap{{QStringLiteral("v"), v}}}});
        return list;
    };
    auto aggregate = [&](FourCharCode type) {
        QueryExpression* e = expression(ReportCode::Aggregate, QStringLiteral("v"));
        e->setAggregateType(type);
        return e;
    };
    // Nil counts as an entry and as a distinct value: the four entries give a count of 4 and three
    // unique values, 1, nil and 2. In the sum it adds nothing: 1 + 1 + 2 = 4.
    const QVariantList values = entries({1, 1, QVariant(), 2});
    EXPECT_EQ(aggregate(ReportCode::CountUnique)->expressionValueWithObjects(values).value<Decimal>(), Decimal(3));
    EXPECT_EQ(aggregate(ReportCode::Count)->expressionValueWithObjects(values).value<Decimal>(), Decimal(4));
    EXPECT_EQ(aggregate(ReportCode::Sum)->expressionValueWithObjects(values).value<Decimal>(), Decimal(4));
    // No entries give an average of zero instead of a division by zero. The minimum differs: with
    // nothing but nils it has no value.
    EXPECT_EQ(aggregate(ReportCode::Average)->expressionValueWithObjects({}).value<Decimal>(), Decimal::zero());
    EXPECT_FALSE(aggregate(ReportCode::Min)->expressionValueWithObjects(entries({QVariant(), QVariant()})).isValid());
    EXPECT_EQ(aggregate(ReportCode::Max)->expressionValueWithObjects(values).toInt(), 2);
    // An expression that is no aggregate has no value over a list, even if its key exists in the
    // entries.
    EXPECT_FALSE(expression(ReportCode::KeyPath, QStringLiteral("v"))->expressionValueWithObjects(values).isValid());
}

TEST_F(QueryEvaluationTest, QueryListsFollowLevelsAndDocumentOrder) {
    // Levels run against the order of the markup: b comes first but has group level 2. Two selects
    // share the identifier "a", and c has no level, so it belongs to neither list.
    ReportTemplate* t = read(
        withQuery(QStringLiteral("<select id=\"b\" group-level=\"2\"><key>x</key></select>"
                                 "<select id=\"a\" group-level=\"1\" sort-level=\"2\"><key>y</key></select>"
                                 "<select id=\"a\" sort-level=\"1\"><key>z</key><aggregate>sum</aggregate></select>"
                                 "<select id=\"c\"><key>w</key></select>")));
    ASSERT_TRUE(t);
    const Query* q = t->orderedSections().value(0)->query();
    QStringList groups, sorts;
    for (const QueryProjection* p : q->groupKeys())
        groups.append(p->identifier());
    // Sort keys are told apart by their key, since both have the identifier "a". Sort level 1 puts
    // z before y.
    for (const QueryProjection* p : q->sortKeys())
        sorts.append(p->expression()->stringValue());
    EXPECT_EQ(groups, (QStringList{"a", "b"}));
    EXPECT_EQ(sorts, (QStringList{"z", "y"}));
    EXPECT_EQ(q->aggregateProjections().size(), 1);
    // When an identifier is used twice, the lookup returns the first in document order, y, even
    // though z comes first by sort level.
    EXPECT_EQ(q->projectionWithIdentifier(QStringLiteral("a"))->expression()->stringValue(), QStringLiteral("y"));
    EXPECT_FALSE(q->projectionWithIdentifier(QStringLiteral("none")));
}

} // namespace
} // namespace wf::test
