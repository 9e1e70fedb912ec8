#pragma once

#include "uikit/TableColumnDefinition.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace wf {

class AccountingLibrary;
class Currency;
class ObjectContext;

// One column of the currencies pane as its definition file gives it.
struct CurrencyColumn {
    TableColumnDefinition definition;
    QString identifier;
    QString title;
    bool sortable = false;
    bool visible = false;
    bool isOutlineColumn = false;
};

// Which columns show, in what order, their widths and the sort keys, as the pane's settings keep them.
struct CurrencyColumnSettings {
    QStringList shown;
    QString outlineColumn;
    QHash<QString, double> widths;
    std::optional<QStringList> sortKeys;
};

// The sort of the pane: key paths and direction.
struct CurrencySortState {
    QStringList keys;
    bool ascending = true;
};

// The currencies pane's rules without widgets: its column definitions and settings, header clicks, captions,
// new names, the guard on deleting and every edit of a currency as one named undo step.
class CurrenciesTable {
    Q_DECLARE_TR_FUNCTIONS(CurrenciesTable)
public:
    static inline const QString Domain = QStringLiteral("CurrenciesView");
    static inline const QString HomeColumn = QStringLiteral("isHomeCurrency");
    static inline const QString ShowsItemCountKey = QStringLiteral("StatusBarShowsItemCount");
    static inline const QString ShowsHiddenCountKey = QStringLiteral("StatusBarShowsHiddenCount");
    static inline const QString ShowsSelectedCountKey = QStringLiteral("StatusBarShowsSelectedCount");
    static inline const QString VisibleColumnsKey = QStringLiteral("VisibleColumns");
    static inline const QString OutlineColumnKey = QStringLiteral("OutlineColumn");
    static inline const QString SortKeysKey = QStringLiteral("SortKeys");
    static QString columnWidthKey(const QString& identifier) {
        return QStringLiteral("ColumnWidth %1").arg(identifier);
    }

    // Read anew on each call from the resources "CurrenciesViewColumns" and "CurrenciesViewOptionsColumns".
    static QList<CurrencyColumn> columns();
    static QList<CurrencyColumn> columnsFromList(const QVariantList& definitions);
    static QStringList viewOptionsItems();
    static QStringList allowedSortKeyPaths(const QList<CurrencyColumn>& columns);
    // Null for an unknown identifier.
    static const CurrencyColumn* column(const QList<CurrencyColumn>& columns, const QString& identifier);

    // The settings as stored: columns unknown or not text skipped with a log line, widths that are not numbers
    // ignored; without a stored list the columns defined as visible, in definition order.
    using Reader = std::function<QVariant(const QString& key)>;
    using Writer = std::function<void(const QVariant& value, const QString& key)>;
    static CurrencyColumnSettings loadColumnSettings(const QList<CurrencyColumn>& columns, const Reader& read);
    // Widths of every defined column; sort keys only when there are any; the direction is not kept.
    static void saveColumnSettings(const CurrencyColumnSettings& settings, const Writer& write);

    // A click on a column's header: the first sort key's column reverses the direction; another sortable column
    // becomes the first key; any other only reloads. Answers whether the tree must sort again.
    enum class HeaderClick { Reversed, Resorted, ReloadOnly };
    static HeaderClick clickHeader(const QString& identifier, const QStringList& allowed, CurrencySortState& state);

    static QString statusCaption(const Reader& read, qint64 total, qint64 hidden, qint64 selected);
    static QString searchProgressCaption(quint32 index, quint32 total);
    // A plain substring, case ignored; an empty search matches nothing.
    static bool matchesSearch(const QString& text, const QString& search);

    static QString nextUniqueCurrencyName(const AccountingLibrary* library);
    // Why the currencies may not go, or nothing when they may.
    static std::optional<QString> deletionRefusal(const QList<Currency*>& currencies);
    static QString deletionRefusalTitle();

    // Each one named undo step, then the context's changes are processed.
    static Currency* addCurrency(ObjectContext* context, AccountingLibrary* library);
    static void deleteCurrencies(ObjectContext* context, const QList<Currency*>& currencies);
    // The value a cell edits: text for the text columns, a number or a code for the others.
    static QVariant cellValue(const Currency* currency, const QString& identifier);
    // What a cell's editor opens with: numbers as text, so that no editor rounds them (a rate keeps every digit).
    static QVariant editingValue(const Currency* currency, const QString& identifier);
    static bool isEditable(const Currency* currency, const QString& identifier);
    // Writes an edited cell; the reason when the text cannot be read or the model refuses it (nothing changes).
    static std::optional<QString> setCellValue(ObjectContext* context, Currency* currency, const QString& identifier,
                                               const QString& title, const QVariant& value);
    static void setComment(ObjectContext* context, Currency* currency, const QString& comment);
};

} // namespace wf
