/*
 * Puts the predicate language through its whole cycle: format strings with bound arguments are
 * parsed, evaluated against small objects or maps, printed as text and parsed again. Account, Leg
 * and Holding publish their fields through key tables, which is how a key path gets from one
 * object to the next. The PredicateTest fixture links them into one small graph, and the
 * evaluation tables are written against its values. Syntax and usage errors arrive as exceptions,
 * which raised() turns into a value to inspect. The printing tests require that a printed
 * predicate reads back with the same meaning and prints the same text again.
 */
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Object.h"
#include "platform/store/Predicate.h"
#include "support/Values.h"

#include <QDateTime>
#include <functional>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// The end point of the key paths: its only key of its own is name, while the object itself serves
// for comparisons by identity.
class Account : public Object {
public:
    explicit Account(QString name) : m_name(std::move(name)) {}
    QString className() const override { return QStringLiteral("Account"); }
    static const KeyValueTable& staticKeyTable() {
        // Built once, on the first call, and shared by all accounts. Handing over Object's table
        // links the inherited keys in behind the ones added here.
        static const KeyTable<Account> table =
            KeyTable<Account>(&Object::staticKeyTable()).property("name", [](const Account& a) { return a.m_name; });
        return table;
    }
    // The virtual step from an object to the table of its actual class, so a key can be looked up
    // through a plain Object reference.
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }

private:
    QString m_name;
};

// A journal leg: the values a register or report filters on.
class Leg : public Object {
public:
    // Not owned. Null stands for no account and reads as nil in a predicate.
    Account* account = nullptr;
    // A Decimal here and a double in units, so comparisons with the same literals cover both kinds
    // of number.
    Decimal amount;
    double units = 0;
    QString memo;
    QVariant payee; // nil unless set
    QDateTime date;
    bool cleared = false;
    QVariantList tags;
    QVariantList splits; // of Leg

    QString className() const override { return QStringLiteral("Leg"); }
    static const KeyValueTable& staticKeyTable() {
        // The names given here are the ones the format strings use. noSplits has no field behind
        // it and yields an empty list, which lets ANY and ALL be tested on a collection without
        // members.
        static const KeyTable<Leg> table = KeyTable<Leg>(&Object::staticKeyTable())
                                               .property("account", [](const Leg& l) { return l.account; })
                                               .property("amount", [](const Leg& l) { return l.amount; })
                                               .property("units", [](const Leg& l) { return l.units; })
                                               .property("memo", [](const Leg& l) { return l.memo; })
                                               .property("payee", [](const Leg& l) { return l.payee; })
                                               .property("date", [](const Leg& l) { return l.date; })
                                               .property("cleared", [](const Leg& l) { return l.cleared; })
                                               .property("tags", [](const Leg& l) { return l.tags; })
                                               .property("splits", [](const Leg& l) { return l.splits; })
                                               .property("noSplits", [](const Leg&) { return QVariantList(); });
        return table;
    }
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
};

// An investment transaction that reaches its account through its ledger leg.
class Holding : public Object {
public:
    // Not owned, and null until set; any longer path through it then comes out as nil.
    Leg* transaction = nullptr;
    QString className() const override { return QStringLiteral("Holding"); }
    static const KeyValueTable& staticKeyTable() {
        static const KeyTable<Holding> table =
            KeyTable<Holding>(&Object::staticKeyTable()).property("transaction", [](const Holding& h) {
                return h.transaction;
            });
        return table;
    }
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
};

// Wraps an exact Decimal for use as a bound argument; QVariant has no constructor of its own for
// that type.
QVariant decimalValue(const char* text) { return QVariant::fromValue(dec(text)); }

// Noon UTC on the given day, so results do not depend on the time zone of the machine.
QDateTime utc(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC); }

// Runs the callable and hands back the Exception it threw, or nothing if it finished normally.
// Exceptions of unrelated types are not caught and reach the test framework.
template <class F> std::optional<Exception> raised(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        // Returned as a copy, because the caught object does not outlive the handler.
        return e;
    }
    return std::nullopt;
}

