#include "translators/DelimitedTextWriter.h"

#include "document/AccountingDocument.h"
#include "document/DocumentRelation.h"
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

namespace wf {

namespace {

Object* objectOf(const QVariant& value) { return value.value<Object*>(); }

// Objects without a value first; the others by their values.
void sortNilFirst(QVariantList& list, const QString& keyPath) {
    std::stable_sort(list.begin(), list.end(), [&](const QVariant& a, const QVariant& b) {
        const QVariant va = objectOf(a) ? objectOf(a)->valueForKeyPath(keyPath) : QVariant();
        const QVariant vb = objectOf(b) ? objectOf(b)->valueForKeyPath(keyPath) : QVariant();
        const bool na = va.isNull() || (va.typeId() == QMetaType::QString && va.toString().isEmpty());
        const bool nb = vb.isNull() || (vb.typeId() == QMetaType::QString && vb.toString().isEmpty());
        if (na || nb)
            return na && !nb;
        return compareValues(va, vb) < 0;
    });
}

} // namespace

DelimitedTextWriter::DelimitedTextWriter() { setExternalRepresentation(QString()); }

void DelimitedTextWriter::setRelation(const QString& relation) {
    m_relation = relation;
    m_formatters.clear();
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
    if (objects.constData() == m_sortedFrom && objects.size() == m_sorted.size())
        return m_sorted;
    const QString name = map.value(QStringLiteral("name")).toString();
    QVariantList sorted = objects;
    if (name == DocumentRelation::Accounts || name == DocumentRelation::Currencies)
        sortNilFirst(sorted, QStringLiteral("name"));
    else if (name == u"entries") // accounts compare by name: two accounts themselves have no order
        sortNilFirst(sorted, QStringLiteral("account.name"));
    m_sortedFrom = objects.constData();
    m_sorted = sorted;
    return sorted;
}

QString DelimitedTextWriter::stringValueForObject(Object* object, const QString& key, const QVariant& segment) {
    if (key.isEmpty() || !object)
        return QString();
    const QVariant value = object->valueForKey(key);
    if (const auto formatter = m_formatters.value(key)) {
        if (auto* money = dynamic_cast<MoneyFormatter*>(formatter.get())) {
            Currency* currency = nullptr;
            if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
                currency = leg->currency();
            else if (auto* account = dynamic_cast<LedgerAccount*>(object))
                currency = account->currency();
            if (!currency && document())
                currency = document()->accountingLibrary()->homeCurrency();
            if (key.endsWith(QStringLiteral("Rate"))) {
                money->setCurrencyCode(QString());
                money->setCurrencySymbol(QString());
                money->setDecimalPlaces(7);
            } else if (currency) {
                money->setCurrencyCode(currency->currencyCode());
                money->setCurrencySymbol(currency->currencySymbol());
                money->setDecimalPlaces(unsigned(std::max(0, currency->decimalPlaces())));
                money->setCurrencyPrecedesAmount(currency->currencySymbolPosition() != fourCC("Rght"));
            }
        }
        return value.isNull() ? QString() : formatter->stringForObjectValue(value);
    }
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
    resetExternalRepresentation();
    const QVariantList objects = objectsForSegment(segment);
    willExternaliseObjects(objects, segment);
    for (qsizetype i = 0; i < std::min(count, objects.size()); ++i)
        externaliseObject(objects[i], segment);
}

} // namespace wf
