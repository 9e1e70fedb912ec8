/*
 * Looks up record classes, their attributes and the attributes' types in two property lists from
 * the program's resources, and builds a formatter for each column type that needs one. The suite
 * gives types and enumeration codes; the terminology gives the words shown for them.
 * formattersForKeys joins the two, and its callers treat a key without a formatter as plain text
 * or as a reference to another object.
 */
#include "translators/DelimitedText.h"

#include "document/DocumentRelation.h"
#include "foundation/BooleanFormatter.h"
#include "foundation/CalendarDateFormatter.h"
#include "foundation/MoneyFormatter.h"
#include "foundation/NumberFormatter.h"
#include "foundation/PatternNumberFormatter.h"
#include "foundation/TypeAheadFormatter.h"
#include "platform/core/PropertyList.h"
#include "translators/Translator.h"

#include <algorithm>

namespace wf::DelimitedText {

namespace {

QVariantMap readResource(const QString& path) {
    Error error;
    // A result that is no map becomes an empty one, in which the lookups below find nothing.
    return PropertyList::readFile(path, &error).toMap();
}

} // namespace

const QVariantMap& scriptSuite() {
    // Read at the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const QVariantMap suite = readResource(QStringLiteral(":/Wrenfold.scriptSuite"));
    return suite;
}

const QVariantMap& scriptTerminology() {
    static const QVariantMap terminology = readResource(QStringLiteral(":/Wrenfold.scriptTerminology"));
    return terminology;
}

QString recordClassForRelation(const QString& relation) {
    if (relation == DocumentRelation::Accounts)
        return QStringLiteral("LedgerAccount");
    if (relation == u"currencies")
        return QStringLiteral("Currency");
    if (relation == u"entries")
        return QStringLiteral("LedgerTransaction");
    return {};
}

static QVariantMap attributesOf(const QString& recordClass) {
    // A missing step gives an empty map for the next one, so an unknown class simply has no
    // attributes.
    return scriptSuite()
        .value(QStringLiteral("Classes"))
        .toMap()
        .value(recordClass)
        .toMap()
        .value(QStringLiteral("Attributes"))
        .toMap();
}

QStringList attributeKeysForClass(const QString& recordClass) {
    QStringList keys = attributesOf(recordClass).keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

QString typeOfAttribute(const QString& recordClass, const QString& key) {
    return attributesOf(recordClass).value(key).toMap().value(QStringLiteral("Type")).toString();
}

quint32 fourCharCodeNumberFromString(const QString& text) {
    quint32 code = 0;
    // "ABCD" gives 0x41424344 and "AB" gives 0x4142. Of a longer text the last four characters
    // remain, as the earlier ones are shifted out of the 32 bits; of each character just the low
    // byte counts.
    for (QChar c : text)
        code = code * 256 + (c.unicode() & 0xFF);
    return code;
}

QHash<QString, std::shared_ptr<Formatter>> formattersForKeys(const QString& recordClass, const QStringList& keys,
                                                             const Translator& translator,
                                                             const std::function<QString(const QString&)>& dateFormat,
                                                             bool readsNaturalLanguage) {
    QHash<QString, std::shared_ptr<Formatter>> formatters;
    const QVariantMap attributes = attributesOf(recordClass);
    const QVariantMap enumerations = scriptSuite().value(QStringLiteral("Enumerations")).toMap();
    const QVariantMap terms = scriptTerminology().value(QStringLiteral("Enumerations")).toMap();
    // Going through the class's attributes rather than the keys means that an empty or unknown key
    // gets no formatter.
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const QString& key = it.key();
        if (!keys.contains(key))
            continue;
        const QString type = it.value().toMap().value(QStringLiteral("Type")).toString();
        std::shared_ptr<Formatter> formatter;
        if (type.startsWith(u"NSNumber<") && type.endsWith(u'>')) {
            // Nine characters of "NSNumber<" and the closing ">" are cut off: "NSNumber<Bool>" has
            // 14 characters, so the 4 from position 9 on give "Bool".
            const QString name = type.mid(9, type.size() - 10);
            if (enumerations.contains(name)) {
                const QVariantMap enumerators =
                    enumerations.value(name).toMap().value(QStringLiteral("Enumerators")).toMap();
                const QVariantMap words = terms.value(name).toMap();
                QStringList shown;
                QVariantList codes;
                // Both lists grow in the same pass, so a word and its code share an index. An
                // enumerator without a term is shown under its own key.
                for (auto e = enumerators.cbegin(); e != enumerators.cend(); ++e) {
                    shown << words.value(e.key()).toMap().value(QStringLiteral("Name"), e.key()).toString();
                    codes << QVariant::fromValue(fourCharCodeNumberFromString(e.value().toString()));
                }
                auto typeAhead = std::make_shared<TypeAheadFormatter>();
                typeAhead->loadStringValues(shown, codes);
                formatter = typeAhead;
            } else if (name == u"Bool") {
                formatter = std::make_shared<BooleanFormatter>();
            } else if (name == u"Double") {
                // DelimitedTextReader::loadObject recognises money columns by this class, so
                // another formatter here would end its check of unusable amounts.
                auto money = std::make_shared<MoneyFormatter>();
                money->setUsesAccountingFormat(false);
                money->setUsesNilForZero(false);
                money->setEvaluatesExpressions(false);
                // The stored formats mark the currency's place with "_"; our formatter's mark is "$".
                money->setDefaultPositiveFormat(QString(translator.currencyFormat()).replace(u'_', u'$'));
                formatter = money;
            } else if (name == u"Float") {
                auto number = std::make_shared<PatternNumberFormatter>();
                number->setPositiveFormat(QStringLiteral("0.#########"));
                formatter = number;
            } else {
                formatter = std::make_shared<NumberFormatter>();
            }
        } else if (type == u"NSNumber") {
            formatter = std::make_shared<NumberFormatter>();
        } else if (type == u"NSDate") {
            // The format is asked for key by key, so two date columns may be written differently.
            formatter = std::make_shared<CalendarDateFormatter>(dateFormat(key), readsNaturalLanguage);
        }
        // Other types get no entry, and the reader then handles the raw text by the column's key.
        if (formatter)
            formatters.insert(key, formatter);
    }
    return formatters;
}

} // namespace wf::DelimitedText
