/*
 * Checks how values of mixed kinds compare and how lists sort by key. ValueComparison is tested
 * directly: equal and order may leave a pair unranked, while compare has to place each pair that a
 * sort meets. The sorting tests build on that through SortDescriptor, feeding it maps from row(),
 * Item objects or keys already read. Several expected orders lean on stability, with tied elements
 * staying in input order. The last test covers a fetch request's starting values.
 */
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Object.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/SortDescriptor.h"
#include "platform/store/ValueComparison.h"

#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// The rank is a QVariant so that one class can carry a decimal, int, double or bool under the same
// key.
class Item : public Object {
public:
    Item(QString name, QVariant rank) : m_name(std::move(name)), m_rank(std::move(rank)) {}
    QString className() const override { return QStringLiteral("Item"); }
    static const KeyValueTable& staticKeyTable() {
        static const KeyTable<Item> table = KeyTable<Item>(&Object::staticKeyTable())
                                                .property("name", [](const Item& i) { return i.m_name; })
                                                .property("rank", [](const Item& i) { return i.m_rank; });
        return table;
    }
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }

private:
    QString m_name;
    QVariant m_rank;
};

// The text must be a valid decimal, because the parse result is dereferenced unchecked.
QVariant dec(const char* text) { return QVariant::fromValue(*Decimal::fromString(std::string_view(text))); }

QVariantMap row(const QString& name, const QVariant& rank) { return {{"name", name}, {"rank", rank}}; }

QStringList names(const QVariantList& rows) {
    QStringList result;
    for (const QVariant& r : rows)
        result.append(valueForKey(r, "name").toString());
    return result;
}

} // namespace

