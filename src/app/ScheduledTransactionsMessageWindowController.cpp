/*
 * Lists the scheduled transactions that were entered for a document, in an outline with sortable
 * columns. loadCalendarEvent copies what an occurrence shows into row objects owned by m_rows; the
 * outline orders them, and the item model asks objectValue for the text of each cell. It has to be
 * called before the event moves on to its next date. When the document is reverted, rows whose
 * entry was undone by it are dropped. Column order, widths and the sorted column are kept in the
 * user defaults and restored when the window loads.
 */
#include "app/ScheduledTransactionsMessageWindowController.h"

#include "app/WindowsMenuModel.h"
#include "document/AccountingDocument.h"
#include "foundation/CalendarDateFormatter.h"
#include "foundation/CountText.h"
#include "foundation/MoneyFormatter.h"
#include "model/CalendarEvent.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/ScheduledTransaction.h"
#include "platform/core/Decimal.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

namespace wf {

namespace {
// These strings are both column identifiers and key paths into a row, and they are saved with the
// column settings. Changing one loses the saved settings for that column.
const QString DateColumn = QStringLiteral("calendarEvent.date");
const QString TransferColumn = QStringLiteral("transferAccount.name");
const QString DebitColumn = QStringLiteral("debit");
const QString CreditColumn = QStringLiteral("credit");

// What a row shows, taken when its occurrence was entered: key paths of the scheduled transaction answer from
// here ("calendarEvent.date", "account.name", ...), so nothing reads the model objects again.
class EnteredTransactionRow : public Object {
public:
    // Holds nested maps for the dotted paths: "account" holds a map whose "name" is the text
    // shown.
    QVariantMap values;
    bool subordinate = false;
    // Without a currency on the primary transaction these four keep their initial values: no code,
    // no symbol, two decimals, symbol in front.
    QString currencyCode;
    QString currencySymbol;
    int decimalPlaces = 2;
    bool symbolBeforeAmount = true;
    // The event the occurrence was entered from, by its serial (kept by every store), and the occurrence's date.
    quint64 eventSerial = 0;
    // Compared with the event's date after a revert to tell whether the entry still stands.
    QDateTime occurrence;