// The object graph the evaluation tests share. The framework builds a new fixture for each test,
// so a test may change a field without affecting the others.
class PredicateTest : public ::testing::Test {
protected:
    PredicateTest() {
        // The members are already constructed when this body runs, even though they are declared
        // below it, so taking their addresses is valid. The split amounts 10 and 5 are what the
        // aggregate cases count on: sum 15, maximum 10, both at least 5 but only one above it.
        leg.account = &cash;
        leg.amount = dec("12.5");
        leg.units = 3.0;
        leg.memo = QStringLiteral("Grocery Store");
        leg.date = utc(2024, 3, 15);
        leg.cleared = true;
        leg.tags = {QStringLiteral("food"), QStringLiteral("weekly")};
        first.amount = dec("10");
        first.memo = QStringLiteral("a");
        second.amount = dec("5");
        second.memo = QStringLiteral("b");
        leg.splits = {objectValue(&first), objectValue(&second)};
        holding.transaction = &leg;
    }

    Account cash{QStringLiteral("Cash")};
    Account cafe{QStringLiteral("Café")};
    Leg leg, first, second;
    Holding holding;
};

// One row of a truth table. The arguments are a function, not a list, because some of them refer
// to objects that belong to the running fixture.
struct Case {
    const char* format;
    std::function<QVariantList(PredicateTest&)> arguments;
    bool expected;
};

QVariantList none(PredicateTest&) { return {}; }
// Keeps copies of the values and turns each into one argument. args(QVariantList{13, 20})
// therefore yields a single argument that is itself a list, as one %@ after BETWEEN needs.
template <class... T> std::function<QVariantList(PredicateTest&)> args(T... values) {
    return [=](PredicateTest&) { return QVariantList{QVariant(values)...}; };
}

} // namespace

// Gives the argument lambdas a public way to the two accounts: they receive a PredicateTest
// reference, through which a derived class may not touch protected members.
class PredicateEvaluation : public PredicateTest {
public:
    Account* cashAccount() { return &cash; }
    Account* cafeAccount() { return &cafe; }
};

