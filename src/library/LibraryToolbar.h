#pragma once

#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace wf {

// The main window's toolbar as the resource "AccountingLibraryWindowToolbar" describes it, read anew for each
// request. The standard items' names become the toolkit's identifiers.
class LibraryToolbar {
public:
    static inline const QString ResourcePath = QStringLiteral(":/library/AccountingLibraryWindowToolbar.plist");
    static inline const QString FlexibleSpace = QStringLiteral("NSToolbarFlexibleSpaceItem");
    static inline const QString Space = QStringLiteral("NSToolbarSpaceItem");
    static inline const QString Separator = QStringLiteral("NSToolbarSeparatorItem");
    static inline const QString Print = QStringLiteral("NSToolbarPrintItem");
    static inline const QString ShowColors = QStringLiteral("NSToolbarShowColorsItem");
    static inline const QString Customize = QStringLiteral("NSToolbarCustomizeToolbarItem");

    struct Item {
        QString identifier;
        QString label;
        QString paletteLabel;
        QString toolTip;
        QString image;
        QString action;
        int tag = 0;
        bool targetsWindow = false; // "target" is "self"
    };

    explicit LibraryToolbar(QString path = ResourcePath) : m_path(std::move(path)) {}

    QStringList defaultIdentifiers() const;
    QStringList allowedIdentifiers() const;
    static QStringList renamingToolbarIdentifiers(const QStringList& identifiers);
    // The description of an identifier (texts through the strings table); nothing when the list has none.
    std::optional<Item> item(const QString& identifier) const;

private:
    QVariantMap read() const;
    QString m_path;
};

} // namespace wf
