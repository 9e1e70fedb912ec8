/*
 * Decides which columns a register shows, how wide they are and which sort its rows can take.
 * reset() builds the columns for the current account type and view type and has to come before
 * load(), which does nothing while there are no columns. load() then lays the stored settings over
 * the defined ones, and save() writes the present state back. The list of shown columns is read
 * from the view and the sort from the outline controller, while the widths are kept here in
 * m_columnWidths. widths() raises the date columns to their minimum before the view gets them.
 */
#include "register/RegisterColumnLayout.h"

#include "foundation/CalendarDateFormatter.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/RegisterViewOptions.h"
#include "uikit/OutlineController.h"

#include <algorithm>
#include <cmath>

namespace wf {

RegisterColumnLayout::RegisterColumnLayout(Register& pane) : m_pane(pane) {}

QStringList RegisterColumnLayout::viewOptionsColumnIdentifiers() const {
    const QString typeName = m_pane.currentAccountTypeName();
    return RegisterViewOptions::columnIdentifiers(typeName.isEmpty() ? QStringLiteral("Cash") : typeName);
}

// Without a view only the outline column is remembered, since the list of shown columns is held by
// the view alone.
void RegisterColumnLayout::setShownColumns(const QStringList& shown, const QString& outline) {
    m_outlineColumn = outline;
    if (LedgerView* view = m_pane.view()) {
        view->setTableColumns(shown, outline);
        view->setColumnWidths(widths());
    }
}

// The resource is named after the account type without its spaces: a type called "Credit Card"
// would read CreditCardAccountTableColumns.
QVariantList RegisterColumnLayout::definitions() const {
    const QString typeName = m_pane.currentAccountTypeName();
    const QString base = typeName.isEmpty()
                             ? QStringLiteral("GenericAccountTableColumns")
                             : QString(typeName).remove(QLatin1Char(' ')) + QStringLiteral("AccountTableColumns");
    // A list that cannot be read is logged and comes back empty, so callers get no columns rather
    // than an error.
    auto read = [](const QString& name) {
        Error error;
        const QVariant v = PropertyList::readFile(QStringLiteral(":/register/%1.plist").arg(name), &error);
        if (!v.isValid())
            log::error(QStringLiteral("No column definitions \"%1\": %2").arg(name, error.localizedDescription()));
        return v.toList();
    };
    QVariantList definitions = read(base);
    // The schedule's columns only extend a list that was read: if the base list is empty, the
    // result stays empty and does not consist of schedule columns alone.
    if (m_pane.ledgerViewType() == Register::ScheduledViewType && !definitions.isEmpty()) {
        definitions += read(QStringLiteral("ScheduledTransactionTableColumns"));
        static const QSet<QString> dropped{"balance",
                                           "baseCurrencyAmount",
                                           "realizedGain",
                                           "cleared",
                                           "clearedDate",
                                           "investmentTransaction.realizedGain",
                                           "investmentTransaction.unitsPurchased",
                                           "investmentTransaction.unitsSold",
                                           "investmentTransaction.unitPrice",
                                           "investmentTransaction.commission"};
        // Runs after the schedule's columns are appended, so a listed identifier goes whichever of
        // the two lists it came from.
        definitions.erase(std::remove_if(definitions.begin(), definitions.end(),
                                         [](const QVariant& d) {
                                             return dropped.contains(d.toMap().value("identifier").toString());
                                         }),
                          definitions.end());
    }
    return definitions;
}

// Gives a column for any identifier. One that is not defined gets a placeholder, made at its first
// use and kept in m_undefinedColumns, so later calls return the same object; reset() does not
// clear these.
const RegisterColumn& RegisterColumnLayout::columnFor(const QString& identifier) const {
    if (const RegisterColumn* column = m_columns.find(identifier))
        return *column;
    std::shared_ptr<RegisterColumn>& made = m_undefinedColumns[identifier];
    if (!made)
        made = RegisterColumn::undefined(identifier, m_pane);
    return *made;
}

// Puts columns and widths back to what the definitions say, so stored settings take effect again
// only with a load() afterwards. m_userWidths is left alone; its key m_kind is, for example,
// "Cash/0" for a Cash account in the ledger view.
void RegisterColumnLayout::reset() {
    LedgerView* view = m_pane.view();
    // What the user set is kept by the kind of rows: a switch of view and back finds it again.
    m_kind = m_pane.currentAccountTypeName() + QLatin1Char('/') + QString::number(m_pane.ledgerViewType());
    m_columns.clear();
    m_allowedSortKeyPaths.clear();
    m_columnWidths.clear();
    QStringList shown;
    QString outline;
    for (const QVariant& v : definitions()) {
        std::unique_ptr<RegisterColumn> c = RegisterColumn::make(v.toMap(), m_pane);
        if (!c)
            continue;
        // Does not depend on visibility: rows may be sorted by a column that is hidden.
        if (c->sortable)
            m_allowedSortKeyPaths << c->identifier;
        if (c->visible)
            shown << c->identifier;
        // If several definitions claim the outline, the last one wins.
        if (c->isOutlineColumn)
            outline = c->identifier;
        m_columnWidths.insert(c->identifier, c->width);
        // Has to stay last in the loop, because c is empty once it has been moved.
        m_columns.append(std::move(c));
    }
    m_outlineColumn = outline;
    // With no visible column defined, the view keeps the columns it has.
    if (view && !shown.isEmpty())
        view->setTableColumns(shown, outline);
}

namespace {
// The numbers are those of RegisterColumnHost::ViewType. Only the list of visible columns has a
// name for each view type; the other settings go by one name in all three.
QString visibleColumnsKey(int viewType) {
    switch (viewType) {
    case 1:
        return QStringLiteral("Memorized VisibleColumns");
    case 2:
        return QStringLiteral("Scheduled VisibleColumns");
    default:
        return QStringLiteral("VisibleColumns");
    }
}
} // namespace

void RegisterColumnLayout::save() {
    LedgerView* view = m_pane.view();
    if (!view)
        return;
    QVariantList shown;
    for (const QString& id : view->tableColumnIdentifiers())
        if (!id.isEmpty())
            shown << id;
    m_pane.setUserDefaultsValue(shown, visibleColumnsKey(m_pane.ledgerViewType()));
    if (!m_outlineColumn.isEmpty())
        m_pane.setUserDefaultsValue(m_outlineColumn, QStringLiteral("OutlineColumn"));
    // Hidden columns are included, so one that is shown again later finds its width.
    QVariantMap widths;
    for (auto it = m_columnWidths.cbegin(); it != m_columnWidths.cend(); ++it)
        widths.insert(it.key(), it.value());
    m_pane.setUserDefaultsValue(widths, QStringLiteral("ColumnWidths"));
    // An empty sort is not written, which leaves the keys stored earlier in place.
    if (!m_pane.outlineController()->sortKeyPaths().isEmpty()) {
        QVariantList keys;
        for (const QString& k : m_pane.outlineController()->sortKeyPaths())
            keys << k;
        m_pane.setUserDefaultsValue(keys, QStringLiteral("SortKeys"));
    }
    // Only a descending order is stored as a value, false. Ascending is passed as an invalid
    // QVariant, and load() reads an invalid value as ascending.
    m_pane.setUserDefaultsValue(m_pane.outlineController()->sortsInAscendingOrder() ? QVariant() : QVariant(false),
                                QStringLiteral("SortOrder"));
}

// Each setting is checked by itself, so a malformed one is passed over and the others still apply.
// The order matters: the outline column must be among the shown ones, and the fitting needs the
// shown columns, the outline and the stored widths settled first.
void RegisterColumnLayout::load() {
    LedgerView* view = m_pane.view();
    if (m_columns.isEmpty())
        return;
    auto malformed = [](const QString& key) {
        log::warning(QStringLiteral("Ignoring malformed register setting \"%1\"").arg(key));
    };
    QStringList shown = view ? view->tableColumnIdentifiers() : QStringList();
    QString outline = m_outlineColumn;
    bool columnsChanged = false;
    const QVariant visible = m_pane.userDefaultsValueForKey(visibleColumnsKey(m_pane.ledgerViewType()));
    if (visible.isValid()) {
        if (visible.metaType().id() != QMetaType::QVariantList && visible.metaType().id() != QMetaType::QStringList) {
            malformed(visibleColumnsKey(m_pane.ledgerViewType()));
        } else {
            QStringList ids = visible.toStringList();
            const QStringList offered = viewOptionsColumnIdentifiers();
            // A defined column that the view options do not offer is added at the end when the
            // stored list lacks it, since the user has no option there to turn it back on.
            for (const RegisterColumn& c : m_columns)
                if (!ids.contains(c.identifier) && !offered.contains(c.identifier))
                    ids << c.identifier;
            QStringList found;
            for (const QString& id : ids) {
                if (!find(id)) {
                    log::warning(QStringLiteral("Ignoring unknown column identifier \"%1\"").arg(id));
                    continue;
                }
                // A repeated identifier keeps its first place: date, name, date becomes date,
                // name.
                if (!found.contains(id))
                    found << id;
            }
            // If no stored identifier is known here, the columns shown so far stay.
            if (!found.isEmpty()) {
                shown = found;
                columnsChanged = true;
            }
        }
    }
    const QVariant storedOutline = m_pane.userDefaultsValueForKey(QStringLiteral("OutlineColumn"));
    if (storedOutline.typeId() == QMetaType::QString && shown.contains(storedOutline.toString()) &&
        storedOutline.toString() != outline) {
        outline = storedOutline.toString();
        columnsChanged = true;
    }
    const QVariant widths = m_pane.userDefaultsValueForKey(QStringLiteral("ColumnWidths"));
    if (widths.isValid()) {
        if (widths.metaType().id() != QMetaType::QVariantMap) {
            malformed(QStringLiteral("ColumnWidths"));
        } else {
            const QVariantMap map = widths.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                bool ok = false;
                const double w = it.value().toDouble(&ok);
                // Widths outside 0 to 10000, both ends excluded, and those of unknown columns are
                // skipped; such a column keeps its defined width. NaN fails the comparisons too.
                if (ok && w > 0 && w < 10000 && find(it.key()))
                    m_columnWidths.insert(it.key(), w);
            }
        }
    }
    // The outline must be a shown column. If the stored list leaves out the defined one, the first
    // shown column takes its place.
    if (columnsChanged && !shown.isEmpty()) {
        if (!shown.contains(outline))
            outline = shown.first();
        m_outlineColumn = outline;
        if (view)
            view->setTableColumns(shown, outline);
    }
    // Comes after m_outlineColumn is set, because the minimum width of a date column depends on
    // whether it is the outline column.
    sizeToFit(shown);
    if (view)
        view->setColumnWidths(this->widths());
    // Rows already shown (a register shown again after another window sorted its kind) are sorted with it.
    const QVariant order = m_pane.userDefaultsValueForKey(QStringLiteral("SortOrder"));
    m_pane.setSort(storedSort(), !order.isValid() || order.toBool());
}

