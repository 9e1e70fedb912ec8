#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace wf {

// Exact text forms of values, shared by the XML and SQLite stores.
class StoreText {
public:
    // Shortest text that reads back to the same bits; NaN keeps its payload as "nan:<hex bits>".
    static QString fromDouble(double d);
    static std::optional<double> toDouble(QStringView text);
    static std::optional<qint64> toInt64(QStringView text);
    static std::optional<quint64> toUInt64(QStringView text);
    // UTC with milliseconds: "2024-03-05T14:07:09.250Z".
    static QString fromDate(const QDateTime& date);
    static std::optional<QDateTime> toDate(QStringView text);
    // False for text that XML 1.0 cannot carry as it is (most control characters, lone surrogates, carriage
    // returns, which parsers turn into line feeds).
    static bool isXmlSafe(const QString& text);
    // Text as its UTF-16LE code units, for text that a store's own text form would mangle (a lone surrogate
    // turned into U+FFFD on its way to UTF-8); unpacking refuses an odd number of bytes.
    static QByteArray packUtf16(const QString& text);
    static std::optional<QString> unpackUtf16(const char* data, qsizetype size);
};

} // namespace wf
