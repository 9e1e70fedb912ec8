/*
 * Tests delimited text in both directions: splitting lines into fields and rows, importing files
 * into a new document, and writing objects out as lines. The parsing tests use a bare reader and
 * need no document. The import tests go through Read, which writes the bytes to a file, runs the
 * import and keeps the finish status, where 1 is an import that went through and 2 one that
 * failed. The writer tests give a document, a relation and its keys, then compare the whole text.
 */
#include "translators/DelimitedTextReader.h"
#include "translators/DelimitedTextWriter.h"

#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "translators/DelimitedText.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace wf;

namespace {

// The file object closes at the end of this function, so the bytes are on disk before a reader
// opens the path. The fixed name matters: the tests of the bounds look for "in.csv" in the failure
// reason. The folder belongs to the caller and has to stay until the read is over.
QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("in.csv"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The cast is not checked, so the format has to be one that Translator::make answers with a
// delimited text reader.
std::shared_ptr<DelimitedTextReader> makeReader(FourCharCode format = Translator::CSV) {
    return std::static_pointer_cast<DelimitedTextReader>(Translator::make(format, Translator::Read));
}

// Reads the bytes into a new document; answers the finish status and reason.
struct Read {
    // Declared before the reader, because members go in reverse order: the reader holds a bare
    // pointer to the document and is let go first.
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    std::shared_ptr<DelimitedTextReader> reader = makeReader();
    // Stays 0 when no finish notification arrives, a value that matches neither expected outcome.
    int status = 0;
    QString reason;
    // The whole import happens in the constructor, so a test can look at the status, the reader
    // and the document as soon as the object exists.
    Read(const QByteArray& bytes, const QString& relation, const QStringList& keys, bool titleRow = false,
         const std::optional<DelimitedTextReader::Limits>& limits = {}) {
        QTemporaryDir dir;
        if (limits)
            reader->setLimits(*limits);
        reader->setDocument(document.get());
        reader->setImportFiles({writeFile(dir, bytes)});
        reader->setUsesTitleRow(titleRow);
        reader->setRelation(relation);
        // Without keys the reader is left to take its attributes from the title row.
        if (!keys.isEmpty())
            reader->setAttributes(keys);
        // Observes before the import starts, and only this reader, so that the finish cannot be
        // missed or mistaken for another reader's.
        NotificationObservation finish(Translator::DidFinishNotification, reader.get(), [this](const Notification& n) {
            status = n.userInfo.value(Translator::StatusKey).toInt();
            reason = n.userInfo.value(Translator::ReasonKey).toString();
        });
        // The import must not go on in the background: the folder with the file and the
        // observation both end with this constructor, so a later finish would go unrecorded.
        reader->internaliseInBackground(false);
    }
    // The first account of that name, or null, which tests use to show that a failed import made
    // nothing.
    LedgerAccount* account(const QString& name) {
        for (LedgerAccount* a : document->accountingLibrary()->accounts())
            if (a->name() == name)
                return a;
        return nullptr;
    }
};

} // namespace

TEST(DelimitedTextReader, FieldsFollowTheQuotingRules) {
    // The count and the list can differ: an empty last field is counted but not kept, so "a,b,"
    // has a count of 3 and two fields, while the empty field inside "a,,b" stays.
    struct Case {
        const char* line;
        QStringList fields;
        qsizetype count;
        bool open;
    };
    // Quotes only switch quoting on and off and are dropped, even when doubled; a backslash keeps
    // the next quote or comma as text. A backslash with nothing after it disappears, and spaces
    // around a field stay.
    const Case cases[] = {
        {"a,\"b,c\",d", {"a", "b,c", "d"}, 3, false},
        {"a,,b", {"a", "", "b"}, 3, false},
        {"a,b,", {"a", "b"}, 3, false},
        {"a,\"\"", {"a"}, 2, false},
        {"\"say \"\"hi\"\"\"", {"say hi"}, 1, false},
        {"a\\\"b", {"a\"b"}, 1, false},
        {"a\\,b,c", {"a,b", "c"}, 2, false},
        {"a,b\\", {"a", "b"}, 2, false},
        {"a,\"b", {"a", "b"}, 2, true},
        {"  x ,y", {"  x ", "y"}, 2, false},
    };
    DelimitedTextReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto line = reader.newRecordFromString(QString::fromLatin1(c.line));
        EXPECT_EQ(line.fields, c.fields);
        EXPECT_EQ(line.fieldCount, c.count);
        EXPECT_EQ(line.endsInsideQuotes, c.open);
    }
    // With a tab as delimiter the comma is ordinary text and needs no quotes.
    reader.setDelimiter(u'\t');
    EXPECT_EQ(reader.newRecordFromString(u"a,b\tc").fields, QStringList({"a,b", "c"}));
}