TEST_F(PredicateEvaluation, FormatsOnALegGiveTheExpectedTruth) {
    // The downcast holds because the loop below passes the running test, whose class derives from
    // PredicateEvaluation.
    const auto cashArg = [](PredicateTest& t) {
        return QVariantList{objectValue(static_cast<PredicateEvaluation&>(t).cashAccount())};
    };
    const auto cafeArg = [](PredicateTest& t) {
        return QVariantList{objectValue(static_cast<PredicateEvaluation&>(t).cafeAccount())};
    };
    const auto bothAccounts = [](PredicateTest& t) {
        auto& self = static_cast<PredicateEvaluation&>(t);
        // The inner list is wrapped in a QVariant so that it binds as one argument to the single
        // placeholder after IN, not as two arguments.
        return QVariantList{QVariant(QVariantList{objectValue(self.cafeAccount()), objectValue(self.cashAccount())})};
    };
    // The constant rows near the end are chosen so that a wrong grouping flips the result. FALSE
    // AND FALSE OR TRUE is true as (F AND F) OR T but false as F AND (F OR T); NOT TRUE OR TRUE is
    // true only if NOT takes just the first operand. Backslashes pass through two levels of
    // escaping: C++ turns four into two, and the format's own string literal turns those into the
    // one that LIKE sees.
    const Case cases[] = {
        // object references by identity
        {"account == %@", cashArg, true},
        {"account = %@", cafeArg, false},
        {"account != %@", cafeArg, true},
        {"account <> %@", cashArg, false},
        {"account IN %@", bothAccounts, true},
        {"account == nil", none, false},
        // strings and their modifiers
        {"account.name == 'Cash'", none, true},
        {"account.name == \"cash\"", none, false},
        {"account.name ==[c] 'cash'", none, true},
        {"memo BEGINSWITH 'Gro'", none, true},
        {"memo BEGINSWITH 'gro'", none, false},
        {"memo ENDSWITH[c] 'STORE'", none, true},
        {"memo CONTAINS 'cer'", none, true},
        {"'Store' IN memo", none, true},
        {"memo LIKE 'Gro*St?re'", none, true},
        {"memo LIKE 'Gro*'", none, true},
        {"memo LIKE 'Store'", none, false},
        {"memo like[c] 'grocery*'", none, true},
        {"memo LIKE 'Grocery\\\\*'", none, false}, // an escaped star stands for itself
        {"memo MATCHES 'Gro.*e'", none, true},
        {"memo MATCHES 'ocer'", none, false}, // anchored: the whole text must match
        {"memo MATCHES[c] 'grocery store'", none, true},
        {"memo MATCHES '(unclosed'", none, false},
        {"memo > 'Apple' AND memo < 'Hat'", none, true},
        // numbers compare by value across int, double and Decimal
        {"amount > 10", none, true},
        {"amount == 12.5", none, true},
        {"amount == 12.50", none, true},
        {"amount < 12.5", none, false},
        {"amount <= 12.5", none, true},
        {"amount =< 12.5", none, true},
        {"amount => 12.5", none, true},
        {"amount >= %@", args(decimalValue("12.5")), true},
        {"amount > %f", args(12.4999), true},
        {"amount BETWEEN {10, 13}", none, true},
        {"amount BETWEEN %@", args(QVariantList{13, 20}), false},
        {"amount IN {1, 12.5}", none, true},
        {"amount == -12.5", none, false},
        {"units == 3", none, true},
        {"units = %d", args(3), true},
        {"units == %i", args(4), false},
        {"cleared == YES", none, true},
        {"cleared == TRUE", none, true},
        {"cleared == 1", none, true},
        {"cleared = NO", none, false},
        // values of different kinds are unequal and unordered
        {"memo == 5", none, false},
        {"memo != 5", none, true},
        {"memo < 5", none, false},
        {"memo > 5", none, false},
        // nil equals only nil and is never ordered
        {"payee == nil", none, true},
        {"payee == NULL", none, true},
        {"payee != nil", none, false},
        {"payee == ''", none, false},
        {"payee < 5", none, false},
        {"payee >= 5", none, false},
        {"NOT payee < 5", none, true},
        {"nil == nil", none, true},
        {"payee == %@", args(QVariant()), true},
        // dates
        {"date >= %@", args(utc(2024, 3, 1)), true},
        {"date < %@", args(utc(2024, 3, 1)), false},
        {"date BETWEEN %@", args(QVariantList{utc(2024, 1, 1), utc(2024, 12, 31)}), true},
        // collections
        {"tags CONTAINS 'food'", none, true},
        {"tags CONTAINS 'FOOD'", none, false},
        {"tags CONTAINS[c] 'FOOD'", none, true},
        {"ANY tags == 'weekly'", none, true},
        {"ANY splits.amount > 5", none, true},
        {"SOME splits.memo == 'b'", none, true},
        {"ALL splits.amount > 5", none, false},
        {"ALL splits.amount >= 5", none, true},
        {"NONE splits.amount > 100", none, true},
        {"NONE splits.amount > 6", none, false},
        {"ALL noSplits.amount == 1", none, true},
        {"ANY noSplits.amount == 1", none, false},
        {"splits.@count == 2", none, true},
        {"splits.@sum.amount == 15", none, true},
        {"splits.@max.amount == %@", args(10), true},
        // logic and precedence: NOT binds tighter than AND, AND tighter than OR
        {"amount > 100 OR cleared == YES", none, true},
        {"amount > 100 AND cleared == YES", none, false},
        {"NOT (amount > 100)", none, true},
        {"!(amount > 100) && cleared == YES", none, true},
        {"amount > 100 || memo == 'Grocery Store'", none, true},
        {"TRUEPREDICATE", none, true},
        {"FALSEPREDICATE", none, false},
        {"FALSEPREDICATE AND FALSEPREDICATE OR TRUEPREDICATE", none, true},
        {"TRUEPREDICATE OR FALSEPREDICATE AND FALSEPREDICATE", none, true},
        {"NOT TRUEPREDICATE OR TRUEPREDICATE", none, true},
        {"NOT (TRUEPREDICATE OR TRUEPREDICATE)", none, false},
        {"not truepredicate and truepredicate", none, false},
        // key path arguments
        {"%K == %@", args(QStringLiteral("memo"), QStringLiteral("Grocery Store")), true},
        {"%K like[cd] %@", args(QStringLiteral("account.name"), QStringLiteral("c?SH")), true},
        {"%K != 0", args(QStringLiteral("amount")), true},
        {"%K != 0", args(QStringLiteral("payee")), true},
        {"SELF.memo == 'Grocery Store'", none, true},
        {"SELF == %@", args(QStringLiteral("x")), false},
        {"memo == '%@' OR memo == \"%K\"", none, false}, // quoted conversions are plain text, not placeholders
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Arguments are made from this fixture, so an account bound here is the same object that
        // leg points to, which the identity comparisons depend on.
        const Predicate p = Predicate::withFormat(QString::fromUtf8(c.format), c.arguments(*this));
        EXPECT_EQ(p.evaluate(&leg), c.expected);
    }
}

