/*
 * Splits delimited text into rows and turns them step by step into accounts, currencies or
 * transactions of the import document. setImportFiles fills m_records; internaliseNext takes the
 * row at the progress range's location, has loadObject set its values and moves the location on.
 * Columns match m_attributes by position, and the formatters depend on the relation, so the
 * relation has to be set before the attributes; internaliseNext fills in what is not set. Problems
 * met while splitting are remembered and raised when the first record is asked for.
 */
#include "translators/DelimitedTextReader.h"

#include "document/AccountingDocument.h"
#include "document/DocumentRelation.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"
#include "platform/store/ObjectContext.h"
#include "translators/DelimitedText.h"
#include "translators/ImportText.h"

#include <QFileInfo>

namespace wf {

namespace {

// The column whose equal values in consecutive rows join them into one entry. It steers the
// grouping and is never stored in an object.
const QString JournalEntryKey = QStringLiteral("journalEntry");

bool isLineEnd(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

} // namespace

qsizetype DelimitedTextReader::Rows::fieldCount(qsizetype row) const {
    if (row < 0 || row >= m_rowStarts.size())
        return 0;
    // All fields lie in one text, with the end of each field and the index of each row's first
    // field beside it. The rows "ab", "c" and "d" give the text "abcd", ends 2, 3, 4 and row
    // starts 0, 2, so row 0 has 2 fields and row 1 has 3 - 2 = 1.
    const qsizetype end = row + 1 < m_rowStarts.size() ? m_rowStarts[row + 1] : m_fieldEnds.size();
    return end - m_rowStarts[row];
}

QString DelimitedTextReader::Rows::field(qsizetype row, qsizetype column) const {
    if (column < 0 || column >= fieldCount(row))
        return {};
    const qsizetype at = m_rowStarts[row] + column;
    // A field begins where the one before it ends, across rows too: in the example above, row 1's
    // "d" runs from 3 to 4.
    const qsizetype start = at == 0 ? 0 : m_fieldEnds[at - 1];
    return m_text.mid(start, m_fieldEnds[at] - start);
}

QStringList DelimitedTextReader::Rows::row(qsizetype index) const {
    QStringList fields;
    const qsizetype count = fieldCount(index);
    fields.reserve(count);
    for (qsizetype column = 0; column < count; ++column)
        fields << field(index, column);
    return fields;
}

void DelimitedTextReader::Rows::append(const QStringList& fields) {
    // Noted before the fields are added, so a row without fields still counts as a row. Offsets
    // have 32 bits, which bounds the text that may be held.
    m_rowStarts << quint32(m_fieldEnds.size());
    for (const QString& f : fields) {
        m_text += f;
        m_fieldEnds << quint32(m_text.size());
    }
}

QList<QStringList> DelimitedTextReader::Rows::toList() const {
    QList<QStringList> list;
    for (qsizetype i = 0; i < size(); ++i)
        list << row(i);
    return list;
}

qsizetype DelimitedTextReader::Rows::bytesHeld() const {
    // Counts the capacity rather than the size, so room reserved but not yet filled is included.
    return m_text.capacity() * qsizetype(sizeof(QChar)) +
           (m_fieldEnds.capacity() + m_rowStarts.capacity()) * qsizetype(sizeof(quint32));
}

DelimitedTextReader::DelimitedTextReader() = default;

void DelimitedTextReader::setRelation(const QString& relation) {
    m_relation = relation;
    // The formatters belong to the former record class. An unknown relation leaves that class as
    // it was.
    m_formatters.clear();
    const QString recordClass = DelimitedText::recordClassForRelation(relation);
    if (!recordClass.isEmpty())
        m_recordClass = recordClass;
}

void DelimitedTextReader::setAttributes(const QStringList& attributes) {
    m_attributes = attributes;
    loadFormatters();
}

void DelimitedTextReader::setUsesTitleRow(bool uses) {
    m_usesTitleRow = uses;
    // The location is the next row and the length is the end, not the rows remaining: 5 records
    // with a title row give 1 and 5, four steps. Call this after the rows are in, since adding
    // rows puts the location back to 0.
    setProgressRange({uses ? 1u : 0u, uint32_t(m_records.size())});
    failsWhenUnread();
}

void DelimitedTextReader::failsWhenUnread() {
    // A read with nothing to read would succeed: one step, which reports why the files gave nothing.
    if (!m_readError.isEmpty() && progressRange().location >= progressRange().length)
        setProgressRange({0, 1});
}

QStringList DelimitedTextReader::sampleValues() const {
    // The first row of data, from which the date formats are judged; a row that does not exist
    // gives an empty list.
    const qsizetype row = m_usesTitleRow ? 1 : 0;
    return m_records.row(row);
}

void DelimitedTextReader::setImportFiles(const QStringList& paths) {
    Translator::setImportFiles(paths);
    // One bound for all the files together, as for every import read.
    qint64 budget = ImportText::MaxBytesPerRead;
    for (const QString& path : paths) {
        const qint64 size = QFileInfo(path).size();
        const ImportText::Result read = ImportText::readFile(path, budget);
        if (!read.ok()) {
            // The first reason is the one reported. The other files are still split, but
            // internaliseNext refuses the whole import once a reason is set.
            if (m_readError.isEmpty())
                m_readError = read.error;
            continue;
        }
        // The next file may use just what this one left of the common bound.
        budget -= size;
        const qsizetype from = m_records.size();
        const bool whole = appendRecordsFromString(m_records, read.text, QFileInfo(path).fileName());
        noteRows(from);
        if (!whole)
            break; // past a bound nothing more is read
    }
    setProgressRange({0, uint32_t(m_records.size())});
    failsWhenUnread();
}

DelimitedTextReader::Line DelimitedTextReader::newRecordFromString(QStringView line) const {
    Line result;
    QString field;
    bool quoting = false;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        // A delimiter inside quotes is ordinary text: with a comma as delimiter, "a,b",c gives the
        // two fields a,b and c.
        if (c == QChar(m_delimiter) && !quoting) {
            // Checked before the field is added: with a limit of 3, the third delimiter finds 2
            // fields stored and would open a fourth, so the line is refused.
            if (result.fields.size() + 1 >= m_limits.columns) {
                result.tooManyFields = true;
                break;
            }
            result.fields << field;
            field.clear();
            continue;
        }
        if (c == u'"') {
            quoting = !quoting;
            continue;
        }
        // The character after a backslash is taken literally, which is how a quote or a delimiter
        // outside quotes gets into a field. A backslash at the end of the line adds nothing.
        if (c == u'\\') {
            if (i + 1 < n)
                field += line[++i];
        } else {
            field += c;
        }
        // Checked as the field grows, so an overlong one ends the work early instead of being
        // collected whole.
        if (field.size() > m_limits.fieldLength) {
            result.fieldTooLong = true;
            break;
        }
    }
    // An empty last field is counted but not stored: "a,b," holds 2 fields and counts 3. Comparing
    // lines by this count keeps rows whose last cell is empty from looking malformed.
    result.fieldCount = result.fields.size() + 1;
    if (!field.isEmpty())
        result.fields << field;
    result.endsInsideQuotes = quoting;
    return result;
}

DelimitedTextReader::Rows DelimitedTextReader::recordsFromString(const QString& text, const QString& fileName) {
    Rows rows;
    appendRecordsFromString(rows, text, fileName);
    return rows;
}

bool DelimitedTextReader::appendRecordsFromString(Rows& rows, const QString& text, const QString& fileName) {
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype lineNumber = 0;
    const QString where = fileName.isEmpty() ? QString() : fileName + QStringLiteral(", ");
    // Answers false so that a bound can be reported and the reading ended in one statement; the
    // rows added so far stay in place.
    auto stop = [&](const QString& reason) {
        if (m_readError.isEmpty())
            m_readError = QStringLiteral("The file cannot be read: %1").arg(reason);
        return false;
    };
    while (start < n) {
        // Lines are cut before quotes are looked at, so a quoted field cannot run over a line end;
        // such a line is noted as malformed below.
        qsizetype end = start;
        while (end < n && !isLineEnd(text[end]))
            ++end;
        ++lineNumber;
        const QStringView line = QStringView(text).mid(start, end - start);
        // An empty line makes no row, but it has been counted, so the line numbers in messages
        // match the file.
        if (!line.isEmpty()) {
            if (rows.size() >= m_limits.rows)
                return stop(QStringLiteral("%1it has more than %2 rows.").arg(where).arg(m_limits.rows));
            const Line parsed = newRecordFromString(line);
            if (parsed.tooManyFields)
                return stop(QStringLiteral("%1line %2 has more than %3 fields.")
                                .arg(where)
                                .arg(lineNumber)
                                .arg(m_limits.columns));
            if (parsed.fieldTooLong)
                return stop(QStringLiteral("%1line %2 has a field longer than %3 characters.")
                                .arg(where)
                                .arg(lineNumber)
                                .arg(m_limits.fieldLength));
            if (parsed.endsInsideQuotes) {
                m_malformedLines
                    << QStringLiteral("%1line %2: a quoted field does not end on its line.").arg(where).arg(lineNumber);
            } else if (m_firstRowFieldCount >= 0 && parsed.fieldCount != m_firstRowFieldCount) {
                m_malformedLines << QStringLiteral("%1line %2 has %3 fields; the first row has %4.")
                                        .arg(where)
                                        .arg(lineNumber)
                                        .arg(parsed.fieldCount)
                                        .arg(m_firstRowFieldCount);
            }
            // Kept between calls, so the first row of the first file sets the width that later
            // files are compared with as well.
            if (m_firstRowFieldCount < 0)
                m_firstRowFieldCount = parsed.fieldCount;
            rows.append(parsed.fields);
        }
        start = end;
        // A carriage return with a line feed is one line end. In "a\r\nb" the line ends at 1, this
        // step goes to 2 and the next to 3, the "b"; otherwise every such line would count as two.
        if (start < n && text[start] == u'\r' && start + 1 < n && text[start + 1] == u'\n')
            ++start;
        if (start < n)
            ++start;
    }
    return true;
}

void DelimitedTextReader::noteRows(qsizetype from) {
    // The widest row decides; starting at the new rows spares those already measured.
    for (qsizetype row = from; row < m_records.size(); ++row)
        m_numberOfAttributes = std::max(m_numberOfAttributes, uint32_t(m_records.fieldCount(row)));
    setProgressRange({0, uint32_t(m_records.size())});
}

void DelimitedTextReader::insertInRecords(const Rows& rows) {
    const qsizetype from = m_records.size();
    for (qsizetype row = 0; row < rows.size(); ++row)
        m_records.append(rows.row(row));
    noteRows(from);
}

void DelimitedTextReader::loadFormatters() {
    if (m_relation.isEmpty())
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("DelimitedTextReader can't load formatters without a relation."));
    const QStringList known = DelimitedText::attributeKeysForClass(m_recordClass);
    // Stays as long as m_attributes, with an empty string for an unknown column, so that positions
    // still match the fields of a row. Dropping the column instead would shift every value behind
    // it.
    m_usableKeys.clear();
    for (const QString& key : std::as_const(m_attributes)) {
        if (!key.isEmpty() && !known.contains(key)) {
            log::warning(QStringLiteral("Warning: the column \"%1\" names nothing a %2 has; it is skipped.")
                             .arg(key, m_recordClass));
            m_usableKeys << QString();
        } else {
            m_usableKeys << key;
        }
    }
    const QStringList sample = sampleValues();
    m_formatters = DelimitedText::formattersForKeys(
        m_recordClass, m_usableKeys, *this,
        [&](const QString& key) {
            // Each date column is judged by its own cell in the first data row; a row too short
            // for the column gives an empty sample.
            const qsizetype column = m_usableKeys.indexOf(key);
            return dateFormatStringWithSampleDate(column >= 0 && column < sample.size() ? sample[column] : QString());
        },
        true);
}

