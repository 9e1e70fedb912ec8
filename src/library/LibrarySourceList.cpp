/*
 * Builds the source list's tree from the configured group identifiers and keeps it in step with
 * the document. reload makes the top-level groups and passes objects to insertObject, which finds
 * the group and the position for each row. Later changes arrive in handleChange, which updates the
 * rows and tells the listener before and after. Other methods turn a selected row into the pane to
 * show, and a pane back into the rows to select. Rows hold plain object references, so the tree
 * and its observations have to be dropped before the document's objects go away.
 */
#include "library/LibrarySourceList.h"

#include "library/LibraryWindowSettings.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/StringsTable.h"
#include "platform/store/ObjectContext.h"
#include "reports/Report.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineEnumerator.h"

#include <algorithm>
#include <climits>

namespace wf {

namespace {

// The English text is itself the key for the localized string, so changing a literal passed here
// also changes which translation is found.
QString text(const char* english) { return localizedString(QString::fromUtf8(english)); }

// Type groups are stored and looked up through this one conversion, so that the value searched for
// has the same form as the value in the row.
QVariant typeObject(FourCharCode type) { return QVariant(qint64(type)); }

// Decides which top-level group an account belongs under: these two types go to "TempAccounts",
// the others to "Accounts".
bool isTempType(FourCharCode type) { return type == AccountType::Income || type == AccountType::Expense; }

QList<LedgerAccount*> accountsByName(AccountingLibrary* library) {
    Ledger* ledger = library ? library->findGeneralLedger() : nullptr;
    QList<LedgerAccount*> accounts = ledger ? ledger->accounts() : QList<LedgerAccount*>();
    // Stable sorting keeps accounts of equal name in ledger order, which agrees with insertByName
    // placing a new row after its namesakes.
    std::stable_sort(accounts.begin(), accounts.end(), [](LedgerAccount* a, LedgerAccount* b) {
        return QString::localeAwareCompare(a->name(), b->name()) < 0;
    });
    return accounts;
}

// An account's row goes where a reload would put it: after the accounts of its group whose names sort before
// or with its own.
void insertByName(OutlineItem* group, const OutlineItemPtr& item) {
    const auto* account = dynamic_cast<LedgerAccount*>(toObject(item->object()));
    const QString name = account ? account->name() : QString();
    qsizetype index = 0;
    // Counts rows until the first name that sorts after the new one. With Bank, Cash and Savings
    // in the group, a second Cash gets index 2, and a name after Savings gets 3, the end.
    for (const OutlineItemPtr& row : group->items()) {
        const auto* other = dynamic_cast<LedgerAccount*>(toObject(row->object()));
        if (other && QString::localeAwareCompare(other->name(), name) > 0)
            break;
        ++index;
    }
    group->insertInItems(item, index);
}

// Reads the position by key, so reports and budgets share one path; a value that is not an object
// counts as 0.
int sortedIndexOf(const QVariant& object) {
    Object* o = toObject(object);
    return o ? o->valueForKey(QStringLiteral("sortedIndex")).toInt() : 0;
}

} // namespace

// The settings are kept by reference and read again at every reload, so they must outlive this
// list. The context's notification triggers clear while the list may still hold rows for its
// objects.
LibrarySourceList::LibrarySourceList(AccountingLibrary* library, const LibraryWindowSettings& settings)
    : m_library(library), m_settings(settings) {
    if (library && library->managedObjectContext())
        m_contextGoesAway = std::make_unique<NotificationObservation>(ObjectContext::WillGoAwayNotification,
                                                                      library->managedObjectContext(),
                                                                      [this](const Notification&) { clear(); });
}

LibrarySourceList::~LibrarySourceList() = default;

void LibrarySourceList::clear() {
    m_observations.clear();
    m_reports.clear();
    m_tree = OutlineController::create();
    // With no library, a later reload leaves an empty tree instead of reading objects that are
    // gone.
    m_library = nullptr;
    m_contextGoesAway.reset();
}

void LibrarySourceList::reload() {
    // The old observations go first: insertObject registers new ones for each account, and keeping
    // the old would have every change handled twice.
    m_observations.clear();
    m_reports.clear();
    m_tree = OutlineController::create();
    if (!m_library)
        return;
    for (const QString& identifier : m_settings.browserItems())
        loadTopLevelItem(identifier);
}

void LibrarySourceList::loadTopLevelItem(const QString& identifier) {
    // The identifier becomes the row's object, and GroupIDKey repeats it as the attribute
    // topLevelItem searches. In the branches that insert objects, that attribute must be set
    // before the first insertObject, which otherwise finds no group and adds nothing.
    OutlineItemPtr group = m_tree->addObject(identifier, true);
    QString name;
    std::optional<int> groupTag;
    if (identifier == QLatin1String("Accounts")) {
        OutlineItemPtr mine = group->addObject(text("My Accounts"));
        mine->setAttributeValue(SourceListTag::MyAccounts, TagKey);
        name = text("Accounts");
        groupTag = SourceListTag::Accounts;
        group->setAttributeValue(name, NameKey);
        group->setAttributeValue(*groupTag, TagKey);
        group->setAttributeValue(identifier, GroupIDKey);
        for (LedgerAccount* account : accountsByName(m_library))
            if (!isTempType(account->type()))
                insertObject(account);
        // This observation serves income and expense accounts as well, since insertObject chooses
        // the group from the account's type and not from where the change came from.
        if (Ledger* ledger = m_library->findGeneralLedger())
            m_observations.push_back(
                ledger->addObserver(Ledger::Key::accounts, [this](const KeyValueChange& c) { handleChange(c); }));
        return;
    }
    if (identifier == QLatin1String("TempAccounts")) {
        group->setAttributeValue(text("Income & Expenses"), NameKey);
        group->setAttributeValue(SourceListTag::TempAccounts, TagKey);
        group->setAttributeValue(identifier, GroupIDKey);
        for (LedgerAccount* account : accountsByName(m_library))
            if (isTempType(account->type()))
                insertObject(account);
        return;
    }
    if (identifier == QLatin1String("Reports")) {
        group->setAttributeValue(text("Reports & Graphs"), NameKey);
        group->setAttributeValue(SourceListTag::Reports, TagKey);
        group->setAttributeValue(identifier, GroupIDKey);
        // The rows refer to the reports without owning them, so the list is stored in the member
        // first and lives as long as the tree does.
        m_reports = reports(m_library);
        for (const auto& report : m_reports)
            insertObject(report.get());
        return;
    }
    if (identifier == QLatin1String("Budgets")) {
        group->setAttributeValue(text("Budgets"), NameKey);
        group->setAttributeValue(SourceListTag::Budgets, TagKey);
        group->setAttributeValue(identifier, GroupIDKey);
        for (Budget* budget : m_library->budgets())
            insertObject(budget);
        m_observations.push_back(m_library->addObserver(AccountingLibrary::Key::budgets,
                                                        [this](const KeyValueChange& c) { handleChange(c); }));
        return;
    }
    if (identifier == QLatin1String("Journals")) {
        group->setAttributeValue(text("Journals"), NameKey);
        group->setAttributeValue(identifier, GroupIDKey);
        return;
    }
    if (identifier == QLatin1String("Setup")) {
        group->setAttributeValue(text("Setup"), NameKey);
        group->setAttributeValue(SourceListTag::Setup, TagKey);
        group->setAttributeValue(identifier, GroupIDKey);
        group->addObject(text("Securities"))->setAttributeValue(SourceListTag::Securities, TagKey);
        group->addObject(text("Currencies"))->setAttributeValue(SourceListTag::Currencies, TagKey);
        return;
    }
    // An unknown identifier still gets a row. Without a name attribute, title falls back to the
    // identifier itself.
    group->setAttributeValue(identifier, GroupIDKey);
}

OutlineItem* LibrarySourceList::topLevelItem(const QString& identifier) const {
    if (!m_tree)
        return nullptr;
    for (const OutlineItemPtr& item : m_tree->items())
        if (item->attributeValueForKey(GroupIDKey).toString() == identifier)
            return item.get();
    return nullptr;
}

OutlineItem* LibrarySourceList::itemForObject(Object* object) const {
    return m_tree && object ? m_tree->itemForObject(objectValue(object)).get() : nullptr;
}

// A missing tag and a null item both read as 0, which is also SourceListTag::Accounts, so a 0
// alone does not prove that the row is an account heading.
int LibrarySourceList::tag(const OutlineItem* item) { return item ? item->attributeValueForKey(TagKey).toInt() : 0; }

bool LibrarySourceList::isTypeGroup(const OutlineItem& item, FourCharCode* type) {
    const QVariant& object = item.object();
    // A type group is recognised by elimination: its object is a valid value that is neither a
    // document object nor a string, and the row is expandable.
    if (toObject(object) || object.typeId() == QMetaType::QString || !object.isValid() || !item.expandable())
        return false;
    if (type)
        *type = FourCharCode(object.toLongLong());
    return true;
}

QString LibrarySourceList::title(const OutlineItem& item) {
    // The name attribute wins, so top-level groups show their localized name rather than the
    // identifier. Then come plain strings, the "name" of an object, and last a type code turned
    // into its localized text.
    const QVariant name = item.attributeValueForKey(NameKey);
    if (name.isValid())
        return name.toString();
    const QVariant& object = item.object();
    if (object.typeId() == QMetaType::QString)
        return object.toString();
    if (Object* o = toObject(object))
        return o->valueForKey(NameKey).toString();
    // The stored 64-bit number is cut to 32 bits and read as signed, so 4294967295 would be passed
    // on as -1.
    if (object.isValid())
        return AccountingLibrary::localisedStringForConstantValue(qint32(quint32(object.toLongLong())));
    return {};
}

// Finds the type's group or makes it on first use, so a type without accounts has no heading after
// a reload. Returns null when the top-level group it belongs under is not in the tree, and callers
// then leave the tree unchanged.
OutlineItem* LibrarySourceList::typeGroupForAccount(LedgerAccount* account) {
    const FourCharCode type = account->type();
    if (OutlineItem* existing = m_tree->itemForObject(typeObject(type)).get())
        return existing;
    OutlineItemPtr group = OutlineItem::create(typeObject(type));
    group->setExpandable(true);
    if (isTempType(type)) {
        OutlineItem* temp = topLevelItem(QStringLiteral("TempAccounts"));
        if (!temp)
            return nullptr;
        group->setAttributeValue(SourceListTag::TempAccounts, TagKey);
        // A new income or expense group goes to the top, so of the two the one made later stands
        // first.
        temp->insertInItems(group, 0);
        return group.get();
    }
    OutlineItem* accounts = topLevelItem(QStringLiteral("Accounts"));
    if (!accounts)
        return nullptr;
    const QList<FourCharCode> order = m_settings.accountGroups();
    // Ranks a group by its place in the configured order. Types not listed there, and rows that
    // are no type group, rank last.
    auto position = [&](const QVariant& object) -> qsizetype {
        if (toObject(object) || object.typeId() == QMetaType::QString || !object.isValid())
            return LLONG_MAX;
        const qsizetype index = order.indexOf(FourCharCode(object.toLongLong()));
        return index < 0 ? LLONG_MAX : index;
    };
    const qsizetype mine = position(typeObject(type));
    qsizetype index = 0;
    // Skips the "My Accounts" row and groups ranked no later than the new one. With the order A,
    // B, C and groups A and C present, B has rank 1: "My Accounts" and A are passed, C stops the
    // loop, and B goes in at index 2. An unlisted type passes everything and lands at the end.
    for (const OutlineItemPtr& item : accounts->items()) {
        if (tag(item.get()) == SourceListTag::MyAccounts || position(item->object()) <= mine)
            ++index;
        else
            break;
    }
    group->setAttributeValue(SourceListTag::Accounts, TagKey);
    accounts->insertInItems(group, index);
    return group.get();
}

// Both keys can move the row: the name changes its place within a group, the type changes the
// group.
void LibrarySourceList::observeAccount(LedgerAccount* account) {
    auto handler = [this](const KeyValueChange& c) { handleChange(c); };
    m_observations.push_back(account->addObserver(LedgerAccount::Key::name, handler));
    m_observations.push_back(account->addObserver(LedgerAccount::Key::type, handler));
}

void LibrarySourceList::insertObject(Object* object) {
    if (!m_tree || !object)
        return;
    if (dynamic_cast<Report*>(object) || dynamic_cast<Budget*>(object)) {
        OutlineItem* group =
            topLevelItem(dynamic_cast<Report*>(object) ? QStringLiteral("Reports") : QStringLiteral("Budgets"));
        if (!group)
            return;
        const QVariant value = objectValue(object);
        const int sortedIndex = sortedIndexOf(value);
        qsizetype index = 0;
        // Goes in after rows with an equal or lower sortedIndex. Among 1, 3 and 5, a new 3 gets
        // index 2.
        for (const OutlineItemPtr& item : group->items()) {
            if (sortedIndexOf(item->object()) > sortedIndex)
                break;
            ++index;
        }
        group->insertInItems(OutlineItem::create(value), index);
        return;
    }
    auto* account = dynamic_cast<LedgerAccount*>(object);
    // An account that already has a row is left alone, which prevents a second row and a second
    // pair of observations.
    if (!account || itemForObject(account))
        return;
    OutlineItem* group = typeGroupForAccount(account);
    if (!group)
        return;
    insertByName(group, OutlineItem::create(objectValue(account)));
    observeAccount(account);
}

void LibrarySourceList::deleteObject(Object* object) {
    OutlineItem* item = itemForObject(object);
    if (!item)
        return;
    // The group is read before the removal, because the row is detached from its container
    // afterwards.
    OutlineItem* group = item->container();
    item->removeFromContainer();
    // A type group goes with its last account, as a reload would leave it out: an account made and taken back
    // (an undone repair's) leaves no empty group behind.
    if (group && isTypeGroup(*group) && group->numberOfItems() == 0)
        group->removeFromContainer();
}

void LibrarySourceList::modifyObject(Object* object) {
    auto* account = dynamic_cast<LedgerAccount*>(object);
    // Anything but an account ends here, since the failed cast gives null and a null object has no
    // row.
    OutlineItem* item = itemForObject(account);
    if (!item)
        return;
    // This shared pointer keeps the row alive between its removal and its return to the tree. The
    // same item is moved, so references to it stay good.
    OutlineItemPtr keep = item->pointer();
    OutlineItem* group = typeGroupForAccount(account);
    if (!group)
        return;
    // The row leaves before its new index is counted; otherwise it would be counted among its own
    // neighbours.
    keep->removeFromContainer();
    insertByName(group, keep);
}

void LibrarySourceList::handleChange(const KeyValueChange& change) {
    if (!m_tree)
        return;
    QVariantList inserted, removed;
    switch (change.kind) {
    case KeyValueChangeKind::Insertion:
        inserted = change.newValue.toList();
        break;
    case KeyValueChangeKind::Removal:
        removed = change.oldValue.toList();
        break;
    // Only the differences count, so rows of objects found in both lists stay untouched. Going
    // from A, B to B, C removes A and inserts C.
    case KeyValueChangeKind::Replacement:
        for (const QVariant& old : change.oldValue.toList())
            if (!change.newValue.toList().contains(old))
                removed << old;
        for (const QVariant& added : change.newValue.toList())
            if (!change.oldValue.toList().contains(added))
                inserted << added;
        break;
    case KeyValueChangeKind::Setting:
        // A single value was set on an observed object. Only accounts are handled here, for their
        // name or type.
        if (auto* account = dynamic_cast<LedgerAccount*>(change.object))
            accountDidChange(account);
        return;
    }
    // Sent once before the first row changes, and not at all when a replacement turns out to
    // change nothing.
    if (m_listener && (!removed.isEmpty() || !inserted.isEmpty()))
        m_listener->sourceListWillChange();
    for (const QVariant& old : removed) {
        Object* object = toObject(old);
        // Objects without a row are skipped, so the listener hears only of rows that really went.
        if (!itemForObject(object))
            continue;
        deleteObject(object);
        if (m_listener)
            m_listener->sourceListDidRemove(object);
    }
    if (inserted.isEmpty())
        return;
    for (const QVariant& added : inserted)
        insertObject(toObject(added));
    if (!m_listener)
        return;
    // Sent after all insertions, so the listener sees the finished tree. An account whose
    // top-level group is not shown got no row and is not reported.
    for (const QVariant& added : inserted)
        if (auto* account = dynamic_cast<LedgerAccount*>(toObject(added)); account && itemForObject(account))
            m_listener->sourceListDidAddAccount(account);
    m_listener->sourceListDidInsert(m_tree->itemsForObject(inserted.last()));
}

namespace {

// The headings above the row, nearest first, the top-level group last.
QList<OutlineItem*> headingsAbove(const OutlineItem* row) {
    QList<OutlineItem*> headings;
    // The loop stops at the item without a container, so the root above the top-level groups is
    // not counted as a heading.
    for (OutlineItem* heading = row ? row->container() : nullptr; heading && heading->container();
         heading = heading->container())
        headings << heading;
    return headings;
}

} // namespace

void LibrarySourceList::accountDidChange(LedgerAccount* account) {
    OutlineItem* item = itemForObject(account);
    if (m_listener && item)
        m_listener->sourceListWillChange();
    // The headings' accounts before the row moves, for the registers that show a heading's accounts.
    const QList<OutlineItem*> left = headingsAbove(item);
    // Runs parallel to left: entry i holds the accounts under heading i before the move. It has to
    // be filled before modifyObject, as the tree cannot tell afterwards.
    QList<QSet<LedgerAccount*>> before;
    for (const OutlineItem* heading : left)
        before << accountsInSubtree(heading);
    modifyObject(account);
    if (!m_listener)
        return;
    m_listener->sourceListDidModify(account);
    const QList<OutlineItem*> joined = headingsAbove(itemForObject(account));
    QList<HeadingChange> changes;
    // Headings found in both lists are left out because their accounts are the same as before. A
    // move from type A to type B under "Accounts" reports A and B but not "Accounts", and a mere
    // change of name reports nothing.
    for (qsizetype i = 0; i < left.size(); ++i)
        if (!joined.contains(left[i]))
            changes.append({before[i], accountsInSubtree(left[i])});
    for (OutlineItem* heading : joined)
        if (!left.contains(heading)) {
            QSet<LedgerAccount*> after = accountsInSubtree(heading);
            // The account was not under this heading before, so the earlier set is today's set
            // without it. For a group made by this very move that set is empty.
            changes.append({after - QSet<LedgerAccount*>{account}, after});
        }
    if (!changes.isEmpty())
        m_listener->sourceListDidMoveAccount(changes);
}

SourceListChoice LibrarySourceList::choiceForItem(const OutlineItem* item) const {
    SourceListChoice choice;
    if (!item)
        return choice;
    choice.tag = tag(item);
    choice.supported = true;
    Object* object = toObject(item->object());
    // Account, report and budget rows carry no tag and read as 0, the value of
    // SourceListTag::Accounts. Their objects must therefore be tested before the last tag branch,
    // or a budget row would ask for a register without accounts.
    if (auto* account = dynamic_cast<LedgerAccount*>(object)) {
        choice.kind = PaneKind::Accounts;
        choice.accounts = {account};
    } else if (choice.tag == SourceListTag::Securities) {
        choice.kind = PaneKind::Securities;
    } else if (auto* report = dynamic_cast<Report*>(object)) {
        choice.kind = PaneKind::Reports;
        // Looks up the shared pointer behind the row's plain one, so the choice shares ownership
        // and its report survives a later reload.
        for (const auto& r : m_reports)
            if (r.get() == report)
                choice.report = r;
    } else if (choice.tag == SourceListTag::Currencies) {
        choice.kind = PaneKind::Currencies;
    } else if (auto* budget = dynamic_cast<Budget*>(object)) {
        choice.kind = PaneKind::Budgets;
        choice.budget = budget;
    } else if (choice.tag == SourceListTag::Reports) {
        choice.kind = PaneKind::ReportLibrary;
    } else if (choice.tag == SourceListTag::MyAccounts) {
        choice.kind = PaneKind::Ledgers;
    } else if (choice.tag == SourceListTag::Accounts || choice.tag == SourceListTag::TempAccounts) {
        choice.kind = PaneKind::Accounts;
        // Type groups carry the tag of their top-level group, so a heading at either level opens a
        // register of all accounts below it.
        choice.accounts = accountsInSubtree(item);
    } else {
        choice.supported = false;
        log::write(log::Level::Note, QStringLiteral("Selected unsupported item: %1").arg(choice.tag));
    }
    return choice;
}

QSet<LedgerAccount*> LibrarySourceList::accountsInSubtree(const OutlineItem* item) {
    QSet<LedgerAccount*> accounts;
    if (!item)
        return accounts;
    // A std::function is used because the walk calls itself. The starting item counts too, so an
    // account's own row yields that account.
    std::function<void(const OutlineItem*)> walk = [&](const OutlineItem* node) {
        if (auto* account = dynamic_cast<LedgerAccount*>(toObject(node->object())))
            accounts.insert(account);
        if (node->expandable())
            for (const OutlineItemPtr& child : node->items())
                walk(child.get());
    };
    walk(item);
    return accounts;
}

OutlineItemList LibrarySourceList::itemsForPane(PaneKind kind, const QSet<LedgerAccount*>& accounts,
                                                LedgerAccount* currentAccount, const OutlineItem* selectedRow) const {
    OutlineItemList wanted;
    if (!m_tree)
        return wanted;
    switch (kind) {
    case PaneKind::Accounts:
        // A current account takes precedence over the set. Without one, an empty result means the
        // selected heading already covers exactly these accounts: with A and B below it, a
        // register of A and B returns nothing, while a register of A alone returns A's row.
        if (currentAccount) {
            if (OutlineItem* item = itemForObject(currentAccount))
                wanted << item->pointer();
        } else if (accountsInSubtree(selectedRow) != accounts) {
            for (LedgerAccount* account : accounts)
                if (OutlineItem* item = itemForObject(account))
                    wanted << item->pointer();
        }
        break;
    case PaneKind::Securities:
    case PaneKind::Currencies:
        if (OutlineItem* setup = topLevelItem(QStringLiteral("Setup"))) {
            const int wantedTag = kind == PaneKind::Securities ? SourceListTag::Securities : SourceListTag::Currencies;
            for (const OutlineItemPtr& child : setup->items())
                if (tag(child.get()) == wantedTag)
                    wanted << child;
        }
        break;
    default:
        break;
    }
    return wanted;
}

OutlineItemList LibrarySourceList::itemsForReport(const Report& report) const {
    if (OutlineItem* group = topLevelItem(QStringLiteral("Reports")))
        for (const OutlineItemPtr& item : group->items())
            if (auto* shown = dynamic_cast<Report*>(toObject(item->object())); shown && *shown == report)
                return {item};
    return {};
}

} // namespace wf
