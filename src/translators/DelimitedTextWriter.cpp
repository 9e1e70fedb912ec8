/*
 * Turns the objects of a segment into delimited text that grows in the external representation.
 * The relation has to be set before the attributes, because loading the formatters looks up the
 * relation's record class and raises without one. A write then runs from the sorted objects of the
 * segment through the title line to one line per object, with each field's text coming from the
 * formatter of its key, or from the plain value when there is none. Formatters, written dates and
 * sorted lists are kept between calls, and the first two are dropped together.
 */
#include "translators/DelimitedTextWriter.h"

#include "document/AccountingDocument.h"
#include "document/DocumentRelation.h"
#include "foundation/CalendarDateFormatter.h"
#include "foundation/MoneyFormatter.h"
#include "foundation/Sorting.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Exception.h"
#include "translators/DelimitedText.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace wf {

namespace {

Object* objectOf(const QVariant& value) { return value.value<Object*>(); }

// Objects without a value first; the others by their values. Each object's value is read once, not at every
// comparison.
void sortNilFirst(QVariantList& list, const QString& keyPath) {
    struct Keyed {
        QVariant value;
        bool nil;
    };
    // Holds one key per list item at the same index, so the sort below can work on indexes and
    // leave the items in place until the end.
    std::vector<Keyed> keys;
    keys.reserve(size_t(list.size()));
    for (const QVariant& item : std::as_const(list)) {
        QVariant value = objectOf(item) ? objectOf(item)->valueForKeyPath(keyPath) : QVariant();
        // An empty string counts as no value, so unnamed objects stand with those whose value is
        // null.
        const bool nil = value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
        keys.push_back({std::move(value), nil});
    }
    std::vector<qsizetype> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    // With values "b", none, "a" the order becomes 1, 2, 0. Being stable, the sort keeps objects
    // with equal values, or with none, in the order they came in.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const Keyed& ka = keys[size_t(a)];
        const Keyed& kb = keys[size_t(b)];
        // Two objects without a value must compare as equal here: answering true both ways round
        // would break the strict ordering std::stable_sort requires.
        if (ka.nil || kb.nil)
            return ka.nil && !kb.nil;
        return compareValues(ka.value, kb.value) < 0;
    });
    QVariantList sorted;
    sorted.reserve(list.size());
    for (const qsizetype i : order)
        sorted.append(list[i]);
    list = std::move(sorted);
}

// Sets only what differs: each setter makes the formatter build its formats again.
void configureMoney(MoneyFormatter& money, const QString& code, const QString& symbol, unsigned places,
                    std::optional<bool> precedes) {
    if (money.currencyCode() != code)
        money.setCurrencyCode(code);
    if (money.currencySymbol() != symbol)
        money.setCurrencySymbol(symbol);
    if (money.decimalPlaces() != places)
        money.setDecimalPlaces(places);
    // Without a given position the formatter keeps the one it has.
    if (precedes && money.currencyPrecedesAmount() != *precedes)
        money.setCurrencyPrecedesAmount(*precedes);
}

} // namespace

DelimitedTextWriter::DelimitedTextWriter() { setExternalRepresentation(QString()); }

void DelimitedTextWriter::setRelation(const QString& relation) {
    m_relation = relation;
    // These formatters were made for the former relation's record class. Until setAttributes() or
    // loadFormatters() runs again, values are written without any formatter.
    m_formatters.clear();
    m_writtenDates.clear();
}

void DelimitedTextWriter::setAttributes(const QStringList& attributes) {
    m_attributes = attributes;
    loadFormatters();
}

void DelimitedTextWriter::loadFormatters() {
    if (m_relation.isEmpty())
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("DelimitedTextWriter can't load formatters without a relation."));
    const QString format = dateFormat();
    // The texts are filed under the formatters' addresses, so they must go when the formatters do:
    // a new formatter could get an old one's address and would find texts in the former format.
    m_writtenDates.clear();
    m_formatters = DelimitedText::formattersForKeys(
        DelimitedText::recordClassForRelation(m_relation), m_attributes, *this, [&](const QString&) { return format; },
        false);
}

QVariantMap DelimitedTextWriter::segment(const QString& relation, const QVariantList& objects) {
    return {{QStringLiteral("name"), relation}, {QStringLiteral("objects"), objects}};
}

QVariantList DelimitedTextWriter::objectsForRelation(const QString& relation, AccountingDocument* document) {
    QVariantList objects;
    for (ManagedObject* object : document->objectsForRelation(relation))
        objects << QVariant::fromValue<Object*>(object);
    return objects;
}

uint32_t DelimitedTextWriter::numberOfObjectsForSegment(const QVariant& segment) {
    return uint32_t(segment.toMap().value(QStringLiteral("objects")).toList().size());
}

