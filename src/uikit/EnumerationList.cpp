/*
 * Joins two parallel lists of a definition into one list of entries, then answers lookups over it.
 * The length check runs before the loop, which indexes both lists by the same position. The two
 * list getters skip the same separators, so position n in one belongs to position n in the other.
 */
#include "uikit/EnumerationList.h"

#include "platform/core/Log.h"
#include "platform/core/VariantNumber.h"

namespace wf {

std::optional<EnumerationList> EnumerationList::fromDictionary(const QVariantMap& definition) {
    const QVariant titles = definition.value(QStringLiteral("titles"));
    const QVariant values = definition.value(QStringLiteral("values"));
    const QVariantList titleList = titles.toList();
    const QVariantList valueList = values.toList();
    // A missing key also gives an empty list, so sizes alone would match at 0 and 0; the
    // convertibility checks turn that case away.
    if (!titles.canConvert<QVariantList>() || !values.canConvert<QVariantList>() ||
        titleList.size() != valueList.size()) {
        log::warning(QStringLiteral("Enumeration cell: \"titles\" and \"values\" must be lists of equal length; "
                                    "left out."));
        return std::nullopt;
    }
    EnumerationList list;
    for (qsizetype i = 0; i < titleList.size(); ++i) {
        const QString title = titleList[i].toString();
        if (title == QStringLiteral("-")) {
            // Taken before the value is checked, so a separator may stand beside a value of any
            // kind, though it still needs a place in "values".
            list.entries.append({title, 0, true});
            continue;
        }
        if (!isNumberVariant(valueList[i])) {
            log::warning(QStringLiteral("Enumeration cell: the value of \"%1\" is not a number; left out.").arg(title));
            continue;
        }
        list.entries.append({title, valueList[i].toInt(), false});
    }
    return list;
}

QStringList EnumerationList::titles() const {
    QStringList result;
    for (const Entry& e : entries) {
        if (!e.separator)
            result << e.title;
    }
    return result;
}

QVariantList EnumerationList::values() const {
    QVariantList result;
    for (const Entry& e : entries) {
        if (!e.separator)
            result << e.value;
    }
    return result;
}

QString EnumerationList::titleForValue(int value) const {
    for (const Entry& e : entries) {
        // Separators are stored with value 0, so without this test code 0 could answer "-". Of
        // entries sharing a code, the first wins.
        if (!e.separator && e.value == value)
            return e.title;
    }
    return {};
}

} // namespace wf
