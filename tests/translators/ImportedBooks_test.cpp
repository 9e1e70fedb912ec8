// The books each reader files, every value of every entry, leg and account, as they stand in
// tests/fixtures/translators/imported-books.txt. WF_RECORD_IMPORTED_BOOKS=1 writes the file afresh when a change of
// behaviour is meant.
#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Decimal.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/AttributeDescription.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/RelationshipDescription.h"
#include "support/Fixtures.h"
#include "support/LocalTime.h"
#include "support/TestClock.h"
#include "translators/DelimitedTextReader.h"
#include "translators/Translator.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace wf;

namespace {

// Reached by stepping up out of the shared fixtures directory; the OFX sample and the expected
// text come from fixturePath instead.
const QString BooksDir = test::fixturesDirectory() + QStringLiteral("/../translators/fixtures");

// Gives one value a form that can be compared as text. The type is tested before the general
// toString() at the end, since doubles, decimals, dates and object pointers each need their own
// form to lose nothing.
QString valueText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QStringLiteral("-");
    // The written time shows the wall clock and the milliseconds after "@" pin the instant, so a
    // shift of zone shows even where the wall clock reads the same.
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime d = value.toDateTime();
        return d.toString(Qt::ISODateWithMs) + QStringLiteral("@") + QString::number(d.toMSecsSinceEpoch());
    }
    // Seventeen significant digits tell any two doubles apart: 0.1 is written as
    // 0.10000000000000001, so a rounding difference in the last bit is not hidden.
    if (value.metaType() == QMetaType::fromType<double>())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    // Related objects are named, not expanded: an account by its name, a currency by its code,
    // anything else by its entity. Expanding them would follow relationships from object to object
    // and might never end.
    if (value.metaType() == QMetaType::fromType<Object*>()) {
        // The cast gives null both for a null pointer and for an object that is not a
        // ManagedObject; both are written as "-".
        auto* object = dynamic_cast<ManagedObject*>(value.value<Object*>());
        if (!object)
            return QStringLiteral("-");
        if (auto* account = dynamic_cast<LedgerAccount*>(object))
            return QStringLiteral("account:") + account->name();
        if (auto* currency = dynamic_cast<Currency*>(object))
            return QStringLiteral("currency:") + currency->currencyCode();
        return object->entity()->name();
    }
    return value.toString();
}

// Every stored value of an object and its to-one relationships, by key.
QString objectText(ManagedObject* object) {
    QStringList fields;
    for (const AttributeDescription* attribute : object->entity()->attributes())
        fields << attribute->name() + QStringLiteral("=") + valueText(object->valueForKey(attribute->name()));
    // To-many relationships are written as a count, such as "transactions#2". The journalEntry
    // link is left out because a leg is printed beneath its entry, and valueText would add nothing
    // but the entity's name.
    for (const RelationshipDescription* relationship : object->entity()->relationships()) {
        if (relationship->isToMany())
            fields << relationship->name() + QStringLiteral("#") +
                          QString::number(object->objectsForKey(relationship->name()).size());
        else if (relationship->name() != QStringLiteral("journalEntry"))
            fields << relationship->name() + QStringLiteral("=") + valueText(object->valueForKey(relationship->name()));
    }
    return fields.join(QLatin1Char(' '));
}