TEST(DelimitedTextReader, LinesRowsAndMalformedLines) {
    DelimitedTextReader reader;
    // CR LF, a lone CR and the Unicode line separator each end a line, and the blank line makes no
    // row.
    const auto rows = reader.recordsFromString(QStringLiteral("a,b\r\n\r\nc,d\re,f\u2028g,h"));
    EXPECT_EQ(rows.toList(), QList<QStringList>({{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}}));
    EXPECT_TRUE(reader.malformedLines().isEmpty());

    DelimitedTextReader uneven;
    uneven.recordsFromString(QStringLiteral("a,b,c\n1,234.56,x,y\n\"open,2,3\n"));
    ASSERT_EQ(uneven.malformedLines().size(), 2);
    EXPECT_TRUE(uneven.malformedLines()[0].contains(QStringLiteral("line 2 has 4 fields; the first row has 3")));
    EXPECT_TRUE(uneven.malformedLines()[1].contains(QStringLiteral("line 3")));

    DelimitedTextReader wide;
    // 1023 commas part 1024 fields; the last is empty and not kept, so the row holds 1023. The
    // reader's own limits let this pass.
    const auto many = wide.recordsFromString(QString(1023, u','));
    ASSERT_EQ(many.size(), 1);
    EXPECT_EQ(many.fieldCount(0), 1023);
    EXPECT_TRUE(wide.readError().isEmpty());
}

// A hostile file stops at the first bound it passes: the read fails naming the bound, nothing is made, and what
// was read before stays bounded. The limits are lowered so the files stay small.
TEST(DelimitedTextReader, BoundsStopHostileFilesWithAReason) {
    // In order: fields in a line, characters in a field, and rows.
    const DelimitedTextReader::Limits small{8, 16, 5};
    // The rows kept are those finished before the bound was passed, so a wide second line leaves
    // one. Commas inside quotes are a single field, which is why the quoted case fails on length
    // and not on the number of fields. The last two cases sit exactly on the bounds, with five
    // rows, and with eight fields of which the first has 16 characters, and must pass.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
        qsizetype rowsKept;
    } cases[] = {
        {"a line of commas", QByteArray(100000, ','), "line 1 has more than 8 fields", 0},
        {"wide second line", "a,b\n" + QByteArray(20, ',') + "\n", "line 2 has more than 8 fields", 1},
        {"a long field", "a,b\nc," + QByteArray(17, 'x') + "\n", "line 2 has a field longer than 16 characters", 1},
        {"a long quoted field", "\"" + QByteArray(100000, ',') + "\"\n", "longer than 16 characters", 0},
        {"too many rows", QByteArray("a,b\n").repeated(6), "more than 5 rows", 5},
        {"rows at the bound", QByteArray("a,b\n").repeated(5), nullptr, 5},
        {"fields and length at the bound", "1234567890123456,b,c,d,e,f,g,h\n", nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read read(c.bytes, QStringLiteral("accounts"), {"name", "accountNumber"}, false, small);
        EXPECT_EQ(read.reader->records().size(), c.rowsKept);
        if (!c.reason) {
            EXPECT_TRUE(read.reader->readError().isEmpty()) << read.reader->readError().toStdString();
            continue;
        }
        EXPECT_EQ(read.status, 2);
        EXPECT_TRUE(read.reason.contains(QString::fromLatin1(c.reason))) << read.reason.toStdString();
        EXPECT_TRUE(read.reason.contains(QStringLiteral("in.csv"))) << read.reason.toStdString();
        // Several cases have a good row starting with "a" before the bad line; even that row must
        // not become an account.
        EXPECT_EQ(read.account(QStringLiteral("a")), nullptr);
    }
}