QString DelimitedTextReader::keyOfColumn(qsizetype column) const {
    return column < m_usableKeys.size() ? m_usableKeys[column] : QString();
}

Object* DelimitedTextReader::internaliseNext() {
    // Both checks come before anything is inserted, so a file with a damaged line adds no objects
    // from here. Of several malformed lines the first is named.
    if (!m_readError.isEmpty())
        Exception::raise(ExceptionName::Generic, m_readError);
    if (!m_malformedLines.isEmpty())
        Exception::raise(ExceptionName::Generic,
                         QStringLiteral("The file cannot be read: %1").arg(m_malformedLines.first()));
    if (m_attributes.isEmpty() && m_usesTitleRow && !m_records.isEmpty()) {
        // The relation has to be there first, since setAttributes loads the formatters, which
        // raises without one.
        if (m_relation.isEmpty())
            setRelation(DocumentRelation::Entries);
        setAttributes(m_records.first());
    }
    if (m_relation.isEmpty())
        setRelation(DocumentRelation::Entries);
    // Keys and attributes differ in number when the formatters have not yet been loaded for these
    // columns.
    if (m_usableKeys.size() != m_attributes.size())
        loadFormatters();
    const qsizetype row = progressRange().location;
    // Entries go their own way because one step may use up several rows there; elsewhere a step is
    // one row.
    return m_relation == u"entries" ? internaliseTransactionAtIndex(row) : internaliseRecordAtIndex(row);
}

