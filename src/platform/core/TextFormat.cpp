#include "platform/core/TextFormat.h"

#include "platform/core/Decimal.h"
#include "platform/core/Object.h"
#include "platform/core/VariantNumber.h"

#include <QLocale>

namespace wf {

namespace {

bool isIntegerType(const QVariant& v) { return isIntegerVariant(v); }

// What %@ shows for an object value.
QString describe(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QStringLiteral("(null)");
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toString();
    if (Object* object = toObject(v))
        return QStringLiteral("<%1: 0x%2>").arg(object->className(), QString::number(quintptr(object), 16));
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& item : v.toList())
            parts << describe(item);
        return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    default:
        return v.toString();
    }
}

qint64 integerOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toInt64();
    if (isIntegerType(v) || v.typeId() == QMetaType::Bool)
        return v.toLongLong();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qint64(v.toDouble()); // as a C cast would
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toLongLong();
    return 0;
}

double doubleOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toDouble();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

// A decimal keeps its exact digits: 2.675 shows as "2.68", where the nearest double would give "2.67".
QString fixed(const Decimal& d, int places) {
    if (d.isNaN())
        return QStringLiteral("nan");
    QString text = d.rounded(places, RoundingMode::Plain).toString();
    if (places <= 0)
        return text;
    qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        dot = text.size();
        text += QLatin1Char('.');
    }
    return text + QString(places - (text.size() - dot - 1), QLatin1Char('0'));
}

QString pad(QString text, int width, bool left, bool zero) {
    if (width <= text.size())
        return text;
    const qsizetype fill = width - text.size();
    if (left)
        return text + QString(fill, QLatin1Char(' '));
    if (zero) {
        const qsizetype at = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
        return text.insert(at, QString(fill, QLatin1Char('0')));
    }
    return QString(fill, QLatin1Char(' ')) + text;
}

} // namespace

QString formatText(const QString& format, const QVariantList& args) {
    QString out;
    out.reserve(format.size() + 16 * args.size());
    qsizetype nextArg = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%') || i + 1 >= n) {
            out += c;
            continue;
        }
        const qsizetype start = i;
        qsizetype j = i + 1;
        if (format[j] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i = j;
            continue;
        }
        auto readNumber = [&](qsizetype& k) {
            int v = 0;
            while (k < n && format[k].isDigit() && format[k].unicode() < 128) {
                v = std::min(v * 10 + (format[k].unicode() - '0'), 10000);
                ++k;
            }
            return v;
        };
        // Positional "%2$@".
        qsizetype position = -1;
        {
            qsizetype k = j;
            const int v = readNumber(k);
            if (k > j && k < n && format[k] == QLatin1Char('$') && v > 0) {
                position = v - 1;
                j = k + 1;
            }
        }
        bool left = false, zero = false, plus = false;
        for (; j < n; ++j) {
            const char16_t f = format[j].unicode();
            if (f == u'-')
                left = true;
            else if (f == u'0')
                zero = true;
            else if (f == u'+')
                plus = true;
            else if (f != u' ' && f != u'#')
                break;
        }
        const int width = readNumber(j);
        int precision = -1;
        if (j < n && format[j] == QLatin1Char('.')) {
            ++j;
            precision = readNumber(j);
        }
        while (j < n && (format[j] == QLatin1Char('l') || format[j] == QLatin1Char('h') ||
                         format[j] == QLatin1Char('q') || format[j] == QLatin1Char('z')))
            ++j;
        if (j >= n) {
            out += format.mid(start);
            break;
        }
        const char16_t conv = format[j].unicode();
        const qsizetype index = position >= 0 ? position : nextArg;
        const bool known = QStringView(u"@dDiuUsSfFxXc").contains(QChar(conv));
        if (!known) {
            // Not a directive: keep the text as written.
            out += format.mid(start, j - start + 1);
            i = j;
            continue;
        }
        if (position < 0)
            ++nextArg;
        i = j;
        if (index >= args.size())
            continue; // a missing argument gives empty text
        const QVariant& arg = args[index];
        QString text;
        switch (conv) {
        case u'@':
        case u's':
        case u'S':
            text = describe(arg);
            if (precision >= 0)
                text.truncate(precision);
            break;
        case u'd':
        case u'D':
        case u'i':
        case u'u':
        case u'U': {
            const qint64 v = integerOf(arg);
            text = (conv == u'u' || conv == u'U') ? QString::number(quint64(v)) : QString::number(v);
            if (plus && v >= 0 && conv != u'u' && conv != u'U')
                text.prepend(QLatin1Char('+'));
            break;
        }
        case u'x':
        case u'X':
            text = QString::number(quint64(integerOf(arg)), 16);
            if (conv == u'X')
                text = text.toUpper();
            break;
        case u'c':
            text = QChar(char16_t(integerOf(arg)));
            break;
        case u'f':
        case u'F': {
            const int places = precision >= 0 ? precision : 6;
            const double v = doubleOf(arg);
            text = arg.metaType() == QMetaType::fromType<Decimal>() ? fixed(arg.value<Decimal>(), places)
                                                                    : QString::number(v, 'f', places);
            if (plus && v >= 0)
                text.prepend(QLatin1Char('+'));
            break;
        }
        }
        out += pad(text, width, left, zero && conv != u'@' && conv != u's' && conv != u'S');
    }
    return out;
}

} // namespace wf