QVariantList DelimitedTextWriter::objectsForSegment(const QVariant& segment) {
    const QVariantMap map = segment.toMap();
    const QVariantList objects = map.value(QStringLiteral("objects")).toList();
    // Each segment is sorted once per writer: the assistant checks every segment before the write sorts it.
    const auto cached = m_sorted.constFind(objects.constData());
    if (cached != m_sorted.cend() && cached->from.size() == objects.size())
        return cached->sorted;
    const QString name = map.value(QStringLiteral("name")).toString();
    // Sorting puts a new list into this copy and leaves the storage of objects, which serves as
    // the cache key, untouched.
    QVariantList sorted = objects;
    if (name == DocumentRelation::Accounts || name == DocumentRelation::Currencies)
        sortNilFirst(sorted, QStringLiteral("name"));
    else if (name == u"entries") // accounts compare by name: two accounts themselves have no order
        sortNilFirst(sorted, QStringLiteral("account.name"));
    // The list sorted from is kept with its order, so that its storage is not freed and taken by another list;
    // lists no one else holds any more (an earlier preview's, a finished write's) can be asked for no more.
    m_sorted.removeIf([](const auto& entry) { return entry.value().from.isDetached(); });
    m_sorted.insert(objects.constData(), SortedSegment{objects, sorted});
    return sorted;
}

QString DelimitedTextWriter::stringValueForObject(Object* object, const QString& key, const QVariant& segment) {
    // A column without a key still yields a field, an empty one, so the columns after it keep
    // their places.
    if (key.isEmpty() || !object)
        return QString();
    const QVariant value = object->valueForKey(key);
    if (const auto formatter = m_formatters.value(key)) {
        // A book holds far fewer days than legs: each date is written out once.
        if (auto* dates = dynamic_cast<CalendarDateFormatter*>(formatter.get()))
            return value.isNull() ? QString() : m_writtenDates[dates].text(*dates, value);
        // One money formatter serves the whole column while currencies can change from row to row,
        // so it is set up again before each value.
        if (auto* money = dynamic_cast<MoneyFormatter*>(formatter.get())) {
            Currency* currency = nullptr;
            if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
                currency = leg->currency();
            else if (auto* account = dynamic_cast<LedgerAccount*>(object))
                currency = account->currency();
            // Legs and accounts without a currency, and objects of other classes, fall back on the
            // document's home currency.
            if (!currency && document())
                currency = document()->accountingLibrary()->homeCurrency();
            // Rates are plain numbers with seven decimal places and no code or symbol; the
            // symbol's position is left alone.
            if (key.endsWith(QStringLiteral("Rate"))) {
                configureMoney(*money, QString(), QString(), 7, std::nullopt);
            } else if (currency) {
                // Negative decimal places are raised to 0, since the conversion to unsigned would
                // turn -1 into a huge number. Any position other than "Rght" puts the symbol
                // before the amount.
                configureMoney(*money, currency->currencyCode(), currency->currencySymbol(),
                               unsigned(std::max(0, currency->decimalPlaces())),
                               currency->currencySymbolPosition() != fourCC("Rght"));
            }
        }
        return value.isNull() ? QString() : formatter->stringForObjectValue(value);
    }
    // A value that is itself an object is written as its name, for example the account of a leg.
    // Journal entries raise instead.
    if (Object* target = value.value<Object*>()) {
        if (dynamic_cast<JournalEntry*>(target))
            Exception::raise(ExceptionName::InternalInconsistency,
                             QStringLiteral("Output journal entry not implemented."));
        return target->valueForKey(QStringLiteral("name")).toString();
    }
    if (value.isNull())
        return QString();
    return value.toString();
}

void DelimitedTextWriter::willExternaliseObjects(const QVariantList&, const QVariant&) {
    // Titles go only into empty output, so a second segment written to the same text does not
    // repeat them.
    if (m_titles.isEmpty() || !externalRepresentation().isEmpty())
        return;
    externalRepresentation() += m_titles.join(QChar(m_delimiter)) + u'\n';
}

void DelimitedTextWriter::externaliseObject(const QVariant& value, const QVariant& segment) {
    QString& out = externalRepresentation();
    Object* object = objectOf(value);
    const QChar delimiter(m_delimiter);
    for (qsizetype i = 0; i < m_attributes.size(); ++i) {
        if (i > 0)
            out += delimiter;
        QString text = stringValueForObject(object, m_attributes[i], segment);
        // Each character is replaced by one blank, so a carriage return with a line feed leaves
        // two. This has to come before the field is added to the output.
        for (QChar& c : text)
            if (c == u'\n' || c == u'\r' || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029))
                c = u' ';
        if (text.contains(delimiter))
            out += u'"' + text + u'"';
        else
            out += text;
    }
    out += u'\n';
}

void DelimitedTextWriter::externaliseNumberOfRows(qsizetype count, const QVariant& segment) {
    // Clearing comes first, because the title line is written only while the representation is
    // empty.
    resetExternalRepresentation();
    const QVariantList objects = objectsForSegment(segment);
    willExternaliseObjects(objects, segment);
    // A count of 20 with 3 objects writes 3 lines; a count of 0 leaves just the titles. The whole
    // segment was sorted before, so these are the first rows of the full order.
    for (qsizetype i = 0; i < std::min(count, objects.size()); ++i)
        externaliseObject(objects[i], segment);
}

} // namespace wf
