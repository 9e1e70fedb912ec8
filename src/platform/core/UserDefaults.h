#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

class QSettings;

namespace wf {

// Keys of the global domain, always present in the registration domain.
namespace GlobalDefaultKey {
inline const QString ThousandsSeparator = QStringLiteral("NSThousandsSeparator");
inline const QString DecimalSeparator = QStringLiteral("NSDecimalSeparator");
// A pattern where "$" marks the currency symbol and 9s the digits, e.g. "$9,999.00" (en-US); its "," and "."
// are the pattern's grouping and decimal marks, whatever the locale's separators.
inline const QString PositiveCurrencyFormatString = QStringLiteral("NSPositiveCurrencyFormatString");
// Date formats in % directives: %m %d %e %y %Y %B %b %A %a.
inline const QString ShortDateFormatString = QStringLiteral("NSShortDateFormatString");
inline const QString DateFormatString = QStringLiteral("NSDateFormatString");
} // namespace GlobalDefaultKey

inline const QString UserDefaultsDidChangeNotification = QStringLiteral("NSUserDefaultsDidChangeNotification");

// User preferences stored in an INI file through QSettings, over a registration domain of fallbacks.
// Only property-list values are stored (see PropertyList.h); they come back with their types.
// Keys are kept exactly, "/" and blanks included. Main thread only.
class UserDefaults {
public:
    // Defaults on the given INI file (tests; the standard defaults use the XDG config folder).
    explicit UserDefaults(const QString& iniPath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // "Wrenfold/Wrenfold.conf" in the XDG config folder, unless useTestConfiguration was called.
    static UserDefaults& standard();
    // Points the standard defaults at iniPath with an empty registration domain and fixes the global keys
    // to en-US: ",", ".", "$9,999.00", "%m/%d/%y", "%A, %B %e, %Y".
    static void useTestConfiguration(const QString& iniPath);
    // The global keys as they are seeded into every registration domain.
    static QVariantMap globalDefaults();

    // Adds to (and overrides within) the registration domain; nothing is stored.
    void registerDefaults(const QVariantMap& defaults);
    QVariantMap registeredDefaults() const { return m_registered; }

    // The stored value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString& key) const;
    bool hasStoredValue(const QString& key) const;
    // Numbers are true when not zero; texts "YES"/"true" (any case) or a non-zero number are true.
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    // Texts as they are, numbers in their text form; otherwise a null string.
    QString stringForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    // The registration domain overlaid with every stored value.
    QVariantMap dictionaryRepresentation() const;

    // An invalid value removes the key. A value that is not a property list (or an empty key) is refused
    // with a warning and changes nothing. Each change posts UserDefaultsDidChangeNotification.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key) { setObject(value, key); }
    void setInteger(qint64 value, const QString& key) { setObject(value, key); }
    void setDouble(double value, const QString& key) { setObject(value, key); }
    void removeObject(const QString& key);

    // Writes pending changes and picks up changes others made to the file; false when the file could not be
    // written or read.
    bool synchronize();
    QString filePath() const;

private:
    void open(const QString& iniPath);

    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
    mutable QHash<QString, QVariant> m_decoded; // stored values already read from the file
};

} // namespace wf
