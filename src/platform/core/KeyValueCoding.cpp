/*
 * Reads and writes values by key or dotted path, choosing what to do from the type the variant
 * holds. valueForKeyPath takes one component off the path and recurses on what it found. At an
 * operator on a list it hands the whole rest of the path to collectionOperator, which comes back
 * to valueForKeyPath for the elements. Writing reads its way to the last component and changes
 * something only there. A nil met on the way ends the walk quietly, while a key that a plain value
 * does not have raises.
 */
#include "platform/core/KeyValueCoding.h"

#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueMembership.h"
#include "platform/core/Object.h"
#include "platform/core/TextIntValue.h"
#include "platform/core/VariantList.h"
#include "platform/core/VariantNumber.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace wf {

namespace {

QString typeName(const QVariant& v) { return QString::fromLatin1(v.metaType().name()); }

// The key also goes into the user info, so a handler need not parse it out of the message.
[[noreturn]] void raiseUndefinedKey(const QString& selector, const QVariant& target, const QString& key) {
    Exception::raise(ExceptionName::UndefinedKey,
                     QStringLiteral("[<%1> %2]: this class is not key value coding-compliant for the key %3.")
                         .arg(typeName(target), selector, key),
                     {{QStringLiteral("NSUnknownUserInfoKey"), key}});
}

bool isDecimal(const QVariant& v) { return v.metaType() == QMetaType::fromType<Decimal>(); }

bool isIntegral(const QVariant& v) { return isIntegerVariant(v, true); }

double toNumber(const QVariant& v, const QString& op) {
    if (isDecimal(v))
        return v.value<Decimal>().toDouble();
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || toObject(v))
        Exception::raise(ExceptionName::InvalidArgument,
                         QStringLiteral("@%1: a value of type %2 is not a number.").arg(op, typeName(v)));
    return d;
}

Decimal toDecimal(const QVariant& v, const QString& op) {
    if (isDecimal(v))
        return v.value<Decimal>();
    // Integers skip the route through double, which cannot hold every integer above 2^53.
    if (isIntegral(v))
        return Decimal(int64_t(v.toLongLong()));
    return Decimal::fromDouble(toNumber(v, op));
}

// Decimal sums when a Decimal takes part; integers stay integers; doubles are added as decimals,
// so that 0.1 + 0.2 is 0.3; out of the decimal range they add as doubles.
struct Sum {
    QVariant value;
    qsizetype count = 0;
};

// A first pass classifies the values, and the kinds found pick one of four ways to add. For 1 and
// 2.5 the values are neither all integers nor decimals, so they are added as decimals and 3.5 is
// answered as a double. An empty list leaves allIntegral true and sums to integer 0.
Sum sumOf(const QVariantList& values, const QString& op) {
    bool anyDecimal = false, allIntegral = true, decimalRange = true;
    for (const QVariant& v : values) {
        anyDecimal = anyDecimal || isDecimal(v);
        if (!isIntegral(v)) {
            allIntegral = false;
            if (!isDecimal(v)) {
                const double d = toNumber(v, op);
                // A single NaN, infinity or magnitude from 1e120 up sends the whole sum to the
                // double branch, unless a Decimal takes part, since that is tested first.
                decimalRange = decimalRange && std::isfinite(d) && std::fabs(d) < 1e120;
            }
        }
    }
    Sum sum;
    sum.count = values.size();
    if (anyDecimal) {
        Decimal total;
        for (const QVariant& v : values)
            total = total.adding(toDecimal(v, op));
        sum.value = QVariant::fromValue(total);
    } else if (allIntegral) {
        qlonglong total = 0;
        for (const QVariant& v : values)
            total += v.toLongLong();
        sum.value = total;
    } else if (decimalRange) {
        Decimal total;
        for (const QVariant& v : values)
            total = total.adding(toDecimal(v, op));
        sum.value = total.toDouble();
    } else {
        double total = 0;
        for (const QVariant& v : values)
            total += toNumber(v, op);
        sum.value = total;
    }
    return sum;
}

int compareValues(const QVariant& a, const QVariant& b, const QString& op) {
    if (isDecimal(a) || isDecimal(b))
        return toDecimal(a, op).compare(toDecimal(b, op));
    // Objects have no order here: comparing one, even with itself, ends in the raise below.
    const QPartialOrdering order = toObject(a) || toObject(b) ? QPartialOrdering::Unordered : QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    Exception::raise(ExceptionName::InvalidArgument,
                     QStringLiteral("@%1: cannot compare %2 with %3.").arg(op, typeName(a), typeName(b)));
}

// The values of `path` on the elements, nils left out; the elements themselves for an empty path.
QVariantList valuesOf(const QVariantList& elements, const QString& path) {
    // The result can be shorter than the elements, so positions do not match. It also means @avg
    // divides by the values found: 2, nil and 4 average to 3.
    QVariantList values;
    for (const QVariant& e : elements) {
        QVariant v = path.isEmpty() ? e : valueForKeyPath(e, path);
        if (v.isValid())
            values.append(std::move(v));
    }
    return values;
}

// Opens one level only, and a value that is no list stands for itself: {{1, 2}, 3, {2}} gives 1,
// 2, 3, 2, or 1, 2, 3 when distinct. The first occurrence keeps its place.
QVariantList flattened(const QVariantList& collections, bool distinct) {
    QVariantList result;
    KeyValueMembership seen;
    auto append = [&](const QVariant& v) {
        if (!distinct || seen.insert(v))
            result.append(v);
    };
    for (const QVariant& c : collections) {
        if (isListVariant(c)) {
            for (const QVariant& v : listElements(c))
                append(v);
        } else {
            append(c);
        }
    }
    return result;
}