// The books as text: accounts, then entries with their legs, each sorted, and the number of every kind.
QStringList dump(AccountingDocument& document) {
    // Sorting makes the text independent of the order in which the store returns objects, so a
    // change of order alone does not fail the comparison; objectIds is there for order.
    ObjectContext& context = *document.managedObjectContext();
    QStringList out;
    QStringList accounts;
    for (LedgerAccount* account : document.accountingLibrary()->accounts())
        accounts << QStringLiteral("account ") + objectText(account);
    accounts.sort();
    out += accounts;
    QStringList entries;
    for (ManagedObject* object : context.executeFetch(FetchRequest(JournalEntry::EntityName))) {
        auto* entry = static_cast<JournalEntry*>(object);
        QStringList legs;
        for (LedgerTransaction* leg : entry->transactions())
            legs << QStringLiteral("  leg ") + objectText(leg);
        // Legs are sorted before they are joined to their entry. Otherwise two equal entries with
        // their legs in another order would give different text and also sort differently among
        // the entries.
        legs.sort();
        // An entry and its legs form a single string with line ends inside, so sorting the entries
        // cannot part a leg from its entry.
        entries << QStringLiteral("entry ") + objectText(entry) + QLatin1Char('\n') + legs.join(QLatin1Char('\n'));
    }
    entries.sort();
    out += entries;
    // The counts come from the whole context, not from the library or the entries, so they also
    // show objects the listing above does not reach, such as a leg without an entry.
    for (const QString& entity : {JournalEntry::EntityName, LedgerTransaction::EntityName, LedgerAccount::EntityName})
        out << QStringLiteral("count %1 %2").arg(entity).arg(context.executeFetch(FetchRequest(entity)).size());
    return out;
}

// The file is closed when this returns, so a reader sees all its bytes. The path is good for as
// long as dir lives, since QTemporaryDir removes its contents when it is destroyed.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Each object of the books by its entity and serial, in the order the context made them.
QStringList objectIds(AccountingDocument& document) {
    // Left unsorted on purpose of comparison: two reads that make the same objects in another
    // order give different lists here, though dump gives the same text for both.
    QStringList out;
    ObjectContext& context = *document.managedObjectContext();
    for (const QString& entity : {JournalEntry::EntityName, LedgerTransaction::EntityName, LedgerAccount::EntityName})
        for (ManagedObject* object : context.executeFetch(FetchRequest(entity)))
            out << QStringLiteral("id %1 %2").arg(entity).arg(object->objectId().serial);
    return out;
}

// Reads one file into a fresh untitled document, so no source sees accounts or entries of another.
// Returns the finish status, the object ids if asked for, and then the dump; the ids are off by
// default and so stay out of the recorded text.
QStringList importedBooks(FourCharCode format, const QString& path,
                          const std::function<void(Translator&)>& prepare = {}, bool withIds = false) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    auto reader = Translator::make(format, Translator::Read);
    reader->setDocument(document.get());
    reader->setImportFiles({path});
    // Runs once the document and the file are set and before the read starts, so a reader's own
    // settings are in place for the first record.
    if (prepare)
        prepare(*reader);
    // Stays 0 if no finish notification arrives from this reader.
    int status = 0;
    NotificationObservation finish(Translator::DidFinishNotification, reader.get(), [&](const Notification& n) {
        status = n.userInfo.value(Translator::StatusKey).toInt();
    });
    // The status is used on the next line, so the read has to be finished, and its notification
    // delivered, when this call returns.
    reader->internaliseInBackground(false);
    QStringList out{QStringLiteral("status %1").arg(status)};
    if (withIds)
        out += objectIds(*document);
    return out + dump(*document);
}

