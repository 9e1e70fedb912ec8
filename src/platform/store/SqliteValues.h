#pragma once

#include "platform/store/AttributeDescription.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <sqlite3.h>

namespace wf {

class Decimal;

// Values of the SQLite store to and from statement parameters and result columns, each exactly as it was.
class SqliteValues {
public:
    // The declared type of an attribute's column.
    static QString columnType(AttributeType type);
    // SQLite turns NaN into NULL and stores an integral REAL as an integer, losing -0.0: those go as their 8 bytes.
    static void bindDouble(sqlite3_stmt* stmt, int column, double d);
    static std::optional<double> columnDouble(sqlite3_stmt* stmt, int column);
    static void bindText(sqlite3_stmt* stmt, int column, const QString& s);
    // Text that is not valid UTF-16 (a lone surrogate) would be mangled on its way to UTF-8: it goes as its
    // UTF-16LE bytes in a BLOB instead.
    static void bindString(sqlite3_stmt* stmt, int column, const QString& s);
    static void bindBlob(sqlite3_stmt* stmt, int column, const QByteArray& b);
    static QString columnString(sqlite3_stmt* stmt, int column);
    static QByteArray columnBlob(sqlite3_stmt* stmt, int column);
    static void bindAttribute(sqlite3_stmt* stmt, int column, const QVariant& v, AttributeType type);
    // Files of format 1 kept dates as REAL seconds, which lose milliseconds past some 285,000 years.
    static bool columnAttribute(sqlite3_stmt* stmt, int column, AttributeType type, QVariant& out, int formatVersion);

private:
    static bool needsBits(double d);
    // Decimal text must be kept apart from the string that reads "NaN".
    static QString decimalText(const Decimal& d);
};

} // namespace wf
