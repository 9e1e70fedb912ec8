#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace wf {

class LedgerTransactionsViewController;

// The register's View Options without widgets: which columns are offered and where their check boxes go, the
// text size and row height, the horizontal scroller's rule, and showing or hiding a column.
class RegisterViewOptions {
public:
    static inline const QString OptionsColumnsResource =
        QStringLiteral(":/register/LedgerTransactionsViewOptionsColumns.plist");
    static inline const QString FontSizeKey = QStringLiteral("TableColumnFontSize");
    static inline const QString AutohidesScrollerKey = QStringLiteral("AutohidesHorizontalScroller");
    static constexpr double DefaultFontSize = 12;

    // The identifiers listed for an account type's English name; empty for a type not listed.
    static QStringList columnIdentifiers(const QString& typeName);

    // One control of the columns box, laid out from the bottom: y grows upwards from 0.
    struct Entry {
        enum Kind { CheckBox, Separator };
        Kind kind = CheckBox;
        QString identifier;
        double y = 0;
        double height = 0;
    };
    struct Layout {
        QList<Entry> entries; // bottom first
        double height = 0;
    };
    // Walks the identifiers from the last: "-" a separator line, " " a gap, an identifier with a column a check
    // box; one without a column adds nothing.
    static Layout layoutColumnButtons(const QStringList& identifiers,
                                      const std::function<bool(const QString&)>& hasColumn);

    // The sizes the pop-up offers.
    static QList<int> offeredFontSizes();
    // A stored size, when it is a number from 8 to 72; any other is ignored with one log line.
    static std::optional<double> storedFontSize(const QVariant& stored);
    static int rowHeight(double fontSize, double verticalSpacing);
    // The stored choice: only a boolean YES hides.
    static bool autohidesScroller(const QVariant& stored);
    static bool showsHorizontalScroller(bool autohides, double contentWidth, double viewWidth) {
        return !autohides || contentWidth > viewWidth;
    }

    // Shows or hides a column: hiding "name" makes "date" the outline column, showing it makes it the outline
    // column again; hiding the sorted column clears the sort indicator. Saves the layout. False when nothing
    // changed (the column is unknown, already so, or the last one shown).
    static bool setColumnShown(LedgerTransactionsViewController& pane, const QString& identifier, bool shown);
    // The font size of the register: the one stored on the shown account, else the default.
    static double fontSize(const LedgerTransactionsViewController& pane);
    // Stores the size on the shown account (none shown: not stored).
    static void storeFontSize(LedgerTransactionsViewController& pane, double size);
};

} // namespace wf
