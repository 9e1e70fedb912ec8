/*
 * Keeps the list of columns that says which attribute each field of a delimited text holds. The
 * attributes come from the script suite and their titles from the script terminology; the menu
 * built from both serves to name columns from a title row, and the reader then gets one key per
 * column. An empty identifier marks a column with no attribute. The functions keep no state: they
 * take a list and return a new one, and a layout is stored and read back as plain variants.
 */
#include "translators/ImportColumns.h"

#include "translators/DelimitedText.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>

namespace wf::ImportColumns {

namespace {

QString noneTitle() { return QCoreApplication::translate("ImportWindowController", "None"); }

// A missing key, or a value that is no map, gives an empty map, so the nested lookups below need
// no checks between steps.
QVariantMap at(const QVariantMap& map, const QString& key) { return map.value(key).toMap(); }

// "bank account" becomes "Bank Account".
QString capitalized(const QString& text) {
    // Everything is lowered first, so "bank ID" would become "Bank Id". Titles with capitals of
    // their own must not pass through here.
    QString out = text.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        start = c.isSpace();
    }
    return out;
}

// "accountNumber" becomes "account number".
QString wordsOfKey(const QString& key) {
    QString words;
    for (QChar c : key) {
        // Each capital after the start opens a word, so a run of them is split: "ofxID" becomes
        // "ofx i d".
        if (c.isUpper() && !words.isEmpty())
            words.append(QLatin1Char(' '));
        words.append(c.toLower());
    }
    return words;
}

} // namespace

QStringList attributesForRelation(const QString& relation) {
    const QString recordClass = DelimitedText::recordClassForRelation(relation);
    if (recordClass.isEmpty())
        return {};
    const QVariantMap suiteClass = at(at(DelimitedText::scriptSuite(), QStringLiteral("Classes")), recordClass);
    return at(suiteClass, QStringLiteral("Attributes")).keys() +
           at(suiteClass, QStringLiteral("ToOneRelationships")).keys();
}

// Tries the attribute's name in the terminology, then the synonym filed under the relationship's
// event code, then the name of the type it points to, and last the key itself. Only an unknown
// relation gives an empty title.
QString titleForAttribute(const QString& key, const QString& relation) {
    const QString recordClass = DelimitedText::recordClassForRelation(relation);
    if (recordClass.isEmpty())
        return {};
    const QVariantMap& terminology = DelimitedText::scriptTerminology();
    const QVariantMap termClasses = at(terminology, QStringLiteral("Classes"));
    const QString name = at(at(at(termClasses, recordClass), QStringLiteral("Attributes")), key)
                             .value(QStringLiteral("Name"))
                             .toString();
    if (!name.isEmpty())
        return name;
    const QVariantMap relationship = at(at(at(at(DelimitedText::scriptSuite(), QStringLiteral("Classes")), recordClass),
                                           QStringLiteral("ToOneRelationships")),
                                        key);
    const QString code = relationship.value(QStringLiteral("AppleEventCode")).toString();
    const QString synonym =
        at(at(terminology, QStringLiteral("Synonyms")), code).value(QStringLiteral("Name")).toString();
    if (!synonym.isEmpty())
        return capitalized(synonym);
    const QString typeName =
        at(termClasses, relationship.value(QStringLiteral("Type")).toString()).value(QStringLiteral("Name")).toString();
    if (!typeName.isEmpty())
        return capitalized(typeName);
    // An attribute the terminology does not name yet: its key's words stand in.
    return capitalized(wordsOfKey(key));
}

QList<ImportAttributeItem> attributeMenu(const QString& relation, const QList<ImportColumnInfo>& columns) {
    QList<ImportAttributeItem> items{{noneTitle(), QString(), true}};
    // Sorting merges attributes and relationships, which arrive as two separate runs, into one
    // order by key, not by title.
    QStringList keys = attributesForRelation(relation);
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        // The terminology's titles are written for people ("Bank ID"): shown as they stand.
        const QString title = titleForAttribute(key, relation);
        // Use is judged by title, so a column must carry exactly the title given by
        // titleForAttribute, or its attribute would still be offered.
        const bool used = std::any_of(columns.cbegin(), columns.cend(),
                                      [&](const ImportColumnInfo& column) { return column.title == title; });
        items.append({title, key, !used});
    }
    return items;
}

