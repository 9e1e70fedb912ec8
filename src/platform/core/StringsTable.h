#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace wf {

// A `.strings` table: lines of "key" = "value"; with /* */ and // comments and the escapes
// \" \\ \n \t \r \UXXXX (also \uXXXX). UTF-8, or UTF-16 with a byte-order mark.
class StringsTable {
public:
    StringsTable() = default;

    // A malformed entry is logged ("Warning: ", with the table and line) and skipped; the good
    // entries around it are kept. When a key repeats, the last entry wins.
    static StringsTable parse(const QByteArray& bytes, const QString& nameForLog = {});
    // The resource ":/strings/<table>.strings", loaded once and cached; a missing table is empty.
    static const StringsTable& named(const QString& table);

    // The key itself when the table has no entry for it.
    QString lookup(const QString& key) const { return m_entries.value(key, key); }
    bool contains(const QString& key) const { return m_entries.contains(key); }
    QHash<QString, QString> entries() const { return m_entries; }

private:
    QHash<QString, QString> m_entries;
};

// The text of key in the named table of the program's resources, or the key itself.
QString localizedString(const QString& key, const QString& table = QStringLiteral("Localizable"));

} // namespace wf