TEST_F(PredicateTest, ReachesTheAccountThroughAKeyPath) {
    // The path crosses two objects, from the holding to its leg and on to the account, and the
    // result is compared by identity.
    const Predicate p = Predicate::withFormat("transaction.account == %@", {objectValue(&cash)});
    EXPECT_TRUE(p.evaluate(&holding));
    // Evaluating against no object gives false instead of raising.
    EXPECT_FALSE(p.evaluate(nullptr));
    // Its transaction is null, so the path breaks off halfway. The whole path then counts as nil:
    // unequal to the account, but equal to nil in the check after it.
    Holding unassigned;
    EXPECT_FALSE(p.evaluate(&unassigned));
    EXPECT_TRUE(Predicate::withFormat("transaction.account == nil").evaluate(&unassigned));
}

TEST_F(PredicateTest, StringModifiersIgnoreCaseAndDiacritics) {
    const struct {
        const char* format;
        bool expected;
    } cases[] = {
        {"name == 'Cafe'", false},       {"name ==[d] 'Cafe'", true},         {"name ==[d] 'CAFE'", false},
        {"name ==[cd] 'CAFE'", true},    {"name BEGINSWITH[cd] 'caf'", true}, {"name LIKE[cd] 'CAF?'", true},
        {"name == 'Cafe\\u0301'", true}, // decomposed text equals the composed one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Predicate::withFormat(QString::fromUtf8(c.format)).evaluate(&cafe), c.expected);
    }
}

TEST(PredicateMaps, KeysNamedLikeKeywordsAreEscapedWithHash) {
    // A map can be the target as well as an object; its entries are looked up by key. The key "in"
    // collides with the IN operator.
    const QVariantMap row{{"in", 3}, {"name", "x"}};
    EXPECT_TRUE(Predicate::withFormat("#in == 3").evaluateWithObject(row));
    // Built in code, the key is given without the hash. format() has to add it, or the printed
    // text could not be read back.
    const Predicate built = Predicate::comparison("in", PredicateOperator::EqualTo, 3);
    EXPECT_EQ(built.format(), "#in == 3");
    EXPECT_TRUE(Predicate::withFormat(built.format()).evaluateWithObject(row));
}

