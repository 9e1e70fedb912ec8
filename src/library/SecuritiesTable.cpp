/*
 * Presents a library's securities as an editable table sorted by name, and carries out edits,
 * additions and deletions on them. Each change runs in an undo step of its own, which ends before
 * the context processes its pending changes. Where the rows may be affected, reload then compares
 * the library's securities with the rows shown and sends the views the mildest signal that fits.
 * It also runs when the context reports changes made elsewhere. Once the context goes away, rows
 * and pointers are dropped and the editing methods do nothing.
 */
#include "library/SecuritiesTable.h"

#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/InvestmentTransaction.h"
#include "model/Security.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>

namespace wf {

namespace {

// Names that the locale ranks as equal are ordered by their characters' codes, so two different
// names always have a definite order.
bool nameLess(const QString& a, const QString& b) {
    const int order = QString::localeAwareCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

} // namespace

SecuritiesTable::SecuritiesTable(ObjectContext* context, AccountingLibrary* library, QObject* parent)
    : QAbstractTableModel(parent), m_context(context), m_library(library) {
    auto& center = NotificationCenter::defaultCenter();
    // Both observations are tied to this context and kept in m_observations, so dropContext can
    // end them together.
    m_observations.emplace_back(
        ObjectContext::ObjectsDidChangeNotification, context, [this](const Notification&) { reload(); }, center);
    m_observations.emplace_back(
        ObjectContext::WillGoAwayNotification, context, [this](const Notification&) { dropContext(); }, center);
    reload();
}

SecuritiesTable::~SecuritiesTable() = default;

void SecuritiesTable::dropContext() {
    // Rows and pointers are cleared within one model reset, so views let go of their indexes. The
    // null pointers then make later calls return early or find no securities.
    beginResetModel();
    m_rows.clear();
    m_context = nullptr;
    m_library = nullptr;
    m_observations.clear();
    endResetModel();
}

void SecuritiesTable::reload() {
    QList<Security*> rows;
    if (m_library && !m_library->isDeleted())
        for (Security* security : m_library->securities())
            if (security && !security->isDeleted())
                rows << security;
    // Securities with identical names keep the order in which the library lists them, so repeated
    // reloads do not swap them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Security* a, const Security* b) { return nameLess(a->name(), b->name()); });
    if (rows == m_rows) {
        // Same rows: a value may have changed.
        if (!m_rows.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
        return;
    }
    if (QSet<Security*>(rows.cbegin(), rows.cend()) == QSet<Security*>(m_rows.cbegin(), m_rows.cend())) {
        // Only the order changed (a rename): the selection follows its rows.
        emit layoutAboutToBeChanged();
        // Indexes held by views are moved by security, not by position: with old rows A, B and new
        // rows B, A, an index on row 0 stands for A and moves to row 1. The lookup needs the old
        // m_rows, so it must finish before the new rows are assigned.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        for (const QModelIndex& old : before)
            after << index(int(rows.indexOf(m_rows.value(old.row()))), old.column());
        m_rows = rows;
        changePersistentIndexList(before, after);
        emit layoutChanged();
        return;
    }
    // Securities were added or removed, so the model resets completely and views lose their
    // selection and persistent indexes.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// Cells have no children, so a valid parent has no rows or columns, as Qt expects of a table
// model.
int SecuritiesTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int SecuritiesTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

Security* SecuritiesTable::securityAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

int SecuritiesTable::rowOf(const Security* security) const {
    // Gives -1 when the security is not among the rows.
    return int(m_rows.indexOf(const_cast<Security*>(security)));
}

QVariant SecuritiesTable::data(const QModelIndex& index, int role) const {
    Security* security = securityAt(index.row());
    // A security can be deleted while it is still in the rows, until the next reload; its cells
    // are blank in the meantime.
    if (!security || security->isDeleted())
        return {};
    // The pointer travels as void*, the same form setData accepts for this column.
    if (role == CurrencyRole && index.column() == CurrencyColumn)
        return QVariant::fromValue(static_cast<void*>(security->currency()));
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case NameColumn:
        return security->name();
    case SymbolColumn:
        return security->symbol();
    case CurrencyColumn:
        return security->currency() ? security->currency()->name() : QString();
    }
    return {};
}

QVariant SecuritiesTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return tr("Name");
    case SymbolColumn:
        return tr("Symbol");
    case CurrencyColumn:
        return tr("Currency");
    }
    return {};
}

Qt::ItemFlags SecuritiesTable::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool SecuritiesTable::setData(const QModelIndex& index, const QVariant& value, int role) {
    Security* security = securityAt(index.row());
    if (role != Qt::EditRole || !security || !m_context)
        return false;
    Currency* currency = nullptr;
    QString text = value.toString();
    if (index.column() == CurrencyColumn) {
        // An editor can pass the currency itself or just its name. When several choices share the
        // name, the last one is taken.
        if (value.metaType() == QMetaType::fromType<void*>())
            currency = static_cast<Currency*>(value.value<void*>());
        else
            for (Currency* c : currencyChoices(security))
                if (c->name() == text)
                    currency = c;
        // Only a currency the cell offers.
        if (!currency || !currencyChoices(security).contains(currency))
            return false;
        text = currency->name();
        // Choosing the present currency succeeds without a change, so no empty undo step is made;
        // the text columns do the same below.
        if (currency == security->currency())
            return true;
    } else if (data(index, Qt::EditRole).toString() == text) {
        return true;
    }
    const QString title = headerData(index.column(), Qt::Horizontal).toString();
    // The step is named after column and value, such as Symbol “ABC”. All parts go into a single
    // arg call, so a "%1" typed by the user is not taken for a placeholder.
    const QString name = QStringLiteral("%1 %2%3%4").arg(title, QChar(0x201C), text, QChar(0x201D));
    {
        // The inner block ends the undo step before the pending changes are processed.
        UndoManager::Step step(m_context->undoManager(), name, UndoManager::Step::Separate);
        if (index.column() == NameColumn)
            security->setName(text);
        else if (index.column() == SymbolColumn)
            security->setSymbol(text);
        else
            security->setCurrency(currency);
    }
    m_context->processPendingChanges();
    // The name decides the order.
    reload();
    return true;
}

void SecuritiesTable::setComment(Security* security, const QString& comment) {
    // An unchanged comment makes no undo step. No reload follows a change, as the comment is
    // neither shown in a column nor used for sorting.
    if (!m_context || !security || security->isDeleted() || security->comment() == comment)
        return;
    {
        UndoManager::Step step(m_context->undoManager(), tr("Comments"), UndoManager::Step::Separate);
        security->setComment(comment);
    }
    m_context->processPendingChanges();
}

QSet<QString> SecuritiesTable::existingSecurityNames() const {
    QSet<QString> names;
    if (m_library)
        for (Security* security : m_library->securities())
            if (security && !security->isDeleted() && !security->name().isEmpty())
                names.insert(security->name());
    return names;
}

QString SecuritiesTable::nextUniqueSecurityName() const {
    const QString base = tr("untitled security");
    const QSet<QString> names = existingSecurityNames();
    if (!names.contains(base))
        return base;
    // Numbering starts at 2 and takes the first gap: if "untitled security" and "untitled
    // security2" exist, the result is "untitled security3". The search ends because the set of
    // names is finite.
    for (int n = 2;; ++n) {
        const QString name = base + QString::number(n);
        if (!names.contains(name))
            return name;
    }
}

QList<Currency*> SecuritiesTable::enabledCurrencies() const {
    QList<Currency*> currencies;
    if (m_library)
        for (Currency* currency : m_library->currencies())
            if (currency && !currency->isDeleted() && currency->enabled())
                currencies << currency;
    std::stable_sort(currencies.begin(), currencies.end(),
                     [](const Currency* a, const Currency* b) { return nameLess(a->name(), b->name()); });
    return currencies;
}

QList<Currency*> SecuritiesTable::currencyChoices(const Security* security) const {
    QList<Currency*> choices = enabledCurrencies();
    // The security's own currency is offered first even if it has been disabled, so the cell can
    // still show it and setData accepts it.
    if (security && security->currency() && !choices.contains(security->currency()))
        choices.prepend(security->currency());
    return choices;
}

Security* SecuritiesTable::addSecurity() {
    if (!m_context || !m_library)
        return nullptr;
    Security* security = nullptr;
    {
        // Creation and the first values share one step, so they are undone together. The name is
        // chosen before the security is attached to the library.
        UndoManager::Step step(m_context->undoManager(), tr("Add Security"), UndoManager::Step::Separate);
        security = Security::insertNew(m_context, Security::Kind::Stock);
        security->setName(nextUniqueSecurityName());
        security->setCurrency(m_library->homeCurrency());
        security->setLibrary(m_library);
    }
    m_context->processPendingChanges();
    reload();
    return security;
}

// Null and deleted transactions do not count, but a security listed twice has its transactions
// counted twice.
int SecuritiesTable::investmentTransactionCount(const QList<Security*>& securities) {
    int count = 0;
    for (Security* security : securities)
        if (security)
            for (InvestmentTransaction* transaction : security->investmentTransactions())
                if (transaction && !transaction->isDeleted())
                    ++count;
    return count;
}

void SecuritiesTable::deleteSecurities(const QList<Security*>& securities) {
    if (!m_context || securities.isEmpty())
        return;
    {
        // One step covers the whole list, so a single undo brings back everything deleted here.
        // Null and already deleted entries are skipped.
        UndoManager::Step step(m_context->undoManager(), tr("Delete"), UndoManager::Step::Separate);
        // Each takes its trades with it, whole (their entries with every leg).
        for (Security* security : securities)
            if (security && !security->isDeleted())
                m_context->deleteObject(security);
    }
    m_context->processPendingChanges();
    reload();
}

} // namespace wf
