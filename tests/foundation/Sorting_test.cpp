/*
 * Pins the ordering of QVariant values and the list operations built on it: binary search, finding
 * a run of equal elements, sorting by key path and inserting at an index. compareValues sets the
 * order that the searches and sorts rely on, so its table comes first. Many lists are built twice,
 * as plain values and as dictionaries reached through a key path, and both must give the same
 * answer. Values of kinds that do not compare raise, and the sorts and insertions then leave the
 * list untouched.
 */
#include "foundation/Sorting.h"

#include "foundation/ComparableObject.h"
#include "foundation/MoneyValue.h"
#include "platform/core/Exception.h"
#include "support/TestCurrency.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

QVariantList numbers(std::initializer_list<int> values) {
    QVariantList list;
    for (int v : values)
        list.append(v);
    return list;
}

// Elements as dictionaries, so key paths go through key-value coding.
QVariantList records(const QVariantList& values, const QString& key = QStringLiteral("n")) {
    QVariantList list;
    // The element is wrapped under the key even when it is invalid, so the dictionary then holds
    // the key with no value.
    for (const QVariant& v : values)
        list.append(QVariantMap{{key, v}});
    return list;
}

QStringList names(const QVariantList& list) {
    QStringList out;
    for (const QVariant& v : list)
        out.append(v.toMap().value(QStringLiteral("name")).toString());
    return out;
}

// A minimal object that can be ordered: Object lets it travel in a QVariant, and ComparableObject
// gives it the comparison that compareValues calls.
class Named : public Object, public ComparableObject {
public:
    explicit Named(QString name) : m_name(std::move(name)) {}
    int compare(const Object* other) const override {
        // The cast gives null for a null pointer as well as for an object of another class, so
        // both end in the exception.
        const auto* named = dynamic_cast<const Named*>(other);
        if (!named)
            Exception::raise(ExceptionName::InvalidArgument, QStringLiteral("not a Named"));
        // QString::compare promises just a sign, while the table below expects exactly -1, so
        // compareValues has to reduce what it gets here.
        return QString::compare(m_name, named->m_name);
    }

private:
    QString m_name;
};

} // namespace