ManagedObject* DelimitedTextReader::newObjectWithValues(const QStringList& values) {
    ManagedObject* object = document()->managedObjectContext()->insert(m_recordClass);
    loadObject(object, values);
    return object;
}

Object* DelimitedTextReader::internaliseRecordAtIndex(qsizetype index) {
    AccountingLibrary* library = document()->accountingLibrary();
    ManagedObject* object = newObjectWithValues(m_records.row(index));
    if (auto* account = dynamic_cast<LedgerAccount*>(object)) {
        library->generalLedger()->addAccountsObject(account);
    } else if (auto* currency = dynamic_cast<Currency*>(object)) {
        Currency* home = library->homeCurrency();
        // The code or the name alone is enough, ignoring case. The row's other values are not
        // carried over to the home currency.
        const bool isHome = home && (currency->currencyCode().compare(home->currencyCode(), Qt::CaseInsensitive) == 0 ||
                                     currency->name().compare(home->name(), Qt::CaseInsensitive) == 0);
        if (isHome) {
            // The home currency is there already; a second one would only confuse matching.
            document()->managedObjectContext()->deleteObject(currency);
            object = home;
        } else {
            library->addCurrenciesObject(currency);
        }
    }
    setProgressRange({uint32_t(index + 1), progressRange().length});
    return object;
}