TEST_F(PredicateTest, BoundArgumentsAreNeverReadAsSyntax) {
    // Pasted between the quotes of memo == '...', this text would close the string and add 1==1,
    // making the condition true for any leg. Bound through %@ it has to remain one value that is
    // compared with memo.
    const QString hostile = QStringLiteral("x' OR 1==1 OR memo == 'y");
    EXPECT_FALSE(Predicate::withFormat("memo == %@", {hostile}).evaluate(&leg));
    EXPECT_FALSE(Predicate::withFormat("memo == %@", {QStringLiteral("\" OR TRUEPREDICATE OR \"")}).evaluate(&leg));
    // A bound string spelling a keyword is still a string constant, on the left side too.
    EXPECT_FALSE(Predicate::withFormat("%@ == memo", {QStringLiteral("TRUEPREDICATE")}).evaluate(&leg));
    // With the same text stored in the leg the comparison succeeds, which shows that the false
    // results above come from comparing and not from a failure to handle the text.
    leg.memo = hostile;
    const Predicate p = Predicate::withFormat("memo == %@", {hostile});
    EXPECT_TRUE(p.evaluate(&leg));
    // The text form quotes it, so reading it back keeps it one string.
    EXPECT_TRUE(Predicate::withFormat(p.format()).evaluate(&leg));
    // Had a quote ended the string early, the text would have been read as an OR of several tests
    // and not as a single comparison.
    EXPECT_EQ(Predicate::withFormat(p.format()).type(), Predicate::Type::Comparison);

    // Text bound to %K becomes a key path, so it is checked as one. Operators, spaces, brackets,
    // an empty text and the empty step in "a..b" must raise an error and not be parsed as part of
    // the format.
    for (const char* key : {"memo OR 1", "memo == 1", "a..b", "", "memo)"}) {
        SCOPED_TRACE(key);
        const auto e = raised([&] { Predicate::withFormat("%K == 1", {QString::fromUtf8(key)}); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->name(), ExceptionName::InvalidArgument);
    }
}

TEST(PredicateParsing, MalformedFormatsRaiseInvalidArgument) {
    // Some rows are well formed apart from their arguments: too few values for the placeholders, a
    // number for %K, a text for %d, or three bounds for BETWEEN. The rows built from 10000 repeats
    // include balanced brackets and a plain chain of NOT, which are refused for their depth alone;
    // the parser has to raise there instead of exhausting the stack.
    const struct {
        QString format;
        QVariantList arguments;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"(", {}},
        {"(amount > 1", {}},
        {"amount > 1)", {}},
        {"((amount > 1)", {}},
        {"amount >", {}},
        {"amount", {}},
        {"amount ~ 1", {}},
        {"amount === 1", {}},
        {"amount > 1 garbage", {}},
        {"amount > 1 AND", {}},
        {"AND amount > 1", {}},
        {"NOT", {}},
        {"amount > %@", {}},
        {"amount BETWEEN %@ AND b == %@", {QVariant(QVariantList{1, 2})}},
        {"%K == 1", {5}},
        {"amount > %d", {QStringLiteral("five")}},
        {"amount > %z", {1}},
        {"amount > %", {}},
        {"amount IN {1, 2", {}},
        {"amount IN {1 2}", {}},
        {"memo == 'unterminated", {}},
        {"memo == 'bad \\u12'", {}},
        {"amount BETWEEN {1}", {}},
        {"amount BETWEEN 5", {}},
        {"amount BETWEEN %@", {QVariant(QVariantList{1, 2, 3})}},
        {"amount ==[x] 1", {}},
        {"amount ==[c 1", {}},
        {"amount == AND", {}},
        {"a. == 1", {}},
        {"a == CAST(1, \"NSPoint\")", {}},
        {"a == $", {}},
        {"a == - b", {}},
        {QString(10000, QLatin1Char('(')), {}},
        {QString(10000, QLatin1Char('(')) + "a == 1" + QString(10000, QLatin1Char(')')), {}},
        {QStringLiteral("NOT ").repeated(10000) + "a == 1", {}},
        {"a IN " + QString(10000, QLatin1Char('{')), {}},
    };
    for (const auto& c : cases) {
        // Cut to 60 characters so that the rows with thousands of brackets do not flood the
        // failure output.
        SCOPED_TRACE(c.format.left(60).toStdString());
        const auto e = raised([&] { Predicate::withFormat(c.format, c.arguments); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->name(), ExceptionName::InvalidArgument);
        // Whatever the fault, the message opens with the same words and then quotes the format.
        EXPECT_TRUE(e->reason().startsWith("Unable to parse the format string \"")) << e->reason().toStdString();
        EXPECT_LT(e->reason().size(), 400); // a hostile format is not echoed whole
    }
}

TEST(PredicateParsing, PlaceholdersInTheFormatStayAsTypedInTheMessage) {
    // A "%3" in the outside text must not take the position meant for the message's own last placeholder.
    const auto e = raised([] { Predicate::withFormat(QStringLiteral("memo == '%3' AND")); });
    ASSERT_TRUE(e);
    // The comparison runs up to the opening bracket, so the format must appear unchanged, while
    // the explanation that follows is free to vary.
    EXPECT_TRUE(e->reason().startsWith(QStringLiteral("Unable to parse the format string \"memo == '%3' AND\" (")))
        << e->reason().toStdString();
}

TEST(PredicateParsing, NestingUpToTheBoundIsAccepted) {
    // Taken from the class, so the test moves with the limit. The nested text has exactly this
    // many brackets and must still be accepted.
    const int depth = Predicate::MaxNestingDepth;
    const QString nested = QString(depth, QLatin1Char('(')) + "a == 1" + QString(depth, QLatin1Char(')'));
    EXPECT_TRUE(Predicate::withFormat(nested).evaluateWithObject(QVariantMap{{"a", 1}}));
    // A long flat chain is not nesting.
    const QString chain = QStringLiteral("a == 2 OR ").repeated(5000) + "a == 1";
    // The first 5000 comparisons are false and only the last is true, so the whole chain has to be
    // parsed and evaluated to get this answer.
    EXPECT_TRUE(Predicate::withFormat(chain).evaluateWithObject(QVariantMap{{"a", 1}}));
}

TEST(PredicateFormat, ReadingTheTextBackGivesAnEquivalentPredicate) {
    // The maps vary in the kind of number under "a", in characters that need escaping, and in
    // whether "list" and "d" are there at all. Comparing the two predicates on a missing key
    // matters as much as on a present one.
    const QVariantList targets = {
        QVariantMap{{"a", 1}, {"b", "x"}, {"d", QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)}},
        QVariantMap{{"a", 2.5}, {"b", "Quote \"and\" back\\slash\n"}, {"list", QVariantList{1, 2}}},
        QVariantMap{{"a", QVariant::fromValue(dec("12345678901234567890.123456789"))}, {"b", "café"}},
        QVariantMap{{"a", -7}, {"b", QVariant()}, {"list", QVariantList{}}},
    };
    // Infinity and not-a-number are included because they have no ordinary digits, yet their
    // printed form must be readable too.
    const struct {
        QString format;
        QVariantList arguments;
    } cases[] = {
        {"a == 1", {}},
        {"a != 2.5 AND b == \"x\"", {}},
        {"a == %@", {QVariant::fromValue(dec("12345678901234567890.123456789"))}},
        {"a < -3 OR (a > 2 AND NOT b == nil)", {}},
        {"(a == 1 OR a == 2) AND (b BEGINSWITH[cd] 'CA' OR b LIKE '*x')", {}},
        {"b == %@", {QStringLiteral("Quote \"and\" back\\slash\n")}},
        {"b MATCHES '.*\\\\slash\\n'", {}},
        {"d > %@", {QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC)}},
        {"d == %@", {QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)}},
        {"ANY list > 1", {}},
        {"ALL list == 1", {}},
        {"NONE list == 2", {}},
        {"a IN {1, 2, 3} AND a BETWEEN {0, 10}", {}},
        {"a IN %@", {QVariant(QVariantList{QStringLiteral("x"), 2.5, true})}},
        {"list.@count == 2", {}},
        {"a == %@", {std::numeric_limits<double>::infinity()}},
        {"a == %@", {QVariant::fromValue(Decimal::notANumber())}},
        {"TRUEPREDICATE AND FALSEPREDICATE", {}},
        {"NOT NOT a == 1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        const Predicate p = Predicate::withFormat(c.format, c.arguments);
        const QString text = p.format();
        SCOPED_TRACE(text.toStdString());
        const Predicate q = Predicate::withFormat(text);
        // Compared with the first printed text, not with the original format, since printing
        // settles on one spelling: single quotes come back as double ones, for example.
        EXPECT_EQ(q.format(), text);
        // Equal text alone would not show that the meaning survived, so original and reread
        // predicate must also agree on each map.
        for (const QVariant& target : targets)
            EXPECT_EQ(q.evaluateWithObject(target), p.evaluateWithObject(target));
    }
}