QList<ImportColumnInfo> resetColumns(int fieldCount, float tableWidth) {
    // With no fields the loop does not run, so the width is never divided by zero. Four fields in
    // a table 600 wide get 150 each.
    const int count = std::clamp(fieldCount, 0, MaxColumns);
    QList<ImportColumnInfo> columns;
    for (int i = 0; i < count; ++i)
        columns.append({tableWidth / float(count), noneTitle(), QString()});
    return columns;
}

QList<ImportColumnInfo> namedFromTitles(QList<ImportColumnInfo> columns, const QStringList& titles,
                                        const QList<ImportAttributeItem>& menu) {
    for (int i = 0; i < columns.size() && i < titles.size(); ++i) {
        // An attribute already assigned wins over the title row.
        if (!columns[i].identifier.isEmpty())
            continue;
        const QString text = titles.at(i).trimmed();
        for (const ImportAttributeItem& item : menu) {
            // The item without a key is passed over, so a field headed like it does not count as a
            // match.
            if (!item.key.isEmpty() && item.title.compare(text, Qt::CaseInsensitive) == 0) {
                columns[i].title = item.title;
                columns[i].identifier = item.key;
            }
        }
    }
    return columns;
}

// The second position is where the column ends up: moving 0 to 2 turns A, B, C into B, C, A.
// Positions out of range leave the list as it was, since QList::move requires valid ones.
QList<ImportColumnInfo> movedColumn(QList<ImportColumnInfo> columns, int from, int to) {
    if (from < 0 || from >= columns.size() || to < 0 || to >= columns.size())
        return columns;
    columns.move(from, to);
    return columns;
}

// Columns without an attribute give an empty key instead of being left out, so the position in the
// list stays the position of the field.
QStringList readerAttributes(const QList<ImportColumnInfo>& columns) {
    QStringList keys;
    for (const ImportColumnInfo& column : columns)
        keys.append(column.identifier);
    return keys;
}

// The title row is a record but not data. An empty text with a title row gives 0, not -1.
int previewRowCount(int recordCount, bool usesTitleRow) { return std::max(0, recordCount - (usesTitleRow ? 1 : 0)); }

// decodeLayout reads these same three names; a changed one would make stored layouts lose that
// value.
QVariantList encodeLayout(const QList<ImportColumnInfo>& columns) {
    QVariantList list;
    for (const ImportColumnInfo& column : columns)
        list.append(QVariantMap{{QStringLiteral("width"), double(column.width)},
                                {QStringLiteral("title"), column.title},
                                {QStringLiteral("identifier"), column.identifier}});
    return list;
}

QList<ImportColumnInfo> decodeLayout(const QVariant& stored, const QString& relation, int* unknownCount) {
    const QStringList keys = attributesForRelation(relation);
    int unknown = 0;
    QList<ImportColumnInfo> columns;
    // Settings are outside input: anything but a list of maps loads nothing.
    const QVariantList list = stored.typeId() == QMetaType::QVariantList ? stored.toList() : QVariantList();
    for (const QVariant& value : list) {
        if (columns.size() >= MaxColumns)
            break;
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = value.toMap();
        ImportColumnInfo column{map.value(QStringLiteral("width")).toFloat(),
                                map.value(QStringLiteral("title")).toString(),
                                map.value(QStringLiteral("identifier")).toString()};
        // A key the relation no longer has leaves a column without an attribute instead of
        // dropping it, so the columns after it still line up with their fields.
        if (!column.identifier.isEmpty() && !keys.contains(column.identifier)) {
            ++unknown;
            column.identifier.clear();
            column.title = noneTitle();
        } else {
            // The title is the attribute's as this version words it, not as an older one stored it.
            column.title = column.identifier.isEmpty() ? noneTitle() : titleForAttribute(column.identifier, relation);
        }
        columns.append(column);
    }
    // The count lets a caller tell that attributes were lost; null may be passed when that is of
    // no interest.
    if (unknownCount)
        *unknownCount = unknown;
    return columns;
}

} // namespace wf::ImportColumns
