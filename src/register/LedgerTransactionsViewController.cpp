#include "register/LedgerTransactionsViewController.h"

#include "document/AccountingDocument.h"
#include "foundation/CalendarDateFormatter.h"
#include "foundation/Formatter.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/GenericGroup.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/LegValues.h"
#include "model/ScheduledTransaction.h"
#include "model/TemplateTransaction.h"
#include "model/TransactionBalancing.h"
#include "platform/core/Clock.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/Log.h"
#include "platform/core/TextIntValue.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"
#include "register/RegisterSearch.h"
#include "uikit/OutlineEnumerator.h"

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <typeinfo>
#include <utility>

namespace wf {

namespace {

const QString GroupLevelsShownKey = QStringLiteral("GroupLevelsShown");

QString tr(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }

// Rows are nearly always plain legs, known by their exact class without a search of the class tree (the view asks
// the edit rule of every row as it lays them out).
LedgerTransaction* plainLeg(const QVariant& value) {
    Object* object = toObject(value);
    return object && typeid(*object) == typeid(LedgerTransaction) ? static_cast<LedgerTransaction*>(object) : nullptr;
}

ManagedObject* managed(const QVariant& value) {
    if (LedgerTransaction* leg = plainLeg(value))
        return leg;
    return objectAs<ManagedObject>(value);
}

bool isGroup(const OutlineItem& item) {
    return !plainLeg(item.object()) && objectAs<GenericGroup>(item.object()) != nullptr;
}

// The sort keys of the register's columns read straight from plain legs, each as its key path gives it: a sort of
// 100,000 rows would otherwise read every value through key-value coding into a QVariant. Other rows (groups,
// scheduled and memorized rows) are read through their key paths.
OutlineController::TypedSortReader legSortReader(const QString& keyPath) {
    using Kind = OutlineController::TypedSortKind;
    using Key = LedgerTransaction::Key;
    if (keyPath == Key::date)
        return [](const QVariant& row, LocalInstants& instants, qint64& integer, Decimal&) {
            const LedgerTransaction* leg = plainLeg(row);
            const QDateTime date = leg ? leg->date() : QDateTime();
            if (!date.isValid())
                return Kind::Unknown; // no leg, or a leg without its entry's date
            integer = instants.instantOf(date);
            return Kind::Integer;
        };
    if (keyPath == Key::sortedIndex)
        return [](const QVariant& row, LocalInstants&, qint64& integer, Decimal&) {
            const LedgerTransaction* leg = plainLeg(row);
            if (!leg)
                return Kind::Unknown;
            integer = leg->sortedIndex();
            return Kind::Integer;
        };
    if (keyPath == RegisterColumnLayout::CreationOrderKey)
        return [](const QVariant& row, LocalInstants&, qint64& integer, Decimal&) {
            const LedgerTransaction* leg = plainLeg(row);
            if (!leg)
                return Kind::Unknown;
            integer = qint64(leg->serial());
            return Kind::Integer;
        };
    if (keyPath == Key::chequeNumber + QLatin1String(".intValue"))
        return [](const QVariant& row, LocalInstants&, qint64& integer, Decimal&) {
            const LedgerTransaction* leg = plainLeg(row);
            if (!leg)
                return Kind::Unknown;
            integer = intValueOfText(leg->chequeNumber());
            return Kind::Integer;
        };
    if (keyPath == Key::debitAmount || keyPath == Key::creditAmount) {
        const bool debit = keyPath == Key::debitAmount;
        return [debit](const QVariant& row, LocalInstants&, qint64&, Decimal& decimal) {
            const LedgerTransaction* leg = plainLeg(row);
            if (!leg)
                return Kind::Unknown;
            const std::optional<Decimal> amount = debit ? leg->debitAmount() : leg->creditAmount();
            if (!amount)
                return Kind::Nil;
            decimal = *amount;
            return Kind::Decimal;
        };
    }
    return {};
}

// Every item below the container, each before its children, as a depth-first enumerator gives them, without
// the enumerator's stack of every row pending: the walks of a load pass 100,000 rows.
void eachItemDepthFirst(const OutlineItem& container, const std::function<void(const OutlineItemPtr&)>& visit) {
    if (!container.expandable())
        return;
    for (const OutlineItemPtr& child : container.items()) {
        visit(child);
        eachItemDepthFirst(*child, visit);
    }
}

} // namespace

void LedgerTransactionsViewController::registerDefaults() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const QString view = DomainName + QLatin1Char(' ');
    QVariantList keys;
    for (const QString& k : completionKeys())
        keys << k;
    UserDefaults::standard().registerDefaults({
        {view + QStringLiteral("TransactionCompletionKeys"), keys},
        {view + QStringLiteral("StatusBarShowsItemCount"), true},
        {view + QStringLiteral("StatusBarShowsHiddenCount"), true},
        {view + QStringLiteral("StatusBarShowsSelectedCount"), true},
        {view + QStringLiteral("StatusBarShowsDateRange"), true},
        {QStringLiteral("LinkRelatedTransactionNames"), true},
        {QStringLiteral("TransactionAutoFillEnabled"), true},
        {QStringLiteral("BatchEntryModeEnabled"), true},
        {QStringLiteral("AccountHeadingAppendsCurrencyCode"), true},
        {QStringLiteral("AutocreateAccountsEnabled"), true},
        {GroupLevelsShownKey, true},
        {QStringLiteral("DelimitedTextSeparator"), QStringLiteral("\t")},
        {QStringLiteral("DelimitedTextIndentString"), QStringLiteral("    ")},
    });
}

