/*
 * Decides whether one operator holds between two resolved values. The entry point switches on the
 * operator: equality and ordering go to ValueComparison, text operators fold both strings by the
 * options first, and membership tests scan a collection. Operands of a kind that an operator
 * cannot handle give false rather than an exception. The only state kept between calls is the
 * optional regex cache, which the caller owns.
 */
#include "platform/store/PredicateOperation.h"

#include "platform/core/Exception.h"

#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace wf {

namespace {

bool isList(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<QVariantList>() || v.metaType() == QMetaType::fromType<QStringList>();
}

bool isMap(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<QVariantMap>() || v.metaType() == QMetaType::fromType<QVariantHash>();
}

// The members of a collection value: a list's elements, a dictionary's values.
QVariantList members(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<QVariantMap>())
        return v.toMap().values();
    if (v.metaType() == QMetaType::fromType<QVariantHash>())
        return v.toHash().values();
    return v.toList();
}

// Membership uses the same equality as ==, options included, and scans in order until the first
// hit. An empty collection contains nothing.
bool containsMember(const QVariant& collection, const QVariant& value, StringComparisons options) {
    for (const QVariant& member : members(collection))
        if (ValueComparison::equal(member, value, options))
            return true;
    return false;
}

bool bothStrings(const QVariant& a, const QVariant& b) {
    return ValueComparison::isString(a) && ValueComparison::isString(b);
}

bool matches(const QString& text, const QString& pattern, StringComparisons options,
             PredicateOperation::RegexCache* cache) {
    // Without a cache from the caller, a local entry takes its place and the pattern is compiled
    // on every call.
    PredicateOperation::RegexCache local;
    PredicateOperation::RegexCache& entry = cache ? *cache : local;
    // The key is the pattern as given, before folding, plus the options. The valid flag is needed
    // because an empty pattern without options equals the fields of a fresh entry, which would
    // otherwise pass as already compiled.
    if (!entry.valid || entry.pattern != pattern || entry.options != options) {
        QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
        if (options.testFlag(StringComparison::CaseInsensitive))
            flags |= QRegularExpression::CaseInsensitiveOption;
        // Only diacritics are folded in the pattern; case is left to the regex flag. Changing the
        // case of the pattern text itself could turn an escape such as \D into \d and reverse its
        // meaning.
        const QString folded =
            ValueComparison::foldedString(pattern, options & StringComparisons(StringComparison::DiacriticInsensitive));
        // Anchoring makes the whole text match: "b+" accepts "bb" but not "abb". A pattern that
        // fails to compile is cached too, so it is not tried again for each value.
        entry.regex = QRegularExpression(QRegularExpression::anchoredPattern(folded), flags);
        entry.pattern = pattern;
        entry.options = options;
        entry.valid = true;
    }
    // A pattern that does not compile matches nothing.
    if (!entry.regex.isValid())
        return false;
    const QString subject =
        ValueComparison::foldedString(text, options & StringComparisons(StringComparison::DiacriticInsensitive));
    return entry.regex.match(subject).hasMatch();
}

// When the two values have no order, the result is false whichever test is passed in. Both < and
// >= can therefore be false for the same pair.
bool ordered(const QVariant& a, const QVariant& b, StringComparisons options, bool (*accept)(int)) {
    const std::optional<int> r = ValueComparison::order(a, b, options);
    return r && accept(*r);
}

} // namespace

