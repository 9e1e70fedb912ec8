/*
 * Checks how the registry of formats picks a format for a file and makes its reader or writer. The
 * tests write small files into a temporary directory, ask TranslatorFormat::readingFile for the
 * format and pass its code to Translator::make, as a caller opening a file of unknown kind would.
 * A signature in the content outranks the extension, and the extension decides where the content
 * has none.
 */
#include "translators/TranslatorFormat.h"

#include "document/AccountingDocument.h"
#include "model/LedgerTransaction.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/Fixtures.h"
#include "translators/DelimitedTextReader.h"
#include "translators/DelimitedTextWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& content) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// A file that cannot be opened gives an empty array, so the caller asserts that there is content
// before using it.
QByteArray fixture(const QString& name) {
    QFile file(test::fixturePath(QStringLiteral("translators")) + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the file with the reader of the format that recognises it; answers the finish status and the names of
// the legs read.
std::pair<int, QStringList> readWithItsFormat(const QString& path) {
    const TranslatorFormat* format = TranslatorFormat::readingFile(path);
    if (!format)
        return {-1, {}};
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    auto reader = Translator::make(format->code, Translator::Read);
    reader->setDocument(document.get());
    reader->setImportFiles({path});
    // The status is returned straight after the read without running an event loop, so the finish
    // has to be posted while internaliseInBackground(false) is still running. It remains 0 if none
    // arrives; -1 is kept for a file that no format recognises.
    int status = 0;
    NotificationObservation finish(Translator::DidFinishNotification, reader.get(), [&](const Notification& n) {
        status = n.userInfo.value(Translator::StatusKey).toInt();
    });
    reader->internaliseInBackground(false);
    QStringList names;
    for (ManagedObject* object :
         document->managedObjectContext()->executeFetch(FetchRequest(LedgerTransaction::EntityName)))
        names << static_cast<LedgerTransaction*>(object)->name();
    return {status, names};
}

} // namespace

// Nothing here registers a maker: the format that recognises a file makes a reader that reads it, whatever
// the file is called.
TEST(TranslatorFormatRegistry, AFileOfEachKindIsReadByTheReaderOfItsFormat) {
    QTemporaryDir dir;
    const QByteArray ofx = fixture(QStringLiteral("checking.ofx"));
    ASSERT_FALSE(ofx.isEmpty());
    // The file names point to other formats: OFX content sits in a .txt file here, and QIF content
    // in a .csv file below.
    const auto [ofxStatus, ofxLegs] = readWithItsFormat(writeFile(dir, "statement.txt", ofx));
    EXPECT_EQ(ofxStatus, 1);
    EXPECT_FALSE(ofxLegs.isEmpty());

    const auto [qifStatus, qifLegs] =
        readWithItsFormat(writeFile(dir, "books.csv", "!Type:Bank\nD01/02/2024\nT-12.00\nPLunch\n^\n"));
    EXPECT_EQ(qifStatus, 1);
    EXPECT_TRUE(qifLegs.contains(QStringLiteral("Lunch"))) << qifLegs.join(',').toStdString();

    // Delimited text is split at the delimiter its extension names.
    for (const char* name : {"legs.csv", "legs.tsv", "legs.txt"}) {
        // Only the .csv file gets commas; .tsv and .txt are both expected to be split at tabs.
        const bool tabs = QByteArray(name) != "legs.csv";
        const QString path =
            writeFile(dir, name, tabs ? "Date\tAmount\n01/02/2024\t-12.00\n" : "Date,Amount\n01/02/2024,-12.00\n");
        const TranslatorFormat* format = TranslatorFormat::readingFile(path);
        ASSERT_TRUE(format) << name;
        auto reader = std::dynamic_pointer_cast<DelimitedTextReader>(Translator::make(format->code, Translator::Read));
        ASSERT_TRUE(reader) << name;
        reader->setImportFiles({path});
        ASSERT_GE(reader->numberOfRecords(), 1) << name;
        // The last record is compared, so the check holds whether or not the heading line counts
        // as a record.
        EXPECT_EQ(reader->valuesForRecordAtIndex(reader->numberOfRecords() - 1), (QStringList{"01/02/2024", "-12.00"}))
            << name;
    }
}

// The open panel offers a reader's file types: a file of any of them without a signature is taken by that reader.
TEST(TranslatorFormatRegistry, EveryFileTypeOfAReaderIsRecognisedAsItsFormat) {
    QTemporaryDir dir;
    for (const TranslatorFormat& format : TranslatorFormat::all()) {
        auto reader = Translator::make(format.code, Translator::Read);
        ASSERT_TRUE(reader) << format.readerName.toStdString();
        EXPECT_EQ(reader->fileFormat(), format.code);
        EXPECT_FALSE(reader->fileTypes().isEmpty()) << format.readerName.toStdString();
        for (const QString& type : reader->fileTypes()) {
            // The content matches no signature, which leaves the extension to decide. The
            // temporary byte array behind constData lives until the full expression ends, so the
            // pointer stays valid during writeFile.
            const QString path = writeFile(dir, ("plain." + type).toLatin1().constData(), "1\n");
            const TranslatorFormat* found = TranslatorFormat::readingFile(path);
            // This also keeps file types distinct between readers: if two formats listed the same
            // type, the file would go to one of them and the check for the other would fail.
            EXPECT_EQ(found ? found->code : 0, format.code) << type.toStdString();
        }
    }
}

// A writer is made for every format that can be written, and none for one that cannot.
TEST(TranslatorFormatRegistry, AWriterIsMadeOnlyForAFormatThatCanBeWritten) {
    for (const TranslatorFormat& format : TranslatorFormat::all()) {
        auto writer = Translator::make(format.code, Translator::Write);
        EXPECT_EQ(writer != nullptr, bool(format.writer)) << format.readerName.toStdString();
        if (!writer)
            continue;
        EXPECT_FALSE(writer->isReading());
        EXPECT_EQ(writer->fileFormat(), format.code);
    }
    EXPECT_FALSE(Translator::make(Translator::OFX, Translator::Write)) << "statements are only read";
    // Comma- and tab-delimited text differ only in the delimiter the writer puts between fields.
    auto comma = std::dynamic_pointer_cast<DelimitedTextWriter>(Translator::make(Translator::CSV, Translator::Write));
    auto tab = std::dynamic_pointer_cast<DelimitedTextWriter>(Translator::make(Translator::TXT, Translator::Write));
    ASSERT_TRUE(comma && tab);
    EXPECT_EQ(comma->delimiter(), u',');
    EXPECT_EQ(tab->delimiter(), u'\t');
}

TEST(TranslatorFormatRegistry, AFileIsRecognisedByItsContentBeforeItsExtension) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray content;
        FourCharCode expected; // 0: no format reads it
    };
    // The first three carry a signature that overrides a misleading name. A byte order mark, an
    // empty line, leading blanks and a lower-case keyword do not hide the QIF header. The next
    // three go by their extension, upper case included, and notes.doc matches neither way.
    const Case cases[] = {
        {"statement.txt", "OFXHEADER:100\r\nDATA:OFXSGML\r\n", Translator::OFX},
        {"statement.qif", "<?xml version=\"1.0\"?>\n<?OFX OFXHEADER=\"200\"?>\n<OFX>", Translator::OFX},
        {"books.csv", "\xEF\xBB\xBF\n  !type:Bank\nD1/2/27\n^\n", Translator::QIF},
        {"books.QIF", "D1/2/27\n^\n", Translator::QIF},
        {"legs.tsv", "Date\tAmount\n", Translator::TXT},
        {"legs.csv", "Date,Amount\n", Translator::CSV},
        {"notes.doc", "nothing to read\n", 0},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        // Closed first, so that the content is on disk when the formats look at it.
        file.close();
        const TranslatorFormat* format = TranslatorFormat::readingFile(path);
        EXPECT_EQ(format ? format->code : 0, c.expected) << c.name;
        // One format may claim the file, or none when expected is 0. QIF therefore has to refuse
        // statement.qif in spite of the extension, because the content is OFX.
        for (const TranslatorFormat& each : TranslatorFormat::all())
            EXPECT_EQ(each.readsFile(path), each.code == c.expected) << c.name << " " << each.readerName.toStdString();
    }
}