LedgerTransactionsViewController::LedgerTransactionsViewController(AccountingDocument* document)
    : m_document(document), m_tree(OutlineController::create()) {
    registerDefaults();
    m_tree->setRunningBalanceDelegate(&m_balances);
    m_tree->setTypedSortReaders([this](const QString& keyPath) -> OutlineController::TypedSortReader {
        if (keyPath != BalanceKey)
            return legSortReader(keyPath);
        // A leg's balance in the register's own order, as rowSortValue gives it; a group sorts by its members,
        // read as the sorts read any row.
        return [this](const QVariant& row, LocalInstants&, qint64&, Decimal& decimal) {
            using Kind = OutlineController::TypedSortKind;
            if (!plainLeg(row))
                return Kind::Unknown;
            const Decimal* figure = m_balances.ownOrderFigure(toObject(row));
            if (!figure)
                return Kind::Nil;
            decimal = *figure;
            return Kind::Decimal;
        };
    });
    m_tree->setSortValueReader(
        [this](const OutlineItem& item, const QString& keyPath, const std::function<QVariant()>& readKeyPath) {
            return rowSortValue(item, keyPath, readKeyPath);
        });
    m_tree->registerRunningBalance(BalanceKey);
    m_tree->registerRunningBalance(ClearedBalanceKey);
    m_tree->registerRunningBalance(CurrentBalanceKey);
    // A sheet or panel of any window leaves the balances walking; only the books' own session holds them.
    m_tree->runningBalances().setModalScope(ModalScope::shownBooks(document));
    setLedgerViewType(LedgerViewType);
    observe();
}

LedgerTransactionsViewController::~LedgerTransactionsViewController() {
    m_search.reset();
    m_placement.stop();
    m_observations.clear();
    m_memorizer.stop(false);
    m_tree->setRunningBalanceDelegate(nullptr);
    m_tree->setSortValueReader({});
}

RegisterSearch& LedgerTransactionsViewController::search() {
    if (!m_search)
        m_search = std::make_unique<RegisterSearch>(*this);
    return *m_search;
}

ObjectContext* LedgerTransactionsViewController::context() const {
    return m_document ? m_document->managedObjectContext() : nullptr;
}

UndoManager* LedgerTransactionsViewController::undoManager() const {
    return context() ? context()->undoManager() : nullptr;
}

void LedgerTransactionsViewController::observe() {
    ObjectContext* ctx = context();
    if (!ctx)
        return;
    m_placement.observe();
    m_observations.emplace_back(
        ObjectContext::WillGoAwayNotification, ctx, [this](const Notification&) { handleContextWillGoAway(); },
        NotificationCenter::defaultCenter());
}

void LedgerTransactionsViewController::handleContextWillGoAway() {
    m_memorizer.stop(true);
    dropAllRows();
    m_accounts.clear();
    m_placement.stop();
    m_observations.clear();
}

// --- Accounts and view type ---