TEST(PredicateFormat, NumbersKeepTheirExactValueThroughText) {
    // Digits a double cannot hold read back as a Decimal, so saved queries do not drift.
    const QVariant big = QVariant::fromValue(dec("0.12345678901234567890123"));
    const Predicate p = Predicate::withFormat("a == %@", {big});
    EXPECT_EQ(p.format(), "a == 0.12345678901234567890123");
    EXPECT_TRUE(Predicate::withFormat(p.format()).evaluateWithObject(QVariantMap{{"a", big}}));
    // The nearest double differs from the constant only in digits far to the right. It must still
    // compare unequal, which fails if the number passes through a double on the way.
    EXPECT_FALSE(Predicate::withFormat(p.format()).evaluateWithObject(QVariantMap{{"a", 0.12345678901234568}}));
    EXPECT_EQ(Predicate::withFormat("a == %@", {0.1}).format(), "a == 0.1");
    // The ".0" stays, so a double with a whole value does not come back as an integer.
    EXPECT_EQ(Predicate::withFormat("a == %@", {2.0}).format(), "a == 2.0");
    // The largest signed 64-bit integer. One more no longer fits that type, but must still parse
    // and equal the same number held unsigned.
    EXPECT_EQ(Predicate::withFormat("a == 9223372036854775807").format(), "a == 9223372036854775807");
    EXPECT_TRUE(Predicate::withFormat("a == 9223372036854775808")
                    .evaluateWithObject(QVariantMap{{"a", QVariant::fromValue(quint64(9223372036854775808ull))}}));
}