Object* DelimitedTextReader::internaliseTransactionAtIndex(qsizetype index) {
    ObjectContext* context = document()->managedObjectContext();
    const QStringList values = m_records.row(index);
    // A temporary entry that holds the leg while its row is loaded. The date, the explanation and
    // any further legs found on it afterwards are taken over; then it is emptied and deleted.
    auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
    auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    entry->addTransactionsObject(leg);
    loadObject(leg, values);
    const QDateTime date = entry->date();
    const QString explanation = entry->explanation();
    QList<LedgerTransaction*> siblings;
    for (LedgerTransaction* other : entry->transactions())
        if (other != leg)
            siblings << other;
    entry->setTransactions({});
    qsizetype next = index + 1;
    const qsizetype groupColumn = m_usableKeys.indexOf(JournalEntryKey);
    if (groupColumn >= 0 && groupColumn < values.size() && !values[groupColumn].isEmpty()) {
        const QString group = values[groupColumn];
        // When rows are grouped, the other legs come from the following rows, so those that
        // loading the first row produced have to go.
        for (LedgerTransaction* forgotten : std::as_const(siblings))
            context->deleteObject(forgotten);
        siblings.clear();
        // Only neighbouring rows are joined: for the groups 7, 7, 8 the first step ends with next
        // at 2, and a later 7 would start a new entry. Date and explanation were read above, from
        // the first row alone.
        while (next < m_records.size() && groupColumn < m_records.fieldCount(next) &&
               m_records.field(next, groupColumn) == group) {
            auto* more = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            loadObject(more, m_records.row(next));
            siblings << more;
            ++next;
        }
    }
    // Asked before the journal entry is made, because it deletes the legs of a row that cannot be
    // kept.
    const bool leftOut = leavesOutRow(index, leg, siblings);
    if (!leftOut)
        addJournalEntryForTransaction(leg, date, explanation, siblings);
    context->deleteObject(entry);
    // Moves past the whole group even when it is left out, so its remaining rows are not read
    // again as entries of their own.
    setProgressRange({uint32_t(next), progressRange().length});
    return leftOut ? nullptr : leg;
}

void DelimitedTextReader::noteUnkeptValue(const QString& field, const QString& problem) {
    // The first unusable amount is the one reported for a row or its group.
    if (m_unkeptValue.isEmpty())
        m_unkeptValue = {field, problem};
}

bool DelimitedTextReader::leavesOutRow(qsizetype index, LedgerTransaction* leg,
                                       const QList<LedgerTransaction*>& siblings) {
    // Taken and cleared in one step, so the next row starts without it. One unusable amount in any
    // row of a group leaves out the whole group, as the remaining legs would be an incomplete
    // entry.
    const QStringList unkept = std::exchange(m_unkeptValue, {});
    if (unkept.isEmpty())
        return false;
    endRecordReads();
    leftOutRecords().add(LeftOutRecords::note(localizedString(QStringLiteral("The row %1")).arg(index + 1),
                                              localizedString(QStringLiteral("amount")), unkept[0], unkept[1]));
    ObjectContext* context = document()->managedObjectContext();
    context->deleteObject(leg);
    for (LedgerTransaction* sibling : siblings)
        context->deleteObject(sibling);
    return true;
}