    QVariant valueForKey(const QString& key) const override { return values.value(key); }
    QString className() const override { return QStringLiteral("EnteredTransactionRow"); }
};

// A missing amount becomes an invalid variant, which objectValue turns into an empty cell, unlike
// an amount of zero.
QVariant amount(const std::optional<Decimal>& value) { return value ? QVariant::fromValue(*value) : QVariant(); }
QString accountName(LedgerAccount* account) { return account ? account->name() : QString(); }
QVariantMap named(const QString& name) { return {{QStringLiteral("name"), name}}; }
} // namespace

ScheduledTransactionsMessageWindowController::ScheduledTransactionsMessageWindowController(AccountingDocument* document,
                                                                                           QObject* parent)
    : WindowController(parent), m_document(document), m_outline(OutlineController::create()) {
    setDocument(document);
    setFrameAutosaveName(QStringLiteral("ScheduledTransactionsMessageWindow"));
    m_outline->setSortsInAscendingOrder(true);
    if (document)
        QObject::connect(document, &Document::displayNameChanged, this, [this] {
            // window() would build the window just to rename it; one built later takes the current
            // title in makeWindow.
            if (isWindowLoaded())
                window()->setWindowTitle(windowTitle());
        });
    if (document)
        m_reverted = NotificationObservation(
            Document::DidRevertNotification, static_cast<const Document*>(document), [this](const Notification&) {
                guarded([this] { dropRowsTheRevertTookBack(); }, "ScheduledTransactionsMessageWindow revert");
            });
}

// Runs from the observation that is made only when there is a document, which is why m_document is
// used unchecked.
void ScheduledTransactionsMessageWindowController::dropRowsTheRevertTookBack() {
    ObjectContext* context = m_document->managedObjectContext();
    // An occurrence the file holds was entered before the save: its event has moved past it there. An event the
    // file lacks, or one still at the occurrence, was entered (or made) since.
    auto kept = [context](const EnteredTransactionRow& row) {
        // The event is looked up anew by serial, as a pointer kept from before the revert might no
        // longer be valid.
        auto* event = dynamic_cast<CalendarEvent*>(context ? context->objectWithSerial(row.eventSerial) : nullptr);
        // For a row of 1 March, an event that stands at 1 April after the revert keeps the row,
        // while one back at 1 March drops it. Equal dates therefore mean not entered.
        return event && !event->isDeleted() && event->date() > row.occurrence;
    };
    // Collected first and removed together, so the list is not changed while it is being walked.
    QSet<const OutlineItem*> dropped;
    for (const OutlineItemPtr& item : m_outline->items())
        if (auto* row = dynamic_cast<EnteredTransactionRow*>(toObject(item->object())); row && !kept(*row))
            dropped.insert(item.get());
    if (dropped.isEmpty())
        return;
    // Only the outline's items go; the row objects stay in m_rows until the controller is
    // destroyed.
    m_outline->removeItems(dropped);
    if (m_model)
        m_model->reloadData();
}

ScheduledTransactionsMessageWindowController::~ScheduledTransactionsMessageWindowController() {
    // The view and its model go before the rows they point at.
    if (isWindowLoaded())
        delete window();
    // The items refer to objects owned by m_rows, and members are destroyed only after this body,
    // so the outline is emptied while the rows still exist.
    m_outline->removeAllItems();
}

OutlineItemModel* ScheduledTransactionsMessageWindowController::model() {
    // The model is created with the window, so asking for it builds the window first.
    window();
    return m_model;
}

QTreeView* ScheduledTransactionsMessageWindowController::transactionsTableView() {
    window();
    return m_tree;
}

bool ScheduledTransactionsMessageWindowController::sortsInAscendingOrder() const {
    return m_outline->sortsInAscendingOrder();
}

void ScheduledTransactionsMessageWindowController::setSortsInAscendingOrder(bool ascending) {
    m_outline->setSortsInAscendingOrder(ascending);
}

QString ScheduledTransactionsMessageWindowController::windowTitle() const {
    return WindowsMenuModel::localisedWindowTitle(tr("Scheduled Transactions Entered"),
                                                  m_document ? m_document->displayName() : QString());
}

QWidget* ScheduledTransactionsMessageWindowController::makeWindow() {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("ScheduledTransactionsMessageWindowController"));
    window->setWindowTitle(windowTitle());
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // A child of the window, so deleting the window in the destructor takes the model along.
    m_model = new OutlineItemModel(m_outline, window);
    // Makes the model fetch its cells through objectValue of this class.
    m_model->setDataSource(this);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    m_model->setColumns({{DateColumn, tr("Date")},
                         {QStringLiteral("name"), tr("Description")},
                         {QStringLiteral("account.name"), tr("Account")},
                         {TransferColumn, tr("Transfer")},
                         {QStringLiteral("memo"), tr("Memo")},
                         {DebitColumn, tr("Debit"), false, right, right},
                         {CreditColumn, tr("Credit"), false, right, right}});
    m_tree = new QTreeView;
    m_tree->setObjectName(QStringLiteral("transactionsTableView"));
    m_tree->setModel(m_model);
    m_tree->setUniformRowHeights(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setSortingEnabled(false); // sorting is ours: one path for header clicks
    QHeaderView* header = m_tree->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(false);
    // One width for each column in the order of setColumns above. The loop runs over the model's
    // columns, so a column added there needs a width here, or the array is read past its end.
    const int widths[] = {190, 160, 140, 140, 130, 90, 90};
    for (int i = 0; i < m_model->columnCount(); ++i)
        m_tree->setColumnWidth(i, widths[i]);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        guarded([&] { performHeaderViewClicked(column); }, "ScheduledTransactionsMessageWindow header click");
    });
    // Restoring the settings moves and resizes sections one by one, and each step emits these
    // signals. While the tree is not on screen they are ignored, so a half-restored layout does
    // not overwrite the saved one.
    auto storeWhileVisible = [this] {
        if (m_tree->isVisible())
            storeColumnsState();
    };
    connect(header, &QHeaderView::sectionMoved, this, storeWhileVisible);
    connect(header, &QHeaderView::sectionResized, this, storeWhileVisible);
    layout->addWidget(m_tree);
    window->resize(960, 320);
    return window;
}

