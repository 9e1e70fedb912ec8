/*
 * Checks how import bytes become text: first the decoding of byte arrays in memory, then the
 * reading of files from a temporary directory under a byte budget. The decode test passes a file
 * name just so that the error has something to quote, while the read tests write real files.
 * Failures are checked through ok() and the file name in the error, not through its full wording.
 */
#include "translators/ImportText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

TEST(ImportTextDecode, MarkThenUtf8ThenWindows1252AndNulRefused) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text; // expected when ok
        bool ok;
    };
    const QString typeBank = QStringLiteral("!Type:Bank\n");
    QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2), utf16NoMark;
    for (QChar c : typeBank) {
        // '!' (0x21) becomes 21 00 in low-high order and 00 21 in high-low order, so without a
        // mark the text is full of zero bytes.
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        utf16le.append(lo).append(hi);
        utf16be.append(hi).append(lo);
        utf16NoMark.append(lo).append(hi);
    }
    // 0xE9 before a blank is not valid UTF-8, so that case falls to Windows-1252, where 0x80 is
    // the euro sign. The binary case gives its length, 8, because a QByteArray made from a plain C
    // string ends at the first zero byte.
    const Case cases[] = {
        {"plain ASCII", "!Type:Bank\n", typeBank, true},
        {"UTF-8 mark before the header", "\xEF\xBB\xBF!Type:Bank\n", typeBank, true},
        {"UTF-8 without mark", "PCaf\xC3\xA9\n", QStringLiteral("PCaf\u00E9\n"), true},
        {"Windows-1252", "PCaf\xE9 \x80 5\n", QStringLiteral("PCaf\u00E9 \u20AC 5\n"), true},
        {"UTF-16 little-endian with mark", utf16le, typeBank, true},
        {"UTF-16 big-endian with mark", utf16be, typeBank, true},
        {"UTF-16 without mark", utf16NoMark, {}, false},
        {"binary",
         QByteArray("\x7F"
                    "ELF\x02\x01\x00\x00",
                    8),
         {},
         false},
        {"empty", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportText::Result r = ImportText::decode(c.bytes, QStringLiteral("in.qif"));
        EXPECT_EQ(r.ok(), c.ok) << r.error.toStdString();
        if (c.ok)
            EXPECT_EQ(r.text, c.text);
        else
            EXPECT_TRUE(r.error.contains(QStringLiteral("in.qif")));
    }
}

TEST(ImportTextRead, FilesJoinWithLineEndsAndFailuresNameTheFile) {
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString a = write(QStringLiteral("a.qif"), "D1/2/03"); // no final line end
    const QString b = write(QStringLiteral("b.qif"), "^\r\n");
    // b.qif already ends its line and still gets a line end, hence the blank line at the end; its
    // \r is kept.
    const ImportText::Result both = ImportText::readFiles({a, b});
    ASSERT_TRUE(both.ok());
    EXPECT_EQ(both.text, QStringLiteral("D1/2/03\n^\r\n\n"));

    const ImportText::Result missing = ImportText::readFiles({a, dir.filePath(QStringLiteral("gone.qif"))});
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error.contains(QStringLiteral("gone.qif")));

    // a.qif takes 7 of the 9 bytes and leaves 2 for b.qif's 3, so the error names the second file.
    const ImportText::Result tooBig = ImportText::readFiles({a, b}, 9); // 7 + 3 bytes
    EXPECT_FALSE(tooBig.ok());
    EXPECT_TRUE(tooBig.error.contains(QStringLiteral("b.qif")));
}

// Read in chunks by the file's size: content across many chunks comes whole, and the budget holds to the byte.
TEST(ImportTextRead, LargeFilesReadWholeUpToTheBudget) {
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; bytes.size() < 300 * 1024; ++i)
        bytes += "NLine " + QByteArray::number(i) + "\n";
    const QString path = dir.filePath(QStringLiteral("long.qif"));
    {
        // The inner scope closes the file, so its buffered bytes are on disk before the first
        // read.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const struct {
        qint64 budget;
        bool ok;
    } cases[] = {{ImportText::MaxBytesPerRead, true}, {bytes.size(), true}, {bytes.size() - 1, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        const ImportText::Result r = ImportText::readFile(path, c.budget);
        EXPECT_EQ(r.ok(), c.ok) << r.error.toStdString();
        if (c.ok)
            EXPECT_EQ(r.text, QString::fromLatin1(bytes));
        else
            EXPECT_TRUE(r.error.contains(QStringLiteral("long.qif")));
    }
}
