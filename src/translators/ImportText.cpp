/*
 * Turns the raw bytes of import files into one QString, or into an error sentence that names the
 * file. readFiles hands each path to readFile with what is left of a shared byte budget, readFile
 * gathers the bytes in chunks, and decode picks the encoding and converts. Failure travels in the
 * Result's error rather than as an exception, so callers test ok() before using the text. No state
 * is kept between calls.
 */
#include "translators/ImportText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <utility>

namespace wf {

namespace {

// 0x80..0x9F of Windows-1252; the five unassigned bytes keep their C1 code points.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte gives exactly one character, so this conversion cannot fail, which makes it fit as the
// last resort of decode. Byte 0x80 is looked up and becomes U+20AC, while 0xE9 lies outside the
// table's range and becomes U+00E9 directly.
QString fromWindows1252(const char* data, qsizetype size) {
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        out[i] = (byte >= 0x80 && byte < 0xA0) ? QChar(Cp1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// The length test comes first, so the loop never indexes past the end of a file shorter than the
// mark.
bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> prefix) {
    if (bytes.size() < qsizetype(prefix.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : prefix)
        if (static_cast<unsigned char>(bytes[i++]) != c)
            return false;
    return true;
}

// Stateless makes a sequence cut off at the end count as an error instead of being held back for a
// next call. Without it a truncated last character could pass as valid text.
QString decodeStrict(QStringConverter::Encoding encoding, QByteArrayView bytes, bool* ok) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    *ok = !decoder.hasError();
    return text;
}

} // namespace

ImportText::Result ImportText::decode(const QByteArray& bytes, const QString& name) {
    Result result;
    bool ok = true;
    struct Mark {
        std::initializer_list<unsigned char> bytes;
        QStringConverter::Encoding encoding;
    };
    // UTF-32 first: its little-endian mark begins like UTF-16's.
    const Mark marks[] = {{{0xFF, 0xFE, 0x00, 0x00}, QStringConverter::Utf32LE},
                          {{0x00, 0x00, 0xFE, 0xFF}, QStringConverter::Utf32BE},
                          {{0xEF, 0xBB, 0xBF}, QStringConverter::Utf8},
                          {{0xFF, 0xFE}, QStringConverter::Utf16LE},
                          {{0xFE, 0xFF}, QStringConverter::Utf16BE}};
    // A mark settles the encoding for good: the loop returns even when decoding fails, and the
    // Windows-1252 fallback is reached only by bytes without a mark.
    for (const Mark& mark : marks) {
        if (startsWith(bytes, mark.bytes)) {
            result.text = decodeStrict(mark.encoding, QByteArrayView(bytes).sliced(qsizetype(mark.bytes.size())), &ok);
            if (!ok)
                result.error =
                    QStringLiteral("The file \"%1\" is not valid text in the encoding its mark names.").arg(name);
            else if (result.text.contains(QChar(0)))
                result.error =
                    QStringLiteral("The file \"%1\" holds a NUL character: it is not a text file.").arg(name);
            return result;
        }
    }
    // This has to come before the UTF-8 attempt, because a NUL byte is valid UTF-8 and would
    // decode without an error.
    if (bytes.contains('\0')) {
        result.error = QStringLiteral("The file \"%1\" holds NUL bytes: it is binary, or UTF-16 text without a "
                                      "byte-order mark.")
                           .arg(name);
        return result;
    }
    result.text = decodeStrict(QStringConverter::Utf8, bytes, &ok);
    if (!ok)
        result.text = fromWindows1252(bytes.constData(), bytes.size());
    return result;
}

ImportText::Result ImportText::readFile(const QString& path, qint64 budget) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("The file \"%1\" could not be read: %2").arg(name, file.errorString())};
    // Read one byte past the budget so a file that grows while it is read is still caught. Memory follows the
    // file's size, not the budget: reserved by the size, read in bounded chunks.
    const qint64 limit = budget + 1;
    QByteArray bytes;
    // One byte more than the size, so that reading up to the end needs no larger buffer.
    bytes.reserve(qsizetype(std::clamp<qint64>(file.size() + 1, 1, limit)));
    constexpr qint64 Chunk = qint64(64) * 1024;
    // Stops at the end of the file or at one byte past the budget. With a budget of 10 the limit
    // is 11, so an eleventh byte is enough to tell that the file is too long.
    while (qint64(bytes.size()) < limit) {
        const qsizetype had = bytes.size();
        const qint64 room = qint64(bytes.capacity() - had);
        // The spare capacity bounds the read so that the buffer is filled before it has to grow. A
        // file of 100000 bytes in a buffer of 100001 is read as 65536, then 34464, and a last read
        // of one byte returns 0. A full chunk is asked for once no room is left, as when the file
        // grew.
        const qint64 want = std::min({Chunk, limit - qint64(had), room > 0 ? room : Chunk});
        bytes.resize(had + qsizetype(want));
        const qint64 got = file.read(bytes.data() + had, want);
        if (got < 0)
            return {{}, QStringLiteral("The file \"%1\" could not be read: %2").arg(name, file.errorString())};
        // Cuts the buffer back to what was really read, so a short read leaves no uninitialized
        // bytes in the text.
        bytes.resize(had + qsizetype(got));
        if (got == 0)
            break;
    }
    if (bytes.size() > budget)
        return {{},
                QStringLiteral("The file \"%1\" is too large to import (more than %2 MB in one read).")
                    .arg(name)
                    .arg(MaxBytesPerRead / (1024 * 1024))};
    return decode(bytes, name);
}

ImportText::Result ImportText::readFiles(const QStringList& paths, qint64 bound) {
    Result joined;
    qint64 left = bound;
    for (const QString& path : paths) {
        const qint64 size = QFileInfo(path).size();
        Result one = readFile(path, left);
        if (!one.ok())
            return {{}, one.error};
        // With a bound of 10, a first file of 6 bytes leaves 4, and a second of 5 bytes is then
        // refused, which fails the whole join and drops the text gathered so far.
        left -= qMax<qint64>(size, 0);
        // The first file's text is taken, not copied: a statement of megabytes is read once.
        if (joined.text.isNull())
            joined.text = std::move(one.text);
        else
            joined.text += one.text;
        joined.text += QLatin1Char('\n');
    }
    return joined;
}

} // namespace wf
