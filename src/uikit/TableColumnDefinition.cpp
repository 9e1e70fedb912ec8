/*
 * Reads a loosely typed definition dictionary into a column whose fields stay empty unless a
 * usable entry was found. The helpers look up a key and check its kind: an absent key passes
 * silently, while a wrong kind is logged and then treated as absent. One bad entry therefore costs
 * only its own field, and fromDictionary returns a column whatever it is given.
 */
#include "uikit/TableColumnDefinition.h"

#include "platform/core/Log.h"
#include "platform/core/VariantNumber.h"
#include "uikit/ColumnFormatterRegistry.h"

#include <QSet>

namespace wf {

namespace {

void warn(const QString& key, const QString& problem) {
    log::warning(QStringLiteral("Column definition \"%1\": %2; left out.").arg(key, problem));
}

std::optional<QString> stringFor(const QVariantMap& d, const QString& key) {
    auto it = d.constFind(key);
    if (it == d.constEnd())
        return std::nullopt;
    // The stored type must be QString itself. QVariant would turn a number into text, so without
    // this test a title of 12 would pass as "12".
    if (it->metaType() != QMetaType::fromType<QString>()) {
        warn(key, QStringLiteral("not a text"));
        return std::nullopt;
    }
    return it->toString();
}

std::optional<double> numberFor(const QVariantMap& d, const QString& key) {
    auto it = d.constFind(key);
    if (it == d.constEnd())
        return std::nullopt;
    if (!isNumberVariant(*it)) {
        warn(key, QStringLiteral("not a number"));
        return std::nullopt;
    }
    return it->toDouble();
}

std::optional<QVariantMap> mapFor(const QVariantMap& d, const QString& key) {
    auto it = d.constFind(key);
    if (it == d.constEnd())
        return std::nullopt;
    // Only a QVariantMap passes; a dictionary held as another type, such as QVariantHash, is
    // refused too.
    if (it->metaType() != QMetaType::fromType<QVariantMap>()) {
        warn(key, QStringLiteral("not a dictionary"));
        return std::nullopt;
    }
    return it->toMap();
}

} // namespace

// The match is case-sensitive, so "Right" gives Left. An unknown word still sets the alignment,
// whereas an absent key leaves the column's field empty.
ColumnAlignment TableColumnDefinition::alignmentFromString(const QString& text) {
    if (text == QStringLiteral("right"))
        return ColumnAlignment::Right;
    if (text == QStringLiteral("center"))
        return ColumnAlignment::Center;
    if (text == QStringLiteral("natural"))
        return ColumnAlignment::Natural;
    return ColumnAlignment::Left;
}

bool TableColumnDefinition::isKnownCellClass(const QString& className) {
    static const QSet<QString> known = {QStringLiteral("NSTextFieldCell"), QStringLiteral("ImageAndTextCell"),
                                        QStringLiteral("EnumeratedTextFieldCell"), QStringLiteral("NSButtonCell"),
                                        QStringLiteral("NSImageCell")};
    return known.contains(className);
}

TableColumnDefinition TableColumnDefinition::fromDictionary(const QVariantMap& d) {
    TableColumnDefinition c;
    c.identifier = stringFor(d, QStringLiteral("identifier"));
    if (auto cell = mapFor(d, QStringLiteral("dataCell"))) {
        Cell made;
        bool usable = true;
        // Without a class name the cell keeps its default, NSTextFieldCell. An unknown name drops
        // the whole cell, but its properties are still read below, so their warnings appear as
        // well.
        if (cell->contains(QStringLiteral("className"))) {
            const QVariant name = cell->value(QStringLiteral("className"));
            if (name.metaType() != QMetaType::fromType<QString>() || !isKnownCellClass(name.toString())) {
                warn(QStringLiteral("dataCell"), QStringLiteral("no cell class \"%1\"").arg(name.toString()));
                usable = false;
            } else {
                made.className = name.toString();
            }
        }
        if (auto properties = mapFor(*cell, QStringLiteral("properties"))) {
            // A copy: the resource itself is never changed.
            QVariantMap p = *properties;
            if (made.className != QStringLiteral("EnumeratedTextFieldCell") &&
                p.contains(QStringLiteral("buttonType"))) {
                // Taken out of the map even when it is not a number, so buttonType never stays
                // among the properties set by key. An enumeration cell skips this step and keeps
                // its dictionary whole.
                const QVariant type = p.take(QStringLiteral("buttonType"));
                if (isNumberVariant(type))
                    made.buttonType = type.toInt();
                else
                    warn(QStringLiteral("buttonType"), QStringLiteral("not a number"));
            }
            made.properties = p;
        }
        if (usable)
            c.dataCell = made;
    }
    c.headerCellImage = stringFor(d, QStringLiteral("headerCellImage"));
    if (auto a = stringFor(d, QStringLiteral("alignment")))
        c.alignment = alignmentFromString(*a);
    if (auto a = stringFor(d, QStringLiteral("headerAlignment")))
        c.headerAlignment = alignmentFromString(*a);
    if (auto it = d.constFind(QStringLiteral("editable")); it != d.constEnd()) {
        // A number is true unless it is zero. Text is true only as "YES" in any case or as "1":
        // "yes" gives true, while "true" gives false without a warning.
        if (isNumberVariant(*it) || it->metaType() == QMetaType::fromType<bool>())
            c.editable = it->toBool();
        else if (it->metaType() == QMetaType::fromType<QString>())
            c.editable = it->toString().compare(QStringLiteral("YES"), Qt::CaseInsensitive) == 0 ||
                         it->toString() == QStringLiteral("1");
        else
            warn(QStringLiteral("editable"), QStringLiteral("not a boolean"));
    }
    if (auto formatter = mapFor(d, QStringLiteral("formatter"))) {
        // Read directly and not through the helpers, so a missing "properties" gives an empty map
        // with no warning; only the class name decides whether the formatter is kept.
        const QString name = formatter->value(QStringLiteral("className")).toString();
        if (!ColumnFormatterRegistry::isKnown(name))
            warn(QStringLiteral("formatter"), QStringLiteral("no formatter class \"%1\"").arg(name));
        else
            c.formatter = FormatterDefinition{name, formatter->value(QStringLiteral("properties")).toMap()};
    }
    // The three widths are stored as read and not compared with each other, so a minimum above the
    // maximum reaches the caller unchanged.
    c.maxWidth = numberFor(d, QStringLiteral("maxWidth"));
    c.minWidth = numberFor(d, QStringLiteral("minWidth"));
    c.title = stringFor(d, QStringLiteral("title"));
    c.width = numberFor(d, QStringLiteral("width"));
    return c;
}

} // namespace wf
