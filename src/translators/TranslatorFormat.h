#pragma once

#include "platform/core/FourCharCode.h"
#include "translators/Translator.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace wf {

// A file format the program imports or exports: its code, the classes that read and write it (a null maker:
// none yet), the file name extensions it goes by and its title. The assistants list the formats in this order.
struct TranslatorFormat {
    FourCharCode code = 0;
    QString readerName;
    QString writerName;
    Translator::Maker reader;
    Translator::Maker writer;
    QStringList extensions;
    // What the assistants' format pop-ups call it, untranslated.
    const char* titleText = nullptr;

    QString title() const;

    // Whether this format reads the file: a file that shows by its first bytes which format it is (QIF's
    // "!Type", OFX's "OFXHEADER" or "<?OFX") belongs to that format, any other by its extension.
    bool readsFile(const QString& path) const;
    bool readsContent(const QByteArray& head, const QString& fileName) const;

    // Every format the program knows.
    static const QList<TranslatorFormat>& all();
    static const TranslatorFormat* withCode(FourCharCode code);
    // The format that reads the file, or null.
    static const TranslatorFormat* readingFile(const QString& path);
};

// Fills the translator factory with every format's reader and writer; once, however often it is called.
// Translator::make calls it, so a translator is made without anyone registering anything first.
void registerTranslators();

} // namespace wf