void ScheduledTransactionsMessageWindowController::windowDidLoad() {
    QWidget* w = window();
    // The window grows and shrinks by whole rows.
    const int row = qMax(m_tree->fontMetrics().height() + 4, m_tree->sizeHintForRow(0));
    // With no rows yet sizeHintForRow gives no usable height, so the font's height plus 4 serves
    // as the least step.
    w->setSizeIncrement(w->sizeIncrement().width(), row);
    // Comes last because it needs the finished tree and model; with nothing stored the default
    // layout stays.
    setTableColumnsState(UserDefaults::standard().arrayForKey(ColumnsDefaultsKey));
}

// --- Rows ---

QList<ScheduledTransaction*>
ScheduledTransactionsMessageWindowController::transactionsForCalendarEvent(CalendarEvent* event) {
    return event ? event->scheduledTransactions() : QList<ScheduledTransaction*>();
}

QList<ScheduledTransaction*>
ScheduledTransactionsMessageWindowController::balancingCandidatesForTransaction(ScheduledTransaction* transaction) {
    CalendarEvent* event = transaction->calendarEvent();
    if (!event)
        return {};
    // The primary transaction is balanced by all other legs of its event, a subordinate one by the
    // primary alone. For legs P, A and B, P gets A and B, while A gets just P.
    QList<ScheduledTransaction*> legs = transactionsForCalendarEvent(event);
    if (!transaction->subordinate()) {
        legs.removeAll(transaction);
        return legs;
    }
    for (ScheduledTransaction* leg : legs)
        if (!leg->subordinate())
            return {leg};
    return {};
}

ScheduledTransaction*
ScheduledTransactionsMessageWindowController::transferTransaction(ScheduledTransaction* transaction) {
    // A subordinate leg is itself the transfer side. For a primary there is an answer only with
    // exactly one other leg; with none or several the result is null.
    if (transaction->subordinate())
        return transaction;
    const QList<ScheduledTransaction*> candidates = balancingCandidatesForTransaction(transaction);
    return candidates.size() == 1 ? candidates.first() : nullptr;
}