// Compares exactly as given; evaluate() folds text and pattern beforehand when options ask for it.
bool PredicateOperation::like(const QString& text, const QString& pattern) {
    // Both markers lie above the Unicode range, so no character of a pattern can be mistaken for
    // one. An escaped "*" is stored as the plain character and stays a literal.
    constexpr char32_t Star = 0xFFFFFFFF, AnyOne = 0xFFFFFFFE;
    std::vector<char32_t> p;
    // Works on whole code points, so "?" takes a character outside the basic plane as one, not as
    // half of a surrogate pair.
    const QList<uint> raw = pattern.toUcs4();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char32_t c = raw.at(i);
        // A backslash at the very end has nothing to escape and stands for itself.
        if (c == '\\' && i + 1 < raw.size())
            p.push_back(raw.at(++i));
        else if (c == '*')
            p.push_back(Star);
        else if (c == '?')
            p.push_back(AnyOne);
        else
            p.push_back(c);
    }
    const QList<uint> t = text.toUcs4();
    // Greedy with one backtrack point: linear per star, no exponential blow-up.
    size_t ti = 0, pi = 0, starP = size_t(-1), starT = 0;
    // Trace for "abcbc" and "a*bc": "a" matches and the star is noted at index 1 of the text. "bc"
    // matches there, but text remains, so the star grows to take "b", then "bc", after which the
    // final "bc" matches and both ends are reached.
    while (ti < size_t(t.size())) {
        if (pi < p.size() && p[pi] != Star && (p[pi] == AnyOne || p[pi] == t.at(ti))) {
            ++ti;
            ++pi;
        } else if (pi < p.size() && p[pi] == Star) {
            starP = pi++;
            starT = ti;
        } else if (starP != size_t(-1)) {
            // Lets the latest star swallow one more character and retries the pattern just behind
            // it. Earlier stars need no retry.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // Stars left at the end match nothing, so "ab" satisfies "ab**".
    while (pi < p.size() && p[pi] == Star)
        ++pi;
    return pi == p.size();
}

bool PredicateOperation::evaluate(PredicateOperator op, const QVariant& left, const QVariant& right,
                                  StringComparisons options, RegexCache* cache) {
    switch (op) {
    case PredicateOperator::EqualTo:
        return ValueComparison::equal(left, right, options);
    case PredicateOperator::NotEqualTo:
        // The exact negation of ==, so values of different kinds are unequal here, although no
        // ordering test holds between them.
        return !ValueComparison::equal(left, right, options);
    case PredicateOperator::LessThan:
        return ordered(left, right, options, [](int r) { return r < 0; });
    case PredicateOperator::LessThanOrEqualTo:
        return ordered(left, right, options, [](int r) { return r <= 0; });
    case PredicateOperator::GreaterThan:
        return ordered(left, right, options, [](int r) { return r > 0; });
    case PredicateOperator::GreaterThanOrEqualTo:
        return ordered(left, right, options, [](int r) { return r >= 0; });
    case PredicateOperator::Between: {
        if (!isList(right))
            return false;
        const QVariantList bounds = right.toList();
        // Both bounds are inclusive and are not sorted: 10 lies in {1, 10}, but 5 does not lie in
        // {10, 1}. A list that is not a pair gives false.
        if (bounds.size() != 2)
            return false;
        return ordered(left, bounds.at(0), options, [](int r) { return r >= 0; }) &&
               ordered(left, bounds.at(1), options, [](int r) { return r <= 0; });
    }
    case PredicateOperator::BeginsWith:
    case PredicateOperator::EndsWith:
    case PredicateOperator::Like: {
        if (!bothStrings(left, right))
            return false;
        const QString text = ValueComparison::foldedString(left.toString(), options);
        const QString other = ValueComparison::foldedString(right.toString(), options);
        if (op == PredicateOperator::BeginsWith)
            return text.startsWith(other);
        if (op == PredicateOperator::EndsWith)
            return text.endsWith(other);
        return like(text, other);
    }
    case PredicateOperator::Matches:
        return bothStrings(left, right) && matches(left.toString(), right.toString(), options, cache);
    case PredicateOperator::Contains:
        // Two strings are a substring test; otherwise the left side must be a list or a map, whose
        // values are searched.
        if (bothStrings(left, right))
            return ValueComparison::foldedString(left.toString(), options)
                .contains(ValueComparison::foldedString(right.toString(), options));
        return (isList(left) || isMap(left)) && containsMember(left, right, options);
    case PredicateOperator::In:
        // CONTAINS with the sides exchanged: "b" IN "abc" holds as a substring, and 5 IN {1, 5} as
        // a member.
        if (bothStrings(left, right))
            return ValueComparison::foldedString(right.toString(), options)
                .contains(ValueComparison::foldedString(left.toString(), options));
        return (isList(right) || isMap(right)) && containsMember(right, left, options);
    }
    return false;
}

} // namespace wf