QVariant collectionOperator(const QVariant& target, const QString& op, const QString& path) {
    const QVariantList elements = listElements(target);
    // Counted before the path is followed, so nil elements count too and the rest of the path
    // plays no part.
    if (op == QLatin1String("count"))
        return int(elements.size());
    const QVariantList values = valuesOf(elements, path);
    if (op == QLatin1String("sum"))
        return sumOf(values, op).value;
    if (op == QLatin1String("avg")) {
        // No values have no average, so the answer is nil, where @sum would answer 0.
        if (values.isEmpty())
            return {};
        const Sum sum = sumOf(values, op);
        if (isDecimal(sum.value))
            return QVariant::fromValue(sum.value.value<Decimal>().dividing(Decimal(int64_t(sum.count))));
        // Converted before dividing, so the integers 1 and 2 average to 1.5 rather than 1.
        return sum.value.toDouble() / double(sum.count);
    }
    if (op == QLatin1String("max") || op == QLatin1String("min")) {
        const int wanted = op == QLatin1String("max") ? 1 : -1;
        QVariant best;
        for (const QVariant& v : values) {
            // Only a strictly better value replaces the best, so the first of equals wins. A lone
            // value is answered without any comparison, and an empty list answers nil.
            if (!best.isValid() || compareValues(v, best, op) == wanted)
                best = v;
        }
        return best;
    }
    if (op == QLatin1String("unionOfObjects"))
        return values;
    // The extra outer list is the level that flattened opens; values that are lists themselves
    // therefore stay whole.
    if (op == QLatin1String("distinctUnionOfObjects"))
        return flattened(QVariantList{QVariant(values)}, true);
    if (op == QLatin1String("unionOfArrays"))
        return flattened(values, false);
    if (op == QLatin1String("distinctUnionOfArrays") || op == QLatin1String("distinctUnionOfSets"))
        return flattened(values, true);
    Exception::raise(ExceptionName::UndefinedKey,
                     QStringLiteral("[<%1> valueForKeyPath:]: this class does not implement the %2 operation.")
                         .arg(typeName(target), op));
}

} // namespace

// Reads an optional sign and the digits right after it and ignores what follows: " 12abc" gives
// 12, "abc" gives 0. Numbers too large for int stop at its limits.
int intValueOfText(const QString& text) {
    const QString t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == QLatin1Char('+') || t[end] == QLatin1Char('-')))
        ++end;
    const qsizetype digits = end;
    // isDigit also accepts the digits of other scripts; the bound of 128 leaves 0 to 9.
    while (end < t.size() && t[end].isDigit() && t[end].unicode() < 128)
        ++end;
    if (end == digits)
        return 0;
    bool ok = false;
    const qlonglong value = t.left(end).toLongLong(&ok);
    // With at least one digit present, failure means the number exceeds 64 bits, so the sign
    // decides which limit is answered.
    if (!ok)
        return t.startsWith(QLatin1Char('-')) ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    // "3000000000" fits 64 bits but not int, and becomes 2147483647.
    return int(std::clamp<qlonglong>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Types are matched exactly, so an object has to be held as Object* to reach its own valueForKey.
// A key missing from a map or hash answers nil rather than raising.
QVariant valueForKey(const QVariant& target, const QString& key) {
    if (!target.isValid())
        return {};
    if (target.metaType() == QMetaType::fromType<Object*>()) {
        const Object* object = toObject(target);
        return object ? object->valueForKey(key) : QVariant();
    }
    if (target.metaType() == QMetaType::fromType<QVariantMap>())
        return target.toMap().value(key);
    if (target.metaType() == QMetaType::fromType<QVariantHash>())
        return target.toHash().value(key);
    if (isListVariant(target)) {
        // Without a path the operator works on the elements themselves.
        if (key.startsWith(QLatin1Char('@')))
            return collectionOperator(target, key.mid(1), QString());
        return valuesOf(listElements(target), key);
    }
    // A text answers its leading integer, so "chequeNumber.intValue" orders "9" before "10".
    if (target.metaType() == QMetaType::fromType<QString>() && key == QLatin1String("intValue"))
        return intValueOfText(target.toString());
    raiseUndefinedKey(QStringLiteral("valueForUndefinedKey:"), target, key);
}

QVariant valueForKeyPath(const QVariant& target, const QString& keyPath) {
    if (!target.isValid())
        return {};
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    const QString first = dot < 0 ? keyPath : keyPath.left(dot);
    const QString rest = dot < 0 ? QString() : keyPath.mid(dot + 1);
    if (first.startsWith(QLatin1Char('@')) && isListVariant(target))
        return collectionOperator(target, first.mid(1), rest);
    const QVariant value = valueForKey(target, first);
    return rest.isEmpty() ? value : valueForKeyPath(value, rest);
}

void setValueForKey(const QVariant& target, const QVariant& value, const QString& key) {
    if (!target.isValid())
        return;
    if (target.metaType() == QMetaType::fromType<Object*>()) {
        if (Object* object = toObject(target))
            object->setValueForKey(value, key);
        return;
    }
    if (isListVariant(target)) {
        // Elements are set in order, so when one raises, those before it keep the new value.
        for (const QVariant& element : listElements(target))
            setValueForKey(element, value, key);
        return;
    }
    // Maps and plain values are copies here: a change could not reach their owner.
    raiseUndefinedKey(QStringLiteral("setValue:forUndefinedKey:"), target, key);
}

// Splits at the last dot: "a.b.c" reads "a.b" and sets "c" on the result. If that result is a
// list, each element is set; if it is nil, nothing happens.
void setValueForKeyPath(const QVariant& target, const QVariant& value, const QString& keyPath) {
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return setValueForKey(target, value, keyPath);
    setValueForKey(valueForKeyPath(target, keyPath.left(dot)), value, keyPath.mid(dot + 1));
}

} // namespace wf
