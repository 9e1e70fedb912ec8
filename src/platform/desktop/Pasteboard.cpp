/*
 * Packs a copied archive and its source document's identifier into one block of bytes, kept as
 * mime data under a format name derived from the type. Writing goes through encode; reading checks
 * the format first and then decodes, which yields nothing unless the whole block parses. The
 * clipboard functions use the same path as mime data built for other uses, so both share one
 * layout.
 */
#include "platform/desktop/Pasteboard.h"

#include <QClipboard>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>

namespace wf {

namespace {
const QByteArray Magic = QByteArrayLiteral("WFPB");
constexpr quint32 Version = 1;
// An identifier is a UUID; anything much longer is no data of ours.
constexpr quint32 MaxIdentifierBytes = 1024;
} // namespace

QString Pasteboard::mimeTypeForType(const QString& type) {
    QString name;
    // Non-ASCII letters are dropped too: "My Type:1" gives "MyType1", so types that differ only in
    // dropped characters share one format.
    for (QChar c : type)
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'-' || c == u'_')
            name.append(c);
    return QStringLiteral("application/x-wrenfold-") + name;
}

QByteArray Pasteboard::encode(const Contents& contents) {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Writer and reader pin the same stream version, so the layout does not depend on the Qt in
    // use.
    out.setVersion(QDataStream::Qt_6_0);
    // Written raw, without a length prefix, so that decode can compare the first bytes directly.
    out.writeRawData(Magic.constData(), int(Magic.size()));
    // The two byte arrays each get a four-byte length: a 36-byte identifier and a 10-byte archive
    // make 4 + 4 + 4 + 36 + 4 + 10 = 62 bytes.
    out << Version << contents.documentIdentifier.toUtf8() << contents.archive;
    return data;
}

std::optional<Pasteboard::Contents> Pasteboard::decode(const QByteArray& data) {
    if (!data.startsWith(Magic))
        return std::nullopt;
    QDataStream in(data.mid(Magic.size()));
    in.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    in >> version;
    if (in.status() != QDataStream::Ok || version != Version)
        return std::nullopt;
    // Lengths are checked against what is there before anything is read.
    quint32 length = 0;
    in >> length;
    // Contents of no document carry a null identifier, which the stream writes as this length.
    if (length == 0xffffffffu)
        length = 0;
    if (in.status() != QDataStream::Ok || length > MaxIdentifierBytes)
        return std::nullopt;
    // The length is at most MaxIdentifierBytes here, which bounds this allocation; a block that
    // ends early fails the read below.
    QByteArray identifier(qsizetype(length), Qt::Uninitialized);
    if (length && in.readRawData(identifier.data(), int(length)) != int(length))
        return std::nullopt;
    QByteArray archive;
    in >> archive;
    // Bytes left over after the archive refuse the block as well.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return Contents{QString::fromUtf8(identifier), archive};
}

void Pasteboard::addContents(QMimeData& mime, const QString& type, const Contents& contents) {
    mime.setData(mimeTypeForType(type), encode(contents));
}

QMimeData* Pasteboard::mimeData(const QString& type, const Contents& contents) {
    auto* mime = new QMimeData;
    addContents(*mime, type, contents);
    return mime;
}

bool Pasteboard::hasType(const QMimeData* mime, const QString& type) {
    return mime && mime->hasFormat(mimeTypeForType(type));
}

std::optional<Pasteboard::Contents> Pasteboard::contents(const QMimeData* mime, const QString& type) {
    if (!hasType(mime, type))
        return std::nullopt;
    return decode(mime->data(mimeTypeForType(type)));
}

void Pasteboard::writeToClipboard(const QString& type, const Contents& contents) {
    // The clipboard takes ownership of the new mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mimeData(type, contents));
}

std::optional<Pasteboard::Contents> Pasteboard::readFromClipboard(const QString& type) {
    return contents(QGuiApplication::clipboard()->mimeData(), type);
}

} // namespace wf
