#pragma once

#include "platform/store/Predicate.h"
#include "platform/store/ValueComparison.h"

#include <QRegularExpression>
#include <QString>
#include <QVariant>

namespace wf {

// The comparison operators of predicates applied to two values.
class PredicateOperation {
public:
    // The compiled pattern of the last MATCHES, so that a fetch compiles a constant pattern once.
    struct RegexCache {
        QString pattern;
        StringComparisons options;
        QRegularExpression regex;
        bool valid = false;
    };

    static bool evaluate(PredicateOperator op, const QVariant& left, const QVariant& right, StringComparisons options,
                         RegexCache* cache = nullptr);

    // LIKE: "*" matches any run of characters, "?" one character, a backslash makes the next
    // character stand for itself; the whole text must match.
    static bool like(const QString& text, const QString& pattern);
};

} // namespace wf