// Two bank accounts whose transfers are written on both sides, categories, splits with transfers among them,
// cleared marks and cheque numbers.
QByteArray generatedQif() {
    // The seed is fixed and the engine's sequence is set by the C++ standard, so the file is the
    // same on every platform. Plain remainders are used because the results of the standard
    // distributions may differ between libraries. An added or removed draw changes the amounts and
    // categories after it, and with them the recorded books.
    std::mt19937 random(30);
    const char* categories[] = {"Groceries", "Salary", "Fuel", "Rent", "Interest"};
    QByteArray checking = "!Account\nNChecking\nTBank\n^\n!Type:Bank\n";
    QByteArray savings = "!Account\nNSavings\nTBank\n^\n!Type:Bank\n";
    for (int i = 0; i < 300; ++i) {
        // Two records share a day, and 300 records run from 1 January to 30 May 2023, across the
        // change to summer time in Paris.
        const QByteArray date = QDate(2023, 1, 1).addDays(i / 2).toString(QStringLiteral("MM/dd/yyyy")).toLatin1();
        // Amounts run from -1000.00 to 999.99. The cast to a signed type comes before the
        // subtraction, as an unsigned remainder below 100000 would wrap round.
        const QByteArray amount = QByteArray::number(double(qint64(random() % 200000) - 100000) / 100.0, 'f', 2);
        // Works on the text, so both sides of a transfer carry the same digits: "-12.50" gives
        // "12.50" and "12.50" gives "-12.50".
        const QByteArray negated = amount.startsWith('-') ? amount.mid(1) : "-" + amount;
        // Every third record goes to savings. Case 3 compares this reference's address to find the
        // other account for its transfer line.
        QByteArray& own = i % 3 == 2 ? savings : checking;
        switch (i % 5) {
        case 0:
        case 1:
            own += "D" + date + "\nT" + amount + "\nPPayee " + QByteArray::number(i % 7) + "\nL" +
                   categories[random() % 5] + "\n^\n";
            break;
        case 2: // a transfer written on both sides
            checking += "D" + date + "\nT" + amount + "\nPMove\nL[Savings]\n^\n";
            savings += "D" + date + "\nT" + negated + "\nPMove\nL[Checking]\n^\n";
            break;
        // The lines -60.00 and -40.00 add up to the record's -100.00. This transfer is written on
        // one side, unlike those of case 2, so no matching record stands in the other account.
        case 3: // a split with a transfer among its lines
            own += "D" + date + "\nT-100.00\nCX\nN" + QByteArray::number(1000 + i) +
                   "\nPSplit\nSGroceries\n$-60.00\nEfood\nS[" + (&own == &checking ? "Savings" : "Checking") +
                   "]\n$-40.00\n^\n";
            break;
        default: // no category
            own += "D" + date + "\nT" + amount + "\nPCash\n^\n";
            break;
        }
    }
    // Checking stands whole before savings, so its transfers name Savings before that account's
    // own header is read, and their far sides come much later.
    return checking + savings;
}

struct Source {
    const char* name;
    FourCharCode format;
    QString path;
    std::function<void(Translator&)> prepare;
};

} // namespace

