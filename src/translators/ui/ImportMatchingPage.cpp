/*
 * Shows imported accounts or transactions in an outline, with the user's own objects that could
 * match them as child rows. The page is the data source of the outline's model: it supplies text,
 * colours and flags, and passes edits of the action column on to the ImportController. Candidates
 * are fetched late: a row set to Match carries a mark, and the first rowCount() for it calls
 * fetchCandidates(), which clears the mark and fills in the children. Chosen matches and actions
 * live in the controller, not in the rows, so cells ask for them anew. handleDidSetAction() brings
 * a row's structure into line with its new action.
 */
#include "translators/ui/ImportMatchingPage.h"

#include "foundation/CalendarDateFormatter.h"
#include "foundation/CountText.h"
#include "foundation/MoneyFormatter.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Exception.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "translators/ImportController.h"
#include "translators/ui/ImportWindowController.h"
#include "translators/ui/ImportWindowModels.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineItem.h"
#include "uikit/ui/EnumeratedTextFieldDelegate.h"
#include "uikit/ui/GroupedMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace wf {

namespace {

// Gives null when the item holds no object or one that is not a ManagedObject, so callers test the
// result before they use it.
ManagedObject* rowObject(const OutlineItem& item) {
    return dynamic_cast<ManagedObject*>(item.object().value<Object*>());
}

bool isAmountColumn(const QString& identifier) {
    return identifier == QLatin1String("debitAmount") || identifier == QLatin1String("creditAmount");
}

// Searches depth first and returns the first hit, so a candidate listed under two rows is found
// under the upper one. Items that are not expandable are not entered, even if they still hold
// children from before.
OutlineItem* findItem(OutlineItem* container, const ManagedObject* object) {
    if (!container || !container->expandable())
        return nullptr;
    for (const OutlineItemPtr& child : container->items()) {
        if (rowObject(*child) == object)
            return child.get();
        if (OutlineItem* found = findItem(child.get(), object))
            return found;
    }
    return nullptr;
}

} // namespace

MatchingOutlineModel::MatchingOutlineModel(std::shared_ptr<OutlineController> controller, Fetch fetch, QObject* parent)
    : OutlineItemModel(std::move(controller), parent), m_fetch(std::move(fetch)) {}

// The mark counts by being there, not by its value: it is set with 1 and cleared with an invalid
// QVariant. A row that is not expandable never needs an update.
bool MatchingOutlineModel::needsUpdate(const OutlineItem* item) {
    return item && item->expandable() && item->attributeValueForKey(MatchingOutlineModel::NeedsUpdateKey).isValid();
}

int MatchingOutlineModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() == 0) {
        OutlineItem* item = itemForIndex(parent);
        // Candidates are fetched here because a view asks for the row count when it opens a row.
        // The fetch clears the mark, so the next call goes straight to the base class. Only column
        // 0 has children.
        if (needsUpdate(item) && m_fetch)
            m_fetch(item);
    }
    return OutlineItemModel::rowCount(parent);
}

bool MatchingOutlineModel::hasChildren(const QModelIndex& parent) const {
    // Answers from the mark without fetching, so the view can draw the expander while the
    // candidates are still unknown. After the fetch the base class answers from the real children.
    if (parent.isValid() && parent.column() == 0 && needsUpdate(itemForIndex(parent)))
        return true;
    return OutlineItemModel::hasChildren(parent);
}

ImportMatchingPage::ImportMatchingPage(ImportWindowController& assistant, ImportPage page, QString title)
    : ImportAssistantPage(assistant, page, std::move(title)) {}

// The outline's model has this page as its data source, so it must be off the view before the page
// is gone.
ImportMatchingPage::~ImportMatchingPage() { detachOutline(); }

void ImportMatchingPage::detachOutline() {
    if (!m_outline)
        return;
    QAbstractItemModel* model = m_outline->model();
    m_outline->setModel(nullptr);
    // Only a model whose parent is the outline is deleted, as those from showOutline() are. This
    // comes after setModel(nullptr), so the view does not hold a deleted model, and at once, so
    // the model cannot call a page that has gone.
    if (model && model->parent() == m_outline)
        delete model;
}

