/*
 * Holds one table of file formats and answers from it which format fits a code or a file, and
 * which maker builds its reader or writer. Lookups by code and by file walk the same list, so the
 * pointers they return stay good for the life of the program. Recognition goes from the file's
 * first bytes to a format code, and falls back on the extension only when the bytes name none.
 * Registration copies the table's makers into the translator factory, leaving out the null ones.
 */
#include "translators/TranslatorFormat.h"

#include "translators/DelimitedTextReader.h"
#include "translators/DelimitedTextWriter.h"
#include "translators/OFXReader.h"
#include "translators/QIFReader.h"
#include "translators/QIFWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace wf {

namespace {

template <class T> Translator::Maker makerOf() {
    return [] { return std::make_shared<T>(); };
}

// CSV and tab-delimited text share their reader and writer classes; only the delimiter set here,
// on each new object, tells them apart.
template <class T> Translator::Maker tabDelimited() {
    return [] {
        auto translator = std::make_shared<T>();
        translator->setDelimiter(u'\t');
        return translator;
    };
}

// Enough of a file's start to see its signature after a byte-order mark, an XML declaration and blank lines.
constexpr qint64 HeadLength = 1024;

// The byte-order mark goes first, since trimming does not count it as a blank and would stop at
// it.
QByteArray withoutLeadingBlanks(const QByteArray& head) {
    QByteArray text = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
    return text.trimmed();
}

// The code of the format the first bytes name, or 0.
FourCharCode codeOfContent(const QByteArray& head) {
    const QByteArray text = withoutLeadingBlanks(head);
    if (text.left(5).compare("!Type", Qt::CaseInsensitive) == 0)
        return Translator::QIF;
    // An XML declaration may come before "<?OFX", so that mark is looked for anywhere in the head,
    // while "OFXHEADER" has to open it.
    if (text.startsWith("OFXHEADER") || text.contains("<?OFX"))
        return Translator::OFX;
    return 0;
}

} // namespace

const QList<TranslatorFormat>& TranslatorFormat::all() {
    static const QList<TranslatorFormat> formats = {
        {Translator::OFX,
         QStringLiteral("OFXReader"),
         QStringLiteral("OFXWriter"),
         makerOf<OFXReader>(),
         nullptr,
         {QStringLiteral("ofx"), QStringLiteral("OFX"), QStringLiteral("qfx"), QStringLiteral("QFX")},
         QT_TRANSLATE_NOOP("TranslatorFormat", "OFX or QFX statement")},
        {Translator::QIF,
         QStringLiteral("QIFReader"),
         QStringLiteral("QIFWriter"),
         makerOf<QIFReader>(),
         makerOf<QIFWriter>(),
         {QStringLiteral("qif"), QStringLiteral("QIF")},
         QT_TRANSLATE_NOOP("TranslatorFormat", "QIF file")},
        {Translator::CSV,
         QStringLiteral("DelimitedTextReader"),
         QStringLiteral("DelimitedTextWriter"),
         makerOf<DelimitedTextReader>(),
         makerOf<DelimitedTextWriter>(),
         {QStringLiteral("csv"), QStringLiteral("CSV")},
         QT_TRANSLATE_NOOP("TranslatorFormat", "Comma-delimited text")},
        {Translator::TXT,
         QStringLiteral("DelimitedTextReader"),
         QStringLiteral("DelimitedTextWriter"),
         tabDelimited<DelimitedTextReader>(),
         tabDelimited<DelimitedTextWriter>(),
         {QStringLiteral("tsv"), QStringLiteral("TSV"), QStringLiteral("txt"), QStringLiteral("TXT"),
          QStringLiteral("text"), QStringLiteral("TEXT")},
         QT_TRANSLATE_NOOP("TranslatorFormat", "Tab-delimited text")},
    };
    return formats;
}

const TranslatorFormat* TranslatorFormat::withCode(FourCharCode code) {
    for (const TranslatorFormat& format : all())
        if (format.code == code)
            return &format;
    return nullptr;
}

// The context must be the one the titles are marked with in the table, or no translation is found.
QString TranslatorFormat::title() const { return QCoreApplication::translate("TranslatorFormat", titleText); }

bool TranslatorFormat::readsContent(const QByteArray& head, const QString& fileName) const {
    if (!reader)
        return false;
    // A signature outweighs the extension: "bank.csv" starting with "!Type:Bank" is refused by CSV
    // and taken by QIF. Code 0 counts as no signature.
    if (const FourCharCode named = codeOfContent(head))
        return named == code;
    return extensions.contains(QFileInfo(fileName).suffix(), Qt::CaseInsensitive);
}

bool TranslatorFormat::readsFile(const QString& path) const {
    QFile file(path);
    // A file that cannot be opened gives an empty head, which leaves the decision to its
    // extension.
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(HeadLength) : QByteArray();
    return readsContent(head, path);
}

const TranslatorFormat* TranslatorFormat::readingFile(const QString& path) {
    // The head is read once and shared by all the formats, where asking readsFile of each would
    // open the file again every time.
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(HeadLength) : QByteArray();
    for (const TranslatorFormat& format : all())
        if (format.readsContent(head, path))
            return &format;
    return nullptr;
}

void registerTranslators() {
    static const bool registered = [] {
        for (const TranslatorFormat& format : TranslatorFormat::all()) {
            if (format.reader)
                Translator::registerClass(format.code, Translator::Read, format.reader);
            if (format.writer)
                Translator::registerClass(format.code, Translator::Write, format.writer);
        }
        return true;
    }();
    (void)registered;
}

} // namespace wf
