/*
 * Orders and searches lists of variants, by value or by the value at a key path. compareValues is
 * the common base: it puts nil last, compares numbers across their kinds, wants equal types for
 * everything else and raises when two values have no order. The sorts and searches use it unless a
 * case-insensitive or caller's own comparison is chosen, and the searches need a list already
 * sorted in the same order. The remaining methods run a callback over a list and splice one list
 * into another.
 */
#include "foundation/Sorting.h"

#include "foundation/ComparableObject.h"
#include "foundation/MoneyValue.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/Object.h"
#include "platform/core/VariantNumber.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace wf {

namespace {

int sign(auto difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

template <class T> int threeWay(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// NaN sorts first and equals NaN, as it does among decimals, so sorting stays well defined.
int compareNumbersNaNFirst(const QVariant& a, const QVariant& b) {
    if (const auto r = compareNumbers(a, b))
        return *r;
    const auto isNaN = [](const QVariant& v) {
        return numberKind(v) == NumberKind::Decimal ? v.value<Decimal>().isNaN() : std::isnan(v.toDouble());
    };
    const bool aNaN = isNaN(a), bNaN = isNaN(b);
    return aNaN == bNaN ? 0 : (aNaN ? -1 : 1);
}

QString describe(const QVariant& v) {
    if (const Object* o = toObject(v))
        return o->className();
    return QString::fromLatin1(v.metaType().name());
}

[[noreturn]] void cannotCompare(const QVariant& a, const QVariant& b) {
    Exception::raise(ExceptionName::InvalidArgument,
                     QStringLiteral("Cannot compare a %1 with a %2.").arg(describe(a), describe(b)));
}

// Nil after every value; answers true when at least one side is nil and sets the result.
bool compareNil(const QVariant& a, const QVariant& b, int* result) {
    // Only an invalid variant is nil here; a null QString is still a string and is compared as
    // one.
    if (a.isValid() && b.isValid())
        return false;
    *result = a.isValid() ? -1 : (b.isValid() ? 1 : 0);
    return true;
}

} // namespace

int compareValues(const QVariant& a, const QVariant& b) {
    int result = 0;
    if (compareNil(a, b, &result))
        return result;

    const NumberKind ka = numberKind(a), kb = numberKind(b);
    // One number is enough to enter, so a number against a string raises here, while two numbers
    // of different kinds go on to be compared.
    if (ka != NumberKind::None || kb != NumberKind::None) {
        if (ka == NumberKind::None || kb == NumberKind::None)
            cannotCompare(a, b);
        return compareNumbersNaNFirst(a, b);
    }

    // The match is exact: a QDate against a QDateTime raises instead of being converted.
    if (a.metaType() != b.metaType())
        cannotCompare(a, b);
    switch (a.typeId()) {
    case QMetaType::QString:
        return sign(QString::compare(a.toString(), b.toString(), Qt::CaseSensitive));
    case QMetaType::QDateTime:
        return threeWay(a.toDateTime(), b.toDateTime());
    case QMetaType::QDate:
        return threeWay(a.toDate(), b.toDate());
    case QMetaType::QTime:
        return threeWay(a.toTime(), b.toTime());
    default:
        break;
    }
    if (a.metaType() == QMetaType::fromType<MoneyValue>())
        return a.value<MoneyValue>().compare(b.value<MoneyValue>());
    // Both sides have the same metatype by now, but only the left object is tested for being
    // comparable; its compare receives the right object and decides.
    if (const auto* comparable = dynamic_cast<const ComparableObject*>(toObject(a)))
        return sign(comparable->compare(toObject(b)));
    cannotCompare(a, b);
}

int caseInsensitiveCompareValues(const QVariant& a, const QVariant& b) {
    int result = 0;
    if (compareNil(a, b, &result))
        return result;
    if (a.typeId() != QMetaType::QString || b.typeId() != QMetaType::QString)
        cannotCompare(a, b);
    return sign(QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive));
}

int compareValuesForKeyPath(const QVariant& a, const QVariant& b, const QString& keyPath) {
    return compareValues(valueForKeyPath(a, keyPath), valueForKeyPath(b, keyPath));
}

int caseInsensitiveCompareValuesForKeyPath(const QVariant& a, const QVariant& b, const QString& keyPath) {
    return caseInsensitiveCompareValues(valueForKeyPath(a, keyPath), valueForKeyPath(b, keyPath));
}

qsizetype Sorting::sortedIndexOfObject(const QVariantList& list, const QVariant& object) {
    return sortedIndexOfObject(list, object, Comparator(compareValues));
}

qsizetype Sorting::sortedIndexOfObject(const QVariantList& list, const QVariant& object, const Comparator& compare) {
    // The tie-break is part of the contract: an equal element met by the search wins, not the run's first.
    qsizetype n = list.size(), lo = 0, mid = 0;
    int last = 0;
    // Each pass compares the middle of the n elements from lo. For 1, 3, 5, 7 and the object 4,
    // mid 2 is greater and halves n to 2, mid 1 is smaller and leaves n at 1, then mid 1 is
    // compared once more and ends the search; the result is 2.
    while (n != 0) {
        const qsizetype half = n / 2;
        mid = lo + half;
        last = compare(list.at(mid), object);
        if (last < 0) {
            // With an odd n exactly half elements follow mid; with an even n there is one fewer,
            // so mid itself stays in the window and may be compared again.
            lo = mid + (n % 2);
            n = half;
        } else if (last > 0) {
            n = half;
        } else {
            break;
        }
    }
    // The last comparison settles the side: after a smaller element the place is behind it,
    // otherwise at it. An empty list makes no comparison and gives 0.
    return last < 0 ? mid + 1 : mid;
}

qsizetype Sorting::sortedIndexOfObject(const QVariantList& list, const QVariant& object, const QString& keyPath) {
    const QVariant objectValue = valueForKeyPath(object, keyPath);
    return sortedIndexOfObject(list, object, [&](const QVariant& element, const QVariant&) {
        return compareValues(valueForKeyPath(element, keyPath), objectValue);
    });
}

IndexRange Sorting::rangeOfObjectsWithValue(const QVariantList& list, const QVariant& value, const QString& keyPath) {
    return rangeOfObjectsWithValue(list, value, keyPath, IndexRange{0, list.size()});
}

IndexRange Sorting::rangeOfObjectsWithValue(const QVariantList& list, const QVariant& value, const QString& keyPath,
                                            IndexRange range) {
    // Subtracting instead of adding location and length avoids overflow for a huge length; an
    // empty range at the end of the list is allowed.
    if (range.location < 0 || range.length < 0 || range.location > list.size() ||
        range.length > list.size() - range.location)
        Exception::raise(ExceptionName::RangeError, QStringLiteral("Range {%1, %2} beyond bounds [0 .. %3].")
                                                        .arg(range.location)
                                                        .arg(range.length)
                                                        .arg(list.size()));
    const auto valueAt = [&](qsizetype i) { return valueForKeyPath(list.at(i), keyPath); };
    // First index from `low` within `length` where `goesRight` stops holding.
    const auto partition = [&](qsizetype low, qsizetype length, auto goesRight) {
        while (length != 0) {
            const qsizetype half = length / 2;
            const qsizetype mid = low + half;
            if (goesRight(compareValues(value, valueAt(mid)))) {
                low = mid + 1;
                length -= half + 1;
            } else {
                length = half;
            }
        }
        return low;
    };
    const qsizetype end = range.location + range.length;
    // For the value 2 among 1, 2, 2, 3 the first search stops at index 1 and the second at 3,
    // giving location 1 and length 2. A value not found gives length 0 at the place where it would
    // go.
    const qsizetype lower = partition(range.location, range.length, [](int c) { return c > 0; });
    const qsizetype upper = partition(lower, end - lower, [](int c) { return c >= 0; });
    return IndexRange{lower, upper - lower};
}

namespace {

QVariantList sortedByKey(const QVariantList& list, const QString& keyPath, bool caseSensitive) {
    // Each element's key value is read once, not once per comparison.
    QVariantList keys;
    keys.reserve(list.size());
    for (const QVariant& element : list)
        keys.append(valueForKeyPath(element, keyPath));
    std::vector<qsizetype> order(list.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    const auto compare = caseSensitive ? compareValues : caseInsensitiveCompareValues;
    // Stable, so elements with equal keys keep their order in the list. Positions are sorted
    // rather than elements so that keys and list stay parallel.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype x, qsizetype y) { return compare(keys.at(x), keys.at(y)) < 0; });
    QVariantList sorted;
    sorted.reserve(list.size());
    for (qsizetype i : order)
        sorted.append(list.at(i));
    return sorted;
}

} // namespace

QVariantList Sorting::sortedArrayByKey(const QVariantList& list, const QString& keyPath) {
    return sortedByKey(list, keyPath, true);
}

void Sorting::sortByKey(QVariantList& list, const QString& keyPath, bool caseSensitive) {
    // The list is replaced only once sorting is complete; when two keys cannot be compared it
    // keeps its old content.
    list = sortedByKey(list, keyPath, caseSensitive);
}

void Sorting::makeObjectsPerformSelector(
    const QVariantList& list,
    const std::function<void(const QVariant& element, const QVariant& first, const QVariant& second)>& selector,
    const QVariant& first, const QVariant& second) {
    for (const QVariant& element : list)
        selector(element, first, second);
}

void Sorting::insertObjectsFromArray(QVariantList& list, const QVariantList& objects, qsizetype index) {
    // An index equal to the size appends.
    if (index < 0 || index > list.size())
        Exception::raise(ExceptionName::RangeError,
                         QStringLiteral("Index %1 beyond bounds [0 .. %2].").arg(index).arg(list.size()));
    // Built aside, so objects may be the same list: inserting a list into itself reads it
    // unchanged throughout.
    QVariantList result;
    result.reserve(list.size() + objects.size());
    result.append(list.mid(0, index));
    result.append(objects);
    result.append(list.mid(index));
    list = std::move(result);
}

} // namespace wf
