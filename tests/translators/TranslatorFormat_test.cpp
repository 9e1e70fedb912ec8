#include "translators/TranslatorFormat.h"

#include "translators/DelimitedTextReader.h"
#include "translators/DelimitedTextWriter.h"
#include "translators/OFXReader.h"
#include "translators/QIFReader.h"
#include "translators/QIFWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

template <class T> bool isA(const std::shared_ptr<Translator>& t) { return dynamic_cast<T*>(t.get()) != nullptr; }

} // namespace

// Nothing here registers a maker: the program's own registry must make every format it has a class for.
TEST(TranslatorFormatRegistry, EveryFormatIsMadeWithoutRegisteringAnything) {
    EXPECT_TRUE(isA<OFXReader>(Translator::make(Translator::OFX, Translator::Read)));
    EXPECT_TRUE(isA<QIFReader>(Translator::make(Translator::QIF, Translator::Read)));
    EXPECT_TRUE(isA<QIFWriter>(Translator::make(Translator::QIF, Translator::Write)));
    for (FourCharCode code : {Translator::CSV, Translator::TXT}) {
        EXPECT_TRUE(isA<DelimitedTextReader>(Translator::make(code, Translator::Read)));
        EXPECT_TRUE(isA<DelimitedTextWriter>(Translator::make(code, Translator::Write)));
    }
    auto made = Translator::make(Translator::OFX, Translator::Read);
    EXPECT_EQ(made->fileFormat(), Translator::OFX);
    EXPECT_EQ(made->fileTypes(), (QStringList{"ofx", "OFX", "qfx", "QFX"}));
}

TEST(TranslatorFormatRegistry, AFileIsRecognisedByItsContentBeforeItsExtension) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray content;
        FourCharCode expected; // 0: no format reads it
    };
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
        file.close();
        const TranslatorFormat* format = TranslatorFormat::readingFile(path);
        EXPECT_EQ(format ? format->code : 0, c.expected) << c.name;
        for (const TranslatorFormat& each : TranslatorFormat::all())
            EXPECT_EQ(each.readsFile(path), each.code == c.expected) << c.name << " " << each.readerName.toStdString();
    }
}
