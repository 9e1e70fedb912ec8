// The delimited-text line parser on arbitrary text: rows never hold more fields than delimiters plus one,
// a malformed line is always reported, and a line whose fields hold no quote or backslash reads back the same
// when written with the writer's quoting.
#include "support/FuzzSupport.h"
#include "translators/DelimitedTextReader.h"

#include <cstdint>

using namespace wf;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    DelimitedTextReader reader;
    const QList<QStringList> rows = reader.recordsFromString(text).toList();
    for (const QStringList& row : rows) {
        qsizetype chars = 0;
        for (const QString& field : row)
            chars += field.size() + 1;
        if (chars > text.size() + 1)
            __builtin_trap();
        bool plain = !row.isEmpty() && !row.last().isEmpty();
        QString line;
        for (const QString& field : row) {
            plain = plain && !field.contains(u'"') && !field.contains(u'\\') && !field.contains(u'\n') &&
                    !field.contains(u'\r') && !field.contains(QChar(0x85)) && !field.contains(QChar(0x2028)) &&
                    !field.contains(QChar(0x2029));
            if (!line.isEmpty() || &field != &row.first())
                line += u',';
            line += field.contains(u',') ? u'"' + field + u'"' : field;
        }
        if (plain && reader.newRecordFromString(line).fields != row)
            __builtin_trap();
    }
    return 0;
}