// Picks the sort for the present rows: the stored keys if every one is a string these rows can be
// sorted by, the default if not. With nothing stored, the outline controller's current sort is
// kept when it fits.
QStringList RegisterColumnLayout::storedSort() {
    const OutlineController& tree = *m_pane.outlineController();
    const QVariant stored = m_pane.userDefaultsValueForKey(QStringLiteral("SortKeys"));
    if (stored.isValid()) {
        QStringList keys;
        bool ok = stored.metaType().id() == QMetaType::QVariantList || stored.metaType().id() == QMetaType::QStringList;
        for (const QVariant& k : stored.toList()) {
            ok = ok && k.typeId() == QMetaType::QString;
            keys << k.toString();
        }
        if (ok && !keys.isEmpty() && canSortBy(keys)) {
            // The other sorts built here end with this key as the last tie-breaker, so a stored
            // one that lacks it gets it too.
            if (!keys.contains(CreationOrderKey))
                keys << CreationOrderKey;
            return keys;
        }
        // Stored by another kind of register, an older program or by hand: these rows keep a sort they can take.
        // Told once, not at each reading of the settings.
        const QString dropped = keys.join(QStringLiteral(", "));
        if (dropped != m_droppedSort)
            log::warning(
                QStringLiteral("Ignoring register sort \"%1\" that these rows cannot be sorted by").arg(dropped));
        m_droppedSort = dropped;
        return defaultSortKeyPaths();
    }
    // The sort kept from other rows (another view, another kind of account) holds only where these rows take it.
    return canSortBy(tree.sortKeyPaths()) ? tree.sortKeyPaths() : defaultSortKeyPaths();
}