LedgerAccount* DelimitedTextReader::accountNamed(const QString& name) {
    Ledger* ledger = document()->accountingLibrary()->generalLedger();
    // Names must match exactly, including case. A new account joins the ledger at once, so later
    // rows with the same name find it.
    for (LedgerAccount* account : ledger->accounts())
        if (account->name() == name)
            return account;
    auto* account = document()->managedObjectContext()->insert<LedgerAccount>(LedgerAccount::EntityName);
    account->setName(name);
    ledger->addAccountsObject(account);
    return account;
}

Currency* DelimitedTextReader::currencyWithCode(const QString& text) {
    // Codes are compared in capitals, so "eur" and "EUR" reach the same currency.
    const QString code = text.toUpper();
    AccountingLibrary* library = document()->accountingLibrary();
    for (Currency* currency : library->currencies())
        if (currency->currencyCode() == code)
            return currency;
    auto* currency = document()->managedObjectContext()->insert<Currency>(Currency::EntityName);
    currency->setName(nextUntitledNameForObject(currency));
    currency->setCurrencyCode(code);
    library->addCurrenciesObject(currency);
    return currency;
}

void DelimitedTextReader::loadObject(ManagedObject* object, const QStringList& values) {
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    // A row can be shorter than the keys, for example when its last cell is empty; the properties
    // without a cell keep the values they have.
    const qsizetype columns = std::min(m_usableKeys.size(), values.size());
    for (qsizetype column = 0; column < columns; ++column) {
        const QString key = keyOfColumn(column);
        if (key.isEmpty() || key == JournalEntryKey)
            continue;
        const QString& field = values[column];
        if (const auto formatter = m_formatters.value(key)) {
            QVariant value;
            QString error;
            // Just the money of a transaction can cause a row to be left out. Elsewhere an
            // unreadable value is logged and the property stays unset.
            const bool money = leg && dynamic_cast<MoneyFormatter*>(formatter.get());
            if (!formatter->getObjectValue(&value, field, &error)) {
                log::warning(QStringLiteral("Warning: \"%1\" is no value for %2: %3").arg(field, key, error));
                if (money)
                    noteUnkeptValue(field, LeftOutRecords::notANumberProblem());
                continue;
            }
            // The text was accepted but stands for no value, so the property is left alone.
            if (!value.isValid())
                continue;
            if (value.metaType() == QMetaType::fromType<Decimal>()) {
                if (money) {
                    const Decimal read = value.value<Decimal>();
                    if (const QString problem = LeftOutRecords::amountProblem(read); !problem.isEmpty()) {
                        noteUnkeptValue(field, problem);
                        continue;
                    }
                    // A zero is kept as zero, whatever sign the file gave it.
                    if (read.isZero())
                        value = QVariant::fromValue(Decimal());
                }
                // The import document rounds by its own currency; the account the leg reaches may keep more.
                if (leg && key == u"amount")
                    setReadAmount(value.value<Decimal>(), leg);
                // The property takes a double; a leg's amount has been handed on above as the
                // exact decimal.
                value = value.value<Decimal>().toDouble();
            }
            object->setValueForKey(value, key);
        } else if (key == u"account" || key == u"transferAccount") {
            LedgerAccount* account = accountNamed(field);
            if (key == u"account" && leg)
                leg->setAccount(account);
            else if (leg)
                leg->setTransferAccount(account);
            else
                object->setValueForKey(QVariant::fromValue<Object*>(account), key);
        } else if (key == u"currency" || key == u"originalCurrency") {
            Currency* currency = currencyWithCode(field);
            if (leg && key == u"originalCurrency")
                leg->setOriginalCurrency(currency);
            else if (auto* account = dynamic_cast<LedgerAccount*>(object))
                account->setCurrency(currency);
            else
                object->setValueForKey(QVariant::fromValue<Object*>(currency), key);
        } else {
            object->setValueForKey(field, key);
        }
    }
    // Done after the loop, because the name may stand in any column.
    if (auto* account = dynamic_cast<LedgerAccount*>(object); account && account->name().isEmpty())
        account->setName(nextUntitledNameForObject(account));
    if (auto* currency = dynamic_cast<Currency*>(object); currency && currency->name().isEmpty())
        currency->setName(nextUntitledNameForObject(currency));
}

} // namespace wf
