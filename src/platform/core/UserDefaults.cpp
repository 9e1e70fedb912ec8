/*
 * Keeps settings in an INI file through QSettings, each value written as a piece of property-list
 * text. A read looks in the cache of decoded values, then the file, then the registered defaults,
 * and the typed getters convert whatever that read gives, falling back to zero, false or empty. A
 * write updates the settings object and the cache, raises a change count common to all defaults
 * objects and then posts a notification. Opening a file replaces the registered defaults with
 * values taken from the system locale, or with fixed ones under the test configuration.
 */
#include "platform/core/UserDefaults.h"
#include "platform/core/UserDefaultsChanges.h"

#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/VariantNumber.h"

#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <cmath>

namespace wf {

namespace {

// Every change to any defaults object (see userDefaultsChangeCount).
quint64 changes = 0;

// QSettings reads "/" and "\" as group separators and folds repeated ones, so both are escaped (with "%"
// escaped first) to keep every key exactly as given.
QString encodeKey(const QString& key) {
    // For example "a/b%" is stored as "a%2Fb%25".
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('/'))
            out += QLatin1String("%2F");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("%5C");
        else
            out += c;
    }
    return out;
}

QString decodeKey(const QString& stored) {
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // Only the three codes encodeKey writes are undone; other percent signs stay as they are.
        // One pass is enough and a second would be wrong: "%252F" gives "%2F", the key as it was
        // given.
        if (stored[i] == QLatin1Char('%') && i + 2 < stored.size()) {
            const QStringView code = QStringView(stored).mid(i + 1, 2);
            if (code == QLatin1String("25") || code == QLatin1String("2F") || code == QLatin1String("5C")) {
                out += code == QLatin1String("25")   ? QLatin1Char('%')
                       : code == QLatin1String("2F") ? QLatin1Char('/')
                                                     : QLatin1Char('\\');
                i += 2;
                continue;
            }
        }
        out += stored[i];
    }
    return out;
}

// A stored value is the body of a one-value property list, e.g. "<integer>5</integer>", which keeps its
// type and stays readable in the file.
const QByteArray plistOpen = "<plist version=\"1.0\">";
const QByteArray plistClose = "</plist>";

bool encodeValue(const QVariant& value, QString* out, Error* error) {
    const QByteArray xml = PropertyList::write(value, error);
    if (xml.isEmpty())
        return false;
    // Only what lies between the root's tags is kept; decodeValue puts the same wrapper back
    // before parsing.
    const qsizetype from = xml.indexOf(plistOpen) + plistOpen.size();
    const qsizetype to = xml.lastIndexOf(plistClose);
    *out = QString::fromUtf8(xml.mid(from, to - from)).trimmed();
    return true;
}

QVariant decodeValue(const QString& text, const QString& key) {
    // A hand-edited plain value counts as a string.
    if (!text.startsWith(QLatin1Char('<')))
        return text;
    Error error;
    QVariant value = PropertyList::read(plistOpen + text.toUtf8() + plistClose, &error);
    if (error) {
        log::warning(QStringLiteral("User default \"%1\" is not readable and is taken as text: %2")
                         .arg(key, error.localizedDescription()));
        return text;
    }
    return value;
}

// Decimals are left out, so the getters below treat one as they treat a value of the wrong type:
// 0, false or an empty string.
bool isNumber(const QVariant& v) { return isNumberVariant(v) && numberKind(v) != NumberKind::Decimal; }

// A leading number of a text, as the classic "intValue"/"doubleValue" read it; 0 when there is none.
double leadingNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == QLatin1Char('+') || t[end] == QLatin1Char('-')))
        ++end;
    while (end < t.size() && (t[end].isDigit() || t[end] == QLatin1Char('.') || t[end] == QLatin1Char('e') ||
                              t[end] == QLatin1Char('E'))) {
        ++end;
    }
    for (; end > 0; --end) {
        bool ok = false;
        const double d = t.left(end).toDouble(&ok);
        if (ok)
            return d;
    }
    return 0;
}