void LedgerTransactionsViewController::setAccounts(const QList<LedgerAccount*>& accounts) {
    m_accounts = accounts;
    // One account keeps its own settings; several keep theirs on the library.
    m_settings.setTarget(accounts.size() == 1 ? static_cast<ManagedObject*>(accounts.first())
                         : m_document         ? m_document->accountingLibrary()
                                              : nullptr);
    const QString typeName = currentAccountTypeName();
    m_settings.setDomain(typeName.isEmpty() ? DomainName : DomainName + QLatin1Char(' ') + typeName);
    reloadUserDefaults();
    synchroniseSortColumnForOutlineView();
}

bool LedgerTransactionsViewController::isShownAccount(const ManagedObject* account) const {
    return account &&
           std::any_of(m_accounts.begin(), m_accounts.end(), [&](const LedgerAccount* a) { return a == account; });
}

LedgerAccount* LedgerTransactionsViewController::currentAccount() const {
    return m_accounts.size() == 1 ? m_accounts.first() : nullptr;
}

LedgerAccount* LedgerTransactionsViewController::editedAccount() const {
    if (m_accounts.size() > 1 && m_view) {
        for (const OutlineItemPtr& item : m_view->selectedItems())
            if (auto* o = managed(item->object()))
                if (auto* a = objectAs<LedgerAccount>(o->valueForKey(LedgerTransaction::Key::account)))
                    return a;
    }
    return m_accounts.isEmpty() ? nullptr : m_accounts.first();
}

QString LedgerTransactionsViewController::currentAccountTypeName() const {
    if (m_accounts.isEmpty())
        return {};
    const FourCharCode type = m_accounts.first()->type();
    for (const LedgerAccount* a : m_accounts)
        if (a->type() != type)
            return {};
    // The English name: settings and definition files are keyed by it, never by a translation.
    const QString title = AccountType::title(type);
    if (!title.isEmpty())
        return title;
    // A type without a name of its own is named by its code, which names no definition file.
    QString code;
    for (int shift = 24; shift >= 0; shift -= 8)
        code += QChar(char((quint32(type) >> shift) & 0xff));
    return code;
}

void LedgerTransactionsViewController::setLedgerViewType(int type) {
    if (m_viewType == LedgerViewType && type != LedgerViewType) {
        m_keptLedgerRows = m_tree->items();
        m_keptLedgerRows.removeIf([](const OutlineItemPtr& item) { return item->expandable(); });
    }
    m_viewType = type;
    m_tree->setGroupKeyPaths({currentGroupKeyPath()});
    m_tree->setRecursiveKeyPaths({currentGroupKeyPath()});
}

QString LedgerTransactionsViewController::currentGroupKeyPath() const {
    switch (m_viewType) {
    case MemorizedViewType:
        return QStringLiteral("templateTransactionGroup");
    case ScheduledViewType:
        return QStringLiteral("scheduledTransactionGroup");
    default:
        return QStringLiteral("transactionGroup");
    }
}

QString LedgerTransactionsViewController::currentTransactionEntityName() const {
    switch (m_viewType) {
    case MemorizedViewType:
        return QStringLiteral("TemplateTransaction");
    case ScheduledViewType:
        return QStringLiteral("ScheduledTransaction");
    default:
        return QStringLiteral("LedgerTransaction");
    }
}

bool LedgerTransactionsViewController::isTransactionRowObject(const ManagedObject* object) const {
    if (!object)
        return false;
    switch (m_viewType) {
    case MemorizedViewType:
        return dynamic_cast<const TemplateTransaction*>(object) != nullptr;
    case ScheduledViewType:
        return object->entity() && object->entity()->name() == QStringLiteral("ScheduledTransaction");
    default:
        return dynamic_cast<const LedgerTransaction*>(object) != nullptr;
    }
}

// --- Loading ---