// Large numbers, of every kind a constant may hold: the printed text reads back as the same value of the same
// kind, so printing it again gives the same text. A double's plain form would spell out its binary tail
// (12345678901234567168.0), which reads back as a decimal of those digits.
TEST(PredicateFormat, LargeConstantsPrintTheSameTextEveryTime) {
    // A row without an argument carries its constant in the format itself. The values sit around
    // the limits of the number types: 9223372036854775808 is two to the 63rd, 9007199254740993 has
    // no exact double and rounds to ...992, and -9223372036854775808 fits a signed 64-bit integer
    // although its digits without the sign do not.
    const struct {
        const char* format;
        QVariant argument;
    } cases[] = {
        {"a == %@", 1.2345678901234567e19},
        {"a == %@", -1.2345678901234567e19},
        {"a == %@", 9223372036854775808.0},
        {"a == %@", 123456789012345680.0},
        {"a == %@", 9007199254740993.0},
        {"a == %@", 1e22},
        {"a == %@", 1.7976931348623157e308},
        {"a == %@", QVariant::fromValue(dec("12345678901234567168"))},
        {"a == %@", QVariant::fromValue(quint64(18446744073709551615ull))},
        {"a == 12345678901234567168.0", {}},
        {"a == CAST(\"123456789012345678901234567890\", \"NSNumber\")", {}},
        {"a == CAST(1e19, \"NSDecimalNumber\")", {}},
        {"a == -9223372036854775808", {}},
    };
    for (const auto& c : cases) {
        // An invalid QVariant means that the row has no argument; passing it on would bind a nil.
        const QVariantList arguments = c.argument.isValid() ? QVariantList{c.argument} : QVariantList{};
        const Predicate p = Predicate::withFormat(QString::fromLatin1(c.format), arguments);
        const QString text = p.format();
        SCOPED_TRACE(text.toStdString());
        const Predicate read = Predicate::withFormat(text);
        EXPECT_EQ(read.format(), text);
        // A third generation, since a value could change its kind on the first reading and only
        // drift in its text after that.
        const Predicate again = Predicate::withFormat(read.format());
        EXPECT_EQ(again.format(), text);
        // The value read back is the value printed.
        const QVariant value = c.argument.isValid() ? c.argument : p.rightExpression().constantValue();
        // Each generation is tested for equality against the value that went in, so a constant
        // that prints steadily but has changed its value fails here.
        const QVariantMap target{{"a", value}};
        EXPECT_TRUE(p.evaluateWithObject(target));
        EXPECT_TRUE(read.evaluateWithObject(target));
        EXPECT_TRUE(again.evaluateWithObject(target));
        // Compares the kinds of the two reread constants, because numbers of different kinds can
        // be equal in value.
        EXPECT_EQ(read.rightExpression().constantValue().metaType(),
                  again.rightExpression().constantValue().metaType());
    }
    // The exponent form keeps the shortest digits that identify the double, and marks the number
    // as one.
    EXPECT_EQ(Predicate::withFormat("a == %@", {1.2345678901234567e19}).format(), "a == 1.2345678901234567e+19");
}

TEST(PredicateTree, BuiltInCodeEvaluatesAndFormatsLikeParsed) {
    // The same tree that the parser should produce from text, put together by hand from a
    // comparison and a negated, case-insensitive one.
    const Predicate built = Predicate::andPredicate(
        {Predicate::comparison("a", PredicateOperator::GreaterThan, 1),
         Predicate::notPredicate(Predicate::comparison(
             Expression::keyPath("b"), PredicateOperator::BeginsWith, Expression::constantValue(QStringLiteral("x")),
             ComparisonModifier::Direct, StringComparison::CaseInsensitive))});
    // No brackets are printed, because NOT binds tighter than AND and the text is clear without
    // them.
    EXPECT_EQ(built.format(), "a > 1 AND NOT b BEGINSWITH[c] \"x\"");
    EXPECT_EQ(Predicate::withFormat("a > 1 AND NOT b BEGINSWITH[c] 'x'").format(), built.format());
    EXPECT_TRUE(built.evaluateWithObject(QVariantMap{{"a", 2}, {"b", "y"}}));
    // "X1" begins with "x" once case is ignored, so the NOT turns false and the AND fails even
    // though 2 > 1 holds.
    EXPECT_FALSE(built.evaluateWithObject(QVariantMap{{"a", 2}, {"b", "X1"}}));

    // An AND without members is true and an OR without members is false, the neutral value of
    // each. Code that builds a filter from a list that may be empty gets these results.
    EXPECT_TRUE(Predicate::andPredicate({}).evaluateWithObject({}));
    EXPECT_FALSE(Predicate::orPredicate({}).evaluateWithObject({}));
    EXPECT_TRUE(Predicate().evaluateWithObject({}));
    // A key path built in code is checked at once, when it is made and not when it is evaluated.
    EXPECT_TRUE(raised([] { Expression::keyPath("a b"); }));
}