// Translates a QLocale date pattern into % directives; lone "d" is "%e" in long formats, "%d" in short ones.
QString percentDateFormat(const QString& pattern, bool longForm) {
    // In the long form "dddd, MMMM d, yyyy" becomes "%A, %B %e, %Y"; in the short form "M/d/yy"
    // becomes "%m/%d/%y".
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            // Quoted text is copied as it is, with "%" doubled so it cannot read as a directive:
            // "d 'de' MMMM" gives "%e de %B" in the long form. A quote without a partner runs to
            // the end of the pattern, and an empty pair stands for one quote.
            const qsizetype close = pattern.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            QString literal = pattern.mid(i + 1, end - i - 1);
            out += literal.isEmpty() && close == i + 1 ? QStringLiteral("'")
                                                       : literal.replace(QLatin1Char('%'), QStringLiteral("%%"));
            i = end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (c == QLatin1Char('d'))
            out += run >= 4                ? QStringLiteral("%A")
                   : run == 3              ? QStringLiteral("%a")
                   : run == 2 || !longForm ? QStringLiteral("%d")
                                           : QStringLiteral("%e");
        else if (c == QLatin1Char('M') || c == QLatin1Char('L'))
            out += run >= 4 ? QStringLiteral("%B") : run == 3 ? QStringLiteral("%b") : QStringLiteral("%m");
        else if (c == QLatin1Char('y'))
            out += run >= 3 ? QStringLiteral("%Y") : QStringLiteral("%y");
        else if (c == QLatin1Char('%'))
            out += QString(run * 2, QLatin1Char('%'));
        else
            out += QString(run, c);
        i += run;
    }
    return out;
}

// The locale's currency layout as a "$9,999.00" pattern: "$" for the symbol, "," and "." for the pattern's
// grouping and decimal marks.
QString currencyPattern(const QLocale& locale) {
    // The sample can show a thousands mark and, with two decimals, a decimal mark. A locale that
    // writes "9.999,00 $" gives "9,999.00 $".
    const QString sample = locale.toCurrencyString(9999.0, QStringLiteral("$"), 2);
    const QString group = locale.groupSeparator();
    const QString decimal = locale.decimalPoint();
    const QString zero = locale.zeroDigit();
    QString out;
    for (qsizetype i = 0; i < sample.size();) {
        if (!decimal.isEmpty() && QStringView(sample).mid(i).startsWith(decimal)) {
            out += QLatin1Char('.');
            i += decimal.size();
        } else if (!group.isEmpty() && QStringView(sample).mid(i).startsWith(group)) {
            out += QLatin1Char(',');
            i += group.size();
        } else {
            const QChar c = sample[i++];
            // Native digits become ASCII by their distance from the locale's zero: U+0669 less
            // U+0660 is 9. A zero that needs more than one UTF-16 unit gives -1, and the digits
            // stay.
            const int digit = zero.size() == 1 ? c.unicode() - zero[0].unicode() : -1;
            out += digit >= 0 && digit <= 9 ? QChar(u'0' + digit) : c;
        }
    }
    return out;
}

QVariantMap localeGlobals() {
    const QLocale locale = QLocale::system();
    return {
        {GlobalDefaultKey::ThousandsSeparator, locale.groupSeparator()},
        {GlobalDefaultKey::DecimalSeparator, locale.decimalPoint()},
        {GlobalDefaultKey::PositiveCurrencyFormatString, currencyPattern(locale)},
        {GlobalDefaultKey::ShortDateFormatString, percentDateFormat(locale.dateFormat(QLocale::ShortFormat), false)},
        {GlobalDefaultKey::DateFormatString, percentDateFormat(locale.dateFormat(QLocale::LongFormat), true)},
    };
}

QVariantMap& globals() {
    static QVariantMap map = localeGlobals();
    return map;
}

QString standardPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Wrenfold/Wrenfold.conf");
}

} // namespace

UserDefaults::UserDefaults(const QString& iniPath) { open(iniPath); }

UserDefaults::~UserDefaults() = default;

void UserDefaults::open(const QString& iniPath) {
    if (m_settings)
        m_settings->sync();
    m_settings = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    // Defaults registered earlier are gone after this, so a re-pointed object needs
    // registerDefaults again.
    m_registered = globals();
    m_decoded.clear();
    ++changes;
}

// A caller can keep this number and read again when it has moved. It also rises on synchronize and
// on opening a file, so a rise does not prove that a value changed.
quint64 userDefaultsChangeCount() { return changes; }

