#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace wf {

// Text alignment as the column definitions name it: "right", "center", "natural", anything else left.
enum class ColumnAlignment { Left = 0, Right = 1, Center = 2, Natural = 4 };

// A table column read from its definition dictionary, in the order the keys apply. Entries that cannot be used
// (an unknown class, a value of the wrong kind) are logged as warnings and left out; keys the definitions'
// owners keep for themselves are ignored.
struct TableColumnDefinition {
    struct Cell {
        QString className = QStringLiteral("NSTextFieldCell");
        std::optional<int> buttonType;
        // Enumeration cells: the whole "properties" dictionary; other cells: what is set on the cell by key.
        QVariantMap properties;
    };
    struct FormatterDefinition {
        QString className;
        QVariantMap properties;
    };

    std::optional<QString> identifier;
    std::optional<Cell> dataCell; // absent: a text cell in the 12-point system font
    std::optional<QString> headerCellImage;
    std::optional<ColumnAlignment> alignment;
    std::optional<ColumnAlignment> headerAlignment;
    std::optional<bool> editable;
    std::optional<FormatterDefinition> formatter;
    std::optional<double> maxWidth;
    std::optional<double> minWidth;
    std::optional<QString> title;
    std::optional<double> width;

    static TableColumnDefinition fromDictionary(const QVariantMap& definition);
    static ColumnAlignment alignmentFromString(const QString& text);
    // The cell classes the program makes.
    static bool isKnownCellClass(const QString& className);
};

} // namespace wf
