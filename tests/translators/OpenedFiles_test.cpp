/*
 * Checks how paths given to the program become things to open: classified by extension, passed as
 * a list through an encoded message, and made absolute against a working folder. The hand-off
 * tests create real files, links and a pipe, because decoding looks at the file system as well as
 * the text. A message is either not well formed and yields nothing, or well formed with its paths
 * divided into accepted and refused.
 */
#include "translators/OpenedFiles.h"

#include "translators/Translator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wf;
using namespace wf::OpenedFiles;

namespace {

// The content is the same whatever the name, so files that are treated differently differ by their
// name alone. The QFile closes on return, which puts the bytes on disk before the caller uses the
// path.
QString touchFile(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("!Type:Bank\n");
    return path;
}

} // namespace

TEST(OpenedFilesKind, ExtensionsIgnoringCaseAndTargets) {
    EXPECT_EQ(kindForPath("/a/Statement.OFX"), OpenedFileKind::ImportOFX);
    EXPECT_EQ(kindForPath("/a/card.qfx"), OpenedFileKind::ImportOFX);
    EXPECT_EQ(kindForPath("/a/old.QiF"), OpenedFileKind::ImportQIF);
    EXPECT_EQ(kindForPath("/a/Books.ledger"), OpenedFileKind::Document);
    EXPECT_EQ(kindForPath("/a/Books.ledgersql"), OpenedFileKind::Document);
    EXPECT_EQ(kindForPath("/a/notes.txt"), OpenedFileKind::Unknown);
    // Without a dot, "qif" is the whole name and no extension.
    EXPECT_EQ(kindForPath("/a/qif"), OpenedFileKind::Unknown);
    EXPECT_EQ(importFormat(OpenedFileKind::ImportOFX), Translator::OFX);
    EXPECT_EQ(importFormat(OpenedFileKind::ImportQIF), Translator::QIF);
    EXPECT_EQ(importFormat(OpenedFileKind::Document), std::nullopt);

    // The second flag counts only when the first is false.
    EXPECT_EQ(importTarget(true, true), OpenedImportTarget::FrontDocument);
    EXPECT_EQ(importTarget(true, false), OpenedImportTarget::FrontDocument);
    EXPECT_EQ(importTarget(false, true), OpenedImportTarget::LastDocument);
    EXPECT_EQ(importTarget(false, false), OpenedImportTarget::Alert);
}

TEST(OpenedFilesHandOff, OnlyAbsoluteExistingRegularFilesOfOurKinds) {
    QTemporaryDir dir;
    const QString qif = touchFile(dir, "books.qif");
    const QString ofx = touchFile(dir, "checking.OFX");
    const QString text = touchFile(dir, "notes.txt");
    QDir(dir.path()).mkdir("folder.qif");
    const QString fifo = dir.filePath("pipe.qif");
    // Opening a pipe for reading waits for a writer, so a decoder that opened it to look would
    // hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToFolder = dir.filePath("link.qif");
    ASSERT_TRUE(QFile::link(dir.filePath("folder.qif"), linkToFolder));
    const QString linkToFile = dir.filePath("link.ofx");
    ASSERT_TRUE(QFile::link(qif, linkToFile));

    // Three of the ten pass: qif, ofx and linkToFile, which comes back under its own path and not
    // its target's. The bare "books.qif" is refused although the folder holds such a file.
    const QStringList sent = {
        qif,  ofx,          linkToFile, "books.qif", dir.filePath("gone.qif"), dir.filePath("folder.qif"),
        fifo, linkToFolder, text,       "/dev/null"};
    const HandOff handOff = decodeHandOff(encodeHandOff(sent));
    ASSERT_TRUE(handOff.wellFormed);
    EXPECT_EQ(handOff.accepted, QStringList({qif, ofx, linkToFile}));
    EXPECT_EQ(handOff.refused.size(), sent.size() - 3);
}

TEST(OpenedFilesHandOff, MessagesThatAreNotListsOfPathsAreRefusedWhole) {
    QTemporaryDir dir;
    const QString qif = touchFile(dir, "books.qif");
    // Every path in it is good, so only the count, one over the limit, can refuse it.
    const QByteArray tooMany = encodeHandOff(QStringList(MaxHandOffPaths + 1, qif));
    const QByteArray tooLong = "[\"" + QByteArray(MaxHandOffBytes, 'a') + "\"]";
    for (const QByteArray& message :
         {QByteArray(), QByteArray("not json"), QByteArray("{\"a\":1}"), QByteArray("\"/x.qif\""), QByteArray("[1, 2]"),
          ("[\"" + QFile::encodeName(qif) + "\", 3]"), tooMany, tooLong, QByteArray("[\"/x.qif\""),
          QByteArray("\x00\xff", 2)}) {
        const HandOff handOff = decodeHandOff(message);
        EXPECT_FALSE(handOff.wellFormed) << message.left(40).toStdString();
        EXPECT_TRUE(handOff.accepted.isEmpty());
    }
    EXPECT_TRUE(decodeHandOff("[]").wellFormed);
}

TEST(OpenedFilesArguments, MadeAbsoluteAgainstTheWorkingFolder) {
    EXPECT_EQ(absolutePaths({"a.qif", "../b/c.ofx", "/abs/d.qif", ""}, "/home/u/work"),
              QStringList({"/home/u/work/a.qif", "/home/u/b/c.ofx", "/abs/d.qif"}));
}