TEST(SortingCompareValues, OrdersValuesOfOneKind) {
    Named apple(QStringLiteral("apple")), pear(QStringLiteral("pear"));
    TestCurrency cad(QStringLiteral("CAD"));
    // Fills in the last currency and amount pair and leaves the others empty. The currency goes in
    // by address, so cad is declared ahead of the table that uses it.
    const auto money = [&](int home) {
        return QVariant::fromValue(
            MoneyValue(nullptr, std::nullopt, nullptr, std::nullopt, nullptr, std::nullopt, &cad, Decimal(home)));
    };
    const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    // Mixed number types must compare by their exact values. As doubles, 9007199254740993 and
    // 9007199254740992 would be equal, and as unsigned 64-bit integers -1 would equal the largest
    // one. NaN gets a fixed place before the other numbers, because a sort needs a definite order.
    // "Banana" comes before "apple" since capital B has the lower code.
    const struct {
        QVariant a, b;
        int expected;
    } cases[] = {
        {1, 2, -1},
        {2.5, 2, 1},
        {QVariant::fromValue(Decimal(3)), 3.0, 0},
        {QVariant::fromValue(Decimal(3)), 2u, 1},
        {qlonglong(9007199254740993LL), 9007199254740992.0, 1}, // beyond what a double holds exactly
        {qulonglong(18446744073709551615ULL), qlonglong(-1), 1},
        {std::nan(""), -1e300, -1},
        {true, 0, 1},
        {QStringLiteral("Banana"), QStringLiteral("apple"), -1}, // literal, case-sensitive
        {QStringLiteral("b"), QStringLiteral("b"), 0},
        {noon, noon.addSecs(1), -1},
        {QDate(2024, 1, 2), QDate(2024, 1, 1), 1},
        {money(5), money(7), -1},
        {objectValue(&apple), objectValue(&pear), -1},
        {QVariant(), 1, 1}, // nothing sorts last
        {QStringLiteral("a"), QVariant(), -1},
        {QVariant(), QVariant(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareValues(c.a, c.b), c.expected) << c.a.toString().toStdString();
        // Swapping the operands must flip the sign; a comparison that broke this would make the
        // result of a sort depend on the order of its input.
        EXPECT_EQ(compareValues(c.b, c.a), -c.expected) << c.a.toString().toStdString();
    }
}

TEST(SortingCompareValues, ValuesThatDoNotCompareRaise) {
    Named apple(QStringLiteral("apple"));
    Object plain;
    // Text is not converted to a number or a date to make a pair comparable. A plain Object raises
    // even against itself, as it has no comparison to call.
    const std::pair<QVariant, QVariant> cases[] = {
        {1, QStringLiteral("1")},
        {QDate(2024, 1, 1), QStringLiteral("2024")},
        {objectValue(&plain), objectValue(&plain)},
        {objectValue(&apple), 3},
        {QVariantList{1}, QVariantList{1}},
    };
    for (const auto& [a, b] : cases)
        EXPECT_THROW(compareValues(a, b), Exception) << a.typeName() << " " << b.typeName();
    // Numbers have an order under compareValues, but ignoring case has no meaning for them, so
    // this raises.
    EXPECT_THROW(caseInsensitiveCompareValues(1, 2), Exception);
    EXPECT_EQ(caseInsensitiveCompareValues(QStringLiteral("APPLE"), QStringLiteral("apple")), 0);
}

TEST(SortingSortedIndex, BinarySearchWithItsTieBreak) {
    const struct {
        QVariantList list;
        int object;
        qsizetype expected;
    } cases[] = {
        {{}, 5, 0},
        {numbers({1, 3}), 2, 1},
        {numbers({1, 3}), 0, 0},
        {numbers({1, 3}), 4, 2},
        {numbers({1, 2, 3, 4}), 5, 4},
        {numbers({1, 2, 2, 2, 3}), 2, 2}, // the equal element the search meets, not the run's first
        {numbers({2, 2, 2, 2}), 2, 2},
        {numbers({1, 1, 2, 3, 4, 5, 6}), 1, 1},
    };
    for (const auto& c : cases) {
        // Rows run on the bare values and again on dictionaries, where the sought object is a
        // dictionary as well and the key is read from both sides.
        EXPECT_EQ(Sorting::sortedIndexOfObject(c.list, c.object), c.expected) << c.object;
        EXPECT_EQ(Sorting::sortedIndexOfObject(records(c.list), QVariantMap{{QStringLiteral("n"), c.object}},
                                               QStringLiteral("n")),
                  c.expected)
            << c.object;
    }
}

TEST(SortingSortedIndex, ComparatorReceivesElementThenObject) {
    // A descending list searched with a reversed comparator.
    const QVariantList list = numbers({9, 7, 5, 3});
    // Negating the result suits a falling list as long as the element is the first argument. With
    // 6 sought, 9 and 7 give -1 and 5 gives 1, so the index is 2; with the arguments swapped the
    // search would walk the wrong way.
    const auto descending = [](const QVariant& element, const QVariant& object) {
        return -compareValues(element, object);
    };
    EXPECT_EQ(Sorting::sortedIndexOfObject(list, 6, descending), 2);
    EXPECT_EQ(Sorting::sortedIndexOfObject(list, 10, descending), 0);
    EXPECT_EQ(Sorting::sortedIndexOfObject(list, 1, descending), 4);
}

TEST(SortingRange, EqualRunOrInsertionPoint) {
    const QVariantList list = records(numbers({1, 2, 2, 2, 3}));
    const QString n = QStringLiteral("n");
    EXPECT_EQ(Sorting::rangeOfObjectsWithValue({}, 1, n), (IndexRange{0, 0}));
    EXPECT_EQ(Sorting::rangeOfObjectsWithValue(list, 2, n), (IndexRange{1, 3}));
    EXPECT_EQ(Sorting::rangeOfObjectsWithValue(list, 5, n), (IndexRange{5, 0}));
    EXPECT_EQ(Sorting::rangeOfObjectsWithValue(list, 0, n), (IndexRange{0, 0}));
    EXPECT_EQ(Sorting::rangeOfObjectsWithValue(list, 1, n), (IndexRange{0, 1}));
    // A missing value gives length 0 at its insertion point: 2.5 belongs after the last 2, at
    // index 4.
    EXPECT_EQ(Sorting::rangeOfObjectsWithValue(list, 2.5, n), (IndexRange{4, 0}));
    // Within a range, only its elements count.
    EXPECT_EQ(Sorting::rangeOfObjectsWithValue(list, 2, n, {2, 3}), (IndexRange{2, 2}));
    // The range covers indexes 0 to 2, so the 3 at index 4 is out of sight and the insertion point
    // is the end of the range. Locations count from the start of the list, not of the range.
    EXPECT_EQ(Sorting::rangeOfObjectsWithValue(list, 3, n, {0, 3}), (IndexRange{3, 0}));
}

TEST(SortingRange, RangeBeyondTheListRaises) {
    const QVariantList list = records(numbers({1, 2}));
    // Too long, starting past the end though empty, and negative in either part: all four must
    // raise before an element is read.
    for (IndexRange bad : {IndexRange{0, 3}, IndexRange{3, 0}, IndexRange{-1, 1}, IndexRange{1, -1}}) {
        try {
            Sorting::rangeOfObjectsWithValue(list, 1, QStringLiteral("n"), bad);
            ADD_FAILURE() << bad.location << "," << bad.length;
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), ExceptionName::RangeError);
        }
    }
}