// Rows are held in a small multiple of the text, however the fields fall: empty ones, short ones, long ones.
TEST(DelimitedTextReader, RowsTakeASmallMultipleOfTheTextsSize) {
    // The two shapes with many tiny fields are the hard ones. A line of 1000 commas has 1001
    // characters and so may take 12012 bytes, about 12 for each field; "a,b,c,d" with its line end
    // has 8 characters and may take 96 bytes, 24 for each field.
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"empty fields", (QString(1000, u',') + u'\n').repeated(200)},
        {"one-letter fields", QStringLiteral("a,b,c,d\n").repeated(30000)},
        {"one-letter lines", QStringLiteral("a\n").repeated(100000)},
        {"long fields", (QString(60000, u'x') + u',' + QString(60000, u'y') + u'\n').repeated(4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DelimitedTextReader reader;
        const auto rows = reader.recordsFromString(c.text);
        ASSERT_TRUE(reader.readError().isEmpty()) << reader.readError().toStdString();
        ASSERT_GT(rows.size(), 0);
        // At most six times what the text itself takes (two bytes a character), growth of the lists included.
        EXPECT_LE(rows.bytesHeld(), 6 * 2 * c.text.size()) << rows.bytesHeld();
    }
}

TEST(DelimitedTextReader, MalformedFilesFailTheReadAndMakeNothing) {
    // No title row is declared, so the heading counts as a row like the others: it sets the width
    // at two fields, and the third line breaks it. The good row for Cash is refused along with the
    // bad one.
    Read read("name,accountNumber\nCash,1\nBank,2,extra\n", QStringLiteral("accounts"), {"name", "accountNumber"});
    EXPECT_EQ(read.status, 2);
    EXPECT_TRUE(read.reason.contains(QStringLiteral("line 3 has 3 fields"))) << read.reason.toStdString();
    EXPECT_EQ(read.account(QStringLiteral("Cash")), nullptr);
    EXPECT_EQ(read.reader->records().size(), 3); // kept for the preview
}

TEST(DelimitedTextReader, AccountsAndCurrenciesWithTitleRowsAndUnknownKeys) {
    // The keys come from the title row here. The unknown column "bogus" is passed over without
    // failing the import, and the row with no name is called "untitled1".
    Read accounts("name,accountNumber,type,bogus\nSavings,77,Bank,x\n,88,Expense,y\n", QStringLiteral("accounts"), {},
                  true);
    ASSERT_EQ(accounts.status, 1) << accounts.reason.toStdString();
    LedgerAccount* savings = accounts.account(QStringLiteral("Savings"));
    ASSERT_NE(savings, nullptr);
    EXPECT_EQ(savings->accountNumber(), QStringLiteral("77"));
    EXPECT_EQ(savings->type(), fourCC("Bank"));
    LedgerAccount* untitled = accounts.account(QStringLiteral("untitled1"));
    ASSERT_NE(untitled, nullptr);
    // The word in the file is turned into the type's four-character code: Expense becomes Expn.
    EXPECT_EQ(untitled->type(), fourCC("Expn"));
    EXPECT_EQ(accounts.account(QStringLiteral("Title")), nullptr);

    Read currencies("Euro,eur,0.9\nDollar,XYZ,1\n", QStringLiteral("currencies"),
                    {"name", "currencyCode", "exchangeRate"});
    ASSERT_EQ(currencies.status, 1) << currencies.reason.toStdString();
    Currency* home = currencies.document->accountingLibrary()->homeCurrency();
    ASSERT_NE(home, nullptr);
    // Counts rather than stopping at the first match, so that a second Euro would show.
    int euros = 0;
    for (Currency* c : currencies.document->accountingLibrary()->currencies())
        if (c->name() == QStringLiteral("Euro")) {
            ++euros;
            EXPECT_EQ(c->currencyCode(), QStringLiteral("eur"));
            EXPECT_DOUBLE_EQ(c->exchangeRate(), 0.9);
        }
    EXPECT_EQ(euros, 1);
}