bool LedgerTransactionsViewController::reloadWithTimeout(double seconds) {
    Clock& clock = Clock::current();
    const double deadline = clock.now() + seconds;
    // A search over rows about to go ends unapplied.
    if (m_search)
        m_search->rowsWillReload();
    if (m_view)
        m_view->setSelectedItems({});
    m_balances.rowsWillReload();
    static const QString rowKeys[] = {QStringLiteral("transactions"), QStringLiteral("templateTransactions"),
                                      QStringLiteral("scheduledTransactions")};
    static const QString groupKeys[] = {QStringLiteral("transactionGroups"),
                                        QStringLiteral("templateTransactionGroups"),
                                        QStringLiteral("scheduledTransactionGroups")};
    QList<ManagedObject*> groups, rows;
    for (LedgerAccount* account : m_accounts) {
        groups += account->membersForKey<ManagedObject>(groupKeys[m_viewType]);
        rows += account->membersForKey<ManagedObject>(rowKeys[m_viewType]);
    }
    m_tree->removeAllItems();
    // Rows go in at the end and are sorted once when the load ends, also when it runs out of time.
    struct Bulk {
        LedgerTransactionsViewController& pane;
        Bulk(LedgerTransactionsViewController& p, qsizetype rows) : pane(p) { pane.m_tree->beginInsertingInBulk(rows); }
        ~Bulk() {
            if (pane.m_tree->isInsertingInBulk())
                guarded([this] { pane.endInsertingInBulk(); }, "register load");
        }
    } bulk(*this, groups.size() + rows.size());
    const QList<ManagedObject*> all = groups + rows;
    bool nested = false; // a group, or a row in a group's container
    // Back in the ledger, a leg's row kept from before goes in as the new one would: in the same place of the
    // load, as a leaf of no group, bare of the values the views put on rows (balances, hiding, selection).
    OutlineItemList keptRows;
    if (m_viewType == LedgerViewType)
        keptRows = std::exchange(m_keptLedgerRows, {});
    // Kept rows mostly stand near the load's own order (a register sorted by date, legs entered by date): each
    // is looked for a little ahead of the first one not taken yet, and by a map of them all only when not there.
    constexpr qsizetype LookAhead = 32;
    qsizetype firstKept = 0;
    QHash<const Object*, qsizetype> kept; // the place of each one's row in keptRows, once needed
    const auto keptPlace = [&](const Object* object) -> qsizetype {
        while (firstKept < keptRows.size() && !keptRows[firstKept])
            ++firstKept;
        for (qsizetype j = firstKept; j < std::min(firstKept + LookAhead, keptRows.size()); ++j)
            if (keptRows[j] && toObject(keptRows[j]->object()) == object)
                return j;
        if (kept.isEmpty()) {
            kept.reserve(keptRows.size());
            for (qsizetype j = 0; j < keptRows.size(); ++j)
                if (keptRows[j])
                    if (const Object* o = toObject(keptRows[j]->object()))
                        kept.insert(o, j);
        }
        const auto at = kept.constFind(object);
        return at == kept.cend() ? -1 : *at;
    };
    const auto keptRow = [&](ManagedObject* object, const QVariant& value) -> OutlineItemPtr {
        if (keptRows.isEmpty() || typeid(*object) != typeid(LedgerTransaction) ||
            static_cast<LedgerTransaction*>(object)->transactionGroup())
            return nullptr;
        const qsizetype at = keptPlace(object);
        // Taken once: an object met again is added as before, which finds it already there.
        OutlineItemPtr item = at < 0 ? nullptr : std::exchange(keptRows[at], nullptr);
        if (!item || item->object().metaType() != value.metaType() || item->container() || item->expandable() ||
            item->hidden() || item->selected() || item->hasAttributeValues() || m_highlighted.contains(item.get()))
            return nullptr;
        return item;
    };
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (i % 255 == 0) {
            const bool inTime = deadline > clock.now();
            if (seconds > 1.0 && m_view)
                m_view->setStatusCaption(tr("Loading transactions... (%1% complete)")
                                             .arg(double(float(i + 1) / float(all.size()) * 100.0f), 0, 'f', 0));
            if (!inTime) {
                return false;
            }
        }
        ManagedObject* object = all[i];
        if (typeid(*object) != typeid(LedgerTransaction) && dynamic_cast<GenericGroup*>(object)) {
            m_tree->addObject(objectValue(object), true);
            nested = true;
            continue;
        }
        if (m_dateRange && !admitsByDate(object))
            continue;
        const QVariant value = objectValue(object);
        if (OutlineItemPtr item = keptRow(object, value)) {
            m_tree->setExpandable(true);
            m_tree->insertInItems(item);
            continue;
        }
        if (const OutlineItemPtr item = m_tree->addObject(value); item && item->container() != m_tree.get())
            nested = true;
    }
    endInsertingInBulk();
    // Groups take their sorted place now that their members are known. Only groups and the containers made for
    // them hold rows, and a group is never a leaf here: rows all straight below the tree leave nothing to walk.
    if (nested) {
        QList<OutlineItemPtr> groupItems;
        eachItemDepthFirst(*m_tree, [&](const OutlineItemPtr& item) {
            if (isGroup(*item))
                groupItems << item;
        });
        for (const OutlineItemPtr& item : groupItems)
            RegisterRowPlacement::placeSorted(item);
    }
    m_tree->invalidateRunningBalance(BalanceKey);
    if (m_view)
        m_view->reloadData();
    if (nested)
        expandGroupItemsIfNeeded();
    // The widths were fitted before the rows came: a column narrower than the values now in sight widens.
    if (m_view && !m_view->widensColumnsAfterReload())
        m_layout.widenToContents();
    if (m_viewType == LedgerViewType) {
        m_tree->invalidateRunningBalance(ClearedBalanceKey);
        m_tree->invalidateRunningBalance(CurrentBalanceKey);
    }
    m_captions.refreshStatusBarCaption();
    m_balances.refreshBalanceOutlets();
    // Auto-fill knows the books as loaded, not only the rows edited since; memorized once the rows are shown.
    if (m_viewType == LedgerViewType)
        m_memorizer.memorizeLoaded(rows, m_dateRange);
    return true;
}

