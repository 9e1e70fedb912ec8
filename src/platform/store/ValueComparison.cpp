/*
 * Compares two variants in three ways: equal() answers yes or no, order() gives a sign only where
 * the values have an order, and compare() gives a result for any pair, as a sort needs. Each deals
 * with nil first, then numbers across their types, then strings, then the remaining types. Strings
 * are folded according to the options before they are compared. Lists are walked element by
 * element, recursively, in equal() and compare(), while order() has no answer for them.
 */
#include "platform/store/ValueComparison.h"

#include "platform/core/Decimal.h"
#include "platform/core/Object.h"
#include "platform/core/VariantList.h"
#include "platform/core/VariantNumber.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>

namespace wf {

namespace {

template <class T> int threeWay(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

bool isObjectReference(const QVariant& v) { return v.metaType() == QMetaType::fromType<Object*>(); }

// A null object reference is nil, so that a cleared relationship and nil agree.
bool isNil(const QVariant& v) { return !v.isValid() || (isObjectReference(v) && !toObject(v)); }

bool isAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

int compareStrings(const QString& a, const QString& b, StringComparisons options) {
    const QString x = ValueComparison::foldedString(a, options);
    const QString y = ValueComparison::foldedString(b, options);
    if (options.testFlag(StringComparison::Localized)) {
        // Collation may call two different strings equal; the code points then decide, so 0 is
        // left for strings whose folded forms are identical.
        if (const int r = sign(QString::localeAwareCompare(x, y)))
            return r;
    }
    return ValueComparison::compareCodePoints(x, y);
}

// The kinds in the order a sort puts them.
enum class Rank { Nil, Number, String, DateTime, Date, Other };

// Numeric types share one rank, so an integer and a double are compared by value. A date-time and
// a plain date do not: any date-time sorts before any date.
Rank rankOf(const QVariant& v) {
    if (isNil(v))
        return Rank::Nil;
    if (numberKind(v) != NumberKind::None)
        return Rank::Number;
    switch (v.typeId()) {
    case QMetaType::QString:
        return Rank::String;
    case QMetaType::QDateTime:
        return Rank::DateTime;
    case QMetaType::QDate:
        return Rank::Date;
    default:
        return Rank::Other;
    }
}

std::optional<int> orderOfSameType(const QVariant& a, const QVariant& b) {
    // References and lists are turned away before QVariant::compare, so no order is claimed for
    // them here. An unordered result also ends as none.
    if (a.metaType() != b.metaType() || isObjectReference(a) || isListVariant(a))
        return std::nullopt;
    const QPartialOrdering r = QVariant::compare(a, b);
    if (r == QPartialOrdering::Less)
        return -1;
    if (r == QPartialOrdering::Equivalent)
        return 0;
    if (r == QPartialOrdering::Greater)
        return 1;
    return std::nullopt;
}

} // namespace

bool ValueComparison::isNumber(const QVariant& v) { return numberKind(v) != NumberKind::None; }

bool ValueComparison::isString(const QVariant& v) { return v.typeId() == QMetaType::QString; }

QString ValueComparison::foldedString(const QString& s, StringComparisons options) {
    // ASCII text has no marks to strip and is already in normal form, so only the case can need
    // folding.
    if (isAscii(s))
        return options.testFlag(StringComparison::CaseInsensitive) ? s.toCaseFolded() : s;
    QString result;
    if (options.testFlag(StringComparison::DiacriticInsensitive)) {
        const QString decomposed = s.normalized(QString::NormalizationForm_D);
        result.reserve(decomposed.size());
        // Decomposed, "é" is "e" followed by U+0301, a nonspacing mark; dropping the mark leaves
        // "e". What remains is composed again, so that both branches end in form C.
        for (QChar c : decomposed)
            if (c.category() != QChar::Mark_NonSpacing)
                result.append(c);
        result = result.normalized(QString::NormalizationForm_C);
    } else {
        // Without this, "é" as one code point and as "e" with U+0301 would count as different.
        result = s.normalized(QString::NormalizationForm_C);
    }
    if (options.testFlag(StringComparison::CaseInsensitive))
        result = result.toCaseFolded();
    return result;
}

bool ValueComparison::equal(const QVariant& a, const QVariant& b, StringComparisons options) {
    const bool aNil = isNil(a), bNil = isNil(b);
    if (aNil || bNil)
        return aNil && bNil;
    const NumberKind ka = numberKind(a), kb = numberKind(b);
    // The number 1 and the string "1" are unequal. Where compareNumbers has no answer, as with
    // NaN, the test against 0 is false, so NaN does not equal itself here, unlike in compare().
    if (ka != NumberKind::None || kb != NumberKind::None)
        return ka != NumberKind::None && kb != NumberKind::None && compareNumbers(a, b) == 0;
    // Localized makes no difference to equality, since foldedString does not look at it.
    if (isString(a) || isString(b))
        return isString(a) && isString(b) && foldedString(a.toString(), options) == foldedString(b.toString(), options);
    if (isObjectReference(a) || isObjectReference(b))
        return toObject(a) == toObject(b);
    if (isListVariant(a) || isListVariant(b)) {
        if (!isListVariant(a) || !isListVariant(b))
            return false;
        // The types of the two lists are not compared, only their elements; compare() does
        // separate lists of different types.
        const QVariantList x = listElements(a), y = listElements(b);
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!equal(x.at(i), y.at(i), options))
                return false;
        return true;
    }
    return a.metaType() == b.metaType() && a == b;
}

std::optional<int> ValueComparison::order(const QVariant& a, const QVariant& b, StringComparisons options) {
    // Nil has no order even against nil, whereas compare() puts it first and ties it with itself.
    if (isNil(a) || isNil(b))
        return std::nullopt;
    const NumberKind ka = numberKind(a), kb = numberKind(b);
    if (ka != NumberKind::None || kb != NumberKind::None) {
        if (ka == NumberKind::None || kb == NumberKind::None)
            return std::nullopt;
        return compareNumbers(a, b);
    }
    if (isString(a) && isString(b))
        return compareStrings(a.toString(), b.toString(), options);
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return threeWay(a.toDateTime(), b.toDateTime());
    if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate)
        return threeWay(a.toDate(), b.toDate());
    return orderOfSameType(a, b);
}