void ScheduledTransactionsMessageWindowController::loadCalendarEvent(CalendarEvent* event) {
    const QList<ScheduledTransaction*> legs = transactionsForCalendarEvent(event);
    // An event without legs adds no row and does not cause the window to be built.
    if (legs.isEmpty())
        return;
    // The model used at the end exists only once the window is built.
    window();
    ScheduledTransaction* primary = legs.first()->primaryTransaction();
    // Called right after the occurrence was entered, before the event moves on: its date is the occurrence's.
    const QDateTime occurrence = event->date();
    // The legs that become child rows when the transaction is split.
    QList<ScheduledTransaction*> others;
    for (ScheduledTransaction* leg : legs)
        if (leg != primary)
            others.append(leg);
    // Two legs make a plain transfer that fits on one line. From three on, the primary row counts
    // the other accounts and each other leg gets a row beneath it.
    const bool split = legs.size() > 2;

    Currency* currency = primary->currency();
    // Copies everything the cells need, so later edits to the scheduled transaction leave the row
    // as it was. The child flag marks a leg shown under a split.
    auto makeRow = [&](ScheduledTransaction* transaction, bool child) {
        auto row = std::make_unique<EnteredTransactionRow>();
        row->subordinate = transaction->subordinate();
        row->values.insert(QStringLiteral("calendarEvent"), QVariantMap{{QStringLiteral("date"), occurrence}});
        // A leg with no name of its own shows the primary's.
        row->values.insert(QStringLiteral("name"),
                           transaction->name().isEmpty() ? primary->name() : transaction->name());
        row->values.insert(QStringLiteral("memo"), transaction->memo());
        row->values.insert(QStringLiteral("account"), named(accountName(transaction->account())));
        row->values.insert(DebitColumn, amount(transaction->debitAmount()));
        row->values.insert(CreditColumn, amount(transaction->creditAmount()));
        // A subordinate leg under a split names its own account. The primary of a split shows a
        // count, such as "[2 accounts]" for three legs. A plain transfer names the other leg's
        // account, and a transaction with a single leg leaves the cell empty.
        QString transfer;
        if (child && transaction->subordinate())
            transfer = accountName(transaction->account());
        else if (!child && split)
            transfer = countText(others.size(), tr("[%1 account]"), tr("[%1 accounts]"));
        else if (ScheduledTransaction* other = transferTransaction(transaction))
            transfer = accountName(other->account());
        row->values.insert(QStringLiteral("transferAccount"), named(transfer));
        // Parent and legs of one occurrence carry the same serial and date, so a revert judges
        // them alike.
        row->eventSerial = event->serial();
        row->occurrence = occurrence;
        // A leg's amounts show in its parent's currency.
        if (currency) {
            row->currencyCode = currency->currencyCode();
            row->currencySymbol = currency->currencySymbol();
            row->decimalPlaces = currency->decimalPlaces();
            row->symbolBeforeAmount = currency->currencySymbolPosition() != fourCC("Rght");
        }
        // Taken before the move, which leaves row empty. m_rows owns the object from then on, and
        // the outline's value is made from this plain pointer.
        Object* object = row.get();
        m_rows.push_back(std::move(row));
        return wf::objectValue(object);
    };

    // The parent is added first because the legs are attached to the item it returns.
    const OutlineItemPtr item = m_outline->addObject(makeRow(primary, false), split);
    if (split)
        for (ScheduledTransaction* leg : others)
            item->addObject(makeRow(leg, true));
    // The view is told only when parent and legs are all in the outline.
    m_model->reloadData();
    m_model->reloadItem(item.get(), true);
}

// --- Cells ---

QVariant ScheduledTransactionsMessageWindowController::objectValue(const QString& columnIdentifier, OutlineItem& item,
                                                                   int role) {
    // Roles other than the display text get no value from here.
    if (role != Qt::DisplayRole)
        return {};
    auto* row = dynamic_cast<EnteredTransactionRow*>(toObject(item.object()));
    if (!row)
        return {};
    // The identifier doubles as the key path, so columns without special treatment show the copied
    // value directly.
    const QVariant value = row->valueForKeyPath(columnIdentifier);
    if (columnIdentifier == DebitColumn || columnIdentifier == CreditColumn) {
        if (!value.isValid())
            return {};
        // The formatter is set up for each cell, as every row can have its own currency.
        MoneyFormatter formatter;
        formatter.setCurrencyCode(row->currencyCode);
        formatter.setCurrencySymbol(row->currencySymbol);
        // A negative number of places would turn into a huge one in the unsigned cast, hence the
        // floor of 0.
        formatter.setDecimalPlaces(unsigned(qMax(0, row->decimalPlaces)));
        formatter.setCurrencyPrecedesAmount(row->symbolBeforeAmount);
        return formatter.stringForObjectValue(value);
    }
    if (columnIdentifier == DateColumn) {
        const int column = m_model->columnForIdentifier(DateColumn);
        // The date's style follows the width of its column, so a narrow column gets a shorter form
        // instead of a cut-off one.
        double width = m_tree ? m_tree->columnWidth(column) : 0;
        // In the first column the tree's indentation takes part of the width.
        if (m_tree && m_tree->header()->visualIndex(column) == 0)
            width -= m_tree->indentation() * qMax(1, item.nestingLevel());
        // If the sample date is 80 pixels wide, a column over 120 shows the long form, one from 80
        // to 120 the abbreviated form, and a narrower one the short form.
        const double sample = m_tree ? m_tree->fontMetrics().horizontalAdvance(SampleDate) : 0;
        const CalendarDateFormatter formatter = width > 1.5 * sample ? CalendarDateFormatter::longSystemDateFormatter()
                                                : width >= sample
                                                    ? CalendarDateFormatter::abbreviatedSystemDateFormatter()
                                                    : CalendarDateFormatter::shortSystemDateFormatter();
        return formatter.stringForObjectValue(value);
    }
    return value;
}