TEST(DelimitedTextReader, EntriesAreGroupedAndKeepCents) {
    // The keys are given, so the title row is only skipped; its words "date" and "group" are not
    // the key names. The first amount needs its quotes, or its thousands comma would split the
    // field. Rows that share a group value become legs of one journal entry: the three g1 rows
    // make one entry of -30, 20 and 10.
    Read read("date,account,amount,name,group\n"
              "01/02/2024,Checking,\"-1,234.56\",Rent,\n"
              "01/03/2024,Checking,-30.00,Split,g1\n"
              "01/03/2024,Food,20.00,Split,g1\n"
              "01/03/2024,Fuel,10.00,Split,g1\n"
              "01/04/2024,Checking,5.25,Refund,g2\n",
              QStringLiteral("entries"), {"entryDate", "account", "amount", "name", "journalEntry"}, true);
    ASSERT_EQ(read.status, 1) << read.reason.toStdString();
    LedgerAccount* checking = read.account(QStringLiteral("Checking"));
    ASSERT_NE(checking, nullptr);
    // Rent, Refund and one leg of the split; the other two split legs belong to Food and Fuel.
    ASSERT_EQ(checking->transactions().size(), 3);
    for (LedgerTransaction* leg : checking->transactions()) {
        SCOPED_TRACE(leg->name().toStdString());
        if (leg->name() == QStringLiteral("Rent"))
            EXPECT_DOUBLE_EQ(leg->amount(), -1234.56);
        if (leg->name() == QStringLiteral("Split")) {
            ASSERT_NE(leg->journalEntry(), nullptr);
            EXPECT_EQ(leg->journalEntry()->transactions().size(), 3);
            EXPECT_EQ(leg->journalEntry()->date().date(), QDate(2024, 1, 3));
        }
        // A group of a single row stays an entry with one leg; the import adds no balancing leg.
        if (leg->name() == QStringLiteral("Refund"))
            EXPECT_EQ(leg->journalEntry()->transactions().size(), 1);
    }
}

// A row whose amount the books cannot keep as written, a row of a group among them, is left out with the rows of
// its group and said; "-0" is zero; the rest of the file comes in.
TEST(DelimitedTextReader, RowsWithAmountsTheBooksCannotKeepAreLeftOutAndSaid) {
    Read read("date,account,amount,name,group\n"
              "01/02/2024,Checking,1234567890123456789012345678901234567890,Huge,\n"
              "01/03/2024,Checking,-30.00,Split,g1\n"
              "01/03/2024,Food,99999999999999.99,Split,g1\n"
              "01/04/2024,Checking,NaN,Nothing,\n"
              "01/05/2024,Checking,-0,Zero,\n"
              "01/06/2024,Checking,-12.34,Tea,\n",
              QStringLiteral("entries"), {"entryDate", "account", "amount", "name", "journalEntry"}, true);
    // Leaving rows out does not fail the import; the notes are where the user learns of it.
    ASSERT_EQ(read.status, 1) << read.reason.toStdString();
    // Rows are numbered with the title row as 1. The group g1 gets one note, with the number of
    // its first row, 3, and the amount that could not be kept, which stands on the row after it.
    EXPECT_EQ(read.reader->importNotes(),
              (QStringList{"The row 2 was left out: its amount \"1234567890123456789012345678901234567890\" has more "
                           "digits than the books can keep.",
                           "The row 3 was left out: its amount \"99999999999999.99\" has more digits than the books "
                           "can keep.",
                           "The row 5 was left out: its amount \"NaN\" is not a number."}));
    QStringList legs;
    for (ManagedObject* object :
         read.document->managedObjectContext()->executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        auto* leg = static_cast<LedgerTransaction*>(object);
        legs << QStringLiteral("%1 %2 %3")
                    .arg(leg->account() ? leg->account()->name() : QString(), leg->name(),
                         leg->amountValue().toString());
        // Minus zero compares equal to zero, so only the sign bit can tell them apart.
        if (leg->amount() == 0)
            EXPECT_FALSE(std::signbit(leg->amount())) << "a zero is stored as zero, not as minus zero";
    }
    // The fetch asks for no order, so the lines are sorted before they are compared.
    legs.sort();
    EXPECT_EQ(legs, (QStringList{"Checking Tea -12.34", "Checking Zero 0"}));
}

