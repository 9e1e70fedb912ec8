#include "register/Memorizer.h"

#include "model/Currency.h"
#include "model/GenericGroup.h"
#include "model/InvestmentTransaction.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/LegValues.h"
#include "model/TemplateTransaction.h"
#include "model/TransactionType.h"
#include "platform/core/EventGuard.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/RegisterColumn.h"

#include <exception>
#include <utility>

namespace wf {

Memorizer::Memorizer(LedgerTransactionsViewController& pane)
    : m_pane(pane),
      // A failed turn of the loaded legs is not tried again on every turn after it.
      m_timer([this] { timerFired(); }, "memorizing transactions", [this](const GuardFailure&) { m_loaded.reset(); }) {
    // It changes the books: it waits for the sessions of the document's windows and for the document's own.
    m_timer.setModalScope(ModalScope::documentWork(pane.document()));
}

Memorizer::~Memorizer() { m_timer.stop(); }

void Memorizer::stop(bool forget) {
    m_timer.stop();
    if (forget) {
        m_queue.clear();
        m_loaded.reset();
        m_lastLoaded = {};
        m_suggestion = nullptr;
    }
}

bool Memorizer::autoupdates() const {
    const QVariant v = m_pane.userDefaultsValueForKey(QStringLiteral("AutoupdatesTemplateTransactions"));
    return !v.isValid() || v.toBool();
}

TemplateTransaction* Memorizer::memorizedForName(const QString& text, bool deleteUnnamed) {
    if (text.isEmpty())
        return nullptr;
    QList<LedgerAccount*> order;
    if (LedgerAccount* edited = m_pane.editedAccount())
        order << edited;
    for (LedgerAccount* a : m_pane.accounts())
        if (!order.contains(a))
            order << a;
    for (LedgerAccount* account : order) {
        const QList<TemplateTransaction*> templates =
            account->membersForKey<TemplateTransaction>(QStringLiteral("templateTransactions"));
        for (TemplateTransaction* t : templates) {
            if (t->name().isEmpty()) {
                if (deleteUnnamed) {
                    t->setAccount(nullptr);
                    m_pane.context()->deleteObject(t);
                }
                continue;
            }
            if (t->name().startsWith(text, Qt::CaseInsensitive))
                return t;
        }
    }
    return nullptr;
}

QVariant Memorizer::suggestedValue(const QString& identifier) const {
    TemplateTransaction* t = m_suggestion;
    if (!t || t->isDeleted())
        return {};
    return m_pane.columnFor(identifier).suggestedValue(t);
}

std::optional<QString> Memorizer::suggestCompletion(const QString& typed, bool deleting) {
    LedgerView* view = m_pane.view();
    if (!UserDefaults::standard().boolForKey(QStringLiteral("TransactionAutoFillEnabled")) ||
        m_pane.ledgerViewType() != LedgerTransactionsViewController::LedgerViewType || !view)
        return std::nullopt;
    OutlineItem* item = view->editedItem();
    if (!item || objectAs<GenericGroup>(item->object()) || view->editedColumn() != LedgerTransaction::Key::name)
        return std::nullopt;
    if (deleting)
        return std::nullopt;
    // The lookup while typing deletes nothing: an unnamed memorized transaction waits for memorizing.
    m_suggestion = memorizedForName(typed, false);
    view->redrawItem(item);
    if (m_suggestion && !m_suggestion->name().isEmpty())
        return m_suggestion->name();
    return std::nullopt;
}

bool Memorizer::autoFill(OutlineItem& item, const QString& identifier) {
    if (identifier != LedgerTransaction::Key::name ||
        m_pane.ledgerViewType() != LedgerTransactionsViewController::LedgerViewType ||
        objectAs<GenericGroup>(item.object()) || !m_suggestion || m_suggestion->isDeleted())
        return false;
    // The suggestion belongs to the name cell being edited.
    if (LedgerView* view = m_pane.view(); view && view->editedItem() && view->editedItem() != &item)
        return false;
    auto* leg = objectAs<LedgerTransaction>(item.object());
    if (!leg)
        return false;
    acceptSuggestion(leg);
    m_suggestion = nullptr;
    return true;
}

void Memorizer::nameDidEndEditing(OutlineItem* item, const QString& identifier) {
    // The name was committed unchanged: the fill is a step of its own, named as that commit would be.
    if (item && identifier == LedgerTransaction::Key::name && m_suggestion && !m_suggestion->isDeleted())
        if (auto* leg = objectAs<LedgerTransaction>(item->object()))
            m_pane.undoGroup(m_pane.undoNameFor(identifier, leg->name()), [&] { autoFill(*item, identifier); });
    m_suggestion = nullptr;
}

void Memorizer::fill(ManagedObject* target, ManagedObject* source) {
    // Only what the leg lacks: what the user typed stays.
    for (const QString& key : LedgerTransactionsViewController::completionKeys()) {
        if (!answersKeyPath(target, key))
            continue;
        const QVariant current = target->valueForKeyPath(key);
        bool empty = !current.isValid() || current.isNull();
        if (!empty && current.typeId() == QMetaType::QString)
            empty = current.toString().isEmpty();
        if (!empty && key == LedgerTransaction::Key::transactionType)
            empty = current.toUInt() == TransactionType::General || current.toUInt() == 0;
        else if (!empty &&
                 (current.typeId() == QMetaType::Double || current.metaType() == QMetaType::fromType<Decimal>()))
            empty = current.toDouble() == 0 ||
                    (current.metaType() == QMetaType::fromType<Decimal>() && current.value<Decimal>().isZero());
        if (!empty)
            continue;
        const bool memorized = dynamic_cast<TemplateTransaction*>(source) != nullptr;
        const QString sourceKey = key == QStringLiteral("journalEntry.explanation") && memorized
                                      ? TemplateTransaction::Key::explanation
                                      : key;
        const QVariant value = RegisterColumn::keyPathValue(source, sourceKey);
        if (!value.isValid() || value.isNull())
            continue;
        if (key == LedgerTransaction::Key::account && memorized && source == m_suggestion)
            continue; // the edited leg stays in the account being edited
        if (answersKeyPath(target, key))
            target->setValueForKeyPath(value, key);
    }
}

void Memorizer::acceptSuggestion(LedgerTransaction* leg) {
    TemplateTransaction* suggestion = m_suggestion;
    if (!suggestion || !leg || !leg->journalEntry())
        return;
    ObjectContext* context = m_pane.context();
    JournalEntry* entry = leg->journalEntry();
    QList<TemplateTransaction*> chosen{suggestion};
    const Decimal amount = leg->amountValue();
    const bool replaceOthers =
        amount.isZero() || Currency::isNegligibleAmount(amount.subtracting(leg->unbalancedAmount()), leg->currency());
    if (replaceOthers) {
        // A gain leg memorized by an earlier version is left out: the trade's lots give its gain.
        for (TemplateTransaction* sub : suggestion->subordinateTransactions())
            if (sub->transactionType() != TransactionType::RealizedGain)
                chosen << sub;
        for (LedgerTransaction* other : entry->transactions())
            if (other != leg) {
                other->setJournalEntry(nullptr);
                other->setAccount(nullptr);
                context->deleteObject(other);
            }
    }
    for (TemplateTransaction* t : chosen) {
        if (t == suggestion) {
            fill(leg, t);
            leg->setSubordinate(false);
            continue;
        }
        auto* other = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(other);
        other->setAccount(t->account());
        fill(other, t);
        other->setSubordinate(chosen.size() > 2);
    }
    // A trade's figures are its own units, price and commission: the memorized amounts would stand for a
    // trade the new row has not made.
    for (LedgerTransaction* l : entry->transactions())
        if (InvestmentTransaction* details = l->investmentTransaction()) {
            details->updateTransactionAmount();
            l->autobalance();
            return;
        }
    if (replaceOthers && !leg->balanced())
        balanceFilled(leg);
}

// A memorized leg in another currency holds its own figure, whose worth in the base currency may have moved
// since: every leg keeps the figure it was given, and that worth is taken up by a leg in another currency,
// another leg's before the typed one's. Without one the row balances from the leg being typed.
void Memorizer::balanceFilled(LedgerTransaction* leg) {
    Currency* base = leg->baseCurrency();
    LedgerTransaction* taker = nullptr;
    Decimal sum;
    for (LedgerTransaction* l : leg->journalEntry()->transactions()) {
        const Decimal worth = Decimal::fromDouble(l->baseCurrencyAmount());
        sum = sum.adding(base ? worth.rounding(*base) : worth, base);
        if (!l->isRealizedGainTransaction() && l->account() && base && l->currency() != base &&
            (!taker || taker == leg))
            taker = l;
    }
    if (!taker) {
        leg->autobalance();
        return;
    }
    taker->setCashValue(Decimal::fromDouble(taker->cashValue()).subtracting(sum, base).toDouble());
}

void Memorizer::memorizeLater(LedgerTransaction* leg) {
    if (!leg)
        return;
    UndoManager* undo = m_pane.undoManager();
    if (m_editSteps > 0) {
        if (!m_stepLegs.contains(leg))
            m_stepLegs << leg;
    } else if (undo && (undo->isUndoing() || undo->isRedoing())) {
        followUndoOf(leg);
    }
    if (m_queue.contains(leg))
        return;
    m_queue << leg;
    if (!m_timer.isActive())
        m_timer.start();
}

void Memorizer::followUndoOf(LedgerTransaction* leg) {
    // Memorizing is never an undo step of its own, but what it memorized follows the step that changed the leg:
    // the action queues the leg again when the step is undone or redone, and records itself for the way back.
    UndoManager* undo = m_pane.undoManager();
    if (!undo || !undo->isUndoRegistrationEnabled() || undo->groupingLevel() == 0)
        return;
    // Run first in its step's undo, before the leg takes its old values: the memorizing waits for the turn after.
    undo->registerUndo(m_self.get(), [self = std::weak_ptr<Memorizer*>(m_self), serial = leg->serial()] {
        const std::shared_ptr<Memorizer*> memorizer = self.lock();
        ObjectContext* context = memorizer ? (*memorizer)->m_pane.context() : nullptr;
        if (auto* found = context ? dynamic_cast<LedgerTransaction*>(context->objectWithSerial(serial)) : nullptr)
            (*memorizer)->memorizeLater(found);
    });
}

Memorizer::EditStep::EditStep(Memorizer& memorizer, const UndoManager::Step& step)
    : m_memorizer(memorizer), m_step(step), m_exceptions(std::uncaught_exceptions()),
      m_outer(std::exchange(memorizer.m_stepLegs, {})) {
    ++m_memorizer.m_editSteps;
}

Memorizer::EditStep::~EditStep() {
    --m_memorizer.m_editSteps;
    const QList<LedgerTransaction*> legs = std::exchange(m_memorizer.m_stepLegs, m_outer);
    // A step that changed nothing leaves no undo behind; one left by an exception is taken back whole.
    if (std::uncaught_exceptions() > m_exceptions || !m_step.recorded())
        return;
    for (LedgerTransaction* leg : legs)
        m_memorizer.followUndoOf(leg);
}

void Memorizer::timerFired() {
    if (m_queue.isEmpty() && m_loaded) {
        // The user's own legs first; the loaded ones as turns allow.
        if (!m_loaded->walked)
            walkLoaded();
        else
            memorizeChosen();
        return;
    }
    if (m_queue.isEmpty()) {
        m_timer.stop();
        return;
    }
    LedgerTransaction* leg = m_queue.takeFirst();
    if (leg->isDeleted())
        return;
    // Memorizing is invisible: Undo never takes it back.
    const UndoManager::Paused paused(m_pane.undoManager());
    memorizeNow(leg);
    if (m_pane.context())
        m_pane.context()->processPendingChanges();
}

void Memorizer::memorizeNow(LedgerTransaction* leg) {
    if (!leg || leg->name().isEmpty())
        return;
    if (!autoupdates() && !leg->investmentTransaction())
        return;
    // Only an exact name (case ignored) is updated: "Gro" never overwrites "Groceries".
    TemplateTransaction* memorized = nullptr;
    if (LedgerAccount* account = leg->account())
        for (TemplateTransaction* t :
             account->membersForKey<TemplateTransaction>(QStringLiteral("templateTransactions")))
            if (t->name().compare(leg->name(), Qt::CaseInsensitive) == 0) {
                memorized = t;
                break;
            }
    if (!memorized) {
        memorized = m_pane.context()->insert<TemplateTransaction>(TemplateTransaction::EntityName);
        memorized->setAccount(leg->account());
        memorized->setName(leg->name());
    }
    memorizeLeg(leg, memorized);
}

void Memorizer::memorizeLoaded(const QList<ManagedObject*>& legs,
                               std::optional<std::pair<QDateTime, QDateTime>> range) {
    // A reload of the rows last memorized in full (a view switch, a sort) has nothing new to give.
    LoadSource source{m_pane.accounts(), legs.size()};
    if (legs.isEmpty() || (!range && source == m_lastLoaded))
        return;
    if (!m_loaded || m_loaded->source != source || range) {
        m_loaded = std::make_unique<LoadedLegs>();
        m_loaded->legs = legs;
        m_loaded->range = std::move(range);
        m_loaded->source = std::move(source);
    }
    if (!m_timer.isActive())
        m_timer.start();
}

void Memorizer::loadedDone() {
    if (!m_loaded->range)
        m_lastLoaded = m_loaded->source;
    m_loaded.reset();
}

QSet<QString> Memorizer::memorizedNames(LedgerAccount* account) {
    QSet<QString> names;
    for (TemplateTransaction* t : account->membersForKey<TemplateTransaction>(QStringLiteral("templateTransactions")))
        if (!t->isDeleted())
            names.insert(t->name().toCaseFolded());
    return names;
}

void Memorizer::walkLoaded() {
    LoadedLegs& loaded = *m_loaded;
    const bool everyLeg = autoupdates();
    const qsizetype end = std::min(loaded.next + LoadedWalkSlice, loaded.legs.size());
    for (; loaded.next < end; ++loaded.next) {
        auto* leg = dynamic_cast<LedgerTransaction*>(loaded.legs[loaded.next]);
        if (!leg || leg->isDeleted() || (!everyLeg && !leg->investmentTransaction()))
            continue;
        LedgerAccount* account = leg->account();
        const QString name = leg->name().toCaseFolded();
        if (!account || name.isEmpty())
            continue;
        // Legs the date range keeps out of the rows are not the books shown.
        if (loaded.range && !m_pane.admitsByDate(leg))
            continue;
        JournalEntry* entry = leg->journalEntry();
        const QDateTime date = entry ? entry->date() : QDateTime();
        auto names = loaded.memorized.find(account);
        if (names == loaded.memorized.end())
            names = loaded.memorized.insert(account, memorizedNames(account));
        if (names->contains(name))
            continue;
        auto& newest = loaded.newest[{account, name}];
        if (!newest.first || !(date < newest.second))
            newest = {leg, date};
    }
    if (loaded.next < loaded.legs.size())
        return;
    for (const auto& [leg, date] : std::as_const(loaded.newest))
        loaded.chosen << leg;
    loaded.legs.clear();
    loaded.newest.clear();
    loaded.memorized.clear();
    loaded.walked = true;
}

void Memorizer::memorizeChosen() {
    LoadedLegs& loaded = *m_loaded;
    ObjectContext* context = m_pane.context();
    if (!context || context->refusesChanges()) {
        m_loaded.reset();
        return;
    }
    // Names memorized since the walk (an edit's own memorizing) are left as they are.
    QHash<LedgerAccount*, QSet<QString>> memorized;
    const UndoManager::Paused paused(m_pane.undoManager());
    for (qsizetype done = 0; done < LoadedMemorizeSlice && !loaded.chosen.isEmpty();) {
        LedgerTransaction* leg = loaded.chosen.takeLast();
        LedgerAccount* account = leg->isDeleted() ? nullptr : leg->account();
        const QString name = leg->name().toCaseFolded();
        if (!account || name.isEmpty())
            continue;
        auto names = memorized.find(account);
        if (names == memorized.end())
            names = memorized.insert(account, memorizedNames(account));
        if (names->contains(name))
            continue;
        auto* t = context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
        t->setAccount(account);
        t->setName(leg->name());
        memorizeLeg(leg, t);
        names->insert(name);
        ++done;
    }
    if (loaded.chosen.isEmpty())
        loadedDone();
    context->processPendingChanges();
}

} // namespace wf