void LedgerTransactionsViewController::endInsertingInBulk() {
    try {
        m_tree->endInsertingInBulk();
    } catch (const Exception& e) {
        fallBackToOwnSort(e);
    }
}

void LedgerTransactionsViewController::sortRows() {
    try {
        m_tree->sort();
    } catch (const Exception& e) {
        fallBackToOwnSort(e);
    }
}

void LedgerTransactionsViewController::fallBackToOwnSort(const Exception& e) {
    // A stored sort these rows cannot take: they take their own, and the register opens.
    log::warning(QStringLiteral("Ignoring register sort \"%1\": %2")
                     .arg(m_tree->sortKeyPaths().join(QStringLiteral(", ")), e.reason()));
    m_tree->setSortKeyPaths(m_layout.defaultSortKeyPaths());
    m_tree->setSortsInAscendingOrder(true);
    if (m_tree->isInsertingInBulk())
        m_tree->endInsertingInBulk();
    m_tree->sort();
    synchroniseSortColumnForOutlineView();
}

void LedgerTransactionsViewController::expandGroupItemsIfNeeded() {
    if (!m_view)
        return;
    eachItemDepthFirst(*m_tree, [&](const OutlineItemPtr& item) {
        if (auto* g = item->expandable() ? objectAs<GenericGroup>(item->object()) : nullptr; g && g->expanded())
            m_view->expandItem(item.get());
    });
}

void LedgerTransactionsViewController::hideEmptyTransactionGroups() {
    QList<OutlineItemPtr> toHide;
    std::function<void(OutlineItem*)> walk = [&](OutlineItem* container) {
        for (const OutlineItemPtr& child : container->items()) {
            if (!isGroup(*child))
                continue;
            if (child->numberOfVisibleItems() == 0)
                toHide << child;
            else
                walk(child.get());
        }
    };
    walk(m_tree.get());
    for (const OutlineItemPtr& item : toHide)
        item->setHidden(true);
}

void LedgerTransactionsViewController::commitEditing() {
    if (m_view && m_view->editedItem())
        m_view->endEditing(true);
}

void LedgerTransactionsViewController::dropAllRows() {
    m_keptLedgerRows.clear();
    m_tree->setItems({});
}

void LedgerTransactionsViewController::windowWillClose() {
    dropAllRows();
    if (m_view)
        m_view->setSelectedItems({});
    m_memorizer.stop(false);
}

// --- Settings ---

QVariant LedgerTransactionsViewController::userDefaultsValueForKey(const QString& key) const {
    return m_settings.value(key);
}

void LedgerTransactionsViewController::setUserDefaultsValue(const QVariant& value, const QString& key) {
    m_settings.setValue(value, key);
}

void LedgerTransactionsViewController::reloadUserDefaults() {
    if (m_tree->sortKeyPaths().isEmpty())
        m_tree->setSortKeyPaths(m_layout.defaultSortKeyPaths());
    resetTableColumns();
    loadColumnDefaults();
    restoreDateRangeFromUserDefaults();
}