QTreeView* ImportMatchingPage::makeOutline(QWidget* parent) {
    auto* outline = new QTreeView(parent);
    outline->setUniformRowHeights(true);
    outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* delegate = new EnumeratedTextFieldDelegate(outline);
    EnumerationList actions;
    // The numbers are the codes that objectValue() returns for editing and setObjectValue() takes
    // back. The titles have to agree with those objectValue() shows, where Merge is likewise
    // called "Match".
    actions.entries = {{tr("Create"), int(ImportController::Create)},
                       {tr("Match"), int(ImportController::Merge)},
                       {tr("Ignore"), int(ImportController::Ignore)}};
    delegate->loadTitlesAndValues(actions);
    outline->setItemDelegateForColumn(0, delegate);
    connect(outline, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) { selectMatchingRow(index); });
    m_outline = outline;
    return outline;
}

// Null when the assistant has no controller, which the callers test for. The pointer is for use on
// the spot and is not to be stored.
ImportController* ImportMatchingPage::importController() const { return m_assistant.importController().get(); }

QCheckBox* ImportMatchingPage::makeRecommendedButton(QWidget* parent) {
    m_recommended = new QCheckBox(tr("Show only recommended matches"), parent);
    connect(m_recommended, &QCheckBox::clicked, this, [this] { toggleRecommendedShown(); });
    return m_recommended;
}

// --- Outlines ---

void ImportMatchingPage::showOutline(std::shared_ptr<OutlineController> controller) {
    // Copied before the move into the model below, because itemForObject() and
    // toggleRecommendedShown() need the controller later.
    m_outlineController = controller;
    QTreeView* outline = m_outline;
    // The model holds the fetch function and belongs to the outline, not to the page, so the
    // function checks that the page still exists before it calls it.
    QPointer<ImportMatchingPage> self(this);
    auto* model = new MatchingOutlineModel(
        std::move(controller),
        [self](OutlineItem* item) {
            if (self)
                self->fetchCandidates(item);
        },
        outline);
    model->setDataSource(this);
    QList<OutlineItemModel::Column> columns{{QStringLiteral("action"), tr("Action"), true}};
    if (matchesAccounts()) {
        columns << OutlineItemModel::Column{QStringLiteral("name"), tr("Account")}
                << OutlineItemModel::Column{QStringLiteral("accountNumber"), tr("Number")};
    } else {
        const auto right = Qt::AlignRight | Qt::AlignVCenter;
        columns << OutlineItemModel::Column{QStringLiteral("journalEntry.date"), tr("Date")}
                << OutlineItemModel::Column{QStringLiteral("name"), tr("Description")}
                << OutlineItemModel::Column{QStringLiteral("memo"), tr("Memo")}
                << OutlineItemModel::Column{QStringLiteral("debitAmount"), tr("Debit"), false, right, right}
                << OutlineItemModel::Column{QStringLiteral("creditAmount"), tr("Credit"), false, right, right};
    }
    model->setColumns(columns);
    // The old model is noted before it is replaced and deleted after the view has let go of it.
    // deleteLater() leaves it alive for calls that are still under way.
    QAbstractItemModel* old = outline->model();
    outline->setModel(model);
    if (old && old->parent() == outline)
        old->deleteLater();
    // The header has sections to size only once the model with its columns is on the view, so this
    // has to follow setModel().
    QHeaderView* header = outline->header();
    header->setStretchLastSection(false);
    // Widths follow the order of the columns above, and 0 stands for the one that stretches:
    // Account in {110, 0, 140}, Description in the longer list. A column added above needs a width
    // at the same place here.
    const QList<int> widths = matchesAccounts() ? QList<int>{110, 0, 140} : QList<int>{110, 100, 0, 120, 90, 90};
    for (int column = 0; column < widths.size(); ++column) {
        if (widths[column] > 0) {
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            header->resizeSection(column, widths[column]);
        } else {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        }
    }
}