int ValueComparison::compare(const QVariant& a, const QVariant& b, StringComparisons options) {
    const Rank ra = rankOf(a), rb = rankOf(b);
    // Different ranks settle it without looking at the values: the number 5 comes before the
    // string "4".
    if (ra != rb)
        return threeWay(int(ra), int(rb));
    switch (ra) {
    case Rank::Nil:
        return 0;
    case Rank::Number: {
        // NaN first, equal to NaN, so the order stays total.
        const NumberKind ka = numberKind(a), kb = numberKind(b);
        if (const auto r = compareNumbers(a, b))
            return *r;
        const auto isNaN = [](const QVariant& v, NumberKind k) {
            return k == NumberKind::Decimal ? v.value<Decimal>().isNaN()
                                            : (k == NumberKind::Floating && std::isnan(v.toDouble()));
        };
        // Reached only when compareNumbers gave no answer. NaN against 3 gives -1, 3 against NaN
        // gives 1, and two NaNs give 0.
        const bool aNaN = isNaN(a, ka), bNaN = isNaN(b, kb);
        return aNaN == bNaN ? 0 : (aNaN ? -1 : 1);
    }
    case Rank::String:
        return compareStrings(a.toString(), b.toString(), options);
    case Rank::DateTime:
    case Rank::Date:
        // Equal ranks mean both values are date-times or both are dates, and order() has an answer
        // for each of these pairs, so the optional is never empty here.
        return *order(a, b, options);
    case Rank::Other:
        break;
    }
    // The type id groups values of one type together; it says nothing about their contents.
    if (a.metaType() != b.metaType())
        return threeWay(a.metaType().id(), b.metaType().id());
    if (isListVariant(a)) {
        const QVariantList x = listElements(a), y = listElements(b);
        // The first differing element decides, and a list that is the start of the other comes
        // first: [1, 2] before [1, 2, 3], but [1, 3] after both.
        const qsizetype n = std::min(x.size(), y.size());
        for (qsizetype i = 0; i < n; ++i)
            if (const int r = compare(x.at(i), y.at(i), options))
                return r;
        return threeWay(x.size(), y.size());
    }
    // Values without an order tie, such as references to two different objects, so 0 does not
    // imply equal().
    return orderOfSameType(a, b).value_or(0);
}

// UTF-16 code units order surrogates before U+E000..U+FFFF; code points order them after.
int ValueComparison::compareCodePoints(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t u = a[i].unicode(), v = b[i].unicode();
        if (u == v)
            continue;
        // Moves U+E000..U+FFFF down to 0xD800..0xF7FF and surrogates up to 0xF800..0xFFFF. U+FFFD
        // against U+10000, whose first unit is 0xD800, becomes 0xF7FD against 0xF800 and sorts
        // first. Units below 0xD800 precede both groups anyway, so a pair with one of them needs
        // no shift.
        if (u >= 0xD800 && v >= 0xD800) {
            u = u >= 0xE000 ? u - 0x800 : u + 0x2000;
            v = v >= 0xE000 ? v - 0x800 : v + 0x2000;
        }
        return u < v ? -1 : 1;
    }
    return threeWay(a.size(), b.size());
}

} // namespace wf
