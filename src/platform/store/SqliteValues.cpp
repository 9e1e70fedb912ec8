/*
 * Moves attribute values between QVariant and SQLite, one switch for each direction. bindAttribute
 * picks the storage class from the attribute type. columnAttribute checks the class found in the
 * row against that type and returns false when the class or the value does not fit. Some values
 * travel as BLOBs in TEXT or REAL columns, and the storage class alone marks them, so a change to
 * one direction needs its match in the other. No state is kept between calls.
 */
#include "platform/store/SqliteValues.h"

#include "platform/core/Decimal.h"
#include "platform/store/StoreText.h"

#include <QDateTime>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace wf {

// The declared type only sets the column's affinity, and affinity leaves a BLOB as it is. That is
// why bindString and bindDouble can put bytes into TEXT and REAL columns and find them again as
// BLOBs.
QString SqliteValues::columnType(AttributeType type) {
    switch (type) {
    case AttributeType::String:
    // As text a decimal keeps its digits; a numeric affinity could turn it into a rounded binary
    // double.
    case AttributeType::Decimal:
        return QStringLiteral("TEXT");
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
        return QStringLiteral("INTEGER");
    case AttributeType::Date:
        return QStringLiteral("INTEGER"); // milliseconds: every date comes back exactly
    case AttributeType::Double:
        return QStringLiteral("REAL");
    case AttributeType::Binary:
    case AttributeType::Transformable:
        return QStringLiteral("BLOB");
    }
    return {};
}

// -0.0 == 0 is true, so only the sign bit tells it from 0.0. Infinities are not caught here and
// are bound as ordinary doubles.
bool SqliteValues::needsBits(double d) { return std::isnan(d) || (d == 0 && std::signbit(d)); }