// --- Values ---

QVariant LedgerTransactionsViewController::valueForKey(const QString& key, OutlineItem& item) const {
    ManagedObject* object = managed(item.object());
    return object ? columnFor(key).value(object, item) : QVariant();
}

QVariant LedgerTransactionsViewController::valueForKeyByGroupItem(const QString& key, OutlineItem& item) const {
    auto* group = objectAs<GenericGroup>(item.object());
    return group ? columnFor(key).groupValue(group, item) : QVariant();
}

bool LedgerTransactionsViewController::displaysSignedBaseCurrencyAmounts() const {
    return UserDefaults::standard().boolForKey(QStringLiteral("LedgerWindowDisplaysSignedBaseCurrencyAmounts"));
}

CellContent LedgerTransactionsViewController::prepareCell(const QString& identifier, OutlineItem& item, double width,
                                                          bool selected) const {
    return columnFor(identifier).content(item, width, selected);
}

QString LedgerTransactionsViewController::cellText(const QString& identifier, OutlineItem& item, double width) const {
    return columnFor(identifier).shownText(item, width);
}

QString LedgerTransactionsViewController::editingString(const QString& identifier, OutlineItem& item) const {
    return columnFor(identifier).editingString(item);
}

QColor LedgerTransactionsViewController::highlightColourForItem(OutlineItem& item) const {
    if (auto it = m_highlighted.constFind(&item); it != m_highlighted.cend() && !it->expired())
        return QColor::fromHsvF(0.3555556f, 0.15f, 0.82f, 0.5f);
    if (ManagedObject* o = managed(item.object())) {
        if (dynamic_cast<LedgerTransaction*>(o) || dynamic_cast<GenericGroup*>(o)) {
            const QVariant c = o->valueForKey(QStringLiteral("highlightColour"));
            if (c.canConvert<QColor>() && c.value<QColor>().isValid())
                return c.value<QColor>();
        }
    }
    return {};
}

void LedgerTransactionsViewController::updateRelatedTransactionsHighlightState() {
    // A highlighted row may have left the tree since: only rows still in it are redrawn.
    for (const std::weak_ptr<OutlineItem>& weak : std::as_const(m_highlighted))
        if (OutlineItemPtr item = weak.lock(); item && item->rootContainer() == m_tree.get())
            redraw(item.get());
    m_highlighted.clear();
    if (!m_view)
        return;
    QSet<LedgerTransaction*> selected, related;
    for (const OutlineItemPtr& item : m_view->selectedItems())
        if (auto* leg = objectAs<LedgerTransaction>(item->object())) {
            selected.insert(leg);
            if (JournalEntry* entry = leg->journalEntry())
                for (LedgerTransaction* other : entry->transactions())
                    related.insert(other);
        }
    for (LedgerTransaction* leg : std::as_const(related)) {
        if (selected.contains(leg))
            continue;
        if (OutlineItemPtr item = m_tree->itemForObject(objectValue(leg))) {
            m_highlighted.insert(item.get(), item);
            redraw(item.get());
        }
    }
}

QVariant LedgerTransactionsViewController::rowSortValue(const OutlineItem& item, const QString& keyPath,
                                                        const std::function<QVariant()>& readKeyPath) {
    if (keyPath == RegisterColumnLayout::CreationOrderKey) {
        const ManagedObject* object = managed(item.object());
        return object ? QVariant(qulonglong(object->serial())) : QVariant();
    }
    if (keyPath == BalanceKey)
        return m_balances.sortValue(item);
    // A row that does not answer the key (a memorized row has no entry) sorts as one without a value; a group
    // answers with its members' value.
    const ManagedObject* object = managed(item.object());
    if (!object || (!dynamic_cast<const GenericGroup*>(object) && !answersKeyPath(object, keyPath)))
        return {};
    const QVariant value = readKeyPath();
    // An account sorts by its name, as accounts compare; a name read as text keeps the sort of many rows quick.
    if (const auto* account = objectAs<LedgerAccount>(value))
        return account->name().isNull() ? QStringLiteral("") : account->name();
    return value;
}