TEST(DelimitedTextWriter, LinesQuoteTheDelimiterAndReadBack) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    Ledger* ledger = document->accountingLibrary()->generalLedger();
    // Makes an account in the ledger; the three calls below cover a delimiter in the name, a quote
    // mark with a line break in the number, and a missing name.
    auto account = [&](const QString& name, const QString& number) {
        auto* a = context->insert<LedgerAccount>(LedgerAccount::EntityName);
        a->setName(name);
        a->setAccountNumber(number);
        ledger->addAccountsObject(a);
        return a;
    };
    account(QStringLiteral("Food, drink"), QStringLiteral("1"));
    account(QStringLiteral("Say \"hi\""), QStringLiteral("2\nline"));
    account(QString(), QStringLiteral("3"));
    auto writer = std::static_pointer_cast<DelimitedTextWriter>(Translator::make(Translator::CSV, Translator::Write));
    writer->setDocument(document.get());
    writer->setRelation(QStringLiteral("accounts"));
    // An empty key still takes up a column: its title is written and its fields are blank, so the
    // columns after it keep their places.
    writer->setAttributes({"name", "", "accountNumber"});
    writer->setTitles({"Name,1", "Skip", "Number"});
    // Keeps just the accounts that have a number, so that any the new document holds without one
    // stay out of the text.
    QVariantList mine;
    for (const QVariant& v : DelimitedTextWriter::objectsForRelation(QStringLiteral("accounts"), document.get()))
        if (!v.value<Object*>()->valueForKey(QStringLiteral("accountNumber")).toString().isEmpty())
            mine << v;
    writer->externaliseNumberOfRows(10, DelimitedTextWriter::segment(QStringLiteral("accounts"), mine));
    // The nameless account comes first though it was inserted last, so the lines do not follow the
    // order of insertion. The line break in the number is written as a space, which keeps each
    // account on one line.
    EXPECT_EQ(writer->externalRepresentation(),
              QStringLiteral("Name,1,Skip,Number\n,,3\n\"Food, drink\",,1\nSay \"hi\",,2 line\n"));

    // Read back: the same fields, the quoted one without its quotes.
    DelimitedTextReader reader;
    const auto rows = reader.recordsFromString(writer->externalRepresentation());
    // The title line counts as a row here, so the account with the quoted name is row 2.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.row(2), QStringList({"Food, drink", "", "1"}));
}

TEST(DelimitedTextWriter, RatesHaveSevenPlacesAndNoCode) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    auto* currency = document->managedObjectContext()->insert<Currency>(Currency::EntityName);
    currency->setName(QStringLiteral("Euro"));
    currency->setCurrencyCode(QStringLiteral("EUR"));
    currency->setExchangeRate(1.2345678);
    auto writer = std::static_pointer_cast<DelimitedTextWriter>(Translator::make(Translator::TXT, Translator::Write));
    writer->setDocument(document.get());
    writer->setRelation(QStringLiteral("currencies"));
    // The code is set on the currency but not asked for, so it must not turn up in the line.
    writer->setAttributes({"name", "exchangeRate"});
    writer->externaliseNumberOfRows(
        1, DelimitedTextWriter::segment(QStringLiteral("currencies"), {QVariant::fromValue<Object*>(currency)}));
    // The TXT format parts fields with a tab, and with no titles set there is no title line.
    EXPECT_EQ(writer->externalRepresentation(), QStringLiteral("Euro\t1.2345678\n"));
}

TEST(DelimitedTextWriter, EntriesWriteTheOtherSidesAccount) {
    // The import serves to build the entries: g1 has two legs, g2 has three.
    Read read("date,account,amount,name,group\n"
              "01/03/2024,Checking,-30.00,Groceries,g1\n"
              "01/03/2024,Food,30.00,Groceries,g1\n"
              "01/04/2024,Checking,-10.00,Split,g2\n"
              "01/04/2024,Food,4.00,Split,g2\n"
              "01/04/2024,Fuel,6.00,Split,g2\n",
              QStringLiteral("entries"), {"entryDate", "account", "amount", "name", "journalEntry"}, true);
    ASSERT_EQ(read.status, 1) << read.reason.toStdString();
    auto writer = std::static_pointer_cast<DelimitedTextWriter>(Translator::make(Translator::CSV, Translator::Write));
    writer->setDocument(read.document.get());
    writer->setRelation(QStringLiteral("entries"));
    writer->setAttributes({"account", "transferAccount", "name"});
    // Only Checking's legs are written. Each is stored as an Object pointer, because a QVariant
    // remembers the exact pointer type it was given.
    QVariantList legs;
    for (LedgerTransaction* leg : read.account(QStringLiteral("Checking"))->transactions())
        legs << QVariant::fromValue<Object*>(leg);
    writer->externaliseNumberOfRows(10, DelimitedTextWriter::segment(QStringLiteral("entries"), legs));
    // A leg with one other side names its account; a split has none to name.
    QStringList lines = writer->externalRepresentation().split(u'\n', Qt::SkipEmptyParts);
    // Sorting frees the comparison from the order of the account's legs; the comma sorts before
    // "F", so the split comes first.
    lines.sort();
    EXPECT_EQ(lines, QStringList({"Checking,,Split", "Checking,Food,Groceries"}));
}