void ImportMatchingPage::fetchCandidates(OutlineItem* item) {
    if (!importController())
        return;
    // Cleared before the children are set, so a rowCount() call in between does not start a second
    // fetch. Without a controller the method has returned already, and the mark stays for a later
    // try.
    item->setAttributeValue(QVariant(), MatchingOutlineModel::NeedsUpdateKey);
    ManagedObject* object = rowObject(*item);
    QList<ManagedObject*> matches = object ? importController()->matchesForObject(object) : QList<ManagedObject*>();
    // Accounts are sorted by name in the user's locale, while transactions keep the order the
    // controller gave. The casts rely on the matches of an account being accounts too.
    if (dynamic_cast<LedgerAccount*>(object))
        std::stable_sort(matches.begin(), matches.end(), [](ManagedObject* a, ManagedObject* b) {
            return static_cast<LedgerAccount*>(a)->name().localeAwareCompare(static_cast<LedgerAccount*>(b)->name()) <
                   0;
        });
    OutlineItemList children;
    for (ManagedObject* match : matches)
        children << OutlineItem::create(wf::objectValue(match));
    item->setItems(children);
}

OutlineItem* ImportMatchingPage::itemForObject(ManagedObject* object) const {
    return m_outlineController ? findItem(m_outlineController.get(), object) : nullptr;
}

// Null while the page is not shown, so that reloadRow() and setObjectValue() leave a hidden view
// alone.
QTreeView* ImportMatchingPage::shownOutline() const { return isShown() ? m_outline : nullptr; }

void ImportMatchingPage::reloadRow(OutlineItem* item, bool children) {
    QTreeView* outline = shownOutline();
    auto* model = outline ? dynamic_cast<MatchingOutlineModel*>(outline->model()) : nullptr;
    if (!model)
        return;
    const QModelIndex index = model->indexForItem(item);
    // Children are reloaded only under an open row. A closed one keeps its mark and fetches when
    // it is opened.
    model->reloadItem(item, children && index.isValid() && outline->isExpanded(index));
}

// --- Choosing ---

void ImportMatchingPage::selectMatchingRow(const QModelIndex& index) {
    auto* model = dynamic_cast<MatchingOutlineModel*>(m_outline->model());
    OutlineItem* item = model ? model->itemForIndex(index) : nullptr;
    ManagedObject* candidate = item ? rowObject(*item) : nullptr;
    // Only candidates, the user's own objects, answer a double click.
    ImportController* importController = m_assistant.importController().get();
    // An imported object, a row without a container or a missing controller ends it here.
    if (!candidate || m_assistant.isImported(candidate) || !item->container() || !importController)
        return;
    ManagedObject* object = rowObject(*item->container());
    if (!m_assistant.isImported(object))
        return;
    // A double click on the chosen match takes it back. A candidate that another row holds needs
    // the user's consent first, and a free one is chosen directly.
    if (importController->selectedMatchForObject(object) == candidate)
        importController->selectMatch(nullptr, object);
    else if (importController->isSelectedObject(candidate))
        confirmReservedMatch(candidate, object);
    else
        importController->selectMatch(candidate, object);
}

