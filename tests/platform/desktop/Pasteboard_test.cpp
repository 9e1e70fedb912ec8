/*
 * Takes pasteboard contents, a document identifier and an archive, through encoding and back. One
 * test goes by way of QMimeData and the system clipboard, the others straight through encode and
 * decode. Data which fails to parse must give nullopt rather than partial contents.
 */
#include "platform/desktop/Pasteboard.h"

#include <QMimeData>
#include <gtest/gtest.h>

using namespace wf;

TEST(Pasteboard, EachTypeIsOneMimeTypeCarryingTheDocumentAndTheArchive) {
    EXPECT_EQ(Pasteboard::mimeTypeForType("LedgerTransactions"), "application/x-wrenfold-LedgerTransactions");
    // The space and both slashes are dropped while the dots stay, so "Form Editor/../Type" ends in
    // "FormEditor..Type".
    EXPECT_EQ(Pasteboard::mimeTypeForType("Form Editor/../Type"), "application/x-wrenfold-FormEditor..Type");

    // The length is given because the bytes hold a NUL, at which a plain string conversion would
    // stop; 16 is the 15 written bytes plus the literal's own terminator.
    const Pasteboard::Contents contents{"5F0C9A1E-0000-4000-8000-000000000001",
                                        QByteArray("\x04\x0bstreamtyped\0x", 16)};
    std::unique_ptr<QMimeData> mime(Pasteboard::mimeData("LedgerTransactions", contents));
    EXPECT_EQ(mime->formats(), QStringList{"application/x-wrenfold-LedgerTransactions"});
    EXPECT_TRUE(Pasteboard::hasType(mime.get(), "LedgerTransactions"));
    EXPECT_FALSE(Pasteboard::hasType(mime.get(), "FormEditorPboardType"));
    EXPECT_EQ(Pasteboard::contents(mime.get(), "LedgerTransactions"), contents);
    EXPECT_EQ(Pasteboard::contents(mime.get(), "FormEditorPboardType"), std::nullopt);

    Pasteboard::writeToClipboard("LedgerTransactions", contents);
    EXPECT_EQ(Pasteboard::readFromClipboard("LedgerTransactions"), contents);
}

TEST(Pasteboard, DataNotWrittenHereReadsAsNone) {
    const QByteArray good = Pasteboard::encode({"doc", "archive"});
    QByteArray hugeIdentifier = good.left(8);
    // As a length this is 2147483647, with no bytes after it.
    hugeIdentifier.append(QByteArray::fromHex("7fffffff"));
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("plain text"),
        good.left(good.size() - 1), // cut short
        good + QByteArray("x"),     // trailing bytes
        hugeIdentifier,             // an identifier longer than the data
        QByteArray("WFPB") + QByteArray(4, '\0') + QByteArray::fromHex("00000002"), // another version
    };
    for (const QByteArray& data : cases)
        EXPECT_EQ(Pasteboard::decode(data), std::nullopt) << data.toHex().toStdString();
    // Shows that the rejections above come from the damage, not from a decoder that refuses
    // everything.
    EXPECT_EQ(Pasteboard::decode(good), (Pasteboard::Contents{"doc", "archive"}));
}

TEST(Pasteboard, ContentsOfNoDocumentReadBack) {
    const Pasteboard::Contents contents{QString(), "archive"};
    EXPECT_EQ(Pasteboard::decode(Pasteboard::encode(contents)), contents);
}
