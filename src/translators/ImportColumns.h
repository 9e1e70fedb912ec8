#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace wf {

// One column of the delimited-text preview: its header title and the attribute key its field is read
// into (empty: the field is not read). A layout is the columns in display order.
struct ImportColumnInfo {
    float width = 0;
    QString title;
    QString identifier;
    bool operator==(const ImportColumnInfo&) const = default;
};

// An item of the header's attribute menu; the first is "None" with an empty key.
struct ImportAttributeItem {
    QString title;
    QString key;
    bool enabled = true;
};

namespace ImportColumns {

// Past this many fields a record's later fields are not shown or read.
inline constexpr int MaxColumns = 256;

// The keys a column may carry: the suite's attributes of the relation's class, then its to-one
// relationships; none for an unknown relation.
QStringList attributesForRelation(const QString& relation);
// The terminology's name of the attribute, else of the relationship's code or type; empty when none.
QString titleForAttribute(const QString& key, const QString& relation);

// "None", then the relation's attributes by key with capitalised titles; an item whose title is some
// column's header is disabled so an attribute is chosen once ("None" stays enabled).
QList<ImportAttributeItem> attributeMenu(const QString& relation, const QList<ImportColumnInfo>& columns);

// `fieldCount` columns titled "None", sharing the width; at most MaxColumns.
QList<ImportColumnInfo> resetColumns(int fieldCount, float tableWidth);
// Columns without attribute take the attribute whose title equals their field's title ignoring
// case (the last such item wins); columns with one are left alone.
QList<ImportColumnInfo> namedFromTitles(QList<ImportColumnInfo> columns, const QStringList& titles,
                                        const QList<ImportAttributeItem>& menu);
// A column dragged to another display position; values stay by position, so the move hands the
// column's attribute to another field.
QList<ImportColumnInfo> movedColumn(QList<ImportColumnInfo> columns, int from, int to);
// The reader's attributes: the identifiers in display order.
QStringList readerAttributes(const QList<ImportColumnInfo>& columns);

// Preview rows: records less the title row, never below 0.
int previewRowCount(int recordCount, bool usesTitleRow);

// Stored layouts (a list of {"width", "title", "identifier"}). Identifiers the relation does not have
// load as "None"; `unknownCount` tells how many, so the caller can warn once.
QVariantList encodeLayout(const QList<ImportColumnInfo>& columns);
QList<ImportColumnInfo> decodeLayout(const QVariant& stored, const QString& relation, int* unknownCount);

} // namespace ImportColumns

} // namespace wf
