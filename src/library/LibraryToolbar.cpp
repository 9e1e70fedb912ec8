/*
 * Supplies the main window's toolbar lists and item descriptions from a property list that is
 * parsed again on every call, so nothing is cached. The file names standard items by short names;
 * the two identifier lists go out with those replaced by the toolkit's identifiers, and the lookup
 * of a single item runs the same replacement backwards to find its description.
 */
#include "library/LibraryToolbar.h"

#include "platform/core/Error.h"
#include "platform/core/PropertyList.h"
#include "platform/core/StringsTable.h"

namespace wf {

// A result that is not a dictionary becomes an empty map, from which the callers get empty lists
// and no item.
QVariantMap LibraryToolbar::read() const {
    Error error;
    return PropertyList::readFile(m_path, &error).toMap();
}

QStringList LibraryToolbar::renamingToolbarIdentifiers(const QStringList& identifiers) {
    static const QHash<QString, QString> standard{{QStringLiteral("flexibleSpaceItem"), FlexibleSpace},
                                                  {QStringLiteral("printItem"), Print},
                                                  {QStringLiteral("spaceItem"), Space},
                                                  {QStringLiteral("separatorItem"), Separator},
                                                  {QStringLiteral("showColorItem"), ShowColors},
                                                  {QStringLiteral("customizeToolbarItem"), Customize}};
    QStringList renamed;
    // An identifier outside the table passes through unchanged, so other items keep their names
    // and renaming a list twice gives the same list.
    for (const QString& identifier : identifiers)
        renamed << standard.value(identifier, identifier);
    return renamed;
}

QStringList LibraryToolbar::defaultIdentifiers() const {
    return renamingToolbarIdentifiers(read().value(QStringLiteral("defaultIdentifiers")).toStringList());
}

QStringList LibraryToolbar::allowedIdentifiers() const {
    return renamingToolbarIdentifiers(read().value(QStringLiteral("allowedIdentifiers")).toStringList());
}

std::optional<LibraryToolbar::Item> LibraryToolbar::item(const QString& identifier) const {
    const QVariantMap items = read().value(QStringLiteral("items")).toMap();
    // Standard items are described under their short names.
    QString key = identifier;
    // The table goes one way only, so each short name is translated and compared:
    // NSToolbarPrintItem is looked up as printItem, while the returned item keeps the identifier
    // that was asked for.
    for (const QString& name :
         {QStringLiteral("flexibleSpaceItem"), QStringLiteral("printItem"), QStringLiteral("spaceItem"),
          QStringLiteral("separatorItem"), QStringLiteral("showColorItem"), QStringLiteral("customizeToolbarItem")})
        if (renamingToolbarIdentifiers({name}).first() == identifier)
            key = name;
    if (!items.contains(key))
        return std::nullopt;
    const QVariantMap description = items.value(key).toMap();
    auto localized = [&](const char* field) {
        const QString text = description.value(QString::fromLatin1(field)).toString();
        // An empty or absent text stays empty and never reaches the strings table.
        return text.isEmpty() ? text : localizedString(text);
    };
    Item item;
    item.identifier = identifier;
    item.label = localized("label");
    item.paletteLabel = localized("paletteLabel");
    item.toolTip = localized("toolTip");
    item.image = description.value(QStringLiteral("image")).toString();
    item.action = description.value(QStringLiteral("action")).toString();
    item.tag = description.value(QStringLiteral("tag")).toInt();
    item.targetsWindow = description.value(QStringLiteral("target")).toString() == QLatin1String("self");
    return item;
}

} // namespace wf
