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
// whose field count differs from the first row's, is kept as a malformed line and fails the read. Columns,
// field length and rows are bounded (limits()); past a bound reading stops and the read fails naming it. Rows
// are held compactly, so memory stays within a small multiple of the files' size.
class DelimitedTextReader : public Translator {
public:
    struct Limits {
        qsizetype columns = 1024;
        qsizetype fieldLength = 64 * 1024; // characters
        qsizetype rows = 2'000'000;
    };

    // Every row's fields in one string with the ends of fields and rows: four bytes a field, four a row, and
    // the characters, where a list of lists of strings would take some 30 bytes for each empty field.
    class Rows {
    public:
        qsizetype size() const { return m_rowStarts.size(); }
        bool isEmpty() const { return m_rowStarts.isEmpty(); }
        qsizetype fieldCount(qsizetype row) const;
        QString field(qsizetype row, qsizetype column) const;
        // Empty for a row that is not there.
        QStringList row(qsizetype index) const;
        QStringList first() const { return row(0); }
        void append(const QStringList& fields);
        QList<QStringList> toList() const;
        // What the rows hold in memory, roughly.
        qsizetype bytesHeld() const;

    private:
        QString m_text;
        QList<quint32> m_fieldEnds; // in m_text
        QList<quint32> m_rowStarts; // each row's first field in m_fieldEnds
    };

    DelimitedTextReader();

    const Limits& limits() const { return m_limits; }
    void setLimits(const Limits& limits) { m_limits = limits; }
    // Why the files cannot be read (unreadable, or past a bound); empty when they can.
    const QString& readError() const { return m_readError; }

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
    const Rows& records() const { return m_records; }
    qsizetype numberOfRecords() const { return m_records.size(); }
    QStringList valuesForRecordAtIndex(qsizetype index) const { return m_records.row(index); }
    // The first data row; empty when there is none.
    QStringList sampleValues() const;
    // "Line N: ..." for every line that cannot be read as a row.
    const QStringList& malformedLines() const { return m_malformedLines; }

    struct Line {
        QStringList fields;
        qsizetype fieldCount = 0; // before an empty last field is dropped
        bool endsInsideQuotes = false;
        // Reading stopped at the first bound passed: more fields than the limit, or a field past its length.
        bool tooManyFields = false;
        bool fieldTooLong = false;
    };
    Line newRecordFromString(QStringView line) const;
    // Rows of the text; malformed lines are noted with their numbers, and a bound passed stops the reading and
    // is kept as readError().
    Rows recordsFromString(const QString& text, const QString& fileName = QString());
    void insertInRecords(const Rows& rows);

    void loadFormatters();
    const QHash<QString, std::shared_ptr<Formatter>>& formatters() const { return m_formatters; }

    Object* internaliseNext() override;
    Object* internaliseRecordAtIndex(qsizetype index);
    Object* internaliseTransactionAtIndex(qsizetype index);
    void loadObject(ManagedObject* object, const QStringList& values);

private:
    QString keyOfColumn(qsizetype column) const;
    // Appends the text's rows; false when a bound stopped it.
    bool appendRecordsFromString(Rows& rows, const QString& text, const QString& fileName);
    void noteRows(qsizetype from);
    void failsWhenUnread();
    LedgerAccount* accountNamed(const QString& name);
    Currency* currencyWithCode(const QString& code);
    ManagedObject* newObjectWithValues(const QStringList& values);
    // A leg's money value the books cannot keep as read (or no number at all) leaves its row out: the first such
    // value of the row, with its problem, until the row is done.
    void noteUnkeptValue(const QString& field, const QString& problem);
    // Whether the row's legs are left out; told, and the legs gone, when they are.
    bool leavesOutRow(qsizetype index, LedgerTransaction* leg, const QList<LedgerTransaction*>& siblings);

    char16_t m_delimiter = u',';
    Limits m_limits;
    Rows m_records;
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
    QStringList m_unkeptValue; // the row's first unkept value and its problem
};

} // namespace wf
