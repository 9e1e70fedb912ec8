#pragma once

#include "foundation/DateTexts.h"
#include "foundation/Formatter.h"
#include "translators/Translator.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <memory>

namespace wf {

class Object;

// Writes accounts, currencies or legs as delimited lines, one per object, one field per column key, with an
// optional title line. Segments are {"name": relation, "objects": list}. A field holding the delimiter is
// quoted; line ends inside a field become blanks so one object stays one line.
class DelimitedTextWriter : public Translator {
public:
    DelimitedTextWriter();

    QString className() const override { return QStringLiteral("DelimitedTextWriter"); }

    char16_t delimiter() const { return m_delimiter; }
    void setDelimiter(char16_t delimiter) { m_delimiter = delimiter; }
    const QString& relation() const { return m_relation; }
    void setRelation(const QString& relation);
    const QStringList& attributes() const { return m_attributes; }
    void setAttributes(const QStringList& attributes);
    const QStringList& titles() const { return m_titles; }
    void setTitles(const QStringList& titles) { m_titles = titles; }

    static QVariantMap segment(const QString& relation, const QVariantList& objects);
    // The objects of a relation of the document, in no particular order.
    static QVariantList objectsForRelation(const QString& relation, AccountingDocument* document);

    uint32_t numberOfObjectsForSegment(const QVariant& segment) override;
    QVariantList objectsForSegment(const QVariant& segment) override;
    void willExternaliseObjects(const QVariantList& objects, const QVariant& segment) override;
    void externaliseObject(const QVariant& object, const QVariant& segment) override;
    // The preview: the title line and the segment's first count objects.
    void externaliseNumberOfRows(qsizetype count, const QVariant& segment);

    void loadFormatters();
    QString stringValueForObject(Object* object, const QString& key, const QVariant& segment);

private:
    char16_t m_delimiter = u',';
    QString m_relation;
    QStringList m_attributes;
    QStringList m_titles;
    QHash<QString, std::shared_ptr<Formatter>> m_formatters;
    struct SortedSegment {
        QVariantList from;
        QVariantList sorted;
    };
    QHash<const void*, SortedSegment> m_sorted; // by the storage of the objects list sorted
    // Each date formatter's dates and their text.
    QHash<const Formatter*, DateTexts> m_writtenDates;
};

} // namespace wf
