#pragma once

#include "platform/core/FourCharCode.h"

#include <QList>
#include <QRect>
#include <QStringList>
#include <QVariant>
#include <map>
#include <optional>

namespace wf {

class ManagedObject;
class UserDefaults;

// The main window's settings, in the domain "AccountingLibraryWindow": kept in the document's library unless
// the library says NO to "AcceptsUserDefaults" there, else in the user defaults under "AccountingLibraryWindow
// <key>". Stored values that do not read give the defaults. Only a book's main window writes them: another window
// of the book reads them under the changes it keeps to itself.
class LibraryWindowSettings {
public:
    static inline const QString Domain = QStringLiteral("AccountingLibraryWindow");
    struct Key {
        static inline const QString windowFrame = QStringLiteral("WindowFrame");
        static inline const QString browserWidth = QStringLiteral("BrowserWidth");
        static inline const QString browserShown = QStringLiteral("BrowserShown");
        static inline const QString browserItems = QStringLiteral("BrowserItems");
        static inline const QString accountGroups = QStringLiteral("AccountGroups");
        static inline const QString browserItemExpanded = QStringLiteral("BrowserItemExpanded");
        static inline const QString browserFontSize = QStringLiteral("BrowserFontSize");
        static inline const QString acceptsUserDefaults = QStringLiteral("AcceptsUserDefaults");
        // The toolbar's items as the user customised them, and "YES" or "NO" for whether it shows.
        static inline const QString toolbarIdentifiers = QStringLiteral("ToolbarIdentifiers");
        static inline const QString toolbarShown = QStringLiteral("ToolbarShown");
    };
    static constexpr double DefaultBrowserWidth = 200;

    enum class Writes { Stored, KeptInWindow };
    explicit LibraryWindowSettings(ManagedObject* library, UserDefaults* defaults = nullptr,
                                   Writes writes = Writes::Stored);
    // The same window's settings over another library (the book's after a revert).
    void setLibrary(ManagedObject* library) { m_library = library; }

    bool savesLocally() const;
    void setSavesLocally(bool locally);
    QVariant value(const QString& key) const;
    // Written with undo registration suspended: settings are no edit of the books. Nothing (an invalid value)
    // removes the setting.
    void setValue(const QVariant& value, const QString& key);
    // The default of "AccountingLibraryWindow <key>" in the user defaults.
    static void registerDefault(const QVariant& value, const QString& key, UserDefaults* defaults = nullptr);
    // Registers the default "BrowserItems".
    static void registerDefaults(UserDefaults* defaults = nullptr);

    static QStringList defaultBrowserItems();
    static QList<FourCharCode> defaultAccountGroups();

    // "x y w h", whole or fractional numbers; nothing for any other text.
    static std::optional<QRect> parseFrame(const QString& text);
    static QString frameText(const QRect& frame);

    std::optional<QRect> windowFrame() const;
    std::optional<double> browserWidth() const;
    // False only for a stored "NO".
    bool browserShown() const;
    bool toolbarShown() const;
    QStringList browserItems() const;
    // Codes compare by integer value, whether stored as numbers or as text.
    QList<FourCharCode> accountGroups() const;
    bool isTypeGroupExpanded(FourCharCode type) const;
    void setTypeGroupExpanded(FourCharCode type, bool expanded);
    static QString expandedKey(FourCharCode type);
    // From the user defaults only; a size outside 8 to 72 points is none.
    std::optional<double> browserFontSize() const;

private:
    UserDefaults& defaults() const;

    ManagedObject* m_library;
    UserDefaults* m_defaults;
    Writes m_writes;
    // A window that keeps its changes to itself: its values by key, nothing for one it removed.
    std::map<QString, QVariant> m_kept;
};

} // namespace wf