void ImportMatchingPage::confirmReservedMatch(ManagedObject* candidate, ManagedObject* object) {
    Alert alert;
    if (matchesAccounts()) {
        QString holder;
        // If several accounts hold the candidate, the alert names the last one in the list.
        for (ManagedObject* other : importController()->objectsForSelectedMatch(candidate))
            if (auto* imported = dynamic_cast<LedgerAccount*>(other))
                holder = imported->name();
        alert.title =
            tr("The specified match is assigned to the \"%1\" account. Do you wish to choose it anyway?").arg(holder);
        alert.message = tr("Choosing a match that is already assigned to another account will cause the other "
                           "account to become unmatched.");
    } else {
        alert.title = tr("The specified match is assigned to another transaction. Do you wish to choose it anyway?");
        alert.message = tr("Choosing a match that is already assigned to another transaction will cause the other "
                           "transaction to become unmatched.");
    }
    alert.buttons = {tr("OK"), tr("Cancel")};
    // Ids are kept instead of pointers, which could be stale by the time of the answer. The
    // candidate is looked up again in the user's document and the object in the import document.
    const ObjectId candidateId = candidate->objectId();
    const ObjectId objectId = object->objectId();
    SheetPresenter::current().beginAlert(
        alert, m_assistant.window(), this, [this, candidateId, objectId](SheetPresenter::Answer code) {
            ImportController* importController = m_assistant.importController().get();
            AccountingDocument* document = m_assistant.accountingDocument();
            AccountingDocument* importDocument = m_assistant.importDocument();
            if (code != SheetPresenter::FirstButton || !importController || !importDocument || !document)
                return;
            // The objects may have gone while the sheet was open.
            ManagedObject* candidate = document->managedObjectContext()->objectWithId(candidateId);
            ManagedObject* object = importDocument->managedObjectContext()->objectWithId(objectId);
            if (!candidate || !object)
                return;
            // Every holder gives the candidate up before the new row takes it. Otherwise two rows
            // would share one match, the count would be 2, and both would be drawn red.
            for (ManagedObject* other : importController->objectsForSelectedMatch(candidate))
                importController->setSelectedMatch(nullptr, other);
            importController->selectMatch(candidate, object);
        });
}

void ImportMatchingPage::setActionOfRow(const QModelIndex& index, FourCharCode action) {
    auto* model = dynamic_cast<MatchingOutlineModel*>(m_outline->model());
    // The action sits in column 0, so the index may point to any cell of the row. Setting it
    // through the model takes the same way as an edit in the cell.
    if (model)
        model->setData(model->index(index.row(), 0, index.parent()), int(action), Qt::EditRole);
}

void ImportMatchingPage::toggleRecommendedShown() {
    ImportController* importController = m_assistant.importController().get();
    if (!importController || !m_outlineController)
        return;
    if (matchesAccounts())
        importController->setRecommendsAccountMatches(m_recommended->isChecked());
    else
        importController->setRecommendsTransactionMatches(m_recommended->isChecked());
    QTreeView* outline = m_outline;
    auto* model = dynamic_cast<MatchingOutlineModel*>(outline->model());
    if (!model)
        return;
    for (const OutlineItemPtr& item : m_outlineController->virtualRoot()->visibleItems()) {
        ManagedObject* object = rowObject(*item);
        // Only rows set to Match list candidates, so the others are not affected by the setting.
        if (!object || importController->actionForObject(object) != ImportController::Merge || !item->expandable())
            continue;
        const QModelIndex index = model->indexForItem(item.get());
        if (!index.isValid())
            continue;
        if (outline->isExpanded(index)) {
            // An open row shows its candidates now, so they are fetched at once and its children
            // reloaded.
            fetchCandidates(item.get());
            model->reloadItem(item.get(), true);
        } else {
            // A closed row is emptied and marked again. The mark keeps its expander, and the new
            // candidates are fetched when the row is opened.
            item->removeAllItems();
            item->setAttributeValue(1, MatchingOutlineModel::NeedsUpdateKey);
            model->reloadItem(item.get(), false);
        }
    }
}

// --- The outlines' cells ---