void LedgerTransactionsViewController::didClickTableColumn(const QString& identifier) {
    const KeptSelection selected = m_view ? m_view->keptSelection() : KeptSelection();
    m_layout.sortByColumn(identifier);
    reloadMovedRows();
    synchroniseSortColumnForOutlineView();
    saveColumnDefaults();
    if (m_view) {
        m_view->restoreSelection(selected);
        // The selected rows went where the new order puts them: the first is brought into sight, wherever it was.
        m_view->scrollToSelection();
    }
}

void LedgerTransactionsViewController::synchroniseSortColumnForOutlineView() { m_layout.showSortIndicator(); }

QStringList LedgerTransactionsViewController::sortKeyPaths() const { return m_tree->sortKeyPaths(); }

void LedgerTransactionsViewController::setSortKeyPaths(const QStringList& keyPaths) {
    setSort(keyPaths, m_tree->sortsInAscendingOrder());
}

void LedgerTransactionsViewController::setSort(const QStringList& keyPaths, bool ascending) {
    const bool newKeys = keyPaths != m_tree->sortKeyPaths();
    const bool newOrder = ascending != m_tree->sortsInAscendingOrder();
    // Rows still to come are put in order as they come; a view over rows already shown follows them by item.
    const bool rowsIn = m_tree->numberOfItems() > 0 && !m_tree->isInsertingInBulk();
    const KeptSelection selected = m_view && rowsIn ? m_view->keptSelection() : KeptSelection();
    m_tree->setSortKeyPaths(keyPaths);
    m_tree->setSortsInAscendingOrder(ascending);
    if (rowsIn && newKeys)
        sortRows();
    if (rowsIn && (newKeys || newOrder)) {
        reloadMovedRows();
        if (m_view)
            m_view->restoreSelection(selected);
    }
    synchroniseSortColumnForOutlineView();
}

void LedgerTransactionsViewController::selectionDidChange() {
    if (!m_view)
        return;
    const OutlineItemList items = m_view->selectedItems();
    m_tree->setSelectedItems(items);
    m_captions.refreshStatusBarCaption();
    updateRelatedTransactionsHighlightState();
}

void LedgerTransactionsViewController::setGroupExpanded(OutlineItem& item, bool expanded) {
    if (auto* g = objectAs<GenericGroup>(item.object()); g && g->expanded() != expanded) {
        // Expansion is a view state kept with the group: no undo step of its own.
        const UndoManager::Paused paused(undoManager());
        g->setExpanded(expanded);
    }
}

// --- Model synchronisation ---

OutlineItem* LedgerTransactionsViewController::itemFor(ManagedObject* object) const {
    const OutlineItemPtr item = m_tree->itemForObject(objectValue(object));
    return item.get();
}

void LedgerTransactionsViewController::redraw(OutlineItem* item) {
    if (m_view && item && m_reloadViews)
        m_view->redrawItem(item);
}

void LedgerTransactionsViewController::reinsertSortedObject(const QVariant& object) {
    if (!m_shouldReinsertObjects)
        return;
    const KeptSelection selected = m_view ? m_view->keptSelection() : KeptSelection();
    QList<std::pair<OutlineItemPtr, OutlineItem*>> moved;
    for (const OutlineItemPtr& item : m_tree->itemsForObject(object)) {
        OutlineItem* container = item->container();
        if (!container)
            continue;
        container->removeFromItems(item.get());
        moved.append({item, container});
    }
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        it->second->insertInItems(it->first);
    if (m_reloadViews)
        reloadOutlineView();
    if (m_view)
        m_view->restoreSelection(selected);
}

void LedgerTransactionsViewController::reloadOutlineView() {
    if (!m_view)
        return;
    reloadMovedRows();
    // The count in the status line follows the rows, however they came or went.
    m_captions.refreshStatusBarCaption();
}

void LedgerTransactionsViewController::reloadMovedRows() {
    if (!m_view)
        return;
    OutlineItem* edited = m_view->editedItem();
    const QString column = m_view->editedColumn();
    OutlineItemPtr keep = edited ? edited->pointer() : nullptr;
    m_view->reloadData();
    if (keep && !m_view->editedItem() && keep->rootContainer() == m_tree.get() && shouldEditColumn(column, *keep))
        m_view->editCell(keep.get(), column);
}

// --- Date range ---

namespace {
const QString DateKeyOfLegs = QStringLiteral("journalEntry.date");
const QString DateKeyOfPlannedRows = QStringLiteral("date");
} // namespace