QStringList RegisterColumnLayout::defaultSortKeyPaths() const {
    if (m_pane.ledgerViewType() == Register::LedgerViewType)
        return {LedgerTransaction::Key::date, LedgerTransaction::Key::sortedIndex,
                LedgerTransaction::Key::chequeNumber + QStringLiteral(".intValue"), CreationOrderKey};
    return {LedgerTransaction::Key::name, LedgerTransaction::Key::sortedIndex, CreationOrderKey};
}

// A key is allowed if it belongs to the default sort or is a sortable column's identifier or sort
// key path; the last two may differ. One key that is not allowed rejects the whole list. The empty
// list is refused first because all_of would accept it.
bool RegisterColumnLayout::canSortBy(const QStringList& keyPaths) const {
    if (keyPaths.isEmpty())
        return false;
    QStringList allowed = defaultSortKeyPaths();
    for (const QString& identifier : m_allowedSortKeyPaths)
        allowed << identifier << columnFor(identifier).sortKeyPath();
    return std::all_of(keyPaths.begin(), keyPaths.end(), [&](const QString& key) { return allowed.contains(key); });
}

// Narrows the shown columns in proportion until they fit, holding at its minimum any that would
// fall below it. With 300 available, A 300 wide (minimum 50) and B 100 (minimum 90), the first
// scale is 0.75 and B would get 75, so B is held at 90. The next scale is 210 / 300 = 0.7 and A
// gets 210, which fills the 300.
void RegisterColumnLayout::sizeToFit(const QStringList& shown) {
    LedgerView* view = m_pane.view();
    // Stored widths wider than the view would put the last column under the vertical scroller.
    const double available = view ? view->columnsAvailableWidth() : 0;
    if (available <= 0 || shown.isEmpty())
        return;
    const QMap<QString, double> effective = widths();
    double total = 0;
    for (const QString& id : shown)
        total += effective.value(id, 80);
    if (total <= available)
        return;
    // Shrinks in proportion; a column held at its minimum leaves the rest to the others. A column is never made
    // narrower than its heading or its values (nor than the user left it): when they cannot all fit, the view
    // scrolls sideways.
    QMap<QString, double> minimum;
    // Capping by the present width keeps content and user width from widening a column here: at
    // 120 wide with content of 150, the floor is 120. Only minimumWidth() can lift a column above
    // its present width.
    for (const QString& id : shown)
        minimum.insert(id, std::max({minimumWidth(id), std::min(readableWidth(id), effective.value(id, 80)),
                                     std::min(m_userWidths.value(m_kind).value(id, 0), effective.value(id, 80))}));
    QSet<QString> held;
    // Each repeat holds at least one more column and none is released, so the loop ends.
    for (bool again = true; again;) {
        again = false;
        double flexible = 0, fixed = 0;
        for (const QString& id : shown) {
            if (held.contains(id))
                fixed += minimum[id];
            else
                flexible += effective.value(id, 80);
        }
        // Every column is held, so there is nothing left to scale and the division below would be
        // by zero.
        if (flexible <= 0)
            break;
        // When the held columns alone exceed the room, the scale is 0, and any other column with a
        // positive minimum is then held as well.
        const double scale = std::max(0.0, available - fixed) / flexible;
        for (const QString& id : shown) {
            if (held.contains(id))
                continue;
            // Rounded down, so that the rounding cannot push the sum past the available width.
            const double width = std::floor(effective.value(id, 80) * scale);
            if (width < minimum[id]) {
                held.insert(id);
                again = true;
            }
        }
        // A newly held column changes the scale for the rest, so widths are written only after a
        // pass that holds no more.
        if (again)
            continue;
        for (const QString& id : shown)
            if (!held.contains(id))
                m_columnWidths.insert(id, std::floor(effective.value(id, 80) * scale));
    }
    for (const QString& id : held)
        m_columnWidths.insert(id, minimum[id]);
}

