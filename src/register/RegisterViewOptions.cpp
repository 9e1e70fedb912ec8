/*
 * Works out the register's view options from a property list and stored defaults, and applies a
 * column change to the pane. The list, layout and size functions keep no state but the property
 * list, read once. setColumnShown changes a copy of the view's columns, hands it to the column
 * layout, then brings the sort column into line and saves. The font size is kept per account and
 * checked when it is read back.
 */
#include "register/RegisterViewOptions.h"

#include "model/LedgerAccount.h"
#include "model/ManagedObjectUserDefaults.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UndoManager.h"
#include "register/LedgerTransactionsViewController.h"
#include "uikit/OutlineController.h"

#include <cmath>

namespace wf {

QStringList RegisterViewOptions::columnIdentifiers(const QString& typeName) {
    // Filled on the first call and kept while the program runs. A failed read logs one warning and
    // leaves an empty map, so no type offers columns from then on.
    static const QVariantMap lists = [] {
        Error error;
        const QVariant v = PropertyList::readFile(OptionsColumnsResource, &error);
        if (!v.isValid())
            log::warning(QStringLiteral("Cannot read the register's view options columns: %1")
                             .arg(error.localizedDescription()));
        return v.toMap();
    }();
    QStringList identifiers;
    for (const QVariant& id : lists.value(typeName).toList())
        identifiers << id.toString();
    return identifiers;
}

RegisterViewOptions::Layout
RegisterViewOptions::layoutColumnButtons(const QStringList& identifiers,
                                         const std::function<bool(const QString&)>& hasColumn) {
    Layout layout;
    double y = 0;
    // For "date", "-", "name", all with columns, name sits at 0, the separator at 22 and date at
    // 31; y ends at 53 and the height is 49.
    for (auto it = identifiers.crbegin(); it != identifiers.crend(); ++it) {
        if (*it == QLatin1String("-")) {
            layout.entries.append({Entry::Separator, {}, y, 5});
            y += 5 + 4;
        } else if (*it == QLatin1String(" ")) {
            y += 4;
        } else if (hasColumn(*it)) {
            layout.entries.append({Entry::CheckBox, *it, y, 18});
            y += 18 + 4;
        }
    }
    // Drops the 4 left after the topmost item; with no items y is 0, and the maximum keeps the
    // height from becoming -4.
    layout.height = std::max(0.0, y - 4);
    return layout;
}

QList<int> RegisterViewOptions::offeredFontSizes() {
    QList<int> sizes;
    for (int size = 9; size <= 24; ++size)
        sizes << size;
    return sizes;
}

std::optional<double> RegisterViewOptions::storedFontSize(const QVariant& stored) {
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    bool ok = false;
    const double size = stored.toDouble(&ok);
    // Text is turned away even when it reads as a number. The finite test is needed because NaN
    // would pass both range comparisons below.
    const bool number = stored.typeId() != QMetaType::QString && ok && std::isfinite(size);
    if (!number || size < 8 || size > 72) {
        log::warning(QStringLiteral("Ignoring register text size \"%1\"").arg(stored.toString()));
        return std::nullopt;
    }
    return size;
}

int RegisterViewOptions::rowHeight(double fontSize, double verticalSpacing) {
    // Size 12 with spacing 2 gives 16.4, so a row of 16.
    return int(std::lround(fontSize * 1.2 + verticalSpacing));
}

bool RegisterViewOptions::autohidesScroller(const QVariant& stored) {
    // The type is tested first because toBool would also accept a number 1 or the text "true".
    return stored.typeId() == QMetaType::Bool && stored.toBool();
}

bool RegisterViewOptions::setColumnShown(LedgerTransactionsViewController& pane, const QString& identifier,
                                         bool shown) {
    LedgerView* view = pane.view();
    if (!view || !pane.tableColumnWithIdentifier(identifier))
        return false;
    pane.commitEditing();
    QStringList columns = view->tableColumnIdentifiers();
    if (columns.contains(identifier) == shown)
        return false;
    QString outline = pane.columnLayout().outlineColumn();
    static const QString Name = QStringLiteral("name"), Date = QStringLiteral("date");
    if (shown) {
        columns << identifier;
        if (identifier == Name)
            outline = Name;
    } else {
        if (columns.size() == 1)
            return false;
        // Removed before the outline column is chosen, so columns.first() cannot be the one being
        // hidden; the size check above leaves at least one.
        columns.removeAll(identifier);
        if (identifier == outline)
            outline = identifier == Name && columns.contains(Date) ? Date : columns.first();
    }
    pane.columnLayout().setShownColumns(columns, outline);
    // A column shown comes last: the user is taken to it.
    if (shown)
        view->scrollColumnToVisible(identifier);
    // The sort indicator goes with its column; the rows keep their order.
    pane.synchroniseSortColumnForOutlineView();
    // The early returns above do not reach this, so an unchanged layout is not saved.
    pane.saveColumnDefaults();
    return true;
}

double RegisterViewOptions::fontSize(const LedgerTransactionsViewController& pane) {
    if (LedgerAccount* account = pane.currentAccount())
        if (auto size = storedFontSize(ManagedObjectUserDefaults::userDefaultsValueForKey(
                account, FontSizeKey, LedgerTransactionsViewController::DomainName)))
            return *size;
    return DefaultFontSize;
}

void RegisterViewOptions::storeFontSize(LedgerTransactionsViewController& pane, double size) {
    LedgerAccount* account = pane.currentAccount();
    if (!account)
        return;
    // A view setting: no undo step and no edit of the books.
    const UndoManager::Paused paused(account->undoManager());
    // The pause must be alive during this write, so its declaration stays above it.
    ManagedObjectUserDefaults::setUserDefaultsValue(account, size, FontSizeKey,
                                                    LedgerTransactionsViewController::DomainName);
}

} // namespace wf