TEST(ValueComparison, EqualityAndPartialOrderAcrossKinds) {
    const QDateTime early(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), late(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC);
    Item a("a", 1), b("b", 1);
    // Equality and order are separate columns since one can hold without the other: two nils are
    // equal yet have no order. 9007199254740993 is 2^53 + 1, which a double cannot hold, so
    // turning both sides into doubles would make that pair equal instead of giving 1. The largest
    // quint64 against -1 must likewise not pass through a signed 64-bit type, where it would wrap
    // to -1.
    const struct {
        QVariant left, right;
        bool equal;
        std::optional<int> order;
    } cases[] = {
        {1, 1.0, true, 0},
        {dec("0.1"), 0.1, true, 0},
        {dec("12.50"), 12.5, true, 0},
        {dec("1e100"), 1e300, false, -1}, // beyond the decimal range the double still orders
        {qlonglong(9007199254740993), 9007199254740992.0, false, 1},
        {QVariant::fromValue(quint64(18446744073709551615ull)), -1, false, 1},
        {true, 1, true, 0},
        {std::nan(""), std::nan(""), false, std::nullopt},
        {QVariant(), QVariant(), true, std::nullopt},
        {QVariant(), 0, false, std::nullopt},
        {QVariant::fromValue<Object*>(nullptr), QVariant(), true, std::nullopt},
        {"1", 1, false, std::nullopt},
        {"abc", "abd", false, -1},
        {"é", QString::fromUtf8("e\u0301"), true, 0},
        {QString(QChar(0xFFFD)), QString::fromUcs4(U"\U0001F600"), false, -1}, // by code point, not UTF-16 unit
        {early, late, false, -1},
        {early, QDate(2024, 1, 1), false, std::nullopt},
        {objectValue(&a), objectValue(&a), true, std::nullopt},
        {objectValue(&a), objectValue(&b), false, std::nullopt},
        {QVariantList{1, "x"}, QVariantList{1.0, "x"}, true, std::nullopt},
        {QVariantList{1}, QVariantList{1, 2}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 vs %2").arg(c.left.toString(), c.right.toString()).toStdString());
        EXPECT_EQ(ValueComparison::equal(c.left, c.right), c.equal);
        EXPECT_EQ(ValueComparison::equal(c.right, c.left), c.equal);
        EXPECT_EQ(ValueComparison::order(c.left, c.right), c.order);
        // Swapping the sides must flip the sign: -1 becomes 1 and 0 stays 0.
        if (c.order)
            EXPECT_EQ(ValueComparison::order(c.right, c.left), -*c.order);
    }
}

TEST(ValueComparison, SortOrderIsTotalOverMixedValues) {
    const QDateTime date(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // Shuffled input; the expected order is nil, numbers (NaN first), strings, dates.
    const QVariantList values{"b", date, 2, QVariant(), dec("1.5"), std::nan(""), "B", -1.0, "a"};
    QVariantList sorted = values;
    // The sort needs a strict weak ordering, so compare must answer even where order gives none,
    // such as nil against a number, and must give NaN a fixed place.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QVariant& x, const QVariant& y) { return ValueComparison::compare(x, y) < 0; });
    ASSERT_EQ(sorted.size(), 9);
    EXPECT_FALSE(sorted.at(0).isValid());
    // NaN is unequal even to itself, so it is found with isnan rather than by comparing values.
    EXPECT_TRUE(std::isnan(sorted.at(1).toDouble()));
    EXPECT_EQ(sorted.at(2), -1.0);
    EXPECT_EQ(sorted.at(3), dec("1.5"));
    EXPECT_EQ(sorted.at(4), 2);
    EXPECT_EQ(sorted.mid(5, 3), (QVariantList{"B", "a", "b"}));
    EXPECT_EQ(sorted.at(8), date);
}

TEST(SortDescriptor, SortsByLevelsStablyInEitherDirection) {
    QVariantList rows{row("d", 2), row("a", 1), row("c", 2), row("b", 1), row("e", QVariant())};
    SortDescriptor::sortObjects(rows, {SortDescriptor("rank")});
    EXPECT_EQ(names(rows), (QStringList{"e", "a", "b", "d", "c"})); // nil first, equal ranks keep their order
    // Starts from e, a, b, d, c. Descending rank puts the 2s first and nil last, then the name
    // level settles each tie, giving c, d, a, b, e.
    SortDescriptor::sortObjects(rows, {SortDescriptor("rank", false), SortDescriptor("name")});
    EXPECT_EQ(names(rows), (QStringList{"c", "d", "a", "b", "e"}));
    SortDescriptor::sortObjects(rows,
                                {SortDescriptor("rank", true).reversedSortDescriptor(), SortDescriptor("name", false)});
    EXPECT_EQ(names(rows), (QStringList{"d", "c", "b", "a", "e"}));
    // Rows 0 and 1 are now d and c, both of rank 2: the name level decides for 1, and without it
    // the tie gives 0.
    EXPECT_EQ(SortDescriptor::compare(rows.at(0), rows.at(1), {SortDescriptor("rank"), SortDescriptor("name")}), 1);
    EXPECT_EQ(SortDescriptor::compare(rows.at(0), rows.at(1), {SortDescriptor("rank")}), 0);
}

TEST(SortDescriptor, OrdersByValuesAlreadyReadWithoutReadingKeyPaths) {
    // Four elements, two levels: descending by the first value, then ascending by the second; ties keep order.
    const std::vector<QVariant> keys = {1, "b", 2, "a", 1, "a", 2, "a"};
    const QList<SortDescriptor> descriptors{SortDescriptor("no.such.path", false), SortDescriptor("nor.this")};
    // The keys lie element by element: 0 is (1, b), 1 is (2, a), 2 is (1, a) and 3 is (2, a).
    // Elements 1 and 3 tie on both levels and keep their order; 2 precedes 0 because a sorts
    // before b.
    EXPECT_EQ(SortDescriptor::sortedOrder(keys, descriptors), (std::vector<qsizetype>{1, 3, 2, 0}));
}

TEST(SortDescriptor, StringComparisonKinds) {
    // Since b is listed before B, the two tie when case is ignored and stability keeps b first;
    // Compare tells them apart and puts both capitals ahead of the small letters.
    const QVariantList rows{row("b", 0), row("B", 1), row("a", 2), row("C", 3)};
    const struct {
        SortComparison comparison;
        QStringList expected;
    } cases[] = {
        {SortComparison::Compare, {"B", "C", "a", "b"}},
        {SortComparison::CaseInsensitiveCompare, {"a", "b", "B", "C"}},
        {SortComparison::LocalizedCaseInsensitiveCompare, {"a", "b", "B", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.comparison));
        EXPECT_EQ(names(SortDescriptor::sortedArray(rows, {SortDescriptor("name", true, c.comparison)})), c.expected);
    }
}

TEST(SortDescriptor, SortsObjectPointersAndNumbersOfEveryKind) {
    // Here true counts as 1, so the ranks in rising order are 1, 1.5, 1.75 and 2.
    Item one("one", dec("1.75")), two("two", 2), three("three", 1.5), four("four", true);
    std::vector<Object*> items{&one, &two, &three, &four};
    SortDescriptor::sortObjects(items, {SortDescriptor("rank")});
    EXPECT_EQ(items, (std::vector<Object*>{&four, &three, &one, &two}));
    SortDescriptor::sortObjects(items, {SortDescriptor("name")});
    EXPECT_EQ(items, (std::vector<Object*>{&four, &one, &three, &two}));
}

TEST(SortDescriptor, ACustomComparatorOrdersKindsThisLayerDoesNotKnow) {
    // By name length, as a caller with its own value kinds would.
    const SortDescriptor byLength("name", true, [](const QVariant& a, const QVariant& b) {
        // The difference in length is the result: "a" against "ccc" gives -2, so shorter names
        // come first.
        return int(a.toString().size() - b.toString().size());
    });
    const QVariantList rows{row("ccc", 0), row("a", 0), row("bb", 0)};
    EXPECT_EQ(names(SortDescriptor::sortedArray(rows, {byLength})), (QStringList{"a", "bb", "ccc"}));
    EXPECT_EQ(names(SortDescriptor::sortedArray(rows, {byLength.reversedSortDescriptor()})),
              (QStringList{"ccc", "bb", "a"}));
}

TEST(SortDescriptor, ARaiseLeavesTheListAsItWas) {
    Item x("x", 1), y("y", 0);
    QVariantList items{objectValue(&x), objectValue(&y)};
    // The list is sorted in place, so a failed key read must not leave it half ordered.
    EXPECT_THROW(SortDescriptor::sortObjects(items, {SortDescriptor("missingKey")}), Exception);
    EXPECT_EQ(items, (QVariantList{objectValue(&x), objectValue(&y)}));
}

TEST(FetchRequest, DefaultsFetchEverythingOfTheEntityAndItsSubentities) {
    FetchRequest request("LedgerTransaction");
    EXPECT_EQ(request.entityName(), "LedgerTransaction");
    EXPECT_FALSE(request.predicate().has_value());
    EXPECT_TRUE(request.includesSubentities());
    EXPECT_EQ(request.fetchLimit(), 0);
    // A negative limit reads back as 0, the value a new request starts with.
    request.setFetchLimit(-5);
    EXPECT_EQ(request.fetchLimit(), 0);
}
