/*
 * Builds an OFX bank statement as text in one pass: header, account block, one block per
 * transaction, closing balance. The random draws do not depend on the form asked for, so the SGML
 * and XML outputs carry the same transactions. Adding, removing or reordering a draw changes the
 * values that follow it.
 */
#include "support/OFXStatement.h"

#include <QDate>
#include <QString>
#include <random>

namespace wf::bench {

QByteArray ofxStatement(int transactions, bool xml) {
    std::mt19937_64 random(19);
    static const char* const names[] = {"Grocer",   "Fuel & Go",      "Payroll", "Rent",     "Coffee Shop",
                                        "Pharmacy", "Hardware Store", "Cinema",  "Bookshop", "Utility Co"};
    static const char* const types[] = {"DEBIT", "CREDIT", "CHECK", "POS", "ATM", "DIRECTDEP", "FEE", "INT"};
    const QByteArray eol = xml ? "\n" : "\r\n";
    // Only XML gets a closing tag; in SGML the value runs to the line end.
    auto leaf = [&](const char* name, const QByteArray& value) {
        return "<" + QByteArray(name) + ">" + value + (xml ? "</" + QByteArray(name) + ">" : QByteArray()) + eol;
    };
    QByteArray out;
    out.reserve(qsizetype(transactions) * 200 + 1024);
    if (xml)
        out +=
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\"?>\n";
    else
        out += "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n\r\n";
    out += "<OFX>" + eol + "<BANKMSGSRSV1>" + eol + "<STMTTRNRS>" + eol + leaf("TRNUID", "1") + "<STMTRS>" + eol +
           leaf("CURDEF", "USD") + "<BANKACCTFROM>" + eol + leaf("BANKID", "021000021") + leaf("ACCTID", "123456789") +
           leaf("ACCTTYPE", "CHECKING") + "</BANKACCTFROM>" + eol + "<BANKTRANLIST>" + eol;
    const QDate start(2020, 1, 1);
    for (int i = 0; i < transactions; ++i) {
        // Integer division puts twenty transactions on a day: i = 45 gives 2, so 3 January 2020.
        const QDate day = start.addDays(qint64(i / 20));
        // The cast precedes the subtraction because random() is unsigned: 40000 must become -60000
        // cents (-600.00), not wrap round.
        const qint64 cents = qint64(random() % 200000) - 100000;
        const QByteArray amount = QByteArray::number(double(cents) / 100.0, 'f', 2);
        out += "<STMTTRN>" + eol;
        out += leaf("TRNTYPE", types[random() % 8]);
        out += leaf("DTPOSTED", day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "120000.000[-5:EST]");
        out += leaf("TRNAMT", amount);
        out += leaf("FITID", "T" + QByteArray::number(i));
        if (random() % 5 == 0)
            out += leaf("CHECKNUM", QByteArray::number(1000 + i));
        // XML text may not hold a bare ampersand. The replacement works on a copy, so the static
        // table stays as it is.
        out += leaf("NAME", QByteArray(names[random() % 10]).replace("&", xml ? "&amp;" : "&"));
        out += leaf("MEMO", "Reference " + QByteArray::number(random() % 100000));
        out += "</STMTTRN>" + eol;
    }
    // The balance is a constant, not the sum of the amounts above.
    out += "</BANKTRANLIST>" + eol + "<LEDGERBAL>" + eol + leaf("BALAMT", "1000.00") + leaf("DTASOF", "20240101") +
           "</LEDGERBAL>" + eol + "</STMTRS>" + eol + "</STMTTRNRS>" + eol + "</BANKMSGSRSV1>" + eol + "</OFX>" + eol;
    return out;
}

} // namespace wf::bench