// --- Sorting and columns ---

void ScheduledTransactionsMessageWindowController::showSortIndicator() {
    // With no sort key, or one that matches no column, the result is -1 and the arrow is hidden.
    const QStringList& keys = m_outline->sortKeyPaths();
    const int column = keys.isEmpty() ? -1 : m_model->columnForIdentifier(keys.first());
    QHeaderView* header = m_tree->header();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, sortsInAscendingOrder() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ScheduledTransactionsMessageWindowController::performHeaderViewClicked(int column) {
    window();
    // An index out of range yields an empty column description, so the click is ignored below.
    const QString identifier = m_model->columns().value(column).identifier;
    if (identifier.isEmpty())
        return;
    // A click on the column already sorted by reverses the direction; a click on another makes it
    // the sort key and keeps the direction.
    if (m_outline->sortKeyPaths() == QStringList{identifier}) {
        setSortsInAscendingOrder(!sortsInAscendingOrder());
    } else {
        m_outline->setSortKeyPaths({identifier});
        m_outline->sort();
    }
    showSortIndicator();
    // The rows are reloaded after the new order is in place, and the choice is then stored at
    // once.
    m_model->reloadData();
    storeColumnsState();
}

QVariantList ScheduledTransactionsMessageWindowController::tableColumnsState() const {
    QVariantList state;
    const QHeaderView* header = m_tree->header();
    const QStringList& keys = m_outline->sortKeyPaths();
    // Walks the columns from left to right as shown, so an entry's place in the list records its
    // column's position. The sort direction is not part of the state.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const QString identifier = m_model->columns().value(logical).identifier;
        QVariantMap column{{QStringLiteral("identifier"), identifier},
                           {QStringLiteral("width"), header->sectionSize(logical)},
                           {QStringLiteral("visible"), true}};
        if (keys.contains(identifier))
            column.insert(QStringLiteral("sorted"), true);
        state.append(column);
    }
    return state;
}

void ScheduledTransactionsMessageWindowController::setTableColumnsState(const QVariantList& state) {
    window();
    QHeaderView* header = m_tree->header();
    // Counts only the entries that are applied. With Debit, an unknown name and Date saved, Debit
    // goes to 0 and Date to 1, leaving no gap.
    int position = 0;
    for (const QVariant& entry : state) {
        const QVariantMap column = entry.toMap(); // anything but a dictionary is passed over
        const QString identifier = column.value(QStringLiteral("identifier")).toString();
        // An entry without a "visible" value reads as false and is passed over too; its column is
        // neither moved nor resized.
        if (!column.value(QStringLiteral("visible")).toBool() || identifier.isEmpty())
            continue;
        const int logical = m_model->columnForIdentifier(identifier);
        if (logical < 0) {
            log::warning(QStringLiteral("Scheduled Transactions window ignoring table column settings for \"%1\".")
                             .arg(identifier));
            continue;
        }
        // moveSection wants visual positions, and each earlier move may have shifted this column,
        // so its present place is looked up again every time.
        header->moveSection(header->visualIndex(logical), position++);
        // A width that is missing, not a number or not above 0 leaves the column as wide as it
        // was.
        bool ok = false;
        const int width = column.value(QStringLiteral("width")).toInt(&ok);
        if (ok && width > 0)
            header->resizeSection(logical, width);
        // Sorts by this column alone, so if several entries are marked the last one decides.
        if (column.value(QStringLiteral("sorted")).toBool()) {
            m_outline->setSortKeyPaths({identifier});
            m_outline->sort();
            showSortIndicator();
            m_model->reloadData();
        }
    }
}

void ScheduledTransactionsMessageWindowController::storeColumnsState() {
    // Replaces the whole saved list, which windowDidLoad reads back under the same key.
    UserDefaults::standard().setObject(tableColumnsState(), ColumnsDefaultsKey);
}

} // namespace wf