QVariant ImportMatchingPage::objectValue(const QString& identifier, OutlineItem& item, int role) {
    ManagedObject* object = rowObject(item);
    if (!object || !importController())
        return {};
    const bool imported = m_assistant.isImported(object);
    // A candidate has no action, so it gets 0, which equals none of the cases tested for imported
    // rows.
    const FourCharCode action = imported ? importController()->actionForObject(object) : 0;
    if (identifier == QLatin1String("action")) {
        if (!imported) {
            ManagedObject* parent = item.container() ? rowObject(*item.container()) : nullptr;
            // The check mark depends on the row above: the same candidate may be listed under
            // several imported objects and is ticked only where it is the selected match.
            const bool chosen = parent && importController()->selectedMatchForObject(parent) == object;
            if (role == Qt::DisplayRole)
                return chosen ? QString(QChar(0x2713)) : QString();
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignCenter);
            // A candidate takes no action of its own: its cell shows the check mark alone.
            if (role == EnumeratedTextFieldDelegate::PopUpShownRole)
                return false;
            return {};
        }
        // The editor gets the code and the display gets its title. An action that is neither Merge
        // nor Ignore reads "Create".
        if (role == Qt::EditRole)
            return int(action);
        if (role == Qt::DisplayRole)
            return action == ImportController::Merge    ? tr("Match")
                   : action == ImportController::Ignore ? tr("Ignore")
                                                        : tr("Create");
        return {};
    }
    switch (role) {
    case Qt::DisplayRole: {
        QVariant value;
        try {
            value = object->valueForKeyPath(identifier);
        } catch (const Exception&) {
            return {}; // a key the row's object does not have shows nothing
        }
        // An account without a number shows its OFX id in the same column.
        if (identifier == QLatin1String("accountNumber") && value.toString().isEmpty())
            if (auto* account = dynamic_cast<LedgerAccount*>(object))
                return account->ofxID();
        if (value.metaType() == QMetaType::fromType<QDateTime>())
            return CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(value);
        if (isAmountColumn(identifier)) {
            auto* leg = dynamic_cast<LedgerTransaction*>(object);
            // Imported legs show what will be booked, not what the file's value says. Candidates
            // are already in the books and show their own value below.
            if (imported && leg)
                return bookedAmountText(identifier, leg);
            if (!value.isValid() || value.isNull())
                return {};
            // A Decimal is used as it is, and any other number goes through a double.
            const Decimal amount = value.metaType() == QMetaType::fromType<Decimal>()
                                       ? value.value<Decimal>()
                                       : Decimal::fromDouble(value.toDouble());
            return amountText(amount, dynamic_cast<LedgerTransaction*>(object));
        }
        return value.metaType() == QMetaType::fromType<Object*>() ? QVariant() : value;
    }
    case Qt::ForegroundRole:
        if (imported) {
            ManagedObject* match = importController()->selectedMatchForObject(object);
            // Red marks a row that is set to Match but is not settled: it has no match, or shares
            // it. With two rows on one match the count is 2 and both turn red; with one row it is
            // 1 and the colour stays plain.
            if (action == ImportController::Merge &&
                (!match || importController()->numberOfObjectsForSelectedMatch(match) != 1))
                return QBrush(Qt::red);
        } else if (item.container() && importController()->isSelectedObject(object) &&
                   importController()->selectedMatchForObject(rowObject(*item.container())) != object) {
            // Greys a candidate that is taken by another row. Under the row that holds it, it
            // keeps the normal colour.
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        }
        return {};
    case Qt::FontRole:
        if (imported && action == ImportController::Ignore) {
            QFont font = QApplication::font();
            font.setStrikeOut(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

const Currency* ImportMatchingPage::currencyOfLeg(const LedgerTransaction* leg) const {
    LedgerAccount* account = leg ? leg->account() : nullptr;
    if (!account)
        return nullptr;
    // An imported leg's account is the import document's; its figures are those of the account it goes into.
    if (m_assistant.isImported(account) && importController())
        if (auto* match = dynamic_cast<LedgerAccount*>(importController()->selectedMatchForObject(account)))
            if (match->currency())
                return match->currency();
    // Used for the user's own accounts, and for imported ones that have no matched account yet or
    // whose match has no currency.
    return account->currency();
}

QVariant ImportMatchingPage::bookedAmountText(const QString& identifier, const LedgerTransaction* leg) const {
    // The figure the leg's account will get, which may keep more places than the import document did, or be
    // another currency's figure converted.
    const Decimal booked = importController()->copier().bookedAmountOf(leg);
    // The sign picks the column. For -25 the debit cell stays empty and the credit cell shows 25;
    // for 25 it is the other way round. Zero leaves both empty.
    const bool debit = identifier == QLatin1String("debitAmount");
    if (booked.isZero() || booked.isNegative() == debit)
        return {};
    return amountText(debit ? booked : booked.negated(), leg);
}

QString ImportMatchingPage::amountText(const Decimal& amount, const LedgerTransaction* leg) const {
    // In the places of the leg's currency, without its symbol or code: the column holds one account's figures.
    const Currency* currency = currencyOfLeg(leg);
    MoneyFormatter formatter;
    formatter.setUsesNilForZero(false);
    // Two places are assumed when the leg has no account or the account has no currency.
    formatter.setDecimalPlaces(currency ? unsigned(currency->decimalPlaces()) : 2);
    return formatter.editingStringForObjectValue(QVariant::fromValue(amount));
}

bool ImportMatchingPage::setObjectValue(const QVariant& value, const QString& identifier, OutlineItem& item) {
    ManagedObject* object = rowObject(item);
    // Only the action of an imported row can be changed; all else is refused.
    if (identifier != QLatin1String("action") || !m_assistant.isImported(object) || !importController())
        return false;
    const FourCharCode code = FourCharCode(value.toUInt());
    QTreeView* outline = shownOutline();
    auto* model = outline ? dynamic_cast<MatchingOutlineModel*>(outline->model()) : nullptr;
    // The row is closed while it is still expandable, since handleDidSetAction() makes a row with
    // any other action than Merge unexpandable.
    if (code != ImportController::Merge && model)
        outline->collapse(model->indexForItem(&item));
    if (!value.isValid() || code == 0)
        return false;
    importController()->setAction(code, object);
    if (code == ImportController::Merge) {
        // The action is set first, then the controller's preferred candidate is selected for it.
        // If there is none, the row has no match and is drawn red. Expanding comes last, as it
        // makes the view ask for the candidates.
        importController()->selectMatch(importController()->preferredMatchForObject(object), object);
        if (model)
            outline->expand(model->indexForItem(&item));
    } else {
        // Takes the match away along with the action, so the candidate is free for another row.
        importController()->selectMatch(nullptr, object);
    }
    return true;
}

Qt::ItemFlags ImportMatchingPage::flags(const QString& identifier, OutlineItem& item) {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (identifier == QLatin1String("action") && m_assistant.isImported(rowObject(item)))
        flags |= Qt::ItemIsEditable;
    return flags;
}

// --- The controller's notifications ---

void ImportMatchingPage::handleDidSetAction(const Notification& notification) {
    ManagedObject* object =
        dynamic_cast<ManagedObject*>(notification.userInfo.value(QStringLiteral("object")).value<Object*>());
    OutlineItem* item = itemForObject(object);
    // An object that has no row in this outline is passed over, as is any notification before an
    // outline is shown.
    if (!item)
        return;
    const FourCharCode code = FourCharCode(notification.userInfo.value(QStringLiteral("newValue")).toUInt());
    if (code == ImportController::Merge) {
        // The row must be expandable, or needsUpdate() ignores the mark. Old children are dropped
        // because the candidates are fetched afresh.
        item->setExpandable(true);
        item->removeAllItems();
        item->setAttributeValue(1, MatchingOutlineModel::NeedsUpdateKey);
    } else {
        item->setExpandable(false);
    }
    // While the controller is busy matching, only the item is changed and the view is not reloaded
    // for each object.
    if (!m_assistant.importController()->isBusyMatchingObjects())
        reloadRow(item, true);
}

void ImportMatchingPage::reloadData() {
    if (auto* model = dynamic_cast<MatchingOutlineModel*>(m_outline->model()))
        model->reloadData();
}

} // namespace wf
