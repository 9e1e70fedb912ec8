#pragma once

#include "foundation/Formatter.h"
#include "translators/Translator.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <memory>

namespace wf {

class LedgerAccount;
class Currency;
class ManagedObject;
class LedgerTransaction;

// Reads lines of comma- or tab-delimited fields into accounts, currencies or journal entries of the import
// document. The assistant shows records() as a preview and picks the relation and a key per column; every
// key must be an attribute of the record class in the scripting suite. A line that ends inside quotes, or
// whose field count differs from the first row's, is kept as a malformed line and fails the read.
class DelimitedTextReader : public Translator {
public:
    DelimitedTextReader();

    QString className() const override { return QStringLiteral("DelimitedTextReader"); }

    char16_t delimiter() const { return m_delimiter; }
    void setDelimiter(char16_t delimiter) { m_delimiter = delimiter; }
    const QString& relation() const { return m_relation; }
    void setRelation(const QString& relation);
    const QString& recordClass() const { return m_recordClass; }
    const QStringList& attributes() const { return m_attributes; }
    void setAttributes(const QStringList& attributes);
    bool usesTitleRow() const { return m_usesTitleRow; }
    void setUsesTitleRow(bool uses);
    uint32_t numberOfAttributes() const { return m_numberOfAttributes; }

    void setImportFiles(const QStringList& paths) override;
    const QList<QStringList>& records() const { return m_records; }
    qsizetype numberOfRecords() const { return m_records.size(); }
    QStringList valuesForRecordAtIndex(qsizetype index) const { return m_records.value(index); }
    // The first data row; empty when there is none.
    QStringList sampleValues() const;
    // "Line N: ..." for every line that cannot be read as a row.
    const QStringList& malformedLines() const { return m_malformedLines; }

    struct Line {
        QStringList fields;
        qsizetype fieldCount = 0; // before an empty last field is dropped
        bool endsInsideQuotes = false;
    };
    Line newRecordFromString(QStringView line) const;
    // Rows of the text; malformed lines are noted with their numbers (counted from firstLine).
    QList<QStringList> recordsFromString(const QString& text, const QString& fileName = QString());
    void insertInRecords(const QList<QStringList>& rows);

    void loadFormatters();
    const QHash<QString, std::shared_ptr<Formatter>>& formatters() const { return m_formatters; }

    Object* internaliseNext() override;
    Object* internaliseRecordAtIndex(qsizetype index);
    Object* internaliseTransactionAtIndex(qsizetype index);
    void loadObject(ManagedObject* object, const QStringList& values);

private:
    QString keyOfColumn(qsizetype column) const;
    LedgerAccount* accountNamed(const QString& name);
    Currency* currencyWithCode(const QString& code);
    ManagedObject* newObjectWithValues(const QStringList& values);

    char16_t m_delimiter = u',';
    QList<QStringList> m_records;
    uint32_t m_numberOfAttributes = 0;
    QString m_relation;
    QStringList m_attributes;
    QStringList m_usableKeys; // the attributes, with keys the suite does not know emptied
    QString m_recordClass;
    bool m_usesTitleRow = false;
    QHash<QString, std::shared_ptr<Formatter>> m_formatters;
    QStringList m_malformedLines;
    qsizetype m_firstRowFieldCount = -1;
    qsizetype m_lineNumber = 0;
    QString m_readError;
};

} // namespace wf
