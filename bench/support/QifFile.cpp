/*
 * Writes a QIF file into one byte array: the category list first, then the bank account, then its
 * transactions, which draw their categories from that same list. Money stays in whole cents until
 * it is printed, so split parts add up exactly to their total.
 */
#include "support/QifFile.h"

#include <QDate>
#include <QRandomGenerator>
#include <QStringList>

namespace wf::bench {

QByteArray QifFile::generate(int transactions, quint64 seed) {
    // Folds the high half of the seed into the low half; a seed below 2^32 passes through
    // unchanged.
    QRandomGenerator random(quint32(seed ^ (seed >> 32)));
    QStringList categories;
    for (const char* group : {"Auto", "Home", "Food", "Leisure", "Health", "Bills"})
        for (const char* item : {"Fuel", "Repairs", "Supplies", "Misc", "Other"})
            categories << QStringLiteral("%1:%2").arg(QLatin1String(group), QLatin1String(item));
    QByteArray out;
    out.reserve(qsizetype(transactions) * 90);
    out += "!Type:Cat\r\n";
    for (const QString& c : categories)
        out += "N" + c.toUtf8() + "\r\nE\r\n^\r\n";
    out += "!Account\r\nNChecking\r\nTBank\r\n^\r\n!Type:Bank\r\n";
    QDate day(2000, 1, 1);
    // The sign is written apart from the digits because -5 / 100 is 0 and would lose it: -5 cents
    // prints as -0.05.
    auto amount = [&](qint64 cents) {
        const qint64 a = cents < 0 ? -cents : cents;
        return QByteArray(cents < 0 ? "-" : "") + QByteArray::number(a / 100) + '.' +
               QByteArray::number(a % 100).rightJustified(2, '0');
    };
    for (int i = 0; i < transactions; ++i) {
        // Adds 0 or 1 day, so dates never run backwards.
        day = day.addDays(random.bounded(2));
        out += "D" + day.toString(QStringLiteral("MM/dd/yyyy")).toLatin1() + "\r\n";
        const bool split = i % 5 == 0;
        // Three amounts are drawn even when only the first is used. Parts of 1200, 345 and 50
        // cents give a total of -15.95.
        const qint64 parts[3] = {random.bounded(1, 5000), random.bounded(1, 5000), random.bounded(1, 5000)};
        const qint64 total = split ? -(parts[0] + parts[1] + parts[2]) : -parts[0];
        out += "T" + amount(total) + "\r\n";
        if (i % 3 == 0)
            out += "CX\r\n";
        out += "N" + QByteArray::number(1000 + i) + "\r\nPPayee " + QByteArray::number(random.bounded(500)) + "\r\n";
        if (split) {
            for (const qint64 part : parts)
                out += "S" + categories[int(random.bounded(qint64(categories.size())))].toUtf8() + "\r\n$" +
                       amount(-part) + "\r\n";
        } else {
            out += "MMemo " + QByteArray::number(i) + "\r\nL" +
                   categories[int(random.bounded(qint64(categories.size())))].toUtf8() + "\r\n";
        }
        out += "^\r\n";
    }
    return out;
}

} // namespace wf::bench
