#include "foundation/TextSearch.h"

#include <QString>
#include <gtest/gtest.h>

using namespace wf;

TEST(TextSearch, FindsWhatCaseInsensitiveContainsFinds) {
    // Every text against every sought text: the ASCII road must answer as Qt's folding does, and characters
    // outside ASCII that fold into it (the kelvin sign, the long s), fold apart (sharp s, final sigma, dotted
    // capital I) or come as pairs of units must take Qt's road.
    const QString long65 = QString(65, QLatin1Char('a'));
    const QStringList texts = {
        QString(),
        QStringLiteral(""),
        QStringLiteral("Payee 42 flagged"),
        QStringLiteral("FLAGGED"),
        QStringLiteral("aaab"),
        QStringLiteral("ab"),
        QStringLiteral("x[Y]z_@`{"),
        QString::fromUtf8("\u212Aelvin"),
        QString::fromUtf8("Mas\u017Fe"),
        QString::fromUtf8("Stra\u00DFe"),
        QString::fromUtf8("\u039F\u0394\u039F\u03A3"),
        QString::fromUtf8("\u0130stanbul"),
        QString::fromUtf8("x\U00010400y"),
        QString::fromUtf8("Caf\u00C9"),
        long65,
        // Longer than a block of eight units: places across a block's end, a unit outside ASCII after a place
        // found, before one, or folding into the sought text, and a place in the units after the last block.
        QStringLiteral("0123456flagged"),
        QString::fromUtf8("0123456flaggedé"),
        QString::fromUtf8("abcdefghKelvin"),
        QString::fromUtf8("flaggeé FLAGGED"),
        QString::fromUtf8("0123456789abcdefßflagged"),
        QStringLiteral("xxxxxxxxxxxxxxxAAB"),
        QStringLiteral("xxxxxxxxxxxxxxxxAB"),
    };
    const QStringList sought = {
        QStringLiteral(""),
        QStringLiteral("flagged"),
        QStringLiteral("FlAgGeD"),
        QStringLiteral("aab"),
        QStringLiteral("b"),
        QStringLiteral("abc"),
        QStringLiteral("[y]Z_@`{"),
        QStringLiteral("kelvin"),
        QStringLiteral("masse"),
        QStringLiteral("strasse"),
        QString::fromUtf8("stra\u00DFE"),
        QString::fromUtf8("\u03C3"),
        QString::fromUtf8("\u03C2"),
        QStringLiteral("istanbul"),
        QString::fromUtf8("\U00010428"),
        QString::fromUtf8("caf\u00E9"),
        QStringLiteral("caf"),
        long65,
        long65.left(64),
        QStringLiteral("a"),
    };
    for (const QString& text : texts)
        for (const QString& s : sought)
            EXPECT_EQ(containsIgnoringCase(text, s), text.contains(s, Qt::CaseInsensitive))
                << text.toStdString() << " / " << s.toStdString();
}