TEST(SortingSort, ByKeyPathWithAndWithoutCase) {
    QVariantList list;
    for (const char* name : {"banana", "Apple", "Banana", "apple", "cherry"})
        list.append(QVariantMap{{QStringLiteral("name"), QString::fromLatin1(name)}});

    // The order is by character code, so the capitals come before the small letters.
    EXPECT_EQ(names(Sorting::sortedArrayByKey(list, QStringLiteral("name"))),
              (QStringList{"Apple", "Banana", "apple", "banana", "cherry"}));

    QVariantList insensitive = list;
    Sorting::sortByKey(insensitive, QStringLiteral("name"), false);
    const QStringList sorted = names(insensitive);
    // Names that differ in case alone are equal here, and their order among themselves is left
    // open, so the pairs are compared in lower case.
    EXPECT_EQ(sorted.mid(0, 2).join(",").toLower(), QStringLiteral("apple,apple"));
    EXPECT_EQ(sorted.mid(2, 2).join(",").toLower(), QStringLiteral("banana,banana"));
    EXPECT_EQ(sorted.at(4), QStringLiteral("cherry"));
}

TEST(SortingSort, NestedKeyPathAndNilsLast) {
    QVariantList list;
    // The missing amount sits inside the nested dictionary, so the key path has to go through
    // "leg" before it finds nothing there.
    for (QVariant v : {QVariant(3), QVariant(), QVariant(1), QVariant(2)})
        list.append(QVariantMap{{QStringLiteral("leg"), QVariantMap{{QStringLiteral("amount"), v}}}});
    QVariantList sorted = list;
    Sorting::sortByKey(sorted, QStringLiteral("leg.amount"));
    QVariantList amounts;
    for (const QVariant& v : sorted)
        amounts.append(v.toMap().value(QStringLiteral("leg")).toMap().value(QStringLiteral("amount")));
    EXPECT_EQ(amounts, (QVariantList{1, 2, 3, QVariant()}));
}

TEST(SortingSort, RaisingComparisonLeavesTheListAsItWas) {
    // The text between two numbers makes a comparison raise in the middle of the sort; the copy
    // taken next shows whether elements had already been moved.
    QVariantList list = records({3, QStringLiteral("x"), 1});
    const QVariantList before = list;
    EXPECT_THROW(Sorting::sortByKey(list, QStringLiteral("n")), Exception);
    EXPECT_EQ(list, before);
    EXPECT_THROW(Sorting::sortByKey(list, QStringLiteral("n"), false), Exception);
    EXPECT_EQ(list, before);
}

TEST(SortingInsert, ObjectsLandInOrderAtTheIndex) {
    const QVariantList xy{QStringLiteral("x"), QStringLiteral("y")};
    const QVariantList ab{QStringLiteral("a"), QStringLiteral("b")};
    const struct {
        qsizetype index;
        QVariantList expected;
    } cases[] = {
        {0, {"a", "b", "x", "y"}},
        {1, {"x", "a", "b", "y"}},
        {2, {"x", "y", "a", "b"}},
    };
    // An index equal to the size appends. One past that raises, and the list must not have
    // received part of the objects by then.
    for (const auto& c : cases) {
        QVariantList list = xy;
        Sorting::insertObjectsFromArray(list, ab, c.index);
        EXPECT_EQ(list, c.expected) << c.index;
    }
    QVariantList list = xy;
    EXPECT_THROW(Sorting::insertObjectsFromArray(list, ab, 3), Exception);
    EXPECT_EQ(list, xy);
}