std::unique_ptr<UserDefaults>& standardInstance() {
    // Starts out null, so useTestConfiguration can put its object in place before standard() opens
    // the user's file.
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

UserDefaults& UserDefaults::standard() {
    auto& instance = standardInstance();
    if (!instance)
        instance = std::make_unique<UserDefaults>(standardPath());
    return *instance;
}

void UserDefaults::useTestConfiguration(const QString& iniPath) {
    // Set before the object is opened, because open copies this map. The fixed values make
    // formatting independent of the machine's locale.
    globals() = {
        {GlobalDefaultKey::ThousandsSeparator, QStringLiteral(",")},
        {GlobalDefaultKey::DecimalSeparator, QStringLiteral(".")},
        {GlobalDefaultKey::PositiveCurrencyFormatString, QStringLiteral("$9,999.00")},
        {GlobalDefaultKey::ShortDateFormatString, QStringLiteral("%m/%d/%y")},
        {GlobalDefaultKey::DateFormatString, QStringLiteral("%A, %B %e, %Y")},
    };
    // An existing object is re-pointed, so references taken earlier stay good; the real file is never opened.
    auto& instance = standardInstance();
    if (instance)
        instance->open(iniPath);
    else
        instance = std::make_unique<UserDefaults>(iniPath);
}

QVariantMap UserDefaults::globalDefaults() { return globals(); }

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    // A later registration replaces an earlier one for the same key; a stored value still wins, as
    // objectForKey asks for it first.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
    ++changes;
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    if (key.isEmpty())
        return {};
    // A hit skips the file, so a change made on disk stays unseen for this key until the cache is
    // cleared, as synchronize does.
    const auto cached = m_decoded.constFind(key);
    if (cached != m_decoded.cend())
        return *cached;
    const QVariant stored = m_settings->value(encodeKey(key));
    if (stored.isValid()) {
        const QVariant value = decodeValue(stored.toString(), key);
        m_decoded.insert(key, value);
        return value;
    }
    // Not put in the cache: hasStoredValue takes a cached key as proof of a stored value.
    return m_registered.value(key);
}

bool UserDefaults::hasStoredValue(const QString& key) const {
    return !key.isEmpty() && (m_decoded.contains(key) || m_settings->contains(encodeKey(key)));
}

bool UserDefaults::boolForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (isNumber(v))
        return v.toDouble() != 0;
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
            s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        // So "1" and "2 items" are true, "no" and "0" false.
        return leadingNumber(s) != 0;
    }
    return false;
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    const int type = v.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = v.toDouble();
        // The conversion cuts toward zero, -2.7 to -2. A double beyond the range of qint64 has no
        // defined conversion, so from 9.2e18 on, just under 2^63, the answer is 0, as for infinity
        // and NaN.
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? qint64(d) : 0;
    }
    if (isNumber(v))
        return v.toLongLong();
    if (type == QMetaType::QString) {
        bool ok = false;
        // Tried first because a double holds 53 significant bits: 9007199254740993 would come back
        // as 9007199254740992. "12.9" fails here and gives 12 below.
        const qint64 whole = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return whole;
        const double d = leadingNumber(v.toString());
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? qint64(d) : 0;
    }
    return 0;
}

double UserDefaults::doubleForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (isNumber(v))
        return v.toDouble();
    if (v.metaType().id() == QMetaType::QString)
        return leadingNumber(v.toString());
    return 0;
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (isNumber(v))
        return v.toString();
    return {};
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    const int type = v.metaType().id();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList ? v.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    const int type = v.metaType().id();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash ? v.toMap() : QVariantMap();
}

QVariantMap UserDefaults::dictionaryRepresentation() const {
    QVariantMap all = m_registered;
    // childKeys lists only keys outside any group; that is enough because encodeKey leaves no
    // separator in a stored key.
    const QStringList stored = m_settings->childKeys();
    for (const QString& encoded : stored) {
        const QString key = decodeKey(encoded);
        all.insert(key, objectForKey(key));
    }
    return all;
}

void UserDefaults::setObject(const QVariant& value, const QString& key) {
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    if (key.isEmpty()) {
        log::warning(QStringLiteral("A user default needs a key; the value was not stored"));
        return;
    }
    QString text;
    Error error;
    // On failure the earlier value, the count and the observers are left alone.
    if (!encodeValue(value, &text, &error)) {
        log::warning(QStringLiteral("User default \"%1\" was not stored: %2").arg(key, error.localizedDescription()));
        return;
    }
    m_settings->setValue(encodeKey(key), text);
    // Keep what the file will give back (qint64 for int, UTC dates), not the caller's exact type.
    m_decoded.insert(key, decodeValue(text, key));
    ++changes;
    // Posted last, when the cache already holds the new value, so an observer that reads the key
    // gets it. Setting an equal value posts as well.
    NotificationCenter::defaultCenter().post(UserDefaultsDidChangeNotification, this);
}

void UserDefaults::removeObject(const QString& key) {
    // With nothing stored there is nothing to announce; a registered default alone does not count
    // as stored.
    if (!hasStoredValue(key))
        return;
    m_settings->remove(encodeKey(key));
    m_decoded.remove(key);
    ++changes;
    NotificationCenter::defaultCenter().post(UserDefaultsDidChangeNotification, this);
}

bool UserDefaults::synchronize() {
    m_settings->sync();
    // sync may have read in changes other programs made to the file, which the cache would hide.
    m_decoded.clear();
    ++changes;
    return m_settings->status() == QSettings::NoError;
}

QString UserDefaults::filePath() const { return m_settings->fileName(); }

} // namespace wf