// Choosing the column that already leads the sort turns the direction round. Another sortable
// column starts a new chain and keeps the direction; one that is not sortable changes nothing.
void RegisterColumnLayout::sortByColumn(const QString& identifier) {
    OutlineController& tree = *m_pane.outlineController();
    const QString chequeKey = columnFor(LedgerTransaction::Key::chequeNumber).sortKeyPath();
    const QString key = columnFor(identifier).sortKeyPath();
    const QStringList keys = tree.sortKeyPaths();
    if (!keys.isEmpty() && keys.first() == key) {
        tree.setSortsInAscendingOrder(!tree.sortsInAscendingOrder());
    } else if (m_allowedSortKeyPaths.contains(identifier)) {
        // Then by date in the ledger, then as entered, then by cheque number.
        QStringList chain{key};
        // The date and cheque keys are added only where they do not already lead, so neither
        // appears twice in the chain.
        if (key != LedgerTransaction::Key::date && m_pane.ledgerViewType() == Register::LedgerViewType)
            chain << LedgerTransaction::Key::date;
        chain << LedgerTransaction::Key::sortedIndex;
        if (key != chequeKey)
            chain << chequeKey;
        chain << CreationOrderKey;
        const QStringList before = tree.sortKeyPaths();
        tree.setSortKeyPaths(chain);
        try {
            tree.sort();
        } catch (...) {
            // A sort that fails leaves the rows as they stood: they keep the sort they stand in.
            tree.setSortKeyPaths(before);
            throw;
        }
    }
}