TEST(ImportedBooks, EachReaderFilesTheSameBooks) {
    // The dump holds local times and epoch milliseconds, so the zone has to be fixed: midnight on
    // 2 January in Paris is 23:00 UTC on the day before.
    test::ScopedTimeZone zone("Europe/Paris");
    test::TestClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
    QTemporaryDir dir;
    // Rows with the same group are the legs of one entry; g1 has -30.00, 20.00 and 10.00, which
    // add up to zero. The first row has no group, and g2 has a single leg. The quoted amount holds
    // a comma that must not split the field.
    const QString csv = writeFile(dir, QStringLiteral("books.csv"),
                                  "date,account,amount,name,group,transfer\n"
                                  "01/02/2024,Checking,\"-1,234.56\",Rent,,\n"
                                  "01/03/2024,Checking,-30.00,Split,g1,\n"
                                  "01/03/2024,Food,20.00,Split,g1,\n"
                                  "01/03/2024,Fuel,10.00,Split,g1,\n"
                                  "01/04/2024,Checking,5.25,Refund,g2,\n"
                                  "01/05/2024,Checking,2500.00,Pay,g3,\n"
                                  "01/05/2024,Salary,-2500.00,Pay,g3,\n"
                                  "01/06/2024,Salary,-100.00,Bonus,g4,\n"
                                  "01/06/2024,Checking,100.00,Bonus,g4,\n"
                                  // the far side of a transfer read before, from the category's side
                                  "01/05/2024,Salary,-2500.00,Pay,g5,\n"
                                  "01/05/2024,Checking,2500.00,Pay,g5,\n"
                                  "01/07/2024,Checking,-80.00,Fuel,g6,\n"
                                  "01/07/2024,Fuel,80.00,Fuel,g6,\n"
                                  "01/07/2024,Fuel,80.00,Fuel,g7,\n"
                                  "01/07/2024,Checking,-80.00,Fuel,g7,\n");
    const Source sources[] = {
        {"books.qif", Translator::QIF, BooksDir + QStringLiteral("/books.qif"), {}},
        {"generated.qif", Translator::QIF, writeFile(dir, QStringLiteral("generated.qif"), generatedQif()), {}},
        {"checking.ofx",
         Translator::OFX,
         test::fixturePath(QStringLiteral("translators")) + QStringLiteral("/checking.ofx"),
         {}},
        {"books.csv", Translator::CSV, csv,
         [](Translator& t) {
             // The cast is unchecked, so this preparation belongs with a format for which
             // Translator::make gives a DelimitedTextReader.
             auto& reader = static_cast<DelimitedTextReader&>(t);
             reader.setUsesTitleRow(true);
             reader.setRelation(QStringLiteral("entries"));
             // Attributes go by column position: "group" feeds journalEntry, and the sixth column,
             // "transfer", has none.
             reader.setAttributes({"entryDate", "account", "amount", "name", "journalEntry"});
         }},
    };
    QStringList books;
    for (const Source& source : sources) {
        books << QStringLiteral("== ") + QString::fromLatin1(source.name);
        books += importedBooks(source.format, source.path, source.prepare);
    }
    const QString expectedPath = test::fixturePath(QStringLiteral("translators/imported-books.txt"));
    const QString actual = books.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // Any value records, even 0, since the test is whether the variable is set. The run then
    // returns without comparing, so the new file has to be read through by a person.
    if (qEnvironmentVariableIsSet("WF_RECORD_IMPORTED_BOOKS")) {
        QFile out(expectedPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual.toUtf8());
        return;
    }
    // Opened without text translation, so the fixture must keep bare \n line ends; a \r would stay
    // on the line and fail the comparison.
    QFile in(expectedPath);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << expectedPath.toStdString();
    const QStringList expected = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    const QStringList lines = actual.split(QLatin1Char('\n'));
    // Stops at the first difference, because one line too many would make all later lines differ
    // as well. The size check after the loop catches text that merely goes on longer.
    for (qsizetype i = 0; i < std::min(expected.size(), lines.size()); ++i)
        ASSERT_EQ(lines[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(lines.size(), expected.size());
}

// Where no one observes updates, a QIF record's entry is made with its date; where someone does, with now and then
// the date. The books are the same, object for object and in the same order.
TEST(ImportedBooks, AQifReadFilesTheSameBooksWhetherOrNotUpdatesAreObserved) {
    test::ScopedTimeZone zone("Europe/Paris");
    test::TestClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
    QTemporaryDir dir;
    // A record whose date comes after its other fields, one without a date and one with a date that is refused.
    const QString odd = writeFile(dir, QStringLiteral("odd.qif"),
                                  "!Type:Bank\nT-5.00\nD01/02/2024\nLFood\n^\nT-6.00\nPNo date\n^\n"
                                  "D13/45/2024\nT-7.00\n^\nD01/03/2024\nT-8.00\nLFood\n^\n");
    const QString paths[] = {BooksDir + QStringLiteral("/books.qif"),
                             writeFile(dir, QStringLiteral("generated.qif"), generatedQif()), odd};
    for (const QString& path : paths) {
        // Has to come before the observation below is made. That observation ends with the loop
        // body, so the next path starts unobserved again.
        const QStringList unobserved = importedBooks(Translator::QIF, path, {}, true);
        int updates = 0;
        NotificationObservation watch(Notifying::DidUpdateNotification, nullptr,
                                      [&](const Notification&) { ++updates; });
        const QStringList observed = importedBooks(Translator::QIF, path, {}, true);
        // Without this the comparison could pass for nothing: if no update was heard, both reads
        // may have gone the same way.
        EXPECT_GT(updates, 0) << path.toStdString();
        EXPECT_EQ(observed, unobserved) << path.toStdString();
    }
}
