/*
 * Reads and writes a window's settings in three places: the values the window keeps to itself, the
 * library, and the user defaults. The typed readers fetch through value, which picks the place,
 * and then check what they got, falling back to nothing or to a built-in default, because a stored
 * value can have any type. The font size is the exception and comes straight from the user
 * defaults. Stored writes run with undo paused and go to the library or the user defaults, as
 * savesLocally decides.
 */
#include "library/LibraryWindowSettings.h"

#include "model/AccountType.h"
#include "model/ManagedObjectUserDefaults.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"

#include <cmath>

namespace wf {

namespace {
// Reads a number stored as a number or as its text; nothing for anything else.
std::optional<double> numberValue(const QVariant& value) {
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (ManagedObjectUserDefaults::isNumber(value)) {
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// Neither pointer is owned. The library must outlive this object or be replaced through
// setLibrary; null defaults mean the shared standard ones.
LibraryWindowSettings::LibraryWindowSettings(ManagedObject* library, UserDefaults* defaults, Writes writes)
    : m_library(library), m_defaults(defaults), m_writes(writes) {}

UserDefaults& LibraryWindowSettings::defaults() const { return m_defaults ? *m_defaults : UserDefaults::standard(); }

bool LibraryWindowSettings::savesLocally() const {
    if (!m_library)
        return false;
    const QVariant accepts =
        ManagedObjectUserDefaults::userDefaultsValueForKey(m_library, Key::acceptsUserDefaults, Domain);
    // An absent setting counts as yes, so a library that never stored one keeps its settings
    // itself.
    return !accepts.isValid() || accepts.toBool();
}

void LibraryWindowSettings::setSavesLocally(bool locally) {
    if (!m_library || m_writes == Writes::KeptInWindow)
        return;
    const UndoManager::Paused paused(m_library ? m_library->undoManager() : nullptr);
    // Yes is stored by removing the key, since savesLocally reads absence as yes; only no needs a
    // value.
    ManagedObjectUserDefaults::setUserDefaultsValue(m_library, locally ? QVariant() : QVariant(false),
                                                    Key::acceptsUserDefaults, Domain);
}

QVariant LibraryWindowSettings::value(const QString& key) const {
    // A kept entry wins even when it holds an invalid value. That is how a setting removed in this
    // window reads as removed instead of showing the stored one beneath it.
    if (const auto kept = m_kept.find(key); kept != m_kept.end())
        return kept->second;
    if (savesLocally())
        return ManagedObjectUserDefaults::userDefaultsValueForKey(m_library, key, Domain);
    return defaults().objectForKey(Domain + QLatin1Char(' ') + key);
}

void LibraryWindowSettings::setValue(const QVariant& value, const QString& key) {
    if (m_writes == Writes::KeptInWindow) {
        m_kept[key] = value;
        return;
    }
    const UndoManager::Paused paused(m_library ? m_library->undoManager() : nullptr);
    if (savesLocally()) {
        ManagedObjectUserDefaults::setUserDefaultsValue(m_library, value, key, Domain);
        return;
    }
    // The library's own copy is cleared when the value goes to the user defaults, so that
    // switching back to the library later does not bring up an outdated value.
    if (m_library)
        ManagedObjectUserDefaults::setUserDefaultsValue(m_library, QVariant(), key, Domain);
    defaults().setObject(value, Domain + QLatin1Char(' ') + key);
}

void LibraryWindowSettings::registerDefault(const QVariant& value, const QString& key, UserDefaults* defaults) {
    (defaults ? *defaults : UserDefaults::standard()).registerDefaults({{Domain + QLatin1Char(' ') + key, value}});
}

void LibraryWindowSettings::registerDefaults(UserDefaults* defaults) {
    registerDefault(defaultBrowserItems(), Key::browserItems, defaults);
}

QStringList LibraryWindowSettings::defaultBrowserItems() {
    return {QStringLiteral("Accounts"), QStringLiteral("TempAccounts"), QStringLiteral("Reports"),
            QStringLiteral("Budgets"), QStringLiteral("Setup")};
}

QList<FourCharCode> LibraryWindowSettings::defaultAccountGroups() {
    return {AccountType::Cash,       AccountType::Bank,           AccountType::Investment, AccountType::CreditCard,
            AccountType::CreditLine, AccountType::Loan,           AccountType::Receivable, AccountType::Payable,
            AccountType::OtherAsset, AccountType::OtherLiability, AccountType::Equity};
}

std::optional<QRect> LibraryWindowSettings::parseFrame(const QString& text) {
    // Empty parts are dropped, so extra spaces between or around the numbers do no harm.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toDouble(&ok);
        // The limit of one million also keeps the numbers well inside the range of int for the
        // rounding below.
        if (!ok || !std::isfinite(numbers[i]) || std::abs(numbers[i]) > 1e6)
            return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    // Fractions are rounded only after the checks: "10.4 20 800.6 600" gives x 10, y 20, width 801
    // and height 600.
    return QRect(qRound(numbers[0]), qRound(numbers[1]), qRound(numbers[2]), qRound(numbers[3]));
}

QString LibraryWindowSettings::frameText(const QRect& frame) {
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<QRect> LibraryWindowSettings::windowFrame() const {
    const QVariant stored = value(Key::windowFrame);
    // Only text is parsed; a missing setting or a value of another type counts as no stored frame.
    return stored.typeId() == QMetaType::QString ? parseFrame(stored.toString()) : std::nullopt;
}

std::optional<double> LibraryWindowSettings::browserWidth() const {
    const std::optional<double> width = numberValue(value(Key::browserWidth));
    // Zero is a valid width; a negative one is treated like a missing one, so the caller can use
    // its own default.
    return width && *width >= 0 ? width : std::nullopt;
}

bool LibraryWindowSettings::browserShown() const {
    const QVariant stored = value(Key::browserShown);
    // The comparison is exact: "no" in lower case or a stored boolean false still counts as shown.
    return !(stored.typeId() == QMetaType::QString && stored.toString() == QLatin1String("NO"));
}

bool LibraryWindowSettings::toolbarShown() const {
    const QVariant stored = value(Key::toolbarShown);
    return !(stored.typeId() == QMetaType::QString && stored.toString() == QLatin1String("NO"));
}

QStringList LibraryWindowSettings::browserItems() const {
    const QVariant stored = value(Key::browserItems);
    if (stored.typeId() != QMetaType::QVariantList)
        return defaultBrowserItems();
    QStringList items;
    for (const QVariant& item : stored.toList()) {
        // One unusable entry discards the whole stored list instead of being skipped. A stored
        // list with no entries is valid and gives an empty result.
        if (item.typeId() != QMetaType::QString || item.toString().isEmpty())
            return defaultBrowserItems();
        items << item.toString();
    }
    return items;
}

QList<FourCharCode> LibraryWindowSettings::accountGroups() const {
    const QVariant stored = value(Key::accountGroups);
    if (stored.typeId() != QMetaType::QVariantList)
        return defaultAccountGroups();
    QList<FourCharCode> codes;
    for (const QVariant& item : stored.toList()) {
        const std::optional<double> code = numberValue(item);
        // A code must be a whole number that fits 32 unsigned bits, whose maximum is 4294967295.
        // The check has to precede the cast, because converting a double outside the target's
        // range is undefined. As with the browser items, one bad entry brings back the complete
        // default list.
        if (!code || *code != std::floor(*code) || *code < 0 || *code > 4294967295.0)
            return defaultAccountGroups();
        codes << FourCharCode(quint32(*code));
    }
    return codes;
}

QString LibraryWindowSettings::expandedKey(FourCharCode type) {
    // Each type has its own key with the code in decimal, so a code of 5 gives
    // "BrowserItemExpanded 5".
    return Key::browserItemExpanded + QLatin1Char(' ') + QString::number(quint32(type));
}

bool LibraryWindowSettings::isTypeGroupExpanded(FourCharCode type) const {
    const QVariant stored = value(expandedKey(type));
    return stored.typeId() == QMetaType::QString && stored.toString() == QLatin1String("YES");
}

void LibraryWindowSettings::setTypeGroupExpanded(FourCharCode type, bool expanded) {
    // Collapsed is the state without a stored value, so collapsing removes the key instead of
    // writing "NO".
    setValue(expanded ? QVariant(QStringLiteral("YES")) : QVariant(), expandedKey(type));
}

std::optional<double> LibraryWindowSettings::browserFontSize() const {
    // This bypasses value, so neither the library nor the values kept in the window can change the
    // font size.
    const std::optional<double> size =
        numberValue(defaults().objectForKey(Domain + QLatin1Char(' ') + Key::browserFontSize));
    return size && *size >= 8 && *size <= 72 ? size : std::nullopt;
}

} // namespace wf
