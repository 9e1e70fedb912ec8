#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>
#include <optional>

namespace wf {

// How strings are compared; other values ignore these.
enum class StringComparison {
    Literal = 0,
    CaseInsensitive = 1,
    DiacriticInsensitive = 2,
    Localized = 4, // the current locale's collation instead of code point order
};
Q_DECLARE_FLAGS(StringComparisons, StringComparison)
Q_DECLARE_OPERATORS_FOR_FLAGS(StringComparisons)

// The comparison of object values shared by predicates and sort descriptors.
//
// Numbers of every kind (bool, integers, floating point, Decimal) compare by value; strings by
// Unicode code points after canonical composition; QDateTime and QDate by time; object references
// by identity; lists element by element; other values of one registered type through the type's
// own == and <, when it has them.
class ValueComparison {
public:
    // Value equality; nil equals only nil.
    static bool equal(const QVariant& a, const QVariant& b, StringComparisons options = {});
    // -1, 0 or 1 when the two values are ordered with each other, nullopt otherwise (either is nil,
    // kinds differ, NaN, or the type has no order).
    static std::optional<int> order(const QVariant& a, const QVariant& b, StringComparisons options = {});
    // A total order for sorting, so that mixed values never break a sort: nil first, then numbers,
    // strings, dates, and every other value; values of one kind without an order compare as the same.
    static int compare(const QVariant& a, const QVariant& b, StringComparisons options = {});

    static bool isNumber(const QVariant& v);
    static bool isString(const QVariant& v);
    // Case folding and diacritic removal as the options ask, on the canonically composed text.
    static QString foldedString(const QString& s, StringComparisons options);
    // Code point order of two texts, as sorting orders texts once they are folded.
    static int compareCodePoints(QStringView a, QStringView b);
};

} // namespace wf