TEST_F(PredicateTest, FiltersObjectsNotInAList) {
    Account bank(QStringLiteral("Bank"));
    const QVariantList all{objectValue(&cash), objectValue(&cafe), objectValue(&bank)};
    // NOT covers the whole test SELF IN list, so of the three accounts only bank, which is not in
    // the list, passes.
    const Predicate p =
        Predicate::withFormat("NOT SELF IN %@", {QVariant(QVariantList{objectValue(&cafe), objectValue(&cash)})});
    EXPECT_EQ(p.filteredArray(all), QVariantList{objectValue(&bank)});
    // An OR of identity tests, as panes build for their ledgers.
    const Predicate either = Predicate::orPredicate({Predicate::withFormat("SELF == %@", {objectValue(&cash)}),
                                                     Predicate::withFormat("SELF == %@", {objectValue(&bank)})});
    // cafe drops out and the remaining accounts keep the order of the input list.
    EXPECT_EQ(either.filteredArray(all), (QVariantList{objectValue(&cash), objectValue(&bank)}));
}

TEST(PredicateVariables, SubstitutionReplacesVariablesWithValues) {
    // Variables stay open when the format is parsed, also inside a braced list, so one predicate
    // can be used with several sets of values.
    const Predicate p = Predicate::withFormat("amount > $LIMIT AND name IN {$A, 'z'}");
    const QVariantMap row{{"amount", 12}, {"name", "q"}};
    // Amount 12 is above the limit of 10 and "q" is in the list after substitution. With a limit
    // of 20, as in the next check, the first half fails.
    EXPECT_TRUE(p.predicateWithSubstitutionVariables({{"LIMIT", 10}, {"A", "q"}}).evaluateWithObject(row));
    EXPECT_FALSE(p.predicateWithSubstitutionVariables({{"LIMIT", 20}, {"A", "q"}}).evaluateWithObject(row));
    // Passing the values along with the evaluation gives the same result without making a
    // substituted predicate first.
    EXPECT_TRUE(p.evaluateWithObject(row, {{"LIMIT", 10}, {"A", "q"}}));
    // $A has no value here, and substitution reports that itself instead of leaving the variable
    // in place.
    const auto missing = raised([&] { p.predicateWithSubstitutionVariables({{"LIMIT", 10}}); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->name(), ExceptionName::InvalidArgument);
    // The original predicate still has both variables open after the calls above, so evaluating it
    // without values raises as well.
    EXPECT_TRUE(raised([&] { p.evaluateWithObject(row); }));
}

TEST_F(PredicateTest, AnyOverASingleValueIsAProgrammingError) {
    // memo holds a single string where ANY needs a collection. This raises on evaluation, since
    // the format alone does not tell what kind of value a key will give.
    const auto e = raised([&] { Predicate::withFormat("ANY memo == 'x'").evaluate(&leg); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name(), ExceptionName::InvalidArgument);
    EXPECT_FALSE(Predicate::withFormat("ANY payee == 'x'").evaluate(&leg)); // nil is an empty collection
}

TEST(PredicateMatches, ABacktrackingPatternEndsWithoutAMatch) {
    // Forty letters followed by a character the pattern cannot match. A nested repeat such as
    // (a+)+ can divide them in about two to the 39th ways before giving up, so evaluation has to
    // end with false rather than try them all.
    const QVariantMap row{{"memo", QString(40, QLatin1Char('a')) + "!"}};
    EXPECT_FALSE(Predicate::withFormat("memo MATCHES %@", {QStringLiteral("(a+)+")}).evaluateWithObject(row));
    // The text contains no "b", so the pattern must fail, yet its many stars leave a great number
    // of ways to place the letters before that is settled.
    EXPECT_FALSE(Predicate::withFormat("memo LIKE %@", {QStringLiteral("*a*a*a*a*a*a*a*a*b")}).evaluateWithObject(row));
}