void LedgerTransactionsViewController::saveDateRangeToUserDefaults() {
    setUserDefaultsValue(m_dateRange && m_dateRange->first.isValid() ? QVariant(m_dateRange->first) : QVariant(),
                         QStringLiteral("dateRange.startDate"));
    setUserDefaultsValue(m_dateRange && m_dateRange->second.isValid() ? QVariant(m_dateRange->second) : QVariant(),
                         QStringLiteral("dateRange.endDate"));
}

void LedgerTransactionsViewController::restoreDateRangeFromUserDefaults() {
    const QVariant start = userDefaultsValueForKey(QStringLiteral("dateRange.startDate"));
    const QVariant end = userDefaultsValueForKey(QStringLiteral("dateRange.endDate"));
    auto date = [](const QVariant& v, const char* key) {
        if (!v.isValid())
            return QDateTime();
        const QDateTime d = v.toDateTime();
        if (!d.isValid())
            log::warning(QStringLiteral("Ignoring malformed register setting \"%1\"").arg(QLatin1String(key)));
        return d;
    };
    const QDateTime s = date(start, "dateRange.startDate"), e = date(end, "dateRange.endDate");
    if (s.isValid() || e.isValid())
        m_dateRange = std::make_pair(s, e);
}

bool LedgerTransactionsViewController::admitsByDate(const ManagedObject* object) const {
    if (!m_dateRange || m_viewType == MemorizedViewType || !object)
        return true;
    const QString& dateKey = m_viewType == LedgerViewType ? DateKeyOfLegs : DateKeyOfPlannedRows;
    const QDateTime date = object->valueForKeyPath(dateKey).toDateTime();
    return !(m_dateRange->first.isValid() && date < m_dateRange->first) &&
           !(m_dateRange->second.isValid() && date > m_dateRange->second);
}

bool LedgerTransactionsViewController::isRowBeingEntered(const ManagedObject* object) const {
    if (!object)
        return false;
    if (object == m_commands.rowBeingMade())
        return true;
    OutlineItem* edited = m_view ? m_view->editedItem() : nullptr;
    return edited && managed(edited->object()) == object;
}

void LedgerTransactionsViewController::rowEditDidEnd(OutlineItem* item) {
    if (item && m_dateRange)
        m_placement.rowEditDidEnd(managed(item->object()));
}

void LedgerTransactionsViewController::focusOnDateRange(std::optional<std::pair<QDateTime, QDateTime>> range) {
    if (m_view)
        m_view->setSelectedItems({});
    m_dateRange = range;
    reloadRowsInDateRange();
    saveDateRangeToUserDefaults();
}

void LedgerTransactionsViewController::reloadRowsInDateRange() {
    reloadWithTimeout(86400);
    hideEmptyTransactionGroups();
    reloadOutlineView();
}

// --- Editing ---

bool LedgerTransactionsViewController::shouldEditColumn(const QString& identifier, OutlineItem& item) const {
    return shouldEditColumn(tableColumnWithIdentifier(identifier), item);
}

bool LedgerTransactionsViewController::shouldEditColumn(const RegisterColumn* column, OutlineItem& item) const {
    if (!column || !column->editable)
        return false;
    // The view asks this of every row as it lays them out: a plain leg is known at once.
    if (LedgerTransaction* leg = plainLeg(item.object()))
        return column->isEditable(leg);
    if (isGroup(item))
        return column->isEditableInGroup();
    ManagedObject* o = managed(item.object());
    return o && column->isEditable(o);
}

void LedgerTransactionsViewController::undoGroup(const QString& name, const std::function<void()>& change) {
    // A sheet that ends at once runs its change inside the step that opened it, which stays open.
    m_commands.forgetNewRow();
    UndoManager::Step step(undoManager(), name, UndoManager::Step::Separate);
    const Memorizer::EditStep memorizing(m_memorizer, step);
    change();
    if (context())
        context()->processPendingChanges();
}

QString LedgerTransactionsViewController::undoNameFor(const QString& identifier, const QVariant& value) const {
    const RegisterColumn* column = tableColumnWithIdentifier(identifier);
    QString description = textOf(value);
    if (value.typeId() == QMetaType::QDateTime)
        description = CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(value);
    return QStringLiteral("%1 %2%3%4")
        .arg(column ? column->title : identifier, QChar(0x201C), description, QChar(0x201D));
}

} // namespace wf