// Marks the column whose identifier is the first sort key, or else the first shown column that
// sorts by that key. An exact match found later in the loop replaces the looser one. If none
// matches, the view is given an empty identifier.
void RegisterColumnLayout::showSortIndicator() {
    LedgerView* view = m_pane.view();
    if (!view)
        return;
    const OutlineController& tree = *m_pane.outlineController();
    const QStringList keys = tree.sortKeyPaths();
    QString shownColumn;
    if (!keys.isEmpty())
        for (const QString& id : view->tableColumnIdentifiers())
            if (id == keys.first() || (shownColumn.isEmpty() && columnFor(id).sortKeyPath() == keys.first()))
                shownColumn = id;
    view->setSortIndicator(shownColumn, tree.sortsInAscendingOrder());
}

// Recorded twice: m_columnWidths holds the current width until the next reset(), while
// m_userWidths outlasts it and serves sizeToFit() as a floor. The view is not told from here.
void RegisterColumnLayout::setWidth(const QString& identifier, double width) {
    if (!find(identifier))
        return;
    m_columnWidths.insert(identifier, width);
    m_userWidths[m_kind].insert(identifier, width);
}

// A date column must hold at least a medium date, plus the indentation if it is the outline
// column: a medium width of 70.2 and an indentation of 20 give 71 + 20 = 91.
double RegisterColumnLayout::minimumWidth(const QString& identifier) const {
    const RegisterColumn* c = find(identifier);
    double minimum = c && c->definition.minWidth ? *c->definition.minWidth : MinimumColumnWidth;
    if (c && c->isDate)
        minimum =
            std::max(minimum, std::ceil(m_dateWidths[0]) + (identifier == m_outlineColumn ? m_outlineIndentation : 0));
    return minimum;
}

// Without a view there is no content to measure, and the minimum alone counts.
double RegisterColumnLayout::readableWidth(const QString& identifier) const {
    const LedgerView* view = m_pane.view();
    return std::max(minimumWidth(identifier), view ? std::ceil(view->columnContentWidth(identifier)) : 0.0);
}

// Widens columns that are too narrow for their contents and never narrows one to fit them.
// sizeToFit() cannot take the gain back, because its floor for a widened column is the same
// readable width.
void RegisterColumnLayout::widenToContents() {
    LedgerView* view = m_pane.view();
    if (!view)
        return;
    const QMap<QString, double> current = widths();
    bool widened = false;
    for (const QString& id : view->tableColumnIdentifiers()) {
        if (!find(id))
            continue;
        const double needed = readableWidth(id);
        if (current.value(id, 80) < needed) {
            m_columnWidths.insert(id, needed);
            widened = true;
        }
    }
    // The others give the room back where they can, down to what they show, before the rows scroll sideways.
    if (widened)
        sizeToFit(view->tableColumnIdentifiers());
    // Compared with the widths at the start, so the view is not laid out again when nothing has
    // changed.
    if (widths() != current)
        view->setColumnWidths(widths());
}

// Works on a copy: a date column stored at 40 with a minimum of 91 is reported as 91, while
// m_columnWidths keeps the 40.
QMap<QString, double> RegisterColumnLayout::widths() const {
    QMap<QString, double> widths = m_columnWidths;
    for (const RegisterColumn& c : m_columns)
        if (c.isDate)
            widths.insert(c.identifier, std::max(widths.value(c.identifier, 80), minimumWidth(c.identifier)));
    return widths;
}

// Expected in rising order, since dateStyleForWidth() tests from the widest down. The first one
// also sets the minimum of date columns, which the view sees only when it is next given widths().
void RegisterColumnLayout::setDateWidths(double medium, double longWidth, double full) {
    m_dateWidths[0] = medium;
    m_dateWidths[1] = longWidth;
    m_dateWidths[2] = full;
}

// Picks the longest style that fits: with widths of 70, 120 and 180, a column of 130 gets style 3
// and one of 60 gets style 1.
int RegisterColumnLayout::dateStyleForWidth(double width) const {
    if (width >= m_dateWidths[2])
        return 4;
    if (width >= m_dateWidths[1])
        return 3;
    if (width >= m_dateWidths[0])
        return 2;
    return 1;
}

// Takes the style numbers that dateStyleForWidth() returns; any other number gives the short
// format.
QString RegisterColumnLayout::dateFormatForStyle(int style) {
    switch (style) {
    case 4:
        return CalendarDateFormatter::longSystemDateFormatter().format();
    case 3: {
        QString f = CalendarDateFormatter::longSystemDateFormatter().format();
        // Style 3 is the long format without its weekday. Only this exact sequence is removed, so
        // a format that places the weekday differently stays as it is.
        f.remove(QStringLiteral("%A, "));
        return f;
    }
    case 2:
        return CalendarDateFormatter::abbreviatedSystemDateFormatter().format();
    default:
        return CalendarDateFormatter::shortSystemDateFormatter().format();
    }
}

} // namespace wf
