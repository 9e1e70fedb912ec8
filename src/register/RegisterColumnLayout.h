#pragma once

#include "register/RegisterColumn.h"

#include <QHash>
#include <QMap>
#include <QStringList>
#include <memory>

namespace wf {

class LedgerTransactionsViewController;

// The register's columns as the user arranges them: made from the definitions for the shown accounts' type
// and view, kept by identifier, with the shown ones, the outline column, the widths and the sort stored in the
// pane's settings.
class RegisterColumnLayout {
public:
    using Register = LedgerTransactionsViewController;
    // The narrowest a column is fitted to when its definition gives no minimum.
    static constexpr double MinimumColumnWidth = 16;

    explicit RegisterColumnLayout(Register& pane);

    // The columns the view options offer to show or hide, for the shown accounts' type ("-" a separator, " " a
    // gap): from "LedgerTransactionsViewOptionsColumns", under "Cash" when the types differ.
    QStringList viewOptionsColumnIdentifiers() const;
    // Shows the columns with the outline column given, keeping the widths.
    void setShownColumns(const QStringList& shown, const QString& outline);
    // The definitions for the shown accounts' type, with the scheduled view's own.
    QVariantList definitions() const;
    const RegisterColumnList& columns() const { return m_columns; }
    const RegisterColumn* find(const QString& identifier) const { return m_columns.find(identifier); }
    // The column by identifier; one no definition names is made on first asking.
    const RegisterColumn& columnFor(const QString& identifier) const;
    const QStringList& allowedSortKeyPaths() const { return m_allowedSortKeyPaths; }
    // The column that carries the disclosure marks.
    const QString& outlineColumn() const { return m_outlineColumn; }
    // Date columns are never narrower than their medium-style date.
    QMap<QString, double> widths() const;
    // A width the user gave the column (a drag of its heading's edge): kept, and from then on the least the
    // fitting leaves it, for this kind of rows (account type and view).
    void setWidth(const QString& identifier, double width);
    // Widens every shown column narrower than its heading or the widest of the rows in sight (after the rows
    // load, change or scroll into sight, or the text size changes); the others then give back what room they can
    // without cutting what they show or going below a width the user gave them, and the view scrolls sideways
    // when they still do not fit.
    void widenToContents();

    // Makes the columns afresh from their definitions and shows the defined ones.
    void reset();
    void save();
    // The stored layout over the defined one; malformed settings are logged and left.
    void load();

    // The last key of every sort: rows alike by every other key stand in the order they were made in, so that a
    // day's rows stand alike whichever sort the user comes back from.
    static inline const QString CreationOrderKey = QStringLiteral("serial");
    // The sort when no column sorts the rows: by date in the ledger, by name in the other views.
    QStringList defaultSortKeyPaths() const;
    // Whether each key is one this register's rows sort by: a sortable column's, or one a chain adds.
    bool canSortBy(const QStringList& keyPaths) const;
    // A click on the column's heading: the rows sort by it, or the other way when they already do.
    void sortByColumn(const QString& identifier);
    // The view's sort indicator on the shown column the rows sort by, if any.
    void showSortIndicator();

    // Text widths of a sample date in the medium, long and full styles, measured by the view.
    void setDateWidths(double medium, double longWidth, double full);
    // The room the outline column gives the rows' disclosure marks before its text.
    void setOutlineIndentation(double indentation) { m_outlineIndentation = indentation; }
    // 1 short, 2 medium, 3 long, 4 full: the widest that fits.
    int dateStyleForWidth(double width) const;
    static QString dateFormatForStyle(int style);

private:
    // The stored sort where these rows take it; else, with a warning, their own.
    QStringList storedSort();
    void sizeToFit(const QStringList& shown);
    double minimumWidth(const QString& identifier) const;
    // The least a fit to the view may make the column: never narrower than what it shows.
    double readableWidth(const QString& identifier) const;

    Register& m_pane;
    RegisterColumnList m_columns;
    // Columns asked for by an identifier no definition names.
    mutable QHash<QString, std::shared_ptr<RegisterColumn>> m_undefinedColumns;
    QStringList m_allowedSortKeyPaths;
    QString m_outlineColumn;
    QMap<QString, double> m_columnWidths;
    // The widths the user gave columns, by identifier, for each kind of rows (account type and view) shown:
    // each kind has columns of its own.
    QHash<QString, QHash<QString, double>> m_userWidths;
    QString m_kind;
    // The stored sort last dropped, told of once.
    QString m_droppedSort;
    double m_dateWidths[3] = {0, 0, 0};
    double m_outlineIndentation = 0;
};

} // namespace wf