// SQLite turns NaN into NULL and stores an integral REAL as an integer, losing -0.0: those go as their 8 bytes.
void SqliteValues::bindDouble(sqlite3_stmt* stmt, int column, double d) {
    if (needsBits(d)) {
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        // A fixed byte order keeps the file readable on any machine: -0.0 is stored as seven 00
        // bytes followed by 80.
        bits = qToLittleEndian(bits);
        sqlite3_bind_blob(stmt, column, &bits, sizeof bits, SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_double(stmt, column, d);
    }
}

std::optional<double> SqliteValues::columnDouble(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_FLOAT:
    case SQLITE_INTEGER:
        return sqlite3_column_double(stmt, column);
    case SQLITE_BLOB: {
        // The copy below reads exactly eight bytes, so a BLOB of any other length is refused
        // first.
        if (sqlite3_column_bytes(stmt, column) != 8)
            return std::nullopt;
        quint64 bits;
        std::memcpy(&bits, sqlite3_column_blob(stmt, column), sizeof bits);
        bits = qFromLittleEndian(bits);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    default:
        return std::nullopt;
    }
}

// The length is given in bytes, two for each UTF-16 unit: "abc" passes 6.
void SqliteValues::bindText(sqlite3_stmt* stmt, int column, const QString& s) {
    // The string lives in the record until the statement has run.
    sqlite3_bind_text16(stmt, column, s.utf16(), int(s.size() * 2), SQLITE_STATIC);
}

// Text that is not valid UTF-16 (a lone surrogate) would be mangled on its way to UTF-8: it goes as its
// UTF-16LE bytes in a BLOB instead.
void SqliteValues::bindString(sqlite3_stmt* stmt, int column, const QString& s) {
    if (s.isValidUtf16()) {
        bindText(stmt, column, s);
        return;
    }
    const QByteArray bytes = StoreText::packUtf16(s);
    // SQLite must take its own copy, because the packed bytes die with this function.
    sqlite3_bind_blob(stmt, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// SQLite keeps only the pointer, so the caller's array must stay alive and unchanged until the
// statement has run.
void SqliteValues::bindBlob(sqlite3_stmt* stmt, int column, const QByteArray& b) {
    // A non-null pointer keeps an empty value apart from NULL.
    static const char empty = 0;
    sqlite3_bind_blob(stmt, column, b.isEmpty() ? &empty : b.constData(), int(b.size()), SQLITE_STATIC);
}

QString SqliteValues::columnString(sqlite3_stmt* stmt, int column) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // Asked for after the text, so that the count is that of the UTF-8 form.
    const int bytes = sqlite3_column_bytes(stmt, column);
    QString s = QString::fromUtf8(text, bytes);
    if (s.isNull())
        s = QLatin1String("");
    return s;
}

QByteArray SqliteValues::columnBlob(sqlite3_stmt* stmt, int column) {
    const int bytes = sqlite3_column_bytes(stmt, column);
    // SQLite gives a null pointer for a BLOB of no bytes, which makes a null array; the test below
    // replaces it with one that is not null.
    QByteArray b(static_cast<const char*>(sqlite3_column_blob(stmt, column)), bytes);
    if (b.isNull())
        b = QByteArray("");
    return b;
}

// Decimal text must be kept apart from the string that reads "NaN".
QString SqliteValues::decimalText(const Decimal& d) { return d.isNaN() ? QStringLiteral("NaN") : d.toString(); }

// The variant must hold exactly the C++ type of its attribute: the casts of constData() for
// strings, decimals, doubles and bytes check nothing. Strings and bytes may be bound without a
// copy, so v must outlive the run of the statement.
void SqliteValues::bindAttribute(sqlite3_stmt* stmt, int column, const QVariant& v, AttributeType type) {
    if (!v.isValid()) {
        sqlite3_bind_null(stmt, column);
        return;
    }
    switch (type) {
    case AttributeType::String:
        bindString(stmt, column, *static_cast<const QString*>(v.constData()));
        return;
    case AttributeType::Decimal: {
        const QByteArray text = decimalText(*static_cast<const Decimal*>(v.constData())).toLatin1();
        sqlite3_bind_text(stmt, column, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        sqlite3_bind_int64(stmt, column, v.toLongLong());
        return;
    case AttributeType::Boolean:
        sqlite3_bind_int(stmt, column, v.toBool() ? 1 : 0);
        return;
    case AttributeType::Double:
        bindDouble(stmt, column, *static_cast<const double*>(v.constData()));
        return;
    case AttributeType::Date:
        // Only the instant is stored: half past one second after the epoch gives 1500 in any time
        // zone, and it is read back as UTC.
        sqlite3_bind_int64(stmt, column, v.toDateTime().toMSecsSinceEpoch());
        return;
    case AttributeType::Binary:
    case AttributeType::Transformable:
        bindBlob(stmt, column, *static_cast<const QByteArray*>(v.constData()));
        return;
    }
}

// Files of format 1 kept dates as REAL seconds, which lose milliseconds past some 285,000 years.
bool SqliteValues::columnAttribute(sqlite3_stmt* stmt, int column, AttributeType type, QVariant& out,
                                   int formatVersion) {
    // Read before any other column call, since a conversion by one of those would leave the
    // reported type undefined.
    const int storage = sqlite3_column_type(stmt, column);
    // NULL is accepted for every type and becomes the invalid variant that bindAttribute writes as
    // NULL.
    if (storage == SQLITE_NULL) {
        out = QVariant();
        return true;
    }
    switch (type) {
    case AttributeType::String:
        // A BLOB here is text that bindString could not store as UTF-8.
        if (storage == SQLITE_BLOB) {
            const auto s = StoreText::unpackUtf16(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                                                  sqlite3_column_bytes(stmt, column));
            if (!s)
                return false;
            out = *s;
            return true;
        }
        if (storage != SQLITE_TEXT)
            return false;
        out = columnString(stmt, column);
        return true;
    case AttributeType::Decimal: {
        if (storage != SQLITE_TEXT)
            return false;
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const std::string_view view(text, size_t(sqlite3_column_bytes(stmt, column)));
        if (view == "NaN") {
            out = QVariant::fromValue(Decimal::notANumber());
            return true;
        }
        const auto d = Decimal::fromString(view);
        if (!d)
            return false;
        out = QVariant::fromValue(*d);
        return true;
    }
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        if (storage != SQLITE_INTEGER)
            return false;
        // All three widths come back as qint64, whatever the declared one.
        out = QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, column));
        return true;
    case AttributeType::Boolean: {
        if (storage != SQLITE_INTEGER)
            return false;
        const qint64 b = sqlite3_column_int64(stmt, column);
        // bindAttribute writes only 0 and 1, so a 2 is refused rather than read as true.
        if (b != 0 && b != 1)
            return false;
        out = b == 1;
        return true;
    }
    case AttributeType::Double: {
        const auto d = columnDouble(stmt, column);
        if (!d)
            return false;
        out = *d;
        return true;
    }
    case AttributeType::Date: {
        if (formatVersion >= 2) {
            if (storage != SQLITE_INTEGER)
                return false;
            out = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(stmt, column), Qt::UTC);
            return out.toDateTime().isValid();
        }
        if (storage != SQLITE_FLOAT && storage != SQLITE_INTEGER)
            return false;
        // Rounding matters because seconds are binary fractions: a product just below 1001 becomes
        // 1001, where the cast alone would cut it to 1000.
        const double ms = std::round(sqlite3_column_double(stmt, column) * 1000.0);
        // Checked before the cast, which is undefined for a double outside the range of qint64.
        // The limit lies just below 2^53, so each whole millisecond within it is exact.
        if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15)
            return false;
        out = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
        return true;
    }
    case AttributeType::Binary:
    case AttributeType::Transformable:
        if (storage != SQLITE_BLOB)
            return false;
        out = columnBlob(stmt, column);
        return true;
    }
    // Reached only by a type value outside the enumeration.
    return false;
}

} // namespace wf
